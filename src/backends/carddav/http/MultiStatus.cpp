/*
 * Parses the body of a WebDAV 207 Multi-Status answer into DavResponse values. parseMultiStatus
 * checks the root and passes each <response> to readResponse. readResponse takes its href, its own
 * status, its description and its error flag. readPropstat files each property under a "namespace
 * name" key together with the status of its propstat. DavResponse::property then hides properties
 * whose status is not 2xx, so callers see only the properties the server reported successfully.
 */
#include "backends/carddav/http/MultiStatus.h"

#include "backends/carddav/http/DavXml.h"
#include "backends/carddav/http/XmlDocument.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"

#include <charconv>

namespace korvex::carddav {

namespace {

std::string key(std::string_view ns, std::string_view name) {
    // Joins namespace and local name with a space: "DAV:" and "resourcetype" give "DAV:
    // resourcetype".
    std::string k(ns);
    k += ' ';
    k += name;
    return k;
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    // Text that is empty or only whitespace gives an empty string; " /a/\r\n" gives "/a/".
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

PropertyChild childOf(const xmlNode* node) {
    PropertyChild child;
    child.ns = node->ns != nullptr ? reinterpret_cast<const char*>(node->ns->href) : "";
    child.name = reinterpret_cast<const char*>(node->name);
    for (const xmlAttr* attribute = node->properties; attribute != nullptr; attribute = attribute->next) {
        // Attributes are keyed by their local name alone, and a second attribute with the same
        // name overwrites the first.
        child.attributes[reinterpret_cast<const char*>(attribute->name)] = textOf(attribute->children);
    }
    return child;
}

PropertyValue valueOf(const xmlNode* node, long status) {
    PropertyValue value;
    value.status = status;
    value.text = textOf(node);
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) {
            continue;
        }
        // An href child is recorded twice: trimmed in hrefs, and as an ordinary child element.
        if (isElement(child, davNamespace, "href")) {
            value.hrefs.push_back(trimmed(textOf(child)));
        }
        value.children.push_back(childOf(child));
    }
    return value;
}

void readPropstat(const xmlNode* propstat, DavResponse& response) {
    // A propstat without a parseable <status> gets 0, which property() treats as not reported.
    const long status = parseStatusLine(trimmed(textOf(childElement(propstat, davNamespace, "status"))));
    const xmlNode* prop = childElement(propstat, davNamespace, "prop");
    for (const xmlNode* node = prop != nullptr ? prop->children : nullptr; node != nullptr; node = node->next) {
        // Elements without a namespace are skipped, since the key needs one. A property listed in
        // two propstats keeps the last one.
        if (node->type == XML_ELEMENT_NODE && node->ns != nullptr) {
            response.properties[key(reinterpret_cast<const char*>(node->ns->href),
                                    reinterpret_cast<const char*>(node->name))] = valueOf(node, status);
        }
    }
}

DavResponse readResponse(const xmlNode* node) {
    DavResponse response;
    response.href = trimmed(textOf(childElement(node, davNamespace, "href")));
    // Without a <status> of its own, a response keeps 0; its properties carry their statuses
    // separately.
    if (const xmlNode* status = childElement(node, davNamespace, "status")) {
        response.status = parseStatusLine(trimmed(textOf(status)));
    }
    response.description = trimmed(textOf(childElement(node, davNamespace, "responsedescription")));
    response.hasError = childElement(node, davNamespace, "error") != nullptr;
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (isElement(child, davNamespace, "propstat")) {
            readPropstat(child, response);
        }
    }
    return response;
}

} // namespace

bool PropertyValue::hasChild(std::string_view ns, std::string_view name) const {
    for (const PropertyChild& child : children) {
        if (child.ns == ns && child.name == name) {
            return true;
        }
    }
    return false;
}

const PropertyValue* DavResponse::property(std::string_view ns, std::string_view name) const {
    const auto found = properties.find(key(ns, name));
    // A property the server listed under a 404 or any other non-2xx propstat is answered like a
    // missing one.
    if (found == properties.end() || found->second.status < 200 || found->second.status >= 300) {
        return nullptr;
    }
    return &found->second;
}

long parseStatusLine(std::string_view line) {
    if (line.substr(0, 5) != "HTTP/") {
        return 0;
    }
    const auto space = line.find(' ');
    if (space == std::string_view::npos) {
        return 0;
    }
    long status = 0;
    const char* begin = line.data() + space + 1;
    const char* end = line.data() + line.size();
    const auto [rest, error] = std::from_chars(begin, end, status);
    // For "HTTP/1.1 412 Precondition Failed" the space is at 8 and three digits parse, so the
    // result is 412. "HTTP/1.1 4120 x" parses four digits and gives 0.
    if (error != std::errc() || rest - begin != 3) {
        return 0;
    }
    return status;
}

std::vector<DavResponse> parseMultiStatus(std::string_view body, const std::string& origin) {
    const XmlDocument doc = XmlDocument::parse(body, origin);
    if (!isElement(doc.root(), davNamespace, "multistatus")) {
        throw core::Error(core::errors::ServerError, "The answer of " + origin + " is not a WebDAV Multi-Status");
    }
    std::vector<DavResponse> responses;
    // Text and elements other than <response> under the root are skipped.
    for (const xmlNode* child = doc.root()->children; child != nullptr; child = child->next) {
        if (isElement(child, davNamespace, "response")) {
            responses.push_back(readResponse(child));
        }
    }
    return responses;
}

} // namespace korvex::carddav
