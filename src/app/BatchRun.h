#pragma once

#include "transfer/DavidServer.h"
#include "transfer/run/TransferObserver.h"

#include <functional>
#include <iosfwd>
#include <string>

namespace korvex::app {

struct BatchOptions {
    std::string definitionPath;
    std::string language = "DEUTSCH";
    bool verbose = false;
    // The signal that asks the run to stop (SIGINT, SIGTERM, SIGHUP), or 0; asked between records.
    std::function<int()> stopSignal;
};

// Runs a definition file unattended: load, connect, select the stored table, read its columns, run
// the transfer. Stops at the first error, which goes to `err` as caption, text and the detail of the
// driver or the system. Returns the process exit status: 0 for a complete run, 1 after an error, and
// 128 + the signal for a run stopped by one (what was saved until then stays saved).
int runBatch(const BatchOptions& options, transfer::DavidApi& api, transfer::TransferObserver& observer,
             std::ostream& out, std::ostream& err);

} // namespace korvex::app
