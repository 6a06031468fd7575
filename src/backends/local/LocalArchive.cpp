/*
 * Adapts one shared ArchiveDatabase to the archive interface: every call forwards to it, and each
 * collection from allItems shares that database with a snapshot taken when it is made.
 */
#include "backends/local/LocalArchive.h"

#include "backends/local/ArchiveDatabase.h"
#include "backends/local/ArchiveRunLock.h"
#include "backends/local/LocalItemCollection.h"

namespace korvex::localstore {

LocalArchive::LocalArchive(std::shared_ptr<ArchiveDatabase> database) : m_database(std::move(database)) {}

LocalArchive::~LocalArchive() {
    // The commit is quiet because a destructor must not throw.
    m_database->commitQuietly();
}

std::shared_ptr<archive::ItemCollection> LocalArchive::allItems() {
    return std::make_shared<LocalItemCollection>(m_database, m_database->snapshot());
}

std::unique_ptr<archive::RunLease> LocalArchive::lockForRun(const std::function<bool()>& stillWaiting) {
    try {
        // The lease is taken before the commit, so reads from here on see what the previous run
        // committed. If either step throws, the open changes are committed quietly and the error
        // is passed on.
        auto lease = std::make_unique<ArchiveRunLock>(m_database->folder(), stillWaiting);
        // What the run before committed is what the reads from here on must see.
        m_database->commit();
        return lease;
    } catch (...) {
        m_database->commitQuietly();
        throw;
    }
}

void LocalArchive::beginJournal(const std::string& definition, int keep) {
    m_database->beginJournal(definition, keep);
}

archive::UndoOutcome LocalArchive::undoLastRun(const std::string& definition, bool dryRun) {
    return m_database->undoLastRun(definition, dryRun);
}

bool LocalArchive::hasRunToUndo(const std::string& definition) {
    return m_database->hasRunToUndo(definition);
}

} // namespace korvex::localstore
