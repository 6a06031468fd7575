#include "backends/carddav/DavItem.h"

#include "backends/carddav/AddressMapping.h"
#include "backends/carddav/AddressText.h"
#include "backends/carddav/vcard/TextValue.h"

namespace korvex::carddav {

DavItem::DavItem(std::shared_ptr<DavCollection> collection, std::optional<std::int64_t> index)
    : m_collection(std::move(collection)), m_index(index) {
    if (m_index) {
        m_address = readOwned(m_collection->entry(*m_index).card);
    }
}

core::Value DavItem::property(core::AddressProperty property) const {
    const std::optional<std::string>& text = m_address.field(property);
    return text ? core::Value(*text) : core::Value();
}

void DavItem::setProperty(core::AddressProperty property, core::Value value) {
    m_address.field(property) = cardText(value);
}

// A card holds text with LF line breaks; a value without text is no property at all.
core::Value DavItem::storedForm(core::AddressProperty /*property*/, core::Value value) const {
    const std::optional<std::string> text = cardText(value);
    return text ? core::Value(vcard::normaliseLineBreaks(*text)) : core::Value();
}

// A card without categories is in none: mask 0, as a run that sets none leaves it.
std::optional<std::int32_t> DavItem::category() const {
    return categoryMask(m_address.categories, m_collection->categoryNames());
}

void DavItem::setCategory(std::int32_t mask) {
    m_address.categories = categoryNames(mask, m_collection->categoryNames());
}

void DavItem::setPlainText(std::string text) {
    m_address.plainText = text.empty() ? std::nullopt : std::optional<std::string>(std::move(text));
}

void DavItem::save() {
    if (m_index) {
        m_collection->update(*m_index, m_address);
    } else {
        m_index = m_collection->create(m_address);
    }
}

void DavItem::remove() {
    if (m_index) {
        m_collection->remove(*m_index);
    }
}

} // namespace korvex::carddav
