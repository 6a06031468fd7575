#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace korvex::core {

// What "%1" to "%9" of `pattern` took when `pattern` matches the whole of `text`, by number ("%2"
// is element 1); nullopt when it does not match. Every other character must match itself. A "%n"
// takes the shortest text that lets the rest match, so a later literal is found at its first place.
std::optional<std::vector<std::string_view>> matchPattern(std::string_view pattern, std::string_view text);

} // namespace korvex::core
