/*
 * Opens an archive session to undo the last run kept under a journal name, or to ask whether one
 * exists. A real undo opens for writing and holds the archive's run lock while it undoes. A dry
 * undo and the question both read from a snapshot and take no lock.
 */
#include "runs/Undo.h"

namespace korvex::runs {

archive::UndoOutcome undoLastRun(archive::Server& server, const std::string& archive, const std::string& journalName,
                                 bool dryRun, const std::function<bool()>& stillWaiting) {
    const auto session = server.open(dryRun ? archive::Access::ReadSnapshot : archive::Access::Write);
    const auto archived = session->openArchive(archive);
    // Null in a dry run; otherwise the lease lives until the function returns, after
    // session->close().
    const auto lease = dryRun ? nullptr : archived->lockForRun(stillWaiting);
    archive::UndoOutcome outcome = archived->undoLastRun(journalName, dryRun);
    session->close();
    return outcome;
}

bool hasRunToUndo(archive::Server& server, const std::string& archive, const std::string& journalName) {
    // An empty archive or journal name means nothing to undo, and the server is not opened.
    if (archive.empty() || journalName.empty()) {
        return false;
    }
    const auto session = server.open(archive::Access::ReadSnapshot);
    const bool found = session->openArchive(archive)->hasRunToUndo(journalName);
    session->close();
    return found;
}

} // namespace korvex::runs
