#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::linking {

// The index of the first text in `list` that equals `item` as a whole, letter case ignored (simple
// Unicode case folding for Latin, Greek and Cyrillic letters, so "KÖLN" finds "köln"); none when none.
std::optional<std::size_t> findIgnoringCase(const std::vector<std::string>& list, std::string_view item);

// Whether two UTF-8 texts are equal when letter case is ignored as findIgnoringCase ignores it.
bool equalIgnoringCase(std::string_view a, std::string_view b);

} // namespace korvex::linking
