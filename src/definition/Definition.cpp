#include "definition/Definition.h"

namespace korvex::definition {

std::optional<int> preferredAddressCode(std::string_view text) {
    for (const auto& entry : kPreferredAddresses) {
        if (entry.text == text) {
            return entry.code;
        }
    }
    return std::nullopt;
}

std::optional<std::string_view> preferredAddressText(int code) {
    for (const auto& entry : kPreferredAddresses) {
        if (entry.code == code) {
            return entry.text;
        }
    }
    return std::nullopt;
}

} // namespace korvex::definition
