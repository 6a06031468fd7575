#include "core/UrlCredentials.h"

namespace korvex::core {

namespace {

// Where the user part of a URL's authority ends (its '@'), or npos when it has none.
std::string_view::size_type userPartEnd(std::string_view text) {
    const auto scheme = text.find("://");
    if (scheme == std::string_view::npos) {
        return std::string_view::npos;
    }
    const auto authority = scheme + 3;
    const auto end = text.find_first_of("/?#", authority);
    const auto at = text.substr(authority, end == std::string_view::npos ? end : end - authority).rfind('@');
    return at == std::string_view::npos ? at : authority + at;
}

} // namespace

bool hasUrlCredentials(std::string_view text) {
    return userPartEnd(text) != std::string_view::npos;
}

std::string withoutUrlCredentials(std::string_view text) {
    const auto at = userPartEnd(text);
    if (at == std::string_view::npos) {
        return std::string(text);
    }
    const auto authority = text.find("://") + 3;
    return std::string(text.substr(0, authority)) + std::string(text.substr(at + 1));
}

} // namespace korvex::core
