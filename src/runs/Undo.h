#pragma once

#include "archive/Server.h"
#include "archive/UndoOutcome.h"

#include <functional>
#include <string>

namespace korvex::runs {

// The undo, for the command line and the window alike: opens a session, holds `archive` against other
// runs (waiting as lockForRun does with `stillWaiting`; a dry run reads only and waits for nobody) and
// undoes the last run kept under `journalName` there. Throws core::Error.
archive::UndoOutcome undoLastRun(archive::Server& server, const std::string& archive, const std::string& journalName,
                                 bool dryRun, const std::function<bool()>& stillWaiting);

// Whether undoLastRun would find a run to undo; reads only. Throws core::Error when the archive cannot
// be read.
bool hasRunToUndo(archive::Server& server, const std::string& archive, const std::string& journalName);

} // namespace korvex::runs
