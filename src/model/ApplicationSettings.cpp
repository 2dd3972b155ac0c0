/*
 * Reads the predecessor's XML settings file: a local helper loads and checks the document and
 * turns every problem into EApplicationSettingsError naming the file, and the reader then takes
 * the storage choice from "Storage" children.
 */
#include "model/ApplicationSettings.h"

#include <climits>

#include "model/NumberFormat.h"
#include "model/TextFile.h"
#include "model/XmlDom.h"

namespace qv {

namespace {

[[noreturn]] void Fail(const std::filesystem::path& file, const std::string& problem)
{
    throw EApplicationSettingsError(file.string() + ": " + problem);
}

// Read failures from the file layer are rethrown as the settings error, so callers catch one type;
// an empty file is refused before parsing.
std::unique_ptr<XmlDocument> Parse(const std::filesystem::path& file)
{
    std::string bytes;
    try {
        bytes = ReadFileBytes(file);
    } catch (const EFileError& e) {
        throw EApplicationSettingsError(e.what());
    }
    if (bytes.empty())
        Fail(file, "the file is empty");
    std::string problem;
    auto doc = XmlDocument::Parse(bytes, &problem);
    if (!doc)
        Fail(file, problem);
    if (doc->HasDocumentType())
        Fail(file, "the file declares a document type, which a settings file never does");
    return doc;
}

}  // namespace

bool TApplicationSettings::ReadSettingsFile(const std::filesystem::path& file)
{
    const auto doc = Parse(file);
    const xmlNode* root = doc->Root();
    if (!IsElement(root, "ApplicationSettings"))
        return false;
    for (const xmlNode* child = root->children; child; child = child->next) {
        if (!IsElement(child, "Storage"))
            continue;
        const auto option = Attribute(child, "StorageOption");
        const auto number = option ? ParseInt(*option) : std::nullopt;
        // The parsed number may not fit an int, so out-of-range values are refused rather than
        // truncated.
        if (!number || *number < INT_MIN || *number > INT_MAX)
            Fail(file, "the attribute \"StorageOption\" is not an integer");
        m_storageOption = int(*number);
        // A missing path attribute yields an empty string, so a later "Storage" without it clears
        // an earlier path.
        m_storagePath = Attribute(child, "StorageOtherPath").value_or(std::string());
    }
    return true;
}

}  // namespace qv
