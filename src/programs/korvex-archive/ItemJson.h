#pragma once

#include "backends/local/ItemRecord.h"

#include <cstdint>
#include <string>

namespace korvex::localstore {

// One item as the dump prints it: a JSON object on one line with the keys index, Subject,
// DisplayName, the 23 address properties, PreferredType, Category and PlainText, in this order, then
// RecordKey where one is set. A
// value never set is null, text a string (bytes that are not UTF-8 replaced by U+FFFD), a number a
// JSON number, an exact decimal its own digits, a date an ISO 8601 string. Other programs read this
// format: keep it stable.
std::string itemJson(std::int64_t index, const ItemRecord& record);

} // namespace korvex::localstore
