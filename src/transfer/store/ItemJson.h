#pragma once

#include "core/Value.h"
#include "transfer/store/ItemRecord.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace korvex::transfer {

// One item as the dump prints it: a JSON object on one line with the keys index, Subject,
// DisplayName, the 23 address properties, PreferredType, Category and PlainText, in this order. A
// value never set is null, text a string, a number a JSON number, a date an ISO 8601 string. Other
// programs read this format: keep it stable.
std::string itemJson(std::int64_t index, const ItemRecord& record);

// A JSON string literal; bytes that are not UTF-8 become U+FFFD.
void appendJsonString(std::string& out, std::string_view text);
void appendJsonValue(std::string& out, const core::Value& value);

} // namespace korvex::transfer
