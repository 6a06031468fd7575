/*
 * Keeps one archive item in memory and reads its stored values only when needed. Two masks drive
 * it: m_known marks the members of m_record that hold the item's value, and m_changed marks the
 * members set since the item was read or last saved. Every getter calls need for its field, which
 * fetches the whole stored row once any field asked for is unknown. Every setter stores the value
 * and marks it both known and changed. save hands m_changed to the database so that only those
 * members are written, then clears it.
 */
#include "backends/local/LocalItem.h"

#include "backends/local/ArchiveDatabase.h"
#include "backends/local/StoreError.h"
#include "core/ErrorNumbers.h"

namespace korvex::localstore {

LocalItem::LocalItem(std::shared_ptr<ArchiveDatabase> database, archive::ItemKind kind)
    : m_database(std::move(database)) {
    // m_known keeps its default of all fields here, so the getters of a new item never go to the
    // archive.
    m_record.kind = kind;
}

LocalItem::LocalItem(std::shared_ptr<ArchiveDatabase> database, std::int64_t id, ItemHeading heading)
    : m_database(std::move(database)), m_id(id), m_known(fieldBit(kSubjectField)) {
    m_record.kind = heading.kind;
    m_record.subject = std::move(heading.subject);
}

std::unique_ptr<LocalItem> LocalItem::unread(std::shared_ptr<ArchiveDatabase> database, std::int64_t id,
                                             archive::ItemKind kind) {
    auto item = std::make_unique<LocalItem>(std::move(database), id, ItemHeading{kind, std::nullopt});
    // Clearing m_known makes even subject() fetch the row, since the heading passed in had no
    // Subject.
    item->m_known = 0;
    return item;
}

void LocalItem::need(FieldMask fields) const {
    // Example: asking for the display name when only the Subject is known gives (known & fields)
    // != fields, so the row is fetched.
    if ((m_known & fields) == fields) {
        return;
    }
    auto stored = m_database->fetch(*m_id);
    if (!stored) {
        m_database->fail(storeError("archive " + m_database->name() + ": the item \"" +
                                    m_record.subject.value_or(std::string()) +
                                    "\" no longer exists (deleted by another program)"));
    }
    // What was set here since the item was read stays; the rest is the archive's.
    const auto keep = [this](int field) { return (m_changed & fieldBit(field)) != 0; };
    if (!keep(kSubjectField)) {
        m_record.subject = std::move(stored->subject);
    }
    if (!keep(kDisplayNameField)) {
        m_record.displayName = std::move(stored->displayName);
    }
    // Each address property has its own bit, counted from kFirstPropertyField, so every property
    // the caller set survives the merge on its own.
    for (std::size_t i = 0; i < core::kAddressPropertyCount; ++i) {
        if (!keep(kFirstPropertyField + static_cast<int>(i))) {
            m_record.properties[i] = std::move(stored->properties[i]);
        }
    }
    if (!keep(kPreferredTypeField)) {
        m_record.preferredType = stored->preferredType;
    }
    if (!keep(kCategoryField)) {
        m_record.category = stored->category;
    }
    if (!keep(kPlainTextField)) {
        m_record.plainText = std::move(stored->plainText);
    }
    if (!keep(kRecordKeyField)) {
        m_record.recordKey = std::move(stored->recordKey);
    }
    // After the merge every member holds the item's value, so later getters read nothing more.
    m_known = kAllFields;
}

void LocalItem::changed(FieldMask fields) noexcept {
    // A member that is set also counts as known, so need never overwrites it with the stored
    // value.
    m_known |= fields;
    m_changed |= fields;
}

const ItemRecord& LocalItem::record() const {
    need(kAllFields);
    return m_record;
}

std::string LocalItem::subject() const {
    need(fieldBit(kSubjectField));
    return m_record.subject.value_or(std::string());
}

void LocalItem::setSubject(std::string subject) {
    m_record.subject = std::move(subject);
    changed(fieldBit(kSubjectField));
}

std::string LocalItem::displayName() const {
    need(fieldBit(kDisplayNameField));
    return m_record.displayName.value_or(std::string());
}

void LocalItem::setDisplayName(std::string displayName) {
    m_record.displayName = std::move(displayName);
    changed(fieldBit(kDisplayNameField));
}

core::Value LocalItem::property(core::AddressProperty property) const {
    need(propertyBit(property));
    return m_record.properties[static_cast<std::size_t>(property)];
}

void LocalItem::setProperty(core::AddressProperty property, core::Value value) {
    m_record.properties[static_cast<std::size_t>(property)] = std::move(value);
    changed(propertyBit(property));
}

std::optional<std::int16_t> LocalItem::preferredType() const {
    need(fieldBit(kPreferredTypeField));
    return m_record.preferredType;
}

void LocalItem::setPreferredType(std::int16_t code) {
    // The range 0 to 5 is checked before the member is set or marked changed.
    if (code < 0 || code > 5) {
        m_database->fail(
            core::Error(core::errors::InvalidPropertyValue, "PreferredType takes 0 to 5, not " + std::to_string(code)));
    }
    m_record.preferredType = code;
    changed(fieldBit(kPreferredTypeField));
}

std::optional<std::int32_t> LocalItem::category() const {
    need(fieldBit(kCategoryField));
    return m_record.category;
}

void LocalItem::setCategory(std::int32_t mask) {
    m_record.category = mask;
    changed(fieldBit(kCategoryField));
}

std::string LocalItem::plainText() const {
    need(fieldBit(kPlainTextField));
    return m_record.plainText.value_or(std::string());
}

void LocalItem::setPlainText(std::string text) {
    m_record.plainText = std::move(text);
    changed(fieldBit(kPlainTextField));
}

std::string LocalItem::recordKey() const {
    need(fieldBit(kRecordKeyField));
    return m_record.recordKey.value_or(std::string());
}

void LocalItem::setRecordKey(std::string key) {
    m_record.recordKey = std::move(key);
    changed(fieldBit(kRecordKeyField));
}

void LocalItem::save() {
    if (m_deleted) {
        m_database->fail(storeError("archive " + m_database->name() + ": the item was deleted and cannot be saved"));
    }
    // An address item's Subject mirrors its display name. The display name is read first so that a
    // stored but unread one is not copied as empty.
    if (m_record.kind == archive::ItemKind::Address) {
        need(fieldBit(kDisplayNameField));
        m_record.subject = m_record.displayName;
        changed(fieldBit(kSubjectField));
    }
    // An item that was never saved is inserted whole and gets its id here. A stored one is updated
    // with the m_changed mask alone.
    if (!m_id) {
        m_id = m_database->insert(m_record);
    } else if (!m_database->update(*m_id, m_record, m_changed)) {
        m_database->fail(storeError("archive " + m_database->name() + ": the item \"" +
                                    m_record.subject.value_or(std::string()) +
                                    "\" no longer exists (deleted by another program)"));
    }
    // Clearing the mask makes the next save write only what is set after this one. m_known stays
    // as it is, so values are not read again.
    m_changed = 0;
}

void LocalItem::remove() {
    if (!m_id) {
        m_database->fail(
            storeError("archive " + m_database->name() + ": an item that was never saved cannot be deleted"));
    }
    // A second remove of the same item returns without going to the database.
    if (m_deleted) {
        return;
    }
    m_database->remove(*m_id);
    m_deleted = true;
}

} // namespace korvex::localstore
