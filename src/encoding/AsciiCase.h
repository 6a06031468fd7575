#pragma once

#include <algorithm>
#include <string_view>

namespace korvex::encoding {

// Letter case of the 26 ASCII letters only, whatever the locale: names of drivers, keys, paths and
// messages are compared this way, and a byte of a UTF-8 sequence must never change.
constexpr char asciiLower(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Iterator algorithms rather than std::ranges: clang 14 (the fuzzers' compiler) cannot build
// libstdc++ 12's ranges.
constexpr bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

constexpr bool containsIgnoringAsciiCase(std::string_view text, std::string_view part) noexcept {
    return std::search(text.begin(), text.end(), part.begin(), part.end(),
                       [](char x, char y) { return asciiLower(x) == asciiLower(y); }) != text.end() ||
           part.empty();
}

} // namespace korvex::encoding
