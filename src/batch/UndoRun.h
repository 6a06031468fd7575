#pragma once

#include "archive/Server.h"
#include "runs/RunOptions.h"

#include <ostream>
#include <string>

namespace korvex::batch {

// Undoes the last run of a definition file in its destination archive (korvex --undo): loads the file,
// waits for a run into the archive to end, and puts back what the file's last run changed there. Says
// on `out` how many items it restored (for a dry run: would restore) and names the items it left alone
// because they were changed since; an error goes to `err`. Returns the exit status: 0, 1 after an
// error, 128 + the signal when one stopped it while it waited (nothing is undone then).
int runUndo(const runs::RunOptions& options, archive::Server& api, std::ostream& out, std::ostream& err);

} // namespace korvex::batch
