#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvex::carddav {

inline constexpr std::string_view davNamespace = "DAV:";
inline constexpr std::string_view cardDavNamespace = "urn:ietf:params:xml:ns:carddav";

// A WebDAV property by namespace and local name.
struct PropertyName {
    std::string_view ns;
    std::string_view name;
};

// The bodies of the WebDAV and CardDAV requests, made with libxml2 so names and texts are always
// escaped and namespaced correctly.
std::string propfindBody(const std::vector<PropertyName>& properties);
std::string addressbookQueryBody();
std::string addressbookMultigetBody(const std::vector<std::string>& hrefs);
std::string extendedMkcolBody(const std::string& displayName);

} // namespace korvex::carddav
