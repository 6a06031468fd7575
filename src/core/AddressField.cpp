/*
 * Scans kAddressFields in table order and returns the index of the first entry whose German or
 * English label matches.
 */
#include "core/AddressField.h"

namespace korvex::core {

std::optional<std::size_t> fieldByLabel(std::string_view label) {
    for (std::size_t i = 0; i < kAddressFields.size(); ++i) {
        if (kAddressFields[i].german == label || kAddressFields[i].english == label) {
            return i;
        }
    }
    return std::nullopt;
}

} // namespace korvex::core
