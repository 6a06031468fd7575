#pragma once

#include "core/AddressField.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvex::carddav {

// What Korvex writes into an address card, as text. A field without a value (nullopt) is not set,
// which is not the same as set to empty text.
struct AddressCard {
    std::string displayName;
    std::array<std::optional<std::string>, core::kAddressPropertyCount> fields;
    std::optional<std::int16_t> preferredType;
    // Every category the card is in; none is an empty list.
    std::vector<std::string> categories;
    std::optional<std::string> plainText;
    // The source record the card was written from (X-KORVEX-KEY); once set, only another key replaces it.
    std::optional<std::string> recordKey;

    std::optional<std::string>& field(core::AddressProperty property) {
        return fields[static_cast<std::size_t>(property)];
    }
    const std::optional<std::string>& field(core::AddressProperty property) const {
        return fields[static_cast<std::size_t>(property)];
    }

    bool operator==(const AddressCard&) const = default;
};

} // namespace korvex::carddav
