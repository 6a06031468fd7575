#pragma once

#include "archive/Item.h"
#include "backends/local/ItemRecord.h"

#include <memory>
#include <optional>

namespace korvex::localstore {

class ArchiveDatabase;

// An item of the local archive store: its values in memory, written to the archive by Save.
//
// A stored item is read in two steps: its kind and Subject when it is handed out (which is all a
// transfer looks at before it overwrites the item), the rest when a getter first needs it. Save writes
// only the members set since the item was read, so a property never written keeps its stored value.
class LocalItem : public archive::Item {
public:
    // A new, unsaved item of `kind`.
    LocalItem(std::shared_ptr<ArchiveDatabase> database, archive::ItemKind kind);
    // A stored item of which only its heading has been read so far.
    LocalItem(std::shared_ptr<ArchiveDatabase> database, std::int64_t id, ItemHeading heading);
    // A stored item known to be of `kind`, of which nothing has been read.
    static std::unique_ptr<LocalItem> unread(std::shared_ptr<ArchiveDatabase> database, std::int64_t id,
                                             archive::ItemKind kind);

    archive::ItemKind kind() const override { return m_record.kind; }

    std::string subject() const override;
    void setSubject(std::string subject) override;
    std::string displayName() const override;
    void setDisplayName(std::string displayName) override;

    // Throws core::Error when the rest of a stored item is to be read and the item no longer exists.
    core::Value property(core::AddressProperty property) const override;
    void setProperty(core::AddressProperty property, core::Value value) override;

    std::optional<std::int16_t> preferredType() const override;
    void setPreferredType(std::int16_t code) override;
    std::optional<std::int32_t> category() const override;
    void setCategory(std::int32_t mask) override;

    std::string plainText() const override;
    void setPlainText(std::string text) override;
    std::string recordKey() const override;
    void setRecordKey(std::string key) override;

    void save() override;
    void remove() override;

    // Every member, read from the archive first where not known yet.
    const ItemRecord& record() const;

private:
    // Reads the rest of the item unless `fields` are all known.
    void need(FieldMask fields) const;
    void changed(FieldMask fields) noexcept;

    std::shared_ptr<ArchiveDatabase> m_database;
    std::optional<std::int64_t> m_id; // empty until first saved
    bool m_deleted = false;
    mutable ItemRecord m_record;
    mutable FieldMask m_known = kAllFields; // members of m_record that hold the item's value
    FieldMask m_changed = 0;                // members set since the item was read or last saved
};

} // namespace korvex::localstore
