/*
 * Wraps libxml2 parsing and read-only navigation of the resulting tree. Parse turns bytes into an
 * XmlDocument that owns the xmlDoc and frees it on destruction; the free functions take raw
 * xmlNode pointers reached from Root() and are usable only while that document lives. Lookups by
 * tag all go through IsElement, so prefixed elements are never matched. Each function accepts a
 * null node and then returns false, nothing, empty text, null or zero.
 */
#include "model/XmlDom.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <cstring>

#include "model/NumberFormat.h"

namespace qv {

namespace {

// Only blank, tab, CR and LF count as space here; an all-space text gives an empty view.
std::string_view TrimXmlSpace(std::string_view text)
{
    constexpr std::string_view space = " \t\r\n";
    const auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}

std::string DescribeError(const xmlError* error)
{
    // Used when libxml2 recorded no error or no message for a failed parse.
    if (!error || !error->message)
        return "the text is not well-formed XML";
    std::string text(TrimXmlSpace(error->message));
    if (error->line > 0)
        text = "line " + FormatInt(error->line) + ": " + text;
    return text;
}

}  // namespace

std::unique_ptr<XmlDocument> XmlDocument::Parse(std::string_view bytes, std::string* error)
{
    if (error)
        error->clear();
    // xmlCtxtReadMemory takes the length as an int, so a larger text is refused before the cast
    // below.
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        if (error)
            *error = bytes.empty() ? "the text is empty" : "the text is too large";
        return nullptr;
    }
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    if (!context) {
        if (error)
            *error = "out of memory";
        return nullptr;
    }
    // Errors are collected in the context, never printed. The tree is only
    // read, so short texts may be stored inside their nodes.
    constexpr int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT;
    xmlDoc* doc = xmlCtxtReadMemory(context, bytes.data(), static_cast<int>(bytes.size()), nullptr,
                                    nullptr, options);
    // A document without a root element is refused, which keeps Root() from ever returning null.
    if (doc && !xmlDocGetRootElement(doc)) {
        xmlFreeDoc(doc);
        doc = nullptr;
    }
    // The error lives in the context, so it is read before the context is freed.
    if (!doc && error)
        *error = DescribeError(xmlCtxtGetLastError(context));
    xmlFreeParserCtxt(context);
    if (!doc)
        return nullptr;
    return std::unique_ptr<XmlDocument>(new XmlDocument(doc));
}

XmlDocument::~XmlDocument() { xmlFreeDoc(m_doc); }

const xmlNode* XmlDocument::Root() const { return xmlDocGetRootElement(m_doc); }

// Either subset counts, so a declaration with only an internal subset is reported too.
bool XmlDocument::HasDocumentType() const { return m_doc->intSubset || m_doc->extSubset; }

bool IsElement(const xmlNode* node, std::string_view tag)
{
    // An element in a default namespace (no prefix) still matches.
    if (!node || node->type != XML_ELEMENT_NODE || !node->name || (node->ns && node->ns->prefix))
        return false;
    const char* name = reinterpret_cast<const char*>(node->name);
    // The prefix compare plus the terminator test requires the whole name to equal `tag`: "Rx"
    // does not match "Rxy" or "R".
    return std::strncmp(name, tag.data(), tag.size()) == 0 && name[tag.size()] == '\0';
}

std::string OwnText(const xmlNode* element)
{
    if (!element)
        return {};
    std::string text;
    // Text nodes " 2 " and " 3\n" around a child element join to " 2  3\n" and trim to "2  3";
    // blanks inside are kept.
    for (const xmlNode* child = element->children; child; child = child->next) {
        if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) && child->content)
            text += reinterpret_cast<const char*>(child->content);
    }
    return std::string(TrimXmlSpace(text));
}

std::optional<std::string> Attribute(const xmlNode* element, std::string_view name)
{
    if (!element || element->type != XML_ELEMENT_NODE)
        return std::nullopt;
    const std::string key(name);
    // The name is copied so libxml2 gets a NUL-terminated string.
    xmlChar* value = xmlGetNoNsProp(element, reinterpret_cast<const xmlChar*>(key.c_str()));
    if (!value)
        return std::nullopt;
    std::string text(reinterpret_cast<const char*>(value));
    // libxml2 returns its own copy of the value, which must be freed with xmlFree.
    xmlFree(value);
    return text;
}

const xmlNode* FirstChildElement(const xmlNode* element, std::string_view tag)
{
    if (!element)
        return nullptr;
    for (const xmlNode* child = element->children; child; child = child->next) {
        if (IsElement(child, tag))
            return child;
    }
    return nullptr;
}

std::string ChildContent(const xmlNode* element, std::string_view tag)
{
    return OwnText(FirstChildElement(element, tag));
}

const xmlNode* FindFirstElement(const xmlNode* root, std::string_view tag)
{
    const xmlNode* found = nullptr;
    // The visitor returns false once a match is stored, which stops the walk at the first match in
    // document order.
    ForEachElement(root, [&](const xmlNode* node) {
        if (IsElement(node, tag))
            found = node;
        return found == nullptr;
    });
    return found;
}

int CountChildElements(const xmlNode* element, std::string_view tag)
{
    int count = 0;
    if (!element)
        return count;
    // Only direct children are counted, not deeper descendants.
    for (const xmlNode* child = element->children; child; child = child->next) {
        if (IsElement(child, tag))
            ++count;
    }
    return count;
}

}  // namespace qv
