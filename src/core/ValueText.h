#pragma once

#include "core/Value.h"

#include <string>

namespace korvex::core {

// The text form of a value: empty for Null and empty text, numbers as plain decimal text without
// thousands separators, dates in the form of the user's locale (ISO 8601 in the C locale).
std::string toText(const Value& value);
void appendText(std::string& out, const Value& value);

std::string isoText(const Date& date);
std::string isoText(const Timestamp& timestamp);

} // namespace korvex::core
