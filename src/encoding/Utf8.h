#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvex::encoding {

// One character decoded from UTF-8 text at `text[pos]` (pos < size): its code point and its length
// in bytes. A byte that does not start a well-formed sequence (overlong forms and surrogates
// included) gives valid == false and length 1, so a scan always moves on.
struct Utf8Char {
    char32_t codePoint;
    std::size_t length;
    bool valid;
};
Utf8Char decodeUtf8(std::string_view text, std::size_t pos);

void appendUtf8(std::string& out, char32_t codePoint);

} // namespace korvex::encoding
