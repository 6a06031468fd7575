/*
 * Hands out the items of a local archive by their index in a snapshot of ids taken when the
 * collection was made. Every index goes through idAt, which checks it against the snapshot's count
 * and maps it to an id. Items are read from the database only when asked for. The subject lists
 * are read by the database for the whole snapshot at once.
 */
#include "backends/local/LocalItemCollection.h"

#include "backends/local/LocalItem.h"
#include "backends/local/StoreError.h"
#include "core/ErrorNumbers.h"

namespace korvex::localstore {

LocalItemCollection::LocalItemCollection(std::shared_ptr<ArchiveDatabase> database, ArchiveDatabase::Snapshot snapshot)
    : m_database(std::move(database)), m_snapshot(std::move(snapshot)) {}

std::int64_t LocalItemCollection::idAt(std::int64_t index) const {
    // Example: with a count of 3, indexes 0 to 2 are valid, and 3 or -1 are reported as out of
    // range.
    if (index < 0 || index >= count()) {
        m_database->fail(core::Error(core::errors::SubscriptOutOfRange,
                                     "archive " + m_database->name() + ": no item at index " + std::to_string(index) +
                                         " of " + std::to_string(count())));
    }
    return (*m_snapshot.ids)[static_cast<std::size_t>(index)];
}

std::unique_ptr<archive::Item> LocalItemCollection::item(std::int64_t index) const {
    const std::int64_t id = idAt(index);
    auto heading = m_database->fetchHeading(id);
    if (!heading) {
        m_database->fail(storeError("archive " + m_database->name() + ": the item at index " + std::to_string(index) +
                                    " has been deleted"));
    }
    return std::make_unique<LocalItem>(m_database, id, std::move(*heading));
}

std::unique_ptr<archive::Item> LocalItemCollection::keyedItem(std::int64_t index) const {
    // Nothing is read from the database here: the item is made with nothing known, so its first
    // getter fetches its row.
    return LocalItem::unread(m_database, idAt(index), archive::ItemKind::Address);
}

std::unique_ptr<archive::Item> LocalItemCollection::newItem(archive::ItemKind kind) {
    if (kind != archive::ItemKind::Address && kind != archive::ItemKind::Log) {
        m_database->fail(
            core::Error(core::errors::InvalidProcedureCall, "newItem takes 1 (address item) or 2 (log item), not " +
                                                                std::to_string(static_cast<std::int32_t>(kind))));
    }
    return std::make_unique<LocalItem>(m_database, kind);
}

std::vector<std::string> LocalItemCollection::subjects() const {
    return m_database->subjects(m_snapshot);
}

archive::ItemCollection::SubjectsAndKeys LocalItemCollection::subjectsAndRecordKeys() const {
    return m_database->subjectsAndRecordKeys(m_snapshot);
}

} // namespace korvex::localstore
