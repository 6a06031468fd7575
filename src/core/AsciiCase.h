#pragma once

#include <algorithm>
#include <string_view>

namespace korvex::core {

// Letter case of the 26 ASCII letters only, whatever the locale: names of drivers, keys, paths and
// messages are compared this way, and a byte of a UTF-8 sequence must never change.
constexpr char asciiLower(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept {
    return std::ranges::equal(a, b, [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

constexpr bool containsIgnoringAsciiCase(std::string_view text, std::string_view part) noexcept {
    return part.empty() ||
           !std::ranges::search(text, part, [](char x, char y) { return asciiLower(x) == asciiLower(y); }).empty();
}

} // namespace korvex::core
