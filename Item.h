#pragma once

#include "archive/ItemKind.h"
#include "core/AddressField.h"
#include "core/Value.h"

#include <cstdint>
#include <optional>
#include <string>

namespace korvex::archive {

// One item of an archive: an address, or a run's log. Every failing call throws core::Error.
class Item {
public:
    virtual ~Item() = default;

    virtual ItemKind kind() const = 0;

    virtual std::string subject() const = 0;
    virtual void setSubject(std::string subject) = 0;
    virtual std::string displayName() const = 0;
    virtual void setDisplayName(std::string displayName) = 0;

    // A property never written reads back as Null ("not set"), distinct from empty text.
    virtual core::Value property(core::AddressProperty property) const = 0;
    virtual void setProperty(core::AddressProperty property, core::Value value) = 0;
    // `value` as property() would read it back after setProperty and save, for predicting what a save
    // changes: a destination that keeps values its own way (text only, LF line breaks) says so.
    virtual core::Value storedForm(core::AddressProperty /*property*/, core::Value value) const { return value; }

    virtual std::optional<std::int16_t> preferredType() const = 0;
    virtual void setPreferredType(std::int16_t code) = 0;
    virtual std::optional<std::int32_t> category() const = 0;
    virtual void setCategory(std::int32_t mask) = 0;

    // Which source record the item was written from: the mark of the definition and the record's key,
    // as the transfer composes them. Empty for an item no keyed transfer wrote; a save without
    // setRecordKey keeps what the item held.
    virtual std::string recordKey() const = 0;
    virtual void setRecordKey(std::string key) = 0;

    // The item's body as plain text.
    virtual std::string plainText() const = 0;
    virtual void setPlainText(std::string text) = 0;

    // Stores the item in its archive; an address item's subject becomes its display name.
    virtual void save() = 0;
    // Removes the item from its archive at once.
    virtual void remove() = 0;
};

} // namespace korvex::archive
