#pragma once

#include "core/Value.h"

#include <string>

namespace korvex::core {

// The text form of a value as the user's regional settings give it: empty for Null and empty text;
// numbers without thousands separators and with the locale's decimal mark (LC_NUMERIC), doubles to 15
// significant digits ("0.3", "1E+20"), decimals with the driver's digits; dates in the form of the
// locale (LC_TIME; ISO 8601 in the C locale); bytes as hexadecimal digits.
std::string toText(const Value& value);
void appendText(std::string& out, const Value& value);

} // namespace korvex::core
