#pragma once

#include <cstdint>
#include <string_view>

namespace korvex::encoding {

// Values that become a path, a connection attribute or a C string must not hold control characters:
// a NUL cuts the value short where the system reads it (a path then names another folder), and the
// others are never part of a real name. Throws core::Error (`number`) naming `key` and the position.
void refuseControlCharacters(std::string_view key, std::string_view value, std::int32_t number);

// The same for a NUL alone, for texts where tabs and other controls are fine (SQL).
void refuseNul(std::string_view key, std::string_view value, std::int32_t number);

} // namespace korvex::encoding
