/*
 * Wraps libxml2 for server answers: parse turns text into an owned document or throws a
 * ServerError naming where the text came from, serialize writes it back as UTF-8, and the free
 * helpers walk a parsed tree by namespace URI and local name and read its text.
 */
#include "backends/carddav/http/XmlDocument.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"

#include <libxml/parser.h>

#include <climits>

namespace korvex::carddav {

XmlDocument XmlDocument::parse(std::string_view text, const std::string& origin) {
    // xmlReadMemory takes its length as an int, so text beyond INT_MAX is refused rather than cut
    // short by the cast.
    if (text.size() > static_cast<std::size_t>(INT_MAX)) {
        throw core::Error(core::errors::ServerError, "The answer of " + origin + " is too large to read");
    }
    // XML_PARSE_NONET keeps libxml2 from fetching anything over the network; the two quiet flags
    // stop libxml2 printing its own reports, and the thrown error says it instead.
    xmlDoc* doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    // A document with no root element counts as not well-formed too, so root() of a parsed
    // document is never null.
    if (doc == nullptr || xmlDocGetRootElement(doc) == nullptr) {
        xmlFreeDoc(doc);
        throw core::Error(core::errors::ServerError, "The answer of " + origin + " is not well-formed XML");
    }
    return XmlDocument(std::unique_ptr<xmlDoc, XmlDocDeleter>(doc));
}

std::string XmlDocument::serialize() const {
    xmlChar* buffer = nullptr;
    int size = 0;
    // libxml2 allocates the buffer; it is copied into the string and then released with xmlFree.
    xmlDocDumpMemoryEnc(m_doc.get(), &buffer, &size, "UTF-8");
    std::string text(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(size));
    xmlFree(buffer);
    return text;
}

bool isElement(const xmlNode* node, std::string_view ns, std::string_view name) {
    if (node == nullptr || node->type != XML_ELEMENT_NODE || node->ns == nullptr || node->ns->href == nullptr) {
        return false;
    }
    // Matches the namespace URI, not the prefix, so any prefix the server picked works; an element
    // without a namespace never matches.
    return name == reinterpret_cast<const char*>(node->name) && ns == reinterpret_cast<const char*>(node->ns->href);
}

xmlNode* childElement(const xmlNode* node, std::string_view ns, std::string_view name) {
    for (xmlNode* child = node != nullptr ? node->children : nullptr; child != nullptr; child = child->next) {
        if (isElement(child, ns, name)) {
            return child;
        }
    }
    return nullptr;
}

std::string textOf(const xmlNode* node) {
    if (node == nullptr) {
        return {};
    }
    // xmlNodeGetContent returns a new copy that the caller must free, hence the xmlFree after
    // copying.
    xmlChar* content = xmlNodeGetContent(node);
    if (content == nullptr) {
        return {};
    }
    std::string text(reinterpret_cast<const char*>(content));
    xmlFree(content);
    return text;
}

} // namespace korvex::carddav
