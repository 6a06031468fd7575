#pragma once

#include "batch/BatchRun.h"
#include "david/DavidServer.h"

#include <functional>
#include <ostream>
#include <string>

namespace korvex::batch {

// Undoes the last run of a definition file in its destination archive (korvex --undo): loads the file,
// waits for a run into the archive to end, and puts back what the file's last run changed there. Says
// on `out` how many items it restored (for a dry run: would restore) and names the items it left alone
// because they were changed since; an error goes to `err`. Returns the exit status: 0, 1 after an
// error, 128 + the signal when one stopped it while it waited (nothing is undone then).
int runUndo(const BatchOptions& options, david::DavidApi& api, std::ostream& out, std::ostream& err);

// The undo itself, for the command line and the window alike: logs on, holds `archive` against other
// runs (waiting as LockForRun does with `stillWaiting`; a dry run reads only and waits for nobody) and
// undoes the last run kept under `journalName` there. Throws core::Error.
david::UndoOutcome undoLastRun(david::DavidApi& api, const std::string& archive, const std::string& journalName,
                               bool dryRun, const std::function<bool()>& stillWaiting);

// Whether undoLastRun would find a run to undo; reads only. Throws core::Error when the archive cannot
// be read.
bool hasRunToUndo(david::DavidApi& api, const std::string& archive, const std::string& journalName);

} // namespace korvex::batch
