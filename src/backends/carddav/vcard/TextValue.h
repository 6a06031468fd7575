#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvex::vcard {

// Text values: backslash, comma and semicolon get a backslash, a line break becomes \n. CR LF and a
// lone CR are line breaks too, so they come back as LF: a card has no way to keep a bare CR.
std::string escapeText(std::string_view text);

// The reverse: \n and \N are a line feed, \\ \, \; the character itself; any other backslash stays as
// it is, as cards of older writers (which did not escape backslashes) mean it.
std::string unescapeText(std::string_view raw);

// CR LF and CR as LF: what a text looks like after escapeText and unescapeText.
std::string normaliseLineBreaks(std::string_view text);

// The parts of a raw value between unescaped `separator`s (';' of a structured value, ',' of a list),
// still escaped. An empty value is one empty part.
std::vector<std::string_view> splitRaw(std::string_view raw, char separator);

} // namespace korvex::vcard
