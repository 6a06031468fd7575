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

// The text of a key column's value: as toText gives it in the C locale (numbers with a point, dates and
// times in ISO 8601) whatever the locale, so that a key a run stored under one locale is found by a run
// under another (a cron job and a desktop session differ so).
void appendKeyText(std::string& out, const Value& value);

} // namespace korvex::core
