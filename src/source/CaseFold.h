#pragma once

#include <string>
#include <string_view>

namespace korvex::source {

// `text` in lower case, code point by code point (so "STRASSE" and "strasse" meet, "Müller" and
// "MÜLLER" too): how column names are looked up.
std::string foldCase(std::string_view text);

} // namespace korvex::source
