#include "app/BatchRun.h"

#include "core/DefinitionFile.h"
#include "core/Error.h"
#include "core/ErrorNumbers.h"
#include "core/ReportError.h"
#include "core/Texts.h"
#include "linking/IsInListe.h"
#include "source/Catalogue.h"
#include "source/Connection.h"
#include "transfer/run/TransferRun.h"

#include <ostream>

namespace korvex::app {

namespace {

void printError(std::ostream& err, const core::Error& error, const std::string& language) {
    const core::ErrorMessage message = core::ReportError(error.number(), language);
    err << message.caption << ": " << message.text << '\n';
    if (!error.detail().empty()) {
        err << error.detail() << '\n';
    }
}

transfer::TransferResult runDefinition(const BatchOptions& options, transfer::DavidApi& api,
                                       transfer::TransferObserver& observer, std::ostream& err) {
    core::Definition definition;
    core::loadDefinitionFile(options.definitionPath, definition);

    source::Connection connection;
    connection.Connect(definition.dsn, definition.user, definition.password);
    const source::TableCatalogue tables = source::ListTables(connection, {});

    // The run reads the table selected in the list, not the name stored in the file.
    const int found = linking::IsInListe(tables.listed, definition.table);
    definition.table = found >= 0 ? tables.listed[static_cast<std::size_t>(found)] : std::string();
    // The column list only serves the window; the run finds its columns in its own records. A
    // table the column query cannot open (a name with blanks, say) must not stop a run whose
    // statement reads it fine, so its failure is only reported.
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
    transfer::TransferRun run;
    return run.run(connection, api, request, observer);
}

} // namespace

int runBatch(const BatchOptions& options, transfer::DavidApi& api, transfer::TransferObserver& observer,
             std::ostream& out, std::ostream& err) {
    try {
        const transfer::TransferResult result = runDefinition(options, api, observer, err);
        if (options.verbose) {
            out << core::endMessage(result.transferred, options.language) << '\n';
        }
        return 0;
    } catch (const core::Error& error) {
        printError(err, error, options.language);
    } catch (const std::exception& error) {
        const core::ErrorMessage message = core::ReportError(core::errors::InternalError, options.language);
        err << message.caption << ": " << message.text << '\n' << error.what() << '\n';
    }
    return 1;
}

} // namespace korvex::app
