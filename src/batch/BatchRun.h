#pragma once

#include "archive/Server.h"
#include "runs/RunOptions.h"
#include "transfer/TransferObserver.h"

#include <iosfwd>

namespace korvex::batch {

// Runs a definition file unattended: load, connect, select the stored table, read its columns, run
// the transfer (or only predict it, for a dry run). Stops at the first error, which goes to `err` as
// caption, text and the detail of the driver or the system. Returns the process exit status: 0 for a
// complete run, 1 after an error, and 128 + the signal for a run stopped by one (what was saved until
// then stays saved).
int runBatch(const runs::RunOptions& options, archive::Server& server, transfer::TransferObserver& observer,
             std::ostream& out, std::ostream& err);

} // namespace korvex::batch
