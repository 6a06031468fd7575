#pragma once

#include "transfer/DavidServer.h"
#include "transfer/store/ItemRecord.h"

#include <memory>
#include <optional>

namespace korvex::transfer {

class ArchiveDatabase;

// An item of the local archive store: its values in memory, written to the archive by Save.
class LocalItem : public Item {
public:
    // A new, unsaved item of `kind`.
    LocalItem(std::shared_ptr<ArchiveDatabase> database, ItemKind kind);
    // A stored item as read from the archive.
    LocalItem(std::shared_ptr<ArchiveDatabase> database, std::int64_t id, ItemRecord record);

    ItemKind Kind() const override { return m_record.kind; }

    std::string Subject() const override { return m_record.subject.value_or(std::string()); }
    void SetSubject(std::string subject) override { m_record.subject = std::move(subject); }
    std::string DisplayName() const override { return m_record.displayName.value_or(std::string()); }
    void SetDisplayName(std::string displayName) override { m_record.displayName = std::move(displayName); }

    core::Value Property(core::AddressProperty property) const override;
    void SetProperty(core::AddressProperty property, core::Value value) override;

    std::optional<std::int16_t> PreferredType() const override { return m_record.preferredType; }
    void SetPreferredType(std::int16_t code) override;
    std::optional<std::int32_t> Category() const override { return m_record.category; }
    void SetCategory(std::int32_t mask) override { m_record.category = mask; }

    std::string PlainText() const override { return m_record.plainText.value_or(std::string()); }
    void SetPlainText(std::string text) override { m_record.plainText = std::move(text); }

    void Save() override;
    void Delete() override;

    const ItemRecord& record() const noexcept { return m_record; }

private:
    std::shared_ptr<ArchiveDatabase> m_database;
    std::optional<std::int64_t> m_id; // empty until first saved
    bool m_deleted = false;
    ItemRecord m_record;
};

} // namespace korvex::transfer
