/*
 * Holds a shared ArchiveDatabase: AllItems hands each collection the database with a fresh
 * snapshot, and destruction commits through commitQuietly.
 */
#include "transfer/store/LocalArchive.h"

#include "transfer/store/ArchiveDatabase.h"
#include "transfer/store/LocalItemCollection.h"

namespace korvex::transfer {

LocalArchive::LocalArchive(std::shared_ptr<ArchiveDatabase> database) : m_database(std::move(database)) {}

LocalArchive::~LocalArchive() {
    m_database->commitQuietly();
}

std::shared_ptr<ItemCollection> LocalArchive::AllItems() {
    return std::make_shared<LocalItemCollection>(m_database, m_database->snapshot());
}

} // namespace korvex::transfer
