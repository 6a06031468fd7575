#pragma once

#include <sqltypes.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::source::detail {

static_assert(sizeof(SQLWCHAR) == 2, "the wide ODBC calls are UTF-16 here");

// UTF-8 to UTF-16 for the wide ODBC calls, NUL-terminated. Invalid bytes become U+FFFD.
std::vector<SQLWCHAR> toUtf16(std::string_view text);

// UTF-16 of `length` units to UTF-8. Unpaired surrogates become U+FFFD.
std::string fromUtf16(const SQLWCHAR* text, std::size_t length);

// The units before the first NUL within `length`: some drivers report lengths in UTF-8 bytes.
std::size_t terminatedLength(const SQLWCHAR* text, std::size_t length);

} // namespace korvex::source::detail
