// The main window's transfer run, BatchMode with the window, and ending during a run.
#include "ui/MainWindow.h"

#include "core/Definition.h"
#include "core/DefinitionFile.h"
#include "core/Error.h"
#include "core/ErrorNumbers.h"
#include "core/Texts.h"
#include "transfer/run/DryRunServer.h"
#include "transfer/run/TransferRun.h"
#include "ui/RunProgress.h"
#include "ui/RunReportDialog.h"
#include "ui/WindowControls.h"
#include "ui/WindowMenu.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>

namespace korvex::ui {

void MainWindow::runTransfer() {
    startRun(false);
}

void MainWindow::testRun() {
    startRun(true);
}

app::RunReport MainWindow::reportFor(const core::Definition& definition, bool dryRun) const {
    app::RunReport report;
    report.definitionPath = m_definitionPath;
    app::describeDefinition(report, definition);
    report.dryRun = dryRun;
    report.details = true;
    report.started = std::chrono::system_clock::now();
    return report;
}

// A run, or a test run that writes nothing and ends with its report instead of the end message.
void MainWindow::startRun(bool dryRun) {
    if (m_state.running() || m_context.api == nullptr) {
        return;
    }
    transfer::TransferRequest request;
    request.definition = definitionFromWindow();
    request.datenbank = m_catalogue.datenbank;
    request.language = language();
    request.definitionFilePath = m_definitionPath;
    request.batchMode = m_batchMode && !dryRun;

    app::RunReport report = reportFor(request.definition, dryRun);
    transfer::PredictedChanges predicted;
    const std::unique_ptr<transfer::DavidApi> nothingWritten =
        dryRun ? transfer::writingNothing(*m_context.api, &predicted) : nullptr;

    WindowControls& c = *m_controls;
    RunProgress progress(
        {c.progressBar1, c.label23, c.label18, language() == core::kEnglish},
        [this, dryRun](const QString& message) {
            if (!dryRun) {
                m_dialogs.show(this, {QMessageBox::Information, windowTitle(), message, {}});
            }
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
    app::ReportingObserver reporting(progress, report, dryRun ? &predicted : nullptr);
    m_cancelRequested = false;
    setRunning(true);
    bool completed = false;
    try {
        transfer::TransferRun run;
        run.run(m_connection, nothingWritten ? *nothingWritten : *m_context.api, request, reporting);
        completed = true;
    } catch (const core::Error& error) {
        // A cancel the user asked for needs no error box: the window is closing.
        if (m_cancelRequested && error.number() == core::errors::Interrupted) {
            app::recordStop(report, "cancel");
        } else {
            app::recordFailure(report, error, language());
            reportError(error);
        }
    } catch (const std::exception& failure) {
        const core::Error error(core::errors::InternalError, failure.what());
        app::recordFailure(report, error, language());
        reportError(error);
    }
    report.ended = std::chrono::system_clock::now();
    if (completed) {
        progress.ended();
    }
    m_lastReport = std::make_unique<app::RunReport>(std::move(report));
    m_menu->mnubericht->setEnabled(true);
    setRunning(false);
    if (completed && dryRun) {
        showLastReport();
    }
    if (completed && m_batchMode && !dryRun) {
        m_exitStatus = 0;
        m_closeAfterRun = true;
    }
    if (m_closeAfterRun) {
        close();
    }
}

void MainWindow::showLastReport() {
    if (m_lastReport) {
        auto* dialog = new RunReportDialog(*m_lastReport, language(), this);
        dialog->show();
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
    if (!connectAndSelect(definition.table)) {
        return;
    }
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
