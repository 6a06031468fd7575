/*
 * Keeps one item's values in memory as an ItemRecord and writes them through the shared
 * ArchiveDatabase. Save inserts while m_id is empty and stores the new id, and updates after that.
 * Delete removes the row and sets m_deleted. Invalid calls, such as saving a deleted item, are
 * reported through the database's fail.
 */
#include "transfer/store/LocalItem.h"

#include "core/ErrorNumbers.h"
#include "transfer/store/ArchiveDatabase.h"
#include "transfer/store/StoreError.h"

namespace korvex::transfer {

LocalItem::LocalItem(std::shared_ptr<ArchiveDatabase> database, ItemKind kind) : m_database(std::move(database)) {
    m_record.kind = kind;
}

LocalItem::LocalItem(std::shared_ptr<ArchiveDatabase> database, std::int64_t id, ItemRecord record)
    : m_database(std::move(database)), m_id(id), m_record(std::move(record)) {}

core::Value LocalItem::Property(core::AddressProperty property) const {
    return m_record.properties[static_cast<std::size_t>(property)];
}

void LocalItem::SetProperty(core::AddressProperty property, core::Value value) {
    m_record.properties[static_cast<std::size_t>(property)] = std::move(value);
}

void LocalItem::SetPreferredType(std::int16_t code) {
    // The same 0 to 5 range that readRecord accepts for PreferredType.
    if (code < 0 || code > 5) {
        m_database->fail(
            core::Error(core::errors::InvalidPropertyValue, "PreferredType takes 0 to 5, not " + std::to_string(code)));
    }
    m_record.preferredType = code;
}

void LocalItem::Save() {
    if (m_deleted) {
        m_database->fail(storeError("archive " + m_database->name() + ": the item was deleted and cannot be saved"));
    }
    if (m_record.kind == ItemKind::Address) {
        // On each save an address item's subject is set to its display name, replacing any value
        // from SetSubject.
        m_record.subject = m_record.displayName;
    }
    if (!m_id) {
        m_id = m_database->insert(m_record);
    } else if (!m_database->update(*m_id, m_record)) {
        m_database->fail(storeError("archive " + m_database->name() + ": the item \"" + Subject() +
                                    "\" no longer exists (deleted by another program)"));
    }
}

void LocalItem::Delete() {
    if (!m_id) {
        m_database->fail(
            storeError("archive " + m_database->name() + ": an item that was never saved cannot be deleted"));
    }
    // A second Delete of the same item does nothing.
    if (m_deleted) {
        return;
    }
    m_database->remove(*m_id);
    m_deleted = true;
}

} // namespace korvex::transfer
