// The main window's transfer run, BatchMode with the window, and ending during a run.
#include "ui/MainWindow.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"
#include "core/Texts.h"
#include "definition/Definition.h"
#include "definition/DefinitionFile.h"
#include "linking/LinkEntry.h"
#include "runs/DefinitionRun.h"
#include "runs/RunReport.h"
#include "transfer/TransferRun.h"
#include "ui/Captions.h"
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

runs::RunReport MainWindow::reportFor(const definition::Definition& definition, bool dryRun) const {
    runs::RunReport report;
    report.definitionPath = m_definitionPath;
    runs::describeDefinition(report, definition, *m_context.api);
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
    runs::RunOptions options = m_batch;
    options.definitionPath = m_definitionPath;
    options.language = language();
    options.dryRun = dryRun;
    options.details = true; // the window shows every record; a BatchMode report keeps them as asked
    options.allowMassDelete = m_batchMode && m_batch.allowMassDelete;
    options.stopSignal = m_context.stopSignal;

    WindowControls& c = *m_controls;
    RunProgress progress(
        {c.progressBar, c.transferStatusLabel, c.recordCountLabel, language()},
        [this, dryRun](const QString& message) {
            if (!dryRun) {
                m_dialogs.show(this, {QMessageBox::Information, windowTitle(), message, {}});
            }
        },
        [this] { return m_cancelRequested; },
        [this, dryRun](std::int64_t removals, std::int64_t ownItems) {
            using MassRemoval = transfer::TransferObserver::MassRemoval;
            // Asked only of a user at the window; an unattended run has its command line's word. A test
            // run shows what the removal would take; the run asks then.
            if (dryRun) {
                return MassRemoval::Allow;
            }
            if (m_batchMode) {
                return MassRemoval::Refuse;
            }
            const QString question =
                QString::fromStdString(core::formatText(core::text(core::TextKey::MassRemovalQuestion, language()),
                                                        {std::to_string(removals), std::to_string(ownItems)}));
            // "No" is an answer, not a failure: the run ends complete, without the removal.
            return m_dialogs.show(this, {QMessageBox::Warning, windowTitle(), question, {}},
                                  QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes
                       ? MassRemoval::Allow
                       : MassRemoval::Skip;
        });
    m_cancelRequested = false;
    setRunning(true);
    runs::RunOutcome outcome = runs::runDefinition(
        *m_context.api, m_connection, options,
        [this, dryRun](source::Connection&, runs::RunReport& report) {
            transfer::TransferRequest request;
            request.definition = definitionFromWindow();
            request.quoteTableName = m_catalogue.quoteTableName;
            request.batchMode = m_batchMode && !dryRun;
            runs::describeDefinition(report, request.definition, *m_context.api);
            return request;
        },
        progress);
    if (outcome.stopSignal != 0) {
        // The window closes once the run has committed what it saved.
        m_cancelRequested = true;
        m_closeAfterRun = true;
        m_exitStatus = outcome.exitStatus;
    } else if (outcome.failure && !(outcome.cancelled && outcome.failure->number() == core::errors::Interrupted)) {
        // A cancel the user asked for needs no error box: the window is closing.
        reportError(*outcome.failure);
    }
    const bool completed = outcome.transferred.has_value();
    if (completed) {
        progress.clear();
    }
    if (m_batchMode && !dryRun) {
        finishBatchRun(outcome.report, outcome.transferred);
    }
    m_lastReport = std::make_unique<runs::RunReport>(std::move(outcome.report));
    m_menu->lastReport->setEnabled(true);
    setRunning(false);
    if (completed && dryRun) {
        showLastReport();
    }
    if (m_closeAfterRun) {
        close();
    }
}

void MainWindow::showLastReport() {
    if (m_lastReport) {
        auto* dialog = new RunReportDialog(*m_lastReport, language(), categoryNamesForReport(), this);
        dialog->show();
    }
}

void MainWindow::runBatch(const runs::RunOptions& batch) {
    m_batchMode = true;
    m_batch = batch;
    m_lastError.reset();
    m_exitStatus = 1;
    m_definitionPath = batch.definitionPath;
    const auto started = std::chrono::system_clock::now();
    if (prepareBatch()) {
        runTransfer();
        return;
    }
    // The run never started; its report says why, as it does without the window.
    runs::RunReport report = reportFor(definitionFromWindow(), false);
    report.started = started;
    if (m_lastError) {
        runs::recordFailure(report, *m_lastError, language());
    }
    report.ended = std::chrono::system_clock::now();
    finishBatchRun(std::move(report), std::nullopt);
}

// Stops at the first error, as the run without the window does: one message, not a cascade.
bool MainWindow::prepareBatch() {
    definition::Definition definition = definitionFromWindow();
    try {
        const std::vector<definition::DefinitionWarning> warnings =
            definition::loadDefinitionFile(m_batch.definitionPath, definition, linking::linksAKnownField);
        showDefinition(definition);
        reportWarnings(warnings);
    } catch (const core::Error& error) {
        reportError(error);
        return false;
    }
    m_state.hideStartPanel();
    applyState();
    if (!connectAndSelect(definition.table)) {
        return false;
    }
    if (m_controls->tableList->currentRow() < 0 && definition.sql.empty()) {
        reportError(core::Error(core::errors::SyntaxError, "the table \"" + definition.table +
                                                               "\" is not among the tables of the data source \"" +
                                                               definition.dsn + "\""));
        return false;
    }
    return chooseTable();
}

// The end of a BatchMode run: the report and the end message as the command line asked, and the
// window closes after a complete run.
void MainWindow::finishBatchRun(runs::RunReport report, std::optional<std::int64_t> transferred) {
    if (transferred) {
        m_exitStatus = 0;
        m_closeAfterRun = true;
        if (m_batch.verbose) {
            *m_context.out << core::endMessage(*transferred, language()) << '\n' << std::flush;
        }
    }
    if (m_batch.reportPath.empty()) {
        return;
    }
    report.definitionPath = m_batch.definitionPath;
    report.details = m_batch.details;
    if (!report.details) {
        report.records.clear();
    }
    try {
        runs::writeReport(m_batch.reportPath, report);
    } catch (const core::Error& error) {
        reportError(error);
        m_exitStatus = m_exitStatus == 0 ? 1 : m_exitStatus;
    }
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
    const QString question = uiText(core::TextKey::ExitWhileRunning, language());
    const auto answer =
        m_dialogs.show(this, {QMessageBox::Question, windowTitle(), question, {}}, QMessageBox::Yes | QMessageBox::No);
    if (answer == QMessageBox::Yes) {
        m_cancelRequested = true;
        m_closeAfterRun = true;
    }
}

} // namespace korvex::ui
