// The main window's transfer run, BatchMode with the window, and ending during a run.
#include "ui/MainWindow.h"

#include "core/Definition.h"
#include "core/DefinitionFile.h"
#include "core/Error.h"
#include "core/ErrorNumbers.h"
#include "core/Texts.h"
#include "transfer/run/TransferRun.h"
#include "ui/RunProgress.h"
#include "ui/WindowControls.h"

#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>

namespace korvex::ui {

void MainWindow::runTransfer() {
    if (m_state.running() || m_context.api == nullptr) {
        return;
    }
    transfer::TransferRequest request;
    request.definition = definitionFromWindow();
    request.datenbank = m_catalogue.datenbank;
    request.language = language();
    request.definitionFilePath = m_definitionPath;
    request.batchMode = m_batchMode;

    WindowControls& c = *m_controls;
    RunProgress progress(
        {c.progressBar1, c.label23, c.label18},
        [this](const QString& message) {
            m_dialogs.show(this, {QMessageBox::Information, windowTitle(), message, {}});
        },
        [this] {
            if (const int signal = m_context.stopSignal ? m_context.stopSignal() : 0;
                signal != 0 && !m_cancelRequested) {
                m_cancelRequested = true;
                m_closeAfterRun = true;
                m_exitStatus = 128 + signal;
            }
            return m_cancelRequested;
        });
    m_cancelRequested = false;
    setRunning(true);
    bool completed = false;
    try {
        transfer::TransferRun run;
        run.run(m_connection, *m_context.api, request, progress);
        completed = true;
    } catch (const core::Error& error) {
        // A cancel the user asked for needs no error box: the window is closing.
        if (!(m_cancelRequested && error.number() == core::errors::Interrupted)) {
            reportError(error);
        }
    } catch (const std::exception& failure) {
        reportError(core::Error(core::errors::InternalError, failure.what()));
    }
    if (completed) {
        progress.ended();
    }
    setRunning(false);
    if (completed && m_batchMode) {
        m_exitStatus = 0;
        m_closeAfterRun = true;
    }
    if (m_closeAfterRun) {
        close();
    }
}

void MainWindow::runBatch(const std::string& definitionPath) {
    m_batchMode = true;
    m_exitStatus = 1;
    m_definitionPath = definitionPath;
    core::Definition definition = definitionFromWindow();
    try {
        reportWarnings(core::loadDefinitionFile(definitionPath, definition));
    } catch (const core::Error& error) {
        reportError(error);
        return;
    }
    showDefinition(definition);
    m_state.hideStartPanel();
    applyState();
    // Stops at the first error, as the run without the window does: one message, not a cascade.
    if (!connectSource()) {
        return;
    }
    m_state.transferArmed();
    applyState();
    selectStoredTable(definition.table);
    if (m_controls->list1->currentRow() < 0 && definition.sql.empty()) {
        reportError(core::Error(core::errors::SyntaxError, "the table \"" + definition.table +
                                                               "\" is not among the tables of the data source \"" +
                                                               definition.dsn + "\""));
        return;
    }
    chooseTable();
    runTransfer();
}

void MainWindow::stopBySignal(int signal) {
    if (m_state.running()) {
        return; // the run asks for the signal itself between records
    }
    m_exitStatus = 128 + signal;
    m_closeAfterRun = true;
    close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!m_state.running()) {
        QMainWindow::closeEvent(event);
        return;
    }
    // The run ends between records, commits what it saved, and then the window closes.
    event->ignore();
    if (m_cancelRequested) {
        return;
    }
    const bool english = language() == core::kEnglish;
    const QString question = english ? QStringLiteral("A data transfer is running. Cancel it and exit?")
                                     : QStringLiteral("Eine Datenübertragung läuft. Abbrechen und beenden?");
    const auto answer =
        m_dialogs.show(this, {QMessageBox::Question, windowTitle(), question, {}}, QMessageBox::Yes | QMessageBox::No);
    if (answer == QMessageBox::Yes) {
        m_cancelRequested = true;
        m_closeAfterRun = true;
    }
}

} // namespace korvex::ui
