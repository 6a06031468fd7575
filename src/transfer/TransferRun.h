#pragma once

#include "archive/Server.h"
#include "definition/Definition.h"
#include "source/Connection.h"
#include "transfer/TransferObserver.h"

#include <cstdint>
#include <string>

namespace korvex::transfer {

struct TransferRequest {
    definition::Definition definition;
    bool quoteTableName = false;    // the table name of the effective statement goes in double quotes
    std::string language;           // LANGUAGE of the program
    std::string definitionFilePath; // named in the log item
    bool batchMode = false;
    // A removal may delete more than the definition's limit, or every item the definition wrote.
    bool allowMassDelete = false;
    // The run goes through a server that writes nothing: its status line says what would be done.
    bool dryRun = false;
};

struct TransferResult {
    std::int64_t transferred = 0;
    // The end message for the user; empty in BatchMode and for a language without texts.
    std::string endMessage;
};

// Copies the records of the effective statement into the destination archive, one address item per
// record with a display name. Throws core::Error at the first failure; items saved until then stay
// saved. One object refuses to run twice at the same time (the window processes events during a
// run, so a second click must not start a second run).
class TransferRun {
public:
    TransferResult run(source::Connection& connection, archive::Server& api, const TransferRequest& request,
                       TransferObserver& observer);

private:
    bool m_running = false;
};

} // namespace korvex::transfer
