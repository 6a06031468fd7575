#pragma once

#include <string>
#include <string_view>

namespace korvex::vcard {

// The bytes of a quoted-printable value whose soft line breaks are already joined: =XY is the byte XY
// (hex, either case); an '=' not followed by two hex digits stays as it is.
std::string decodeQuotedPrintable(std::string_view text);

} // namespace korvex::vcard
