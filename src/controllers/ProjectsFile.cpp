/*
 * Reads and writes the XML projects file, plus the single-folder form of old per-project files.
 * ParseProjectsFile walks Projectgroup, Project, Task and Filtered_datapoint elements into plain
 * records. It reports the outcome as a status, which is never thrown. FormatProjectsFile writes
 * the same records back through ElementWriter, escaping every attribute with EscapeAttribute.
 * Project attributes are kept as optional text, so an entry that is read and then written keeps
 * only the attributes it had.
 */
#include "controllers/ProjectsFile.h"

#include <climits>
#include <unordered_set>

#include "model/NumberFormat.h"
#include "model/TextFile.h"
#include "model/XmlDom.h"

namespace qv {

namespace {

// An integer attribute as the file stores it; no value for a missing or
// non-integer text, or one outside the range of an int.
std::optional<int> IntAttribute(const xmlNode* element, std::string_view name)
{
    const auto text = Attribute(element, name);
    if (!text)
        return std::nullopt;
    // The extra range test matters because the parsed value can be wider than an int. A text such
    // as "3000000000" parses but lies above INT_MAX, so it gives no value.
    const auto value = ParseInt(*text);
    if (!value || *value < INT_MIN || *value > INT_MAX)
        return std::nullopt;
    return static_cast<int>(*value);
}

std::string Quoted(const std::optional<std::string>& text)
{
    // A missing attribute shows as (none), and a present one appears in quotes, even when empty.
    return text ? "\"" + *text + "\"" : std::string("(none)");
}

// Reads the task entries of one Project element. Every child element is an
// entry keyed by its ID; the disabled rows are gathered from the
// Filtered_datapoint children of Task elements. Empty text on success.
std::string ReadTasks(const xmlNode* project, std::vector<TProjectsFileTask>& tasks)
{
    const std::string projectName = Attribute(project, "name").value_or(std::string());
    std::unordered_set<int> seen;
    for (const xmlNode* entry = project->children; entry; entry = entry->next) {
        // Text and comment nodes between entries are skipped. Any other child element counts as a
        // task entry, even if it is not a Task.
        if (entry->type != XML_ELEMENT_NODE)
            continue;
        TProjectsFileTask task;
        if (IsElement(entry, "Task")) {
            for (const xmlNode* point = entry->children; point; point = point->next) {
                if (!IsElement(point, "Filtered_datapoint"))
                    continue;
                const auto id = IntAttribute(point, "ID");
                // One bad disabled-point ID rejects the whole project, and through the caller it
                // stops the parse.
                if (!id)
                    return "a disabled data point of project \"" + projectName + "\" has the ID " +
                           Quoted(Attribute(point, "ID")) + ", which is not an integer";
                task.FilteredDataPoints.push_back(*id);
            }
        }
        const auto id = IntAttribute(entry, "ID");
        if (!id)
            return "a task of project \"" + projectName + "\" has the ID " +
                   Quoted(Attribute(entry, "ID")) + ", which is not an integer";
        // insert reports false for an ID already seen. A second entry with ID 5 is rejected
        // instead of silently merged.
        if (!seen.insert(*id).second)
            return "project \"" + projectName + "\" lists the task ID " + FormatInt(*id) + " twice";
        task.ID = *id;
        tasks.push_back(std::move(task));
    }
    return {};
}

// Text made safe for an attribute value in double quotes. Line ends and tabs
// become character references so that reading gives them back; other control
// characters cannot be stored in XML and become blanks; bytes that are not
// UTF-8 are taken as Windows-1252, as the program reads any other text.
std::string EscapeAttribute(std::string_view text)
{
    // Valid UTF-8 is used as is. Only other text is decoded, so most values are not copied.
    const std::string decoded = IsValidUtf8(text) ? std::string() : DecodeText(text);
    const std::string_view source = decoded.empty() ? text : std::string_view(decoded);
    std::string out;
    out.reserve(source.size() + 8);
    for (const char c : source) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        // Other control bytes below 0x20 become blanks, because XML cannot hold them. A byte such
        // as 0x01 is written as a space.
        default: out += (static_cast<unsigned char>(c) < 0x20) ? ' ' : c;
        }
    }
    return out;
}

class ElementWriter {
public:
    // Starts the start tag of an element; attributes follow.
    void Open(int depth, std::string_view tag)
    {
        // Two spaces of indent per level: a Task at depth 3 starts with six spaces.
        m_text.append(std::size_t(2 * depth), ' ');
        m_text += '<';
        m_text += tag;
    }
    void Attr(std::string_view name, std::string_view value)
    {
        m_text += ' ';
        m_text += name;
        m_text += "=\"";
        m_text += EscapeAttribute(value);
        m_text += '"';
    }
    // Leaves the attribute out when there is no value.
    void OptionalAttr(std::string_view name, const std::optional<std::string>& value)
    {
        if (value)
            Attr(name, std::string_view(*value));
    }
    // Ends the start tag; an element without children closes at once.
    void EndStart(bool hasChildren) { m_text += hasChildren ? ">\r\n" : "/>\r\n"; }
    void Close(int depth, std::string_view tag)
    {
        m_text.append(std::size_t(2 * depth), ' ');
        m_text += "</";
        m_text += tag;
        m_text += ">\r\n";
    }
    void Line(std::string_view line)
    {
        m_text += line;
        m_text += "\r\n";
    }
    // Moving the text out leaves the writer empty, so Take is meant to be called once.
    std::string Take() { return std::move(m_text); }

private:
    std::string m_text;
};

}  // namespace

TProjectsFileContent ParseProjectsFile(std::string_view bytes)
{
    TProjectsFileContent content;
    std::string error;
    const auto document = XmlDocument::Parse(bytes, &error);
    // A parse failure puts the parser's message into Problem, and Groups stays empty.
    if (!document) {
        content.Status = TProjectsFileStatus::NotWellFormed;
        content.Problem = "not well-formed XML (" + error + ")";
        return content;
    }
    const xmlNode* root = document->Root();
    if (!IsElement(root, "Projectgroups")) {
        content.Status = TProjectsFileStatus::WrongRoot;
        content.Problem = "the document element is not Projectgroups";
        return content;
    }
    for (const xmlNode* groupNode = root->children; groupNode; groupNode = groupNode->next) {
        if (!IsElement(groupNode, "Projectgroup"))
            continue;
        // The group is added before its projects are read. After a bad task it therefore holds the
        // projects read up to that point.
        TProjectsFileGroup& group = content.Groups.emplace_back();
        group.groupname = Attribute(groupNode, "groupname").value_or(std::string());
        group.path = Attribute(groupNode, "path").value_or(std::string());
        for (const xmlNode* projectNode = groupNode->children; projectNode; projectNode = projectNode->next) {
            if (!IsElement(projectNode, "Project"))
                continue;
            TProjectsFileProject project;
            const std::string problem = ReadTasks(projectNode, project.Tasks);
            // The first bad project ends the whole parse. The groups and projects collected so far
            // stay in content for the caller to load.
            if (!problem.empty()) {
                content.Status = TProjectsFileStatus::BadTaskId;
                content.Problem = problem;
                return content;
            }
            // Attributes stay optional, so a missing one remains missing when written back.
            project.name = Attribute(projectNode, "name");
            project.filePath = Attribute(projectNode, "filePath");
            project.workDir = Attribute(projectNode, "workDir");
            project.folderName = Attribute(projectNode, "folderName");
            project.isLinked = Attribute(projectNode, "isLinked");
            project.hasRawData = Attribute(projectNode, "hasRawData");
            project.Inactive = Attribute(projectNode, "Inactive");
            group.Projects.push_back(std::move(project));
        }
    }
    return content;
}

std::string FormatProjectsFile(const std::vector<TProjectsFileGroup>& groups)
{
    ElementWriter out;
    out.Line("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    out.Open(0, "Projectgroups");
    // Every EndStart condition is repeated by the matching Close test below, which keeps the
    // output balanced. With no groups the root is written as a single "<Projectgroups/>".
    out.EndStart(!groups.empty());
    for (const TProjectsFileGroup& group : groups) {
        out.Open(1, "Projectgroup");
        out.Attr("groupname", group.groupname);
        out.Attr("path", group.path);
        out.EndStart(!group.Projects.empty());
        for (const TProjectsFileProject& project : group.Projects) {
            out.Open(2, "Project");
            out.OptionalAttr("name", project.name);
            out.OptionalAttr("filePath", project.filePath);
            out.OptionalAttr("workDir", project.workDir);
            out.OptionalAttr("folderName", project.folderName);
            out.OptionalAttr("isLinked", project.isLinked);
            out.OptionalAttr("hasRawData", project.hasRawData);
            out.OptionalAttr("Inactive", project.Inactive);
            out.EndStart(!project.Tasks.empty());
            for (const TProjectsFileTask& task : project.Tasks) {
                out.Open(3, "Task");
                // The task ID is always written, while its disabled points only appear as
                // children.
                out.Attr("ID", FormatInt(task.ID));
                out.EndStart(!task.FilteredDataPoints.empty());
                for (const int id : task.FilteredDataPoints) {
                    out.Open(4, "Filtered_datapoint");
                    out.Attr("ID", FormatInt(id));
                    out.EndStart(false);
                }
                if (!task.FilteredDataPoints.empty())
                    out.Close(3, "Task");
            }
            if (!project.Tasks.empty())
                out.Close(2, "Project");
        }
        if (!group.Projects.empty())
            out.Close(1, "Projectgroup");
    }
    if (!groups.empty())
        out.Close(0, "Projectgroups");
    return out.Take();
}

std::optional<bool> ParseBoolAttribute(std::string_view value)
{
    auto equalsIgnoringCase = [&](std::string_view word) {
        if (value.size() != word.size())
            return false;
        for (std::size_t i = 0; i < word.size(); ++i) {
            char c = value[i];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            if (c != word[i])
                return false;
        }
        return true;
    };
    // "1" and "0" are matched exactly. The words true and false match in any case, so "TRUE" gives
    // true, while "yes" or empty text gives no value.
    if (value == "1" || equalsIgnoringCase("true"))
        return true;
    if (value == "0" || equalsIgnoringCase("false"))
        return false;
    return std::nullopt;
}

std::optional<std::string> ParseOldProjectFile(std::string_view bytes)
{
    const auto document = XmlDocument::Parse(bytes);
    // Any parse failure or a root other than Project gives no value, and the caller turns that
    // into its error text.
    if (!document || !IsElement(document->Root(), "Project"))
        return std::nullopt;
    // OwnText trims blanks, tabs and line ends.
    return ChildContent(document->Root(), "ProjectFileDir");
}

}  // namespace qv
