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

transfer::TransferResult runDefinition(const BatchOptions& options, transfer::DavidApi& api,
                                       transfer::TransferObserver& observer) {
    core::Definition definition;
    core::loadDefinitionFile(options.definitionPath, definition);

    source::Connection connection;
    connection.Connect(definition.dsn, definition.user, definition.password);
    const source::TableCatalogue tables = source::ListTables(connection, {});

    // The run reads the table selected in the list, not the name stored in the file.
    const int found = linking::IsInListe(tables.listed, definition.table);
    definition.table = found >= 0 ? tables.listed[static_cast<std::size_t>(found)] : std::string();
    source::ListColumns(connection, tables, definition.table);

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
        const transfer::TransferResult result = runDefinition(options, api, observer);
        if (options.verbose) {
            out << core::endMessage(result.transferred, options.language) << '\n';
        }
        return 0;
    } catch (const core::Error& error) {
        const core::ErrorMessage message = core::ReportError(error.number(), options.language);
        err << message.caption << ": " << message.text << '\n';
        if (!error.detail().empty()) {
            err << error.detail() << '\n';
        }
    } catch (const std::exception& error) {
        const core::ErrorMessage message = core::ReportError(core::errors::InternalError, options.language);
        err << message.caption << ": " << message.text << '\n' << error.what() << '\n';
    }
    return 1;
}

} // namespace korvex::app
