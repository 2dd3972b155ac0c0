/*
 * Checks the INI reader and writer at two levels: TIniText parses and edits settings text held in
 * memory, and TIniFile applies the same reads and writes to a file on disk. The text tests feed
 * hand-edited input and compare lookups, typed reads with their defaults, in-place edits, refused
 * names and whole-section operations against the exact ToText output, whose lines end in CR LF.
 * The file tests get a fresh temporary folder from the fixture and cover creation on the first
 * write, re-encoding to UTF-8, two objects or two processes sharing one file, and failures
 * reported as EFileError.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "model/IniFile.h"
#include "model/TextFile.h"
#include "support/isolated_environment.h"

namespace fs = std::filesystem;

namespace qv {
namespace {

// Binary mode keeps the bytes exactly as given, so a test can plant text with LF ends or
// Windows-1252 letters that the writer itself would never produce.
void WriteBytes(const fs::path& file, const std::string& bytes)
{
    std::ofstream out(file, std::ios::binary);
    out << bytes;
}

// Reads the file back byte for byte, so comparisons see line ends and encoding as they are on
// disk.
std::string Bytes(const fs::path& file) { return ReadFileBytes(file); }

// A hand-edited file: BOM, mixed line ends, comments, odd spacing, letter
// case, duplicates and quotes.
const std::string kMessy =
    "\xEF\xBB\xBF"
    "orphan=before any section\r\n"
    "; a comment=not a key\r\n"
    "[Application]\r\n"
    "  LastUsedDir =  /data/one  \r\n"
    "lastuseddir=/data/second\n"
    "Quoted=\"  padded  \"\r\n"
    "Single='x'\r\n"
    "Half=\"open\r\n"
    "Empty=\r\n"
    "no equals sign here\r\n"
    "=no key\r\n"
    "\r\n"
    "[ header ]\r\n"
    "Version=3\r\n"
    "[application]\r\n"
    "Shadowed=yes\r\n";

TEST(IniText, ReadsHandEditedText)
{
    const TIniText ini(DecodeText(kMessy));
    struct Case {
        const char* section;
        const char* key;
        const char* expected;  // nullptr: the key is not there
    } cases[] = {
        {"Application", "LastUsedDir", "/data/one"},  // trimmed; first duplicate wins
        {"APPLICATION", "lastUSEDdir", "/data/one"},  // letter case does not count
        {"Application", "Quoted", "  padded  "},      // quotes as a whole are removed
        {"Application", "Single", "x"},
        {"Application", "Half", "\"open"},  // one quote is kept
        {"Application", "Empty", ""},
        {"Application", "no equals sign here", nullptr},
        {"Application", "", nullptr},
        {"Application", "; a comment", nullptr},
        {"Application", "orphan", nullptr},
        {"Application", "Shadowed", nullptr},  // a later section of the same name is not read
        {"Header", "Version", "3"},            // blanks inside the brackets are trimmed
        {"Missing", "Version", nullptr},
    };
    // Each case checks that Find, ReadString with a default and ValueExists agree on whether the
    // key exists.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        const auto value = ini.Find(c.section, c.key);
        ASSERT_EQ(value.has_value(), c.expected != nullptr);
        if (c.expected) {
            EXPECT_EQ(*value, c.expected);
        }
        // A missing key must give back the caller's default unchanged.
        EXPECT_EQ(ini.ReadString(c.section, c.key, "dflt"), c.expected ? c.expected : "dflt");
        EXPECT_EQ(ini.ValueExists(c.section, c.key), c.expected != nullptr);
    }
    EXPECT_TRUE(ini.SectionExists("HEADER"));
    EXPECT_FALSE(ini.SectionExists("Missing"));
    // Only the first "[Application]" section is listed, and each key appears once in its first
    // spelling: "lastuseddir" repeats "LastUsedDir" in another letter case, and the lines without
    // "=" or without a key give no entry.
    EXPECT_EQ(ini.ReadSection("Application"),
              (std::vector<std::string>{"LastUsedDir", "Quoted", "Single", "Half", "Empty"}));
    // Unlike ReadSection, the pairs keep duplicates, so the six entries are LastUsedDir,
    // lastuseddir, Quoted, Single, Half and Empty, in file order and spelled as written.
    const TIniPairs pairs = ini.ReadSectionPairs("Application");
    ASSERT_EQ(pairs.size(), 6u);
    EXPECT_EQ(pairs[1], (std::pair<std::string, std::string>{"lastuseddir", "/data/second"}));
}

TEST(IniText, TypedReadsFallBackOnBadText)
{
    // Blanks around a number are trimmed, so " -3 " reads as -3. Trailing letters, a value beyond
    // the int range and an empty value all count as bad text.
    const TIniText ini("[S]\nint=12\nneg= -3 \nword=abc\ntrail=12abc\nhuge=99999999999\nempty=\n"
                       "two=2\nzero=0\nreal=1.5\nexp=2E6\ncomma=1,5\n");
    struct IntCase {
        const char* key;
        int expected;
    } ints[] = {{"int", 12},  {"neg", -3},  {"word", 7},    {"trail", 7},
                {"huge", 7},  {"empty", 7}, {"missing", 7}, {"two", 2}};
    for (const auto& c : ints)
        EXPECT_EQ(ini.ReadInteger("S", c.key, 7), c.expected) << c.key;

    // ReadBool goes through the integer reading: any non-zero integer is true, zero is false, and
    // text that is not an integer ("word") gives back the default in both directions.
    EXPECT_TRUE(ini.ReadBool("S", "two", false));  // any non-zero integer
    EXPECT_FALSE(ini.ReadBool("S", "zero", true));
    EXPECT_TRUE(ini.ReadBool("S", "word", true));
    EXPECT_FALSE(ini.ReadBool("S", "word", false));

    EXPECT_EQ(ini.ReadFloat("S", "real", 0), 1.5);
    EXPECT_EQ(ini.ReadFloat("S", "exp", 0), 2e6);
    EXPECT_EQ(ini.ReadFloat("S", "comma", -1), -1);  // "." is the only decimal separator
    EXPECT_EQ(ini.ReadFloat("S", "missing", -1), -1);
}

TEST(IniText, WritesChangeOnlyTheirOwnLine)
{
    TIniText ini("; settings\n"
                 "[A]\n"
                 "  Key = old ; not a comment\n"
                 "Other=1\n"
                 "; end of A\n"
                 "\n"
                 "[B]\n"
                 "x=1\n");
    ini.WriteString("a", "KEY", "new");      // replaced in place, file's spelling kept
    ini.WriteInteger("A", "Added", -5);      // after the section's last non-blank line
    ini.WriteBool("C", "Flag", true);        // a new section at the end
    ini.WriteFloat("C", "Real", 0.1);
    // The replaced line is rebuilt as key=value with no blanks, so the inline "; not a comment"
    // goes as part of the old value. "Added" lands after "; end of A" and before the blank line.
    // The new section is set off by a blank line, true is written as 1, and 0.1 is written in its
    // shortest form.
    EXPECT_EQ(ini.ToText(),
              "; settings\r\n"
              "[A]\r\n"
              "Key=new\r\n"
              "Other=1\r\n"
              "; end of A\r\n"
              "Added=-5\r\n"
              "\r\n"
              "[B]\r\n"
              "x=1\r\n"
              "\r\n"
              "[C]\r\n"
              "Flag=1\r\n"
              "Real=0.1\r\n");
}

TEST(IniText, ValuesReadBackAsWritten)
{
    TIniText ini;
    // The values include leading or trailing blanks and surrounding quotes, which the reader would
    // otherwise trim or strip. The writer has to quote such values (see the " p " case further
    // down) for them to read back unchanged.
    for (const std::string value : {"plain", "", " lead", "trail ", "\"quoted\"", "'single'", "\"",
                                    "a \"b\" c", "x=y;z", "Größe"}) {
        ini.WriteString("S", "k", value);
        EXPECT_EQ(TIniText(ini.ToText()).ReadString("S", "k", "dflt"), value) << value;
    }
    // A line break in a value would split it into two lines, so the write throws instead.
    EXPECT_THROW(ini.WriteString("S", "k", "two\r\nlines"), std::invalid_argument);
    EXPECT_THROW(ini.WriteString("S", "k", "two\nlines"), std::invalid_argument);
}

// Whatever the reader accepts can be written back: a zero byte (left by a
// crash) is dropped on reading, as the writer could never store it.
TEST(IniText, ZeroBytesAreDroppedOnReadingSoEveryValueCanBeWrittenBack)
{
    using namespace std::string_literals;
    // Six zero bytes in all: one in "e", one in "k", three on a line of their own and one inside
    // "[T\0]", which then reads as section T.
    const TIniText ini("[S]\r\ne=\0\r\nk=a\0b\r\n\0\0\0\r\n[T\0]\r\nx=1\r\n"s);
    EXPECT_EQ(ini.DroppedZeroBytes(), 6);
    EXPECT_EQ(ini.ReadString("S", "e", "dflt"), "");
    EXPECT_EQ(ini.ReadString("S", "k", "dflt"), "ab");
    EXPECT_EQ(ini.ReadInteger("T", "x", 0), 1);
    TIniText copy = ini;
    // Every pair the reader returned must be accepted by both write paths, and the result must
    // contain no zero byte.
    for (const auto& [key, value] : ini.ReadSectionPairs("S")) EXPECT_NO_THROW(copy.WriteString("S", key, value));
    EXPECT_NO_THROW(copy.ReplaceSection("S", ini.ReadSectionPairs("S")));
    EXPECT_EQ(copy.ToText().find('\0'), std::string::npos);
    EXPECT_EQ(TIniText("[S]\r\nk=1\r\n").DroppedZeroBytes(), 0);
}

TEST(IniText, RefusesNamesThatWouldNotReadBack)
{
    struct Case {
        const char* section;
        const char* key;
    } bad[] = {
        {"", "k"},     {"a]b", "k"},  {" S", "k"},    {"S\n", "k"},  {"S", ""},     {"S", "a=b"},
        {"S", ";c"},   {"S", "[x"},   {"S", " k"},    {"S", "k\t"},  {"S", "k\rx"}, {"S", "k\nx"},
    };
    for (const auto& c : bad) {
        TIniText ini("[S]\nk=1\n");
        // Lines is taken before the calls so the test can check that a refused name is caught
        // before any line changes.
        const auto before = ini.Lines();
        EXPECT_THROW(ini.WriteString(c.section, c.key, "v"), std::invalid_argument)
            << '"' << c.section << "\" \"" << c.key << '"';
        EXPECT_THROW(ini.ReplaceSection(c.section, {{c.key, "v"}}), std::invalid_argument);
        EXPECT_EQ(ini.Lines(), before);
    }
    // KeyProblem returns a description of why a key is refused, and an empty string when the key
    // is accepted.
    EXPECT_EQ(TIniText::KeyProblem("a=b"), "it contains \"=\"");
    EXPECT_EQ(TIniText::KeyProblem("RES"), "");
}

TEST(IniText, EraseDeleteAndReplaceSections)
{
    TIniText ini("[Keep]\n"
                 "a=1\n"
                 "\n"
                 "[Gone]\n"
                 "x=1\n"
                 "X=2\n"
                 "\n"
                 "[Keep]\n"
                 "a=shadowed\n"
                 "[gone]\n"
                 "x=3\n");
    // The key is matched regardless of letter case in the first [Keep] only. Reads stop at that
    // first section, so "a=shadowed" stays unreachable.
    ini.DeleteKey("Keep", "A");
    EXPECT_EQ(ini.ReadString("Keep", "a", "none"), "none");  // the shadowed section stays unread
    ini.EraseSection("GONE");                                // both sections of that name
    EXPECT_FALSE(ini.SectionExists("Gone"));
    // Each erased section takes its trailing blank line with it: [Gone], x=1, X=2 and the blank
    // go, and so do [gone] and x=3. What is left is the first [Keep] with its blank line, then the
    // second [Keep].
    EXPECT_EQ(ini.Lines(), (std::vector<std::string>{"[Keep]", "", "[Keep]", "a=shadowed"}));

    ini = TIniText("[P]\nx=1\nX=2\n");
    ini.DeleteKey("P", "x");  // every line of the key goes
    EXPECT_FALSE(ini.ValueExists("P", "x"));

    ini = TIniText("[Profiles]\nold=1\n\n[Next]\nn=1\n");
    ini.ReplaceSection("profiles", {{"res", "a"}, {"RES", "b"}, {"Pad", " p "}});
    // The old section goes, along with the blank line after it, and the new one is appended with
    // the caller's spelling "profiles". Duplicate keys stay as given, and " p " is quoted so that
    // its blanks read back.
    EXPECT_EQ(ini.ToText(), "[Next]\r\nn=1\r\n\r\n[profiles]\r\nres=a\r\nRES=b\r\nPad=\" p \"\r\n");
    EXPECT_EQ(ini.ReadSectionPairs("Profiles"),
              (TIniPairs{{"res", "a"}, {"RES", "b"}, {"Pad", " p "}}));
    // ReadSection drops "RES" because it repeats "res" in another letter case.
    EXPECT_EQ(ini.ReadSection("Profiles"), (std::vector<std::string>{"res", "Pad"}));

    ini.ReplaceSection("Next", {});  // no pairs: the section is only erased
    EXPECT_FALSE(ini.SectionExists("Next"));

    ini = TIniText("[P]\n; comment\nb = 2\nc=3\n");
    ini.InsertAtSectionStart("p", {{"a", "1"}});
    ini.InsertAtSectionStart("Q", {{"q", "1"}});  // a missing section is created
    ini.TransformSectionValues("P", [](std::string_view key, std::string_view value) {
        return key == "c" ? std::string(value) + "0" : std::string(value);
    });
    // "a=1" goes straight after the header, before the comment. "b = 2" keeps its spacing because
    // its value did not change, so only lines whose value changes are rewritten.
    EXPECT_EQ(ini.ToText(), "[P]\r\na=1\r\n; comment\r\nb = 2\r\nc=30\r\n\r\n[Q]\r\nq=1\r\n");
}

class IniFileTest : public ::testing::Test {
protected:
    // Every test gets a fresh folder, and "settings.ini" does not exist until a test writes it.
    fs::path folder = test::makeTempFolder("ini");
    fs::path file = folder / "settings.ini";
};

TEST_F(IniFileTest, MissingFileReadsAsEmptyAndTheFirstWriteCreatesIt)
{
    TIniFile ini(file);
    EXPECT_EQ(ini.ReadString("S", "k", "d"), "d");
    EXPECT_FALSE(ini.SectionExists("S"));
    // Reading a missing file creates nothing.
    EXPECT_FALSE(fs::exists(file));
    ini.WriteString("S", "k", "v");
    EXPECT_EQ(Bytes(file), "[S]\r\nk=v\r\n");
}

TEST_F(IniFileTest, AWriteKeepsEveryOtherByteAndConvertsToUtf8)
{
    // Windows-1252 text with LF ends; a write keeps the lines and gives UTF-8 with CR LF.
    WriteBytes(file, "; Gr\xF6\xDF" "e\n[A]\nName=M\xFC" "ller\nk=1\n");
    TIniFile ini(file);
    EXPECT_EQ(ini.ReadString("A", "Name", ""), "Müller");
    ini.WriteInteger("A", "k", 2);
    // The write re-encodes the whole file, including the comment it never touched, as UTF-8 with
    // CR LF.
    EXPECT_EQ(Bytes(file), "; Größe\r\n[A]\r\nName=Müller\r\nk=2\r\n");
}

TEST_F(IniFileTest, TwoObjectsOnOneFileKeepEachOthersKeys)
{
    TIniFile first(file);
    TIniFile second(file);
    first.WriteString("S", "a", "1");
    second.WriteString("S", "b", "2");
    first.WriteString("T", "c", "3");
    // Erasing a section that does not exist must leave the other object's keys in place.
    second.EraseSection("Nothing");
    EXPECT_EQ(first.ReadString("S", "b", ""), "2");
    EXPECT_EQ(second.ReadString("T", "c", ""), "3");
    // Each write works on what is on disk at that moment, not on what its own object saw earlier,
    // so both keys survive.
    EXPECT_EQ(TIniFile(file).ReadSectionPairs("S"), (TIniPairs{{"a", "1"}, {"b", "2"}}));
}

TEST_F(IniFileTest, TwoProcessesWritingAtOnceLoseNothing)
{
    constexpr int kKeys = 200;
    // Parent and child each write 200 keys to their own section at the same time.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    const char* who = child == 0 ? "child" : "parent";
    TIniFile ini(file);
    for (int i = 0; i < kKeys; ++i)
        ini.WriteInteger(who, "k" + std::to_string(i), i);
    if (child == 0)
        _exit(0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const TIniText text = ini.Load();
    // All 200 keys of each process must be present, so writes from the two processes did not
    // overwrite each other.
    EXPECT_EQ(text.ReadSection("parent").size(), std::size_t(kKeys));
    EXPECT_EQ(text.ReadSection("child").size(), std::size_t(kKeys));
}

TEST_F(IniFileTest, FailuresAreReportedAndLeaveNoTrace)
{
    // A folder that does not exist: the write fails and creates nothing.
    TIniFile lost(folder / "nowhere" / "settings.ini");
    EXPECT_THROW(lost.WriteString("S", "k", "v"), EFileError);
    // The failed write must not create the missing parent folder.
    EXPECT_FALSE(fs::exists(folder / "nowhere"));

    // Something that is not a readable file in its place: reads and writes
    // fail rather than pretending it is empty and overwriting it.
    fs::create_directory(file);
    TIniFile blocked(file);
    EXPECT_THROW(blocked.ReadString("S", "k", ""), EFileError);
    EXPECT_THROW(blocked.WriteString("S", "k", "v"), EFileError);
    EXPECT_TRUE(fs::is_directory(file));
    // The folder must still hold only the blocking directory, with no leftover file from the
    // failed write.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

    // A refused name writes nothing.
    fs::remove(file);
    TIniFile ini(file);
    ini.WriteString("S", "k", "v");
    EXPECT_THROW(ini.WriteString("S", "a=b", "v"), std::invalid_argument);
    // The refused key throws before the file is touched, so the earlier content stays byte for
    // byte.
    EXPECT_EQ(Bytes(file), "[S]\r\nk=v\r\n");
}

}  // namespace
}  // namespace qv
