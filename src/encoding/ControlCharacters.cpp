/*
 * Scans a value for forbidden bytes and throws, through one helper, a core::Error that names the
 * key, the byte in hex and its position counted from 1.
 */
#include "encoding/ControlCharacters.h"

#include "core/Error.h"

#include <cstdio>
#include <string>

namespace korvex::encoding {

namespace {

[[noreturn]] void refuse(std::string_view key, std::size_t position, unsigned char byte, std::int32_t number) {
    char code[8];
    std::snprintf(code, sizeof code, "0x%02X", byte);
    // The position is counted from 1: a tab at index 1 of "a\tb" is reported as 0x09 at position
    // 2.
    throw core::Error(number, std::string(key) + ": the value holds the control character " + code + " at position " +
                                  std::to_string(position + 1) + "; it cannot be used");
}

} // namespace

void refuseControlCharacters(std::string_view key, std::string_view value, std::int32_t number) {
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto byte = static_cast<unsigned char>(value[i]);
        // Bytes of UTF-8 sequences are all 0x80 or above, so non-ASCII text passes.
        if (byte < 0x20 || byte == 0x7F) {
            refuse(key, i, byte, number);
        }
    }
}

void refuseNul(std::string_view key, std::string_view value, std::int32_t number) {
    if (const std::size_t position = value.find('\0'); position != std::string_view::npos) {
        refuse(key, position, 0, number);
    }
}

} // namespace korvex::encoding
