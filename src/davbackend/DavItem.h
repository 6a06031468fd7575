#pragma once

#include "davbackend/DavCollection.h"
#include "david/DavidServer.h"
#include "vcard/AddressCard.h"

#include <memory>
#include <optional>

namespace korvex::davbackend {

// An address item that is one card: the owned properties edited here, written by Save.
class DavItem : public david::Item {
public:
    // `index` is the card's place in the collection; none for an item not saved yet.
    DavItem(std::shared_ptr<DavCollection> collection, std::optional<std::int64_t> index);

    david::ItemKind Kind() const override { return david::ItemKind::Address; }
    std::string Subject() const override { return m_address.displayName; }
    void SetSubject(std::string subject) override { m_address.displayName = std::move(subject); }
    std::string DisplayName() const override { return m_address.displayName; }
    void SetDisplayName(std::string displayName) override { m_address.displayName = std::move(displayName); }
    core::Value Property(core::AddressProperty property) const override;
    void SetProperty(core::AddressProperty property, core::Value value) override;
    core::Value storedForm(core::AddressProperty property, core::Value value) const override;
    std::optional<std::int16_t> PreferredType() const override { return m_address.preferredType; }
    void SetPreferredType(std::int16_t code) override { m_address.preferredType = code; }
    std::optional<std::int32_t> Category() const override;
    void SetCategory(std::int32_t mask) override;
    std::string PlainText() const override { return m_address.plainText.value_or(std::string()); }
    void SetPlainText(std::string text) override;
    std::string RecordKey() const override { return m_address.recordKey.value_or(std::string()); }
    void SetRecordKey(std::string key) override { m_address.recordKey = std::move(key); }
    void Save() override;
    void Delete() override;

private:
    std::shared_ptr<DavCollection> m_collection;
    std::optional<std::int64_t> m_index;
    vcard::AddressCard m_address;
};

} // namespace korvex::davbackend
