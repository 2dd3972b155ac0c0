#include "model/ApplicationSettings.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <memory>
#include <optional>
#include <string_view>

#include "model/NumberFormat.h"
#include "model/TextFile.h"

namespace qv {

namespace {

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct ContextFree {
    void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

std::string_view NameOf(const xmlNode* node)
{
    return node->name ? std::string_view(reinterpret_cast<const char*>(node->name)) : std::string_view();
}

bool IsElement(const xmlNode* node, std::string_view name)
{
    return node->type == XML_ELEMENT_NODE && NameOf(node) == name;
}

std::optional<std::string> Attribute(const xmlNode* node, const char* name)
{
    xmlChar* value = xmlGetNoNsProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value)
        return std::nullopt;
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

[[noreturn]] void Fail(const std::filesystem::path& file, const std::string& problem)
{
    throw EApplicationSettingsError(file.string() + ": " + problem);
}

std::string ParseProblem(const xmlError* error)
{
    if (!error || !error->message)
        return "the text is not well-formed XML";
    std::string message = error->message;
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    return error->line > 0 ? "line " + FormatInt(error->line) + ": " + message : message;
}

DocPtr Parse(const std::filesystem::path& file)
{
    std::string bytes;
    try {
        bytes = ReadFileBytes(file);
    } catch (const EFileError& e) {
        throw EApplicationSettingsError(e.what());
    }
    if (bytes.empty())
        Fail(file, "the file is empty");
    if (bytes.size() > std::size_t(INT_MAX))
        Fail(file, "the file is too large");
    std::unique_ptr<xmlParserCtxt, ContextFree> context(xmlNewParserCtxt());
    if (!context)
        Fail(file, "out of memory");
    // No network, no DTD loading, no entity substitution; errors stay in the
    // context instead of going to stderr.
    constexpr int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    DocPtr doc(xmlCtxtReadMemory(context.get(), bytes.data(), int(bytes.size()), nullptr, nullptr, options));
    if (!doc)
        Fail(file, ParseProblem(xmlCtxtGetLastError(context.get())));
    if (doc->intSubset || doc->extSubset)
        Fail(file, "the file declares a document type, which a settings file never does");
    if (!xmlDocGetRootElement(doc.get()))
        Fail(file, "the file has no document element");
    return doc;
}

}  // namespace

bool TApplicationSettings::ReadSettingsFile(const std::filesystem::path& file)
{
    const DocPtr doc = Parse(file);
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!IsElement(root, "ApplicationSettings"))
        return false;
    for (const xmlNode* child = root->children; child; child = child->next) {
        if (!IsElement(child, "Storage"))
            continue;
        const auto option = Attribute(child, "StorageOption");
        const auto number = option ? ParseInt(*option) : std::nullopt;
        if (!number || *number < INT_MIN || *number > INT_MAX)
            Fail(file, "the attribute \"StorageOption\" is not an integer");
        m_storageOption = int(*number);
        m_storagePath = Attribute(child, "StorageOtherPath").value_or(std::string());
    }
    return true;
}

}  // namespace qv
