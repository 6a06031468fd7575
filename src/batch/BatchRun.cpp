#include "batch/BatchRun.h"

#include "batch/ErrorOutput.h"
#include "batch/RunReport.h"

#include "core/DefinitionFile.h"
#include "core/Error.h"
#include "core/ErrorNumbers.h"
#include "core/ReportError.h"
#include "core/Texts.h"
#include "linking/IsInListe.h"
#include "linking/LinkEntry.h"
#include "source/Catalogue.h"
#include "source/Connection.h"
#include "transfer/DryRunServer.h"
#include "transfer/TransferRun.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>

namespace korvex::batch {

namespace {

const char* signalName(int signal) {
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "a signal";
    }
}

// Passes everything on to the caller's observer; counts the records, stops at a signal and says when
// the run waits for another one.
class BatchObserver : public transfer::TransferObserver {
public:
    BatchObserver(transfer::TransferObserver& inner, const BatchOptions& options, std::ostream& err)
        : m_inner(inner), m_options(options), m_err(err) {}

    void progressRange(std::int64_t maximum) override { m_inner.progressRange(maximum); }
    void progressValue(std::int64_t value) override { m_inner.progressValue(value); }
    void status(const std::string& text, transfer::StatusColour colour) override { m_inner.status(text, colour); }
    void transferred(std::int64_t count) override {
        m_transferred = count;
        m_inner.transferred(count);
    }
    void recordSkipped() override { m_inner.recordSkipped(); }
    void recordKeyRejected(const std::string& displayName, const std::string& key,
                           transfer::KeyProblem problem) override {
        m_inner.recordKeyRejected(displayName, key, problem);
    }
    void itemSaved(const std::string& displayName, bool created) override { m_inner.itemSaved(displayName, created); }
    void itemDeleted(const std::string& displayName) override {
        ++m_deleted;
        m_inner.itemDeleted(displayName);
    }
    // A dry run predicts the removal too, and says after its prediction that the run would refuse it.
    MassRemoval massRemoval(std::int64_t removals, std::int64_t ownItems) override {
        if (!m_options.dryRun) {
            return m_inner.massRemoval(removals, ownItems);
        }
        m_inner.warning("the run would refuse this removal of " + std::to_string(removals) + " of the " +
                        std::to_string(ownItems) +
                        " items this definition wrote: more than the definition allows (ENTFERNENGRENZE), or all of "
                        "them; nothing would be removed. If that is right, run it with --allow-mass-delete");
        return MassRemoval::Allow;
    }
    // A scheduler's log shows why a run took long, verbose or not.
    void waitingForArchive(const std::string& archive) override {
        m_err << "korvex: waiting for another transfer into " << archive << " to end" << std::endl;
        m_inner.waitingForArchive(archive);
    }
    void warning(const std::string& text) override {
        m_err << "korvex: warning: " << text << std::endl;
        m_inner.warning(text);
    }
    void finished(const std::string& endMessage) override { m_inner.finished(endMessage); }
    void committed() override { m_inner.committed(); }
    void ended() override { m_inner.ended(); }
    bool yield() override {
        if (m_options.stopSignal) {
            m_signal = m_options.stopSignal();
            if (m_signal != 0) {
                return false;
            }
        }
        return m_inner.yield();
    }

    std::int64_t transferredCount() const { return m_transferred; }
    std::int64_t deletedCount() const { return m_deleted; }
    int stopSignal() const { return m_signal; }

private:
    transfer::TransferObserver& m_inner;
    const BatchOptions& m_options;
    std::ostream& m_err;
    std::int64_t m_transferred = 0;
    std::int64_t m_deleted = 0;
    int m_signal = 0;
};

std::string stopMessage(const BatchObserver& observer, const RunReport& report, const std::string& why) {
    const bool dryRun = report.dryRun;
    std::string message = "korvex: ";
    message += dryRun ? "dry run stopped by " : "stopped by ";
    message += signalName(observer.stopSignal());
    message += "; ";
    if (dryRun) {
        return message + "nothing was written\n";
    }
    message += std::to_string(observer.transferredCount()) + " records were transferred";
    if (observer.deletedCount() > 0) {
        message += " and " + std::to_string(observer.deletedCount()) + " items deleted";
    }
    message += " before the stop and are saved\n";
    if (why.find("were not removed") != std::string::npos) {
        message += "korvex: " + why + "\n";
    }
    // TransferMode 1 emptied the archive first: a stopped run leaves it with part of the source.
    if (report.transferMode == 1 && observer.deletedCount() > 0) {
        message += "korvex: the archive was emptied before the records were written; korvex --undo " +
                   report.definitionPath + " puts back what this run deleted and wrote\n";
    }
    return message;
}

// The table list only selects the table, and a run with its own statement does not need one.
source::TableCatalogue listTables(source::Connection& connection, const core::Definition& definition,
                                  const BatchOptions& options, std::ostream& err) {
    try {
        return source::ListTables(connection, {});
    } catch (const core::Error& error) {
        if (definition.sql.empty()) {
            throw;
        }
        err << "korvex: the tables of the data source \"" << definition.dsn
            << "\" cannot be listed; the run goes on with its SQL statement\n";
        printError(err, error, options.language);
        return {};
    }
}

transfer::TransferResult runDefinition(const BatchOptions& options, david::DavidApi& api,
                                       transfer::TransferObserver& observer, std::ostream& err, RunReport& report) {
    core::Definition definition;
    // In English, as every line of its own the run writes to the error output.
    for (const core::DefinitionWarning& warning :
         core::loadDefinitionFile(options.definitionPath, definition, linking::linksAKnownField)) {
        err << "korvex: " << options.definitionPath << ": " << core::warningText(warning, core::kEnglish) << '\n';
    }
    describeDefinition(report, definition);

    source::Connection connection;
    const std::string password = core::connectPassword(
        definition, std::filesystem::path(options.definitionPath).parent_path(), options.password, options.environment);
    connection.Connect(definition.dsn, definition.user, password);
    const source::TableCatalogue tables = listTables(connection, definition, options, err);

    // The run reads the table selected in the list, not the name stored in the file.
    const int found = linking::IsInListe(tables.listed, definition.table);
    if (found < 0 && definition.sql.empty()) {
        throw core::Error(core::errors::SyntaxError, "the table \"" + definition.table +
                                                         "\" is not among the tables of the data source \"" +
                                                         definition.dsn + "\"");
    }
    definition.table = found >= 0 ? tables.listed[static_cast<std::size_t>(found)] : std::string();
    // The column list only serves the window; the run finds its columns in its own records. A
    // table the column query cannot open must not stop a run whose statement reads it fine, so its
    // failure is only reported.
    try {
        source::ListColumns(connection, tables, definition.table);
    } catch (const core::Error& error) {
        err << "korvex: the columns of the table \"" << definition.table << "\" cannot be listed; the run goes on\n";
        printError(err, error, options.language);
    }

    transfer::TransferRequest request;
    request.definition = std::move(definition);
    request.datenbank = tables.datenbank;
    request.language = options.language;
    request.definitionFilePath = options.definitionPath;
    request.batchMode = true;
    request.allowMassDelete = options.allowMassDelete;
    request.dryRun = options.dryRun;
    // A stop that came while connecting ends the run before it writes anything.
    if (!observer.yield()) {
        throw core::Error(core::errors::Interrupted, "the transfer was stopped before it began");
    }
    transfer::TransferRun run;
    return run.run(connection, api, request, observer);
}

} // namespace

int runBatch(const BatchOptions& options, david::DavidApi& api, transfer::TransferObserver& observer, std::ostream& out,
             std::ostream& err) {
    RunReport report;
    report.definitionPath = options.definitionPath;
    report.dryRun = options.dryRun;
    report.details = options.details;
    report.allDetails = options.allDetails;
    report.started = std::chrono::system_clock::now();
    transfer::PredictedChanges predicted;
    const std::unique_ptr<david::DavidApi> nothingWritten =
        options.dryRun ? transfer::writingNothing(api, &predicted) : nullptr;
    ReportingObserver reporting(observer, report, options.dryRun ? &predicted : nullptr);
    BatchObserver batchObserver(reporting, options, err);

    // What the run ended with is said only once its progress line is gone.
    std::string lastWords;
    std::optional<core::Error> failure;
    std::string stopReason;
    const int status = [&] {
        try {
            const transfer::TransferResult result =
                runDefinition(options, nothingWritten ? *nothingWritten : api, batchObserver, err, report);
            if (options.verbose && !options.dryRun) {
                lastWords = core::endMessage(result.transferred, options.language) + '\n';
            }
            return 0;
        } catch (const core::Error& error) {
            const int signal = batchObserver.stopSignal();
            if (signal != 0 && error.number() == core::errors::Interrupted) {
                recordStop(report, signalName(signal));
                stopReason = error.detail();
                return 128 + signal;
            }
            failure = error;
        } catch (const std::exception& unexpected) {
            failure = core::Error(core::errors::InternalError, unexpected.what());
        }
        recordFailure(report, *failure, options.language);
        return 1;
    }();
    batchObserver.ended();
    report.ended = std::chrono::system_clock::now();
    if (failure) {
        printError(err, *failure, options.language);
    } else if (status != 0) {
        err << stopMessage(batchObserver, report, stopReason);
    }
    out << lastWords;
    if (options.dryRun && status == 0) {
        out << dryRunSummary(report);
    }
    out.flush();
    if (!options.reportPath.empty()) {
        try {
            writeReport(options.reportPath, report);
        } catch (const core::Error& error) {
            printError(err, error, options.language);
            return status == 0 ? 1 : status;
        }
    }
    return status;
}

} // namespace korvex::batch
