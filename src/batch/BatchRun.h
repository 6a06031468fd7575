#pragma once

#include "core/Environment.h"
#include "core/PasswordSource.h"
#include "david/DavidServer.h"
#include "transfer/TransferObserver.h"

#include <functional>
#include <iosfwd>
#include <string>

namespace korvex::batch {

struct BatchOptions {
    std::string definitionPath;
    std::string language = "DEUTSCH";
    bool verbose = false;
    // The signal that asks the run to stop (SIGINT, SIGTERM, SIGHUP), or 0; asked between records.
    std::function<int()> stopSignal;
    // Do everything but write: the archive, the log and other runs are left alone; `out` gets what the
    // run would do.
    bool dryRun = false;
    // One line per record in the dry run's summary and in the report.
    bool details = false;
    // A removal may delete more than the definition's limit allows.
    bool allowMassDelete = false;
    // With details: the summary lists also the updates that would change nothing.
    bool allDetails = false;
    // Where the run's report goes (JSON), written also when the run fails or is stopped; empty: none.
    std::string reportPath;
    // Where the password comes from when the command line names a place for it.
    core::PasswordOptions password;
    // Where --password-env finds its variable.
    core::EnvironmentLookup environment = core::processEnvironment;
};

// Runs a definition file unattended: load, connect, select the stored table, read its columns, run
// the transfer (or only predict it, for a dry run). Stops at the first error, which goes to `err` as caption, text and
// the detail of the driver or the system. Returns the process exit status: 0 for a complete run, 1 after an error, and
// 128 + the signal for a run stopped by one (what was saved until then stays saved).
int runBatch(const BatchOptions& options, david::DavidApi& api, transfer::TransferObserver& observer, std::ostream& out,
             std::ostream& err);

} // namespace korvex::batch
