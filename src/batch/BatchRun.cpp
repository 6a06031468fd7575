#include "batch/BatchRun.h"

#include "batch/ErrorOutput.h"
#include "runs/DefinitionRun.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"
#include "core/ReportError.h"
#include "core/Texts.h"
#include "definition/DefinitionFile.h"
#include "linking/CaseInsensitiveFind.h"
#include "linking/LinkEntry.h"
#include "source/Catalogue.h"
#include "source/Connection.h"
#include "transfer/ForwardingObserver.h"
#include "transfer/TransferRun.h"

#include <filesystem>
#include <optional>
#include <ostream>

namespace korvex::batch {

namespace {

// What only the command line adds to a run's observer: its own lines on the error output, and a dry
// run that predicts a removal past the limit and then says the run would refuse it.
class BatchObserver : public transfer::ForwardingObserver {
public:
    BatchObserver(transfer::TransferObserver& inner, const runs::RunOptions& options, std::ostream& err)
        : ForwardingObserver(inner), m_options(options), m_err(err) {}

    MassRemoval massRemoval(std::int64_t removals, std::int64_t ownItems) override {
        if (!m_options.dryRun) {
            return ForwardingObserver::massRemoval(removals, ownItems);
        }
        warning("the run would refuse this removal of " + std::to_string(removals) + " of the " +
                std::to_string(ownItems) +
                " items this definition wrote: more than the definition allows (ENTFERNENGRENZE), or all of "
                "them; nothing would be removed. If that is right, run it with --allow-mass-delete");
        return MassRemoval::Allow;
    }
    // A scheduler's log shows why a run took long, verbose or not.
    void waitingForArchive(const std::string& archive) override {
        m_err << "korvex: waiting for another transfer into " << archive << " to end" << std::endl;
        ForwardingObserver::waitingForArchive(archive);
    }
    void warning(const std::string& text) override {
        m_err << "korvex: warning: " << text << std::endl;
        ForwardingObserver::warning(text);
    }

private:
    const runs::RunOptions& m_options;
    std::ostream& m_err;
};

std::string stopMessage(const runs::RunOutcome& outcome) {
    const runs::RunReport& report = outcome.report;
    const std::string& why = outcome.stopReason;
    const bool dryRun = report.dryRun;
    std::string message = "korvex: ";
    message += dryRun ? "dry run stopped by " : "stopped by ";
    message += runs::signalName(outcome.stopSignal);
    message += "; ";
    if (dryRun) {
        return message + "nothing was written\n";
    }
    message += std::to_string(outcome.transferredBeforeStop) + " records were transferred";
    if (outcome.deletedBeforeStop > 0) {
        message += " and " + std::to_string(outcome.deletedBeforeStop) + " items deleted";
    }
    message += " before the stop and are saved\n";
    if (why.find("were not removed") != std::string::npos) {
        message += "korvex: " + why + "\n";
    }
    // TransferMode 1 emptied the archive first: a stopped run leaves it with part of the source.
    if (report.transferMode == 1 && outcome.deletedBeforeStop > 0) {
        message += "korvex: the archive was emptied before the records were written; korvex --undo " +
                   report.definitionPath + " puts back what this run deleted and wrote\n";
    }
    return message;
}

// The table list only selects the table, and a run with its own statement does not need one.
source::TableCatalogue listTables(source::Connection& connection, const definition::Definition& definition,
                                  const runs::RunOptions& options, std::ostream& err) {
    try {
        return source::listTables(connection, {});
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

// Loads the file, connects, and selects the stored table as the window would.
transfer::TransferRequest loadAndConnect(const runs::RunOptions& options, const archive::Server& server,
                                         source::Connection& connection, runs::RunReport& report, std::ostream& err) {
    definition::Definition definition;
    // In English, as every line of its own the run writes to the error output.
    for (const definition::DefinitionWarning& warning :
         definition::loadDefinitionFile(options.definitionPath, definition, linking::linksAKnownField)) {
        err << "korvex: " << options.definitionPath << ": " << definition::warningText(warning, core::kEnglish) << '\n';
    }
    runs::describeDefinition(report, definition, server);

    const std::string password = definition::connectPassword(
        definition, std::filesystem::path(options.definitionPath).parent_path(), options.password, options.environment);
    connection.connect(definition.dsn, definition.user, password);
    const source::TableCatalogue tables = listTables(connection, definition, options, err);

    // The run reads the table selected in the list, not the name stored in the file.
    const auto found = linking::findIgnoringCase(tables.listed, definition.table);
    if (!found && definition.sql.empty()) {
        throw core::Error(core::errors::SyntaxError, "the table \"" + definition.table +
                                                         "\" is not among the tables of the data source \"" +
                                                         definition.dsn + "\"");
    }
    definition.table = found ? tables.listed[*found] : std::string();
    // The column list only serves the window; the run finds its columns in its own records. A
    // table the column query cannot open must not stop a run whose statement reads it fine, so its
    // failure is only reported.
    try {
        source::listColumns(connection, tables, definition.table);
    } catch (const core::Error& error) {
        err << "korvex: the columns of the table \"" << definition.table << "\" cannot be listed; the run goes on\n";
        printError(err, error, options.language);
    }

    transfer::TransferRequest request;
    request.definition = std::move(definition);
    request.quoteTableName = tables.quoteTableName;
    request.batchMode = true;
    return request;
}

} // namespace

int runBatch(const runs::RunOptions& options, archive::Server& server, transfer::TransferObserver& observer,
             std::ostream& out, std::ostream& err) {
    BatchObserver batchObserver(observer, options, err);
    source::Connection connection;
    const runs::RunOutcome outcome = runs::runDefinition(
        server, connection, options,
        [&](source::Connection& opened, runs::RunReport& report) {
            return loadAndConnect(options, server, opened, report, err);
        },
        batchObserver);
    int status = outcome.exitStatus;
    // What the run ended with is said only once its progress line is gone.
    if (outcome.failure) {
        printError(err, *outcome.failure, options.language);
    } else if (status != 0) {
        err << stopMessage(outcome);
    } else if (options.verbose && !options.dryRun) {
        out << core::endMessage(*outcome.transferred, options.language) << '\n';
    }
    if (options.dryRun && status == 0) {
        out << runs::dryRunSummary(outcome.report);
    }
    out.flush();
    if (!options.reportPath.empty()) {
        try {
            runs::writeReport(options.reportPath, outcome.report);
        } catch (const core::Error& error) {
            printError(err, error, options.language);
            status = status == 0 ? 1 : status;
        }
    }
    return status;
}

} // namespace korvex::batch
