/*
 * Presents one card of a DavCollection as an archive address item. The constructor reads the
 * card's owned properties into m_address, and every getter and setter works only on that copy.
 * Nothing reaches the collection until save, which queues an update, or a create for an unsaved
 * item and then records the new index. remove queues a delete only for an item that has an index.
 */
#pragma once

#include "archive/Item.h"
#include "backends/carddav/AddressCard.h"
#include "backends/carddav/DavCollection.h"

#include <memory>
#include <optional>

namespace korvex::carddav {

// An address item that is one card: the owned properties edited here, written by Save.
class DavItem : public archive::Item {
public:
    // `index` is the card's place in the collection; none for an item not saved yet.
    DavItem(std::shared_ptr<DavCollection> collection, std::optional<std::int64_t> index);

    archive::ItemKind kind() const override { return archive::ItemKind::Address; }
    // Subject and display name are one field, so setting either one changes both.
    std::string subject() const override { return m_address.displayName; }
    void setSubject(std::string subject) override { m_address.displayName = std::move(subject); }
    std::string displayName() const override { return m_address.displayName; }
    void setDisplayName(std::string displayName) override { m_address.displayName = std::move(displayName); }
    core::Value property(core::AddressProperty property) const override;
    void setProperty(core::AddressProperty property, core::Value value) override;
    core::Value storedForm(core::AddressProperty property, core::Value value) const override;
    std::optional<std::int16_t> preferredType() const override { return m_address.preferredType; }
    void setPreferredType(std::int16_t code) override { m_address.preferredType = code; }
    std::optional<std::int32_t> category() const override;
    void setCategory(std::int32_t mask) override;
    // An absent plain text reads as empty, and setPlainText stores empty as absent, so the two
    // forms round-trip.
    std::string plainText() const override { return m_address.plainText.value_or(std::string()); }
    void setPlainText(std::string text) override;
    std::string recordKey() const override { return m_address.recordKey.value_or(std::string()); }
    void setRecordKey(std::string key) override { m_address.recordKey = std::move(key); }
    void save() override;
    void remove() override;

private:
    std::shared_ptr<DavCollection> m_collection;
    // Empty until save has the collection create the card; the next save then updates that card
    // instead of creating another.
    std::optional<std::int64_t> m_index;
    AddressCard m_address;
};

} // namespace korvex::carddav
