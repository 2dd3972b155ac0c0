#pragma once
// A small, safe layer over the libxml2 DOM for the XML files the program reads
// (spread and protocol files, legacy settings, and any other file of ours that
// is read as a tree). Files come from instruments and from other people's PCs, so parsing
// is strict and closed: no network, no DTD loading, no entity substitution
// (entity references are left unexpanded and read as no text), and libxml2's
// default size limits stay in force.

#include <libxml/tree.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace qv {

class XmlDocument {
public:
    // Parses the bytes as they are; the document's own declaration decides the
    // encoding. A text that is not well-formed gives no document and `error`
    // (when given) receives libxml2's reason with its line number.
    static std::unique_ptr<XmlDocument> Parse(std::string_view bytes, std::string* error = nullptr);

    ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    // The document element; never null for a parsed document.
    const xmlNode* Root() const;

    // True when the text declares a document type (internal or external).
    bool HasDocumentType() const;

private:
    explicit XmlDocument(xmlDoc* doc) : m_doc(doc) {}
    xmlDoc* m_doc;
};

// An element whose name is exactly `tag` (no namespace prefix).
bool IsElement(const xmlNode* node, std::string_view tag);

// The element's own text: its direct text and CDATA children joined, without
// the text of child elements, surrounding blanks, tabs and line ends removed.
// An "Rx" holding "2 3" and a "Focus" child reads as "2 3".
std::string OwnText(const xmlNode* element);

// The value of the attribute `name` (no namespace); nothing when it is absent.
std::optional<std::string> Attribute(const xmlNode* element, std::string_view name);

// The first direct child element named `tag`, or null.
const xmlNode* FirstChildElement(const xmlNode* element, std::string_view tag);

// The own text of the first direct child named `tag`; empty when there is none.
std::string ChildContent(const xmlNode* element, std::string_view tag);

// The first element named `tag` in document order, `root` included; or null.
const xmlNode* FindFirstElement(const xmlNode* root, std::string_view tag);

// The number of direct child elements named `tag`.
int CountChildElements(const xmlNode* element, std::string_view tag);

// Calls `visit` for `root` and every element below it in document order
// (parents before their children). A visitor that returns bool stops the walk
// by returning false. Iterative, so deep nesting cannot exhaust the stack.
template <class Visit>
void ForEachElement(const xmlNode* root, Visit&& visit)
{
    const xmlNode* node = root;
    while (node) {
        if (node->type == XML_ELEMENT_NODE) {
            if constexpr (std::is_same_v<decltype(visit(node)), bool>) {
                if (!visit(node))
                    return;
            } else {
                visit(node);
            }
        }
        if (node->type == XML_ELEMENT_NODE && node->children) {
            node = node->children;
            continue;
        }
        while (node && node != root && !node->next)
            node = node->parent;
        if (!node || node == root)
            break;
        node = node->next;
    }
}

}  // namespace qv
