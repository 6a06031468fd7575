#pragma once

#include <string>
#include <string_view>

namespace korvex::core {

// Whether `text` is a URL with a user name or password before its host ("https://anna:secret@host/").
bool hasUrlCredentials(std::string_view text);

// `text` without the user name and password of such a URL, so that neither reaches a report, a log
// or a message; any other text unchanged.
std::string withoutUrlCredentials(std::string_view text);

} // namespace korvex::core
