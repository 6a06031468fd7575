#pragma once

#include <libxml/tree.h>

#include <memory>
#include <string>
#include <string_view>

namespace korvex::carddav {

struct XmlDocDeleter {
    void operator()(xmlDoc* doc) const noexcept { xmlFreeDoc(doc); }
};

// An owned libxml2 document. Servers' answers are parsed without network access and without entity
// expansion, so a hostile answer cannot make the client fetch or inflate anything.
class XmlDocument {
public:
    explicit XmlDocument(std::unique_ptr<xmlDoc, XmlDocDeleter> doc) : m_doc(std::move(doc)) {}

    // Throws core::Error (ServerError) naming `origin` when `text` is not well-formed XML.
    static XmlDocument parse(std::string_view text, const std::string& origin);

    xmlNode* root() const noexcept { return xmlDocGetRootElement(m_doc.get()); }
    xmlDoc* get() const noexcept { return m_doc.get(); }

    // The document as UTF-8 text with its XML declaration.
    std::string serialize() const;

private:
    std::unique_ptr<xmlDoc, XmlDocDeleter> m_doc;
};

// Whether `node` is the element `name` in the namespace `ns`.
bool isElement(const xmlNode* node, std::string_view ns, std::string_view name);

// The first child element `name` in `ns`, or nullptr.
xmlNode* childElement(const xmlNode* node, std::string_view ns, std::string_view name);

// The concatenated text below `node`.
std::string textOf(const xmlNode* node);

} // namespace korvex::carddav
