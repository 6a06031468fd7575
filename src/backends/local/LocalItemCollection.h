#pragma once

#include "archive/ItemCollection.h"
#include "backends/local/ArchiveDatabase.h"

#include <memory>

namespace korvex::localstore {

// allItems() of a local archive: the ids the archive held when it was read, in creation order. Indexes
// stay as they were for as long as the collection lives, whatever is saved or deleted meanwhile; an
// item is read from the archive only when it is asked for.
class LocalItemCollection : public archive::ItemCollection {
public:
    LocalItemCollection(std::shared_ptr<ArchiveDatabase> database, ArchiveDatabase::Snapshot snapshot);

    std::int64_t count() const override { return static_cast<std::int64_t>(m_snapshot.count); }
    // Throws core::Error for an index outside the collection and for an item deleted since it was read.
    std::unique_ptr<archive::Item> item(std::int64_t index) const override;
    // Not read: the keyed items of subjectsAndRecordKeys are address items.
    std::unique_ptr<archive::Item> keyedItem(std::int64_t index) const override;
    std::unique_ptr<archive::Item> newItem(archive::ItemKind kind) override;
    // Read in one pass; an item deleted since the collection was read gives empty text.
    std::vector<std::string> subjects() const override;
    // The same; only address items have a RecordKey here.
    SubjectsAndKeys subjectsAndRecordKeys() const override;

private:
    std::int64_t idAt(std::int64_t index) const;

    std::shared_ptr<ArchiveDatabase> m_database;
    ArchiveDatabase::Snapshot m_snapshot;
};

} // namespace korvex::localstore
