#pragma once

#include <string>
#include <string_view>

namespace korvex::core {

// Simple Unicode case folding (CaseFolding.txt, status C and S) for Basic Latin, Latin-1,
// Latin Extended-A, Greek and Cyrillic: the letters of the names a European address table holds.
// Other characters stay as they are. Simple folding maps one character to one, so "ß" stays "ß".
char32_t foldCharacter(char32_t c);

// The UTF-8 text with every character folded; bytes that are not UTF-8 are kept unchanged.
// Two texts equal ignoring letter case fold to the same text.
std::string foldCase(std::string_view text);

} // namespace korvex::core
