/*
 * Presents one ArchiveDatabase as a david::Archive and shares it with the item collections it
 * hands out; most calls forward to the database, and the destructor commits quietly.
 */
#include "localstore/LocalArchive.h"

#include "localstore/ArchiveDatabase.h"
#include "localstore/ArchiveRunLock.h"
#include "localstore/LocalItemCollection.h"

namespace korvex::localstore {

LocalArchive::LocalArchive(std::shared_ptr<ArchiveDatabase> database) : m_database(std::move(database)) {}

LocalArchive::~LocalArchive() {
    m_database->commitQuietly();
}

std::shared_ptr<david::ItemCollection> LocalArchive::AllItems() {
    // Each call builds a new collection over the same shared database, paired with the snapshot
    // taken at that call.
    return std::make_shared<LocalItemCollection>(m_database, m_database->snapshot());
}

std::unique_ptr<david::RunLease> LocalArchive::LockForRun(const std::function<bool()>& stillWaiting) {
    try {
        auto lease = std::make_unique<ArchiveRunLock>(m_database->folder(), stillWaiting);
        // What the run before committed is what the reads from here on must see.
        m_database->commit();
        return lease;
    } catch (...) {
        m_database->commitQuietly();
        throw;
    }
}

void LocalArchive::BeginJournal(const std::string& definition, int keep) {
    m_database->beginJournal(definition, keep);
}

david::UndoOutcome LocalArchive::UndoLastRun(const std::string& definition, bool dryRun) {
    return m_database->undoLastRun(definition, dryRun);
}

bool LocalArchive::HasRunToUndo(const std::string& definition) {
    return m_database->hasRunToUndo(definition);
}

} // namespace korvex::localstore
