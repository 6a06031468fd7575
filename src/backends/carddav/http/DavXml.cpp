/*
 * Builds the XML bodies of PROPFIND, addressbook-query, addressbook-multiget and extended MKCOL
 * requests as libxml2 documents and serialises them to strings. Each function makes a Body, adds
 * elements through Body::add and returns Body::text. The Body constructor declares the DAV and
 * CardDAV namespaces on the root element.
 */
#include "backends/carddav/http/DavXml.h"

#include "backends/carddav/http/XmlDocument.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"

namespace korvex::carddav {

namespace {

// libxml2 reads these as C strings up to the terminating NUL. Only views whose data is
// NUL-terminated, such as string literals and the namespace constants, may be passed.
const xmlChar* x(std::string_view text) {
    return reinterpret_cast<const xmlChar*>(text.data());
}

// A request document whose root element declares both namespaces.
class Body {
public:
    Body(std::string_view ns, std::string_view rootName)
        : m_doc(std::unique_ptr<xmlDoc, XmlDocDeleter>(xmlNewDoc(x("1.0")))) {
        if (m_doc.get() == nullptr) {
            throw core::Error(core::errors::InternalError, "libxml2 could not create a document");
        }
        m_root = xmlNewDocNode(m_doc.get(), nullptr, x(rootName), nullptr);
        xmlDocSetRootElement(m_doc.get(), m_root);
        m_dav = xmlNewNs(m_root, x(davNamespace), x("d"));
        m_card = xmlNewNs(m_root, x(cardDavNamespace), x("c"));
        // Any namespace other than DAV: is given the CardDAV prefix, here and in add.
        xmlSetNs(m_root, ns == davNamespace ? m_dav : m_card);
    }

    xmlNode* root() const { return m_root; }

    xmlNode* add(xmlNode* parent, std::string_view ns, std::string_view name, const std::string& text = {}) {
        xmlNode* node = xmlNewChild(parent, ns == davNamespace ? m_dav : m_card, x(name), nullptr);
        // An empty text leaves the element empty, as in <d:getetag/>, so callers pass no text for
        // the properties they request.
        if (!text.empty()) {
            xmlNodeAddContent(node, x(text));
        }
        return node;
    }

    std::string text() const { return m_doc.serialize(); }

private:
    XmlDocument m_doc;
    xmlNode* m_root = nullptr;
    xmlNs* m_dav = nullptr;
    xmlNs* m_card = nullptr;
};

} // namespace

std::string propfindBody(const std::vector<PropertyName>& properties) {
    Body body(davNamespace, "propfind");
    // With no properties the body still holds an empty <d:prop/>.
    xmlNode* prop = body.add(body.root(), davNamespace, "prop");
    for (const PropertyName& property : properties) {
        body.add(prop, property.ns, property.name);
    }
    return body.text();
}

std::string addressbookQueryBody() {
    Body body(cardDavNamespace, "addressbook-query");
    xmlNode* prop = body.add(body.root(), davNamespace, "prop");
    body.add(prop, davNamespace, "getetag");
    body.add(prop, cardDavNamespace, "address-data");
    return body.text();
}

std::string addressbookMultigetBody(const std::vector<std::string>& hrefs) {
    Body body(cardDavNamespace, "addressbook-multiget");
    xmlNode* prop = body.add(body.root(), davNamespace, "prop");
    body.add(prop, davNamespace, "getetag");
    body.add(prop, cardDavNamespace, "address-data");
    for (const std::string& href : hrefs) {
        // The hrefs become children of the root after <d:prop>, one per entry, in input order. An
        // empty list leaves only the prop request.
        body.add(body.root(), davNamespace, "href", href);
    }
    return body.text();
}

std::string extendedMkcolBody(const std::string& displayName) {
    Body body(davNamespace, "mkcol");
    xmlNode* set = body.add(body.root(), davNamespace, "set");
    xmlNode* prop = body.add(set, davNamespace, "prop");
    xmlNode* type = body.add(prop, davNamespace, "resourcetype");
    body.add(type, davNamespace, "collection");
    body.add(type, cardDavNamespace, "addressbook");
    body.add(prop, davNamespace, "displayname", displayName);
    return body.text();
}

} // namespace korvex::carddav
