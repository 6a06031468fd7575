#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvex::vcard {

// `bytes` in the character set a CHARSET parameter names, as UTF-8: UTF-8 and US-ASCII, ISO-8859-1
// and Windows-1252. Nothing for any other character set. Text that claims UTF-8 but is not (old
// writers mislabel their code page) is read as Windows-1252, so every value comes out as UTF-8.
std::optional<std::string> toUtf8(std::string_view bytes, std::string_view charset);

// Whether `text` is well-formed UTF-8.
bool isUtf8(std::string_view text);

} // namespace korvex::vcard
