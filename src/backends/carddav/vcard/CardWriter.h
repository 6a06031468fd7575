#pragma once

#include "backends/carddav/vcard/Card.h"

#include <string>

namespace korvex::vcard {

// The text of `card`: BEGIN:VCARD, its properties, END:VCARD, every line ending in CR LF and folded so
// that no line holds more than 75 octets, never inside a UTF-8 sequence. A parameter value holding
// ':' ';' or ',' is quoted. Values are written as they are (they are kept escaped).
// A name that is not a vCard name, a line break in a value, or a quote in a parameter value is a fault
// of the caller: core::Error (errors::InternalError).
std::string serialiseCard(const Card& card);

} // namespace korvex::vcard
