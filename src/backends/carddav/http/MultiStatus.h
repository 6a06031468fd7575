#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::carddav {

// A child element of a property value, such as <addressbook/> in a resourcetype or
// <address-data-type version="4.0"/> in supported-address-data.
struct PropertyChild {
    std::string ns;
    std::string name;
    std::map<std::string, std::string> attributes;
};

// One property of one resource with the status the server gave it.
struct PropertyValue {
    long status = 0;
    std::string text;
    std::vector<std::string> hrefs;
    std::vector<PropertyChild> children;

    bool hasChild(std::string_view ns, std::string_view name) const;
};

// One <response> of a 207 Multi-Status answer: a resource's href and its properties. A response may
// instead carry a status of its own (Xandikos answers a refused upload with a 207 holding a 412).
struct DavResponse {
    std::string href;
    long status = 0;
    // The server's words on a refusal (<responsedescription>) and whether it named a failed precondition
    // such as invalid card data (<error>).
    std::string description;
    bool hasError = false;
    std::map<std::string, PropertyValue> properties;

    // The property when the server reported it with a 2xx status, else nullptr.
    const PropertyValue* property(std::string_view ns, std::string_view name) const;
};

// Parses a Multi-Status body; throws core::Error (ServerError) naming `origin` when it is not one.
std::vector<DavResponse> parseMultiStatus(std::string_view body, const std::string& origin);

// "HTTP/1.1 412 Precondition Failed" → 412; 0 when it is not a status line.
long parseStatusLine(std::string_view line);

} // namespace korvex::carddav
