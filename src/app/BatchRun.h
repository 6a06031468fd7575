#pragma once

#include "transfer/DavidServer.h"
#include "transfer/run/TransferObserver.h"

#include <iosfwd>
#include <string>

namespace korvex::app {

struct BatchOptions {
    std::string definitionPath;
    std::string language = "DEUTSCH";
    bool verbose = false;
};

// Runs a definition file unattended: load, connect, select the stored table, read its columns, run
// the transfer. Stops at the first error, which goes to `err` as caption, text and the detail of the
// driver or the system. Returns the process exit status: 0 for a complete run.
int runBatch(const BatchOptions& options, transfer::DavidApi& api, transfer::TransferObserver& observer,
             std::ostream& out, std::ostream& err);

} // namespace korvex::app
