#pragma once

#include "backends/carddav/vcard/Card.h"

#include <string_view>

namespace korvex::vcard {

// Reads one vCard (2.1, 3.0 or 4.0) from its text: lines end in CR LF, LF or CR and are unfolded;
// quoted-printable values and values in a named CHARSET are decoded to UTF-8 and lose those two
// parameters; base64 values are kept byte for byte. Property and parameter names become upper-case.
// Text that is not exactly one well-nested card throws core::Error (errors::ServerError) whose detail
// says what is wrong and on which line.
Card parseCard(std::string_view text);

} // namespace korvex::vcard
