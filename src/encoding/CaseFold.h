#pragma once

#include <string>
#include <string_view>

namespace korvex::encoding {

// Unicode's simple case folding (CaseFolding.txt, status C and S), from the table generated at build
// time. Simple folding maps one character to one, so "ß" stays "ß" and "ẞ" folds to "ß".
char32_t foldCharacter(char32_t c);

// The UTF-8 text with every character folded; bytes that are not UTF-8 are kept unchanged.
// Two texts equal ignoring letter case fold to the same text.
std::string foldCase(std::string_view text);

} // namespace korvex::encoding
