/*
 * Checks the projects-file writer and reader as a pair. FormatProjectsFile turns groups of
 * projects, tasks and filtered data point IDs into XML text. ParseProjectsFile turns text back
 * into a TProjectsFileContent holding a status, a problem text and the groups read so far. The
 * tests fix the exact written text, require a lossless round trip, accept foreign or older files,
 * and show where reading stops at a bad task entry. ParseBoolAttribute and ParseOldProjectFile are
 * checked on their own against tables of inputs and expected results.
 */
#include "controllers/ProjectsFile.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// Builds a project with every attribute present. The three flags are stored as attribute text via
// BoolAttributeText, which is the same form the reader produces, so the round trip can compare
// whole projects.
TProjectsFileProject Project(std::string name, std::string filePath, std::string workDir,
                             std::string folderName, bool linked, bool raw, bool inactive,
                             std::vector<TProjectsFileTask> tasks)
{
    TProjectsFileProject p;
    p.name = std::move(name);
    p.filePath = std::move(filePath);
    p.workDir = std::move(workDir);
    p.folderName = std::move(folderName);
    p.isLinked = BoolAttributeText(linked);
    p.hasRawData = BoolAttributeText(raw);
    p.Inactive = BoolAttributeText(inactive);
    p.Tasks = std::move(tasks);
    return p;
}

// Covers each shape the writer must handle: a task with two filtered points, a task with none, a
// project without tasks, and a group with an empty path and no projects. Elements without children
// are written self-closing.
std::vector<TProjectsFileGroup> TwoGroups()
{
    return {
        {"Survey 2023", "/data/Survey 2023",
         {Project("Line1", "/data/Line1/project.db", "/data", "Line1", true, true, false,
                  {{1, {5, 7}}, {2, {}}}),
          Project("Line2", "project.db", "/data", "Line2_KQ0042", false, false, true, {})}},
        {"New project group0", "", {}},
    };
}

TEST(ProjectsFile, WritesElementsAndAttributesInFileOrder)
{
    // The expected text fixes the attribute order (name, filePath, workDir, folderName, isLinked,
    // hasRawData, Inactive), CRLF line ends and two spaces of indent per nesting level; Task 2,
    // Line2 and the empty group close themselves.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<Projectgroups>\r\n"
        "  <Projectgroup groupname=\"Survey 2023\" path=\"/data/Survey 2023\">\r\n"
        "    <Project name=\"Line1\" filePath=\"/data/Line1/project.db\" workDir=\"/data\" "
        "folderName=\"Line1\" isLinked=\"true\" hasRawData=\"true\" Inactive=\"false\">\r\n"
        "      <Task ID=\"1\">\r\n"
        "        <Filtered_datapoint ID=\"5\"/>\r\n"
        "        <Filtered_datapoint ID=\"7\"/>\r\n"
        "      </Task>\r\n"
        "      <Task ID=\"2\"/>\r\n"
        "    </Project>\r\n"
        "    <Project name=\"Line2\" filePath=\"project.db\" workDir=\"/data\" "
        "folderName=\"Line2_KQ0042\" isLinked=\"false\" hasRawData=\"false\" Inactive=\"true\"/>\r\n"
        "  </Projectgroup>\r\n"
        "  <Projectgroup groupname=\"New project group0\" path=\"\"/>\r\n"
        "</Projectgroups>\r\n";
    EXPECT_EQ(FormatProjectsFile(TwoGroups()), expected);
    // An empty group list still produces the declaration and a self-closing root, so the file
    // reads back as a valid, empty projects file.
    EXPECT_EQ(FormatProjectsFile({}),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Projectgroups/>\r\n");
}

TEST(ProjectsFile, ReadsBackWhatItWrites)
{
    const auto groups = TwoGroups();
    // Projects are compared with operator==, so any field the writer drops or the reader alters
    // fails here, including task IDs and the order of filtered points.
    const TProjectsFileContent read = ParseProjectsFile(FormatProjectsFile(groups));
    EXPECT_EQ(read.Status, TProjectsFileStatus::Complete);
    EXPECT_TRUE(read.Problem.empty());
    ASSERT_EQ(read.Groups.size(), groups.size());
    for (std::size_t g = 0; g < groups.size(); ++g) {
        EXPECT_EQ(read.Groups[g].groupname, groups[g].groupname);
        EXPECT_EQ(read.Groups[g].path, groups[g].path);
        EXPECT_EQ(read.Groups[g].Projects, groups[g].Projects);
    }
}

TEST(ProjectsFile, TextsThatNeedEscapingSurviveTheRoundTrip)
{
    // The name carries all five XML special characters plus a tab and CRLF, filePath carries
    // non-ASCII letters, and folderName carries a control byte. Only the name and filePath must
    // come back byte for byte.
    TProjectsFileProject p = Project("A & B <\"quoted\"> 'x'\ttab\r\nnext", "/d/ä ö/project.db", "/d",
                                     "Line\x01One", true, false, false, {});
    // Windows-1252 bytes as an old name file may give them: "Müller" in one byte per letter.
    const std::string cp1252Name = "M\xfcller";
    TProjectsFileGroup group{cp1252Name, "/d", {p}};
    const std::string text = FormatProjectsFile({group});
    const TProjectsFileContent read = ParseProjectsFile(text);
    ASSERT_EQ(read.Status, TProjectsFileStatus::Complete) << read.Problem;
    ASSERT_EQ(read.Groups.size(), 1u);
    // The single input byte is expected back as two bytes in UTF-8 form, not as the raw byte.
    EXPECT_EQ(read.Groups[0].groupname, "M\xc3\xbcller");
    ASSERT_EQ(read.Groups[0].Projects.size(), 1u);
    EXPECT_EQ(read.Groups[0].Projects[0].name, *p.name);
    EXPECT_EQ(read.Groups[0].Projects[0].filePath, *p.filePath);
    // A control character cannot be stored in XML; it becomes a blank.
    EXPECT_EQ(read.Groups[0].Projects[0].folderName, "Line One");
}

TEST(ProjectsFile, ToleratesWhatOlderFilesLackOrAdd)
{
    // Written by another program: other indentation, LF line ends, a comment,
    // an element the program does not know, no folderName and no Inactive.
    const std::string text =
        "<?xml version=\"1.0\"?>\n"
        "<Projectgroups><!-- kept by hand -->\n"
        "\t<Projectgroup groupname=\"G\">\n"
        "\t\t<Project name=\"P\" filePath=\"C:\\Data\\P\\project.db\" workDir=\"C:\\Data\" "
        "isLinked=\"True\" hasRawData=\"0\">\n"
        "\t\t\t<Task ID=\" 3 \"><Filtered_datapoint ID=\"-1\"/><Other/></Task>\n"
        "\t\t</Project>\n"
        "\t\t<Unknown/>\n"
        "\t</Projectgroup>\n"
        "\t<Notes>free text</Notes>\n"
        "</Projectgroups>\n";
    // The file has no path, folderName or Inactive attribute, odd casing and numerals in the
    // flags, padded numbers, and elements the reader does not know, yet it still reads as
    // Complete.
    const TProjectsFileContent read = ParseProjectsFile(text);
    ASSERT_EQ(read.Status, TProjectsFileStatus::Complete) << read.Problem;
    ASSERT_EQ(read.Groups.size(), 1u);
    // A missing path reads as empty text.
    EXPECT_EQ(read.Groups[0].path, "");
    ASSERT_EQ(read.Groups[0].Projects.size(), 1u);
    const TProjectsFileProject& p = read.Groups[0].Projects[0];
    // By contrast, a missing folderName or Inactive stays an unset optional, so callers can tell
    // an absent attribute from an empty one.
    EXPECT_FALSE(p.folderName.has_value());
    EXPECT_FALSE(p.Inactive.has_value());
    EXPECT_EQ(p.filePath, "C:\\Data\\P\\project.db");
    // The flags are judged through ParseBoolAttribute, so "True" counts as true and "0" as false.
    EXPECT_EQ(ParseBoolAttribute(*p.isLinked), true);
    EXPECT_EQ(ParseBoolAttribute(*p.hasRawData), false);
    ASSERT_EQ(p.Tasks.size(), 1u);
    // The padded ID " 3 " parses as 3, a negative filtered point ID is accepted, and the unknown
    // Other element inside the task is skipped.
    EXPECT_EQ(p.Tasks[0].ID, 3);
    EXPECT_EQ(p.Tasks[0].FilteredDataPoints, TIntegerArray{-1});
}

TEST(ProjectsFile, StopsAtTheFirstEntryItCannotTrust)
{
    // The head ends inside group G2 just after project "Before". The tail continues with "After"
    // and a third group, so each bad project sits between content already read and content that
    // must not be read.
    const std::string head =
        "<Projectgroups>"
        "<Projectgroup groupname=\"G1\" path=\"\"><Project name=\"Good\"><Task ID=\"1\"/></Project></Projectgroup>"
        "<Projectgroup groupname=\"G2\" path=\"\"><Project name=\"Before\"/>";
    const std::string tail =
        "<Project name=\"After\"/></Projectgroup>"
        "<Projectgroup groupname=\"G3\" path=\"\"/>"
        "</Projectgroups>";
    struct Case {
        const char* what;
        std::string project;
        const char* problemPart;
    };
    // Each case gives a task or filtered point that cannot be trusted. problemPart is the text the
    // problem message must quote: the raw value, "(none)" for a missing ID, or "twice" for a
    // repeated ID.
    const Case cases[] = {
        {"task id not an integer", "<Project name=\"Bad\"><Task ID=\"x1\"/></Project>", "\"x1\""},
        {"task without id", "<Project name=\"Bad\"><Task/></Project>", "(none)"},
        {"task id too large", "<Project name=\"Bad\"><Task ID=\"99999999999\"/></Project>", "99999999999"},
        {"task id twice", "<Project name=\"Bad\"><Task ID=\"4\"/><Task ID=\"4\"/></Project>", "twice"},
        {"disabled point not an integer",
         "<Project name=\"Bad\"><Task ID=\"4\"><Filtered_datapoint ID=\"2.5\"/></Task></Project>", "\"2.5\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TProjectsFileContent read = ParseProjectsFile(head + c.project + tail);
        // The bad filtered point also reports BadTaskId; there is no separate status for it.
        EXPECT_EQ(read.Status, TProjectsFileStatus::BadTaskId);
        EXPECT_NE(read.Problem.find("\"Bad\""), std::string::npos) << read.Problem;
        EXPECT_NE(read.Problem.find(c.problemPart), std::string::npos) << read.Problem;
        // The groups read so far stay, the interrupted one with the projects before the bad one.
        ASSERT_EQ(read.Groups.size(), 2u);
        // G1 is complete. G2 keeps "Before" but neither "Bad" nor "After", and G3 is never
        // reached, which is why exactly two groups remain.
        EXPECT_EQ(read.Groups[0].Projects.size(), 1u);
        ASSERT_EQ(read.Groups[1].Projects.size(), 1u);
        EXPECT_EQ(read.Groups[1].Projects[0].name, "Before");
    }
}

TEST(ProjectsFile, FilesThatAreNoProjectsFileGiveNoGroups)
{
    struct Case {
        const char* text;
        TProjectsFileStatus status;
    };
    // Empty text, an unclosed element and a bare ampersand are not well formed. A different root
    // name, or the right name in lower case, is a wrong root, so the root match is case sensitive.
    const Case cases[] = {
        {"", TProjectsFileStatus::NotWellFormed},
        {"<Projectgroups><Projectgroup groupname=\"G\">", TProjectsFileStatus::NotWellFormed},
        {"<Projectgroups><Projectgroup groupname=\"a&b\"/></Projectgroups>", TProjectsFileStatus::NotWellFormed},
        {"<Instruments><Projectgroup groupname=\"G\"/></Instruments>", TProjectsFileStatus::WrongRoot},
        {"<projectgroups><Projectgroup groupname=\"G\"/></projectgroups>", TProjectsFileStatus::WrongRoot},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TProjectsFileContent read = ParseProjectsFile(c.text);
        EXPECT_EQ(read.Status, c.status);
        EXPECT_FALSE(read.Problem.empty());
        EXPECT_TRUE(read.Groups.empty());
    }
}

TEST(ProjectsFile, BooleanAttributes)
{
    // Accepted are true in lower, upper and capitalised form, false in lower and capitalised form,
    // and the digits 1 and 0. Everything else gives no value, including empty text, extra letters
    // and a leading blank.
    const std::pair<const char*, std::optional<bool>> cases[] = {
        {"true", true},   {"TRUE", true},   {"True", true}, {"1", true},     {"false", false},
        {"False", false}, {"0", false},     {"", {}},       {"yes", {}},     {"2", {}},
        {"-1", {}},       {"truex", {}},    {"t", {}},       {" true", {}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ParseBoolAttribute(text), expected) << '"' << text << '"';
}

TEST(ProjectsFile, OldPerProjectFiles)
{
    // Each case expects one of three results. The first ProjectFileDir under a Project root gives
    // its text with surrounding whitespace and the CRLF trimmed. A Project root without that
    // element gives empty text. Another root, mismatched tags or text that is not XML give no
    // value.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"<Project><ProjectFileDir>  Line1 \r\n</ProjectFileDir></Project>", "Line1"},
        {"<?xml version=\"1.0\"?><Project><Other>x</Other><ProjectFileDir>A</ProjectFileDir>"
         "<ProjectFileDir>B</ProjectFileDir></Project>",
         "A"},
        {"<Project/>", ""},
        {"<Projects><ProjectFileDir>A</ProjectFileDir></Projects>", std::nullopt},
        {"<Project><ProjectFileDir>A</Project>", std::nullopt},
        {"not xml", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ParseOldProjectFile(text), expected) << text;
}

}  // namespace
}  // namespace qv
