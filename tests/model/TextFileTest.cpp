/*
 * Tests the text-file helpers. DecodeText keeps valid UTF-8 and reads anything else as
 * Windows-1252. SplitLines breaks at CR LF, LF or CR, and JoinLinesCrLf ends every line with CR
 * LF. The atomic writers replace a file's contents while keeping its permissions and any symbolic
 * link to it. Each failure throws EFileError, which carries the path and names it in its message.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "model/TextFile.h"
#include "support/isolated_environment.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Sorted names of a folder's entries, so a check can compare against an exact list and catch a
// leftover temporary file.
std::vector<std::string> FolderEntries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(TextFile, DecodesUtf8AndFallsBackToWindows1252)
{
    // Each pair is input bytes and expected UTF-8 output; in the invalid cases every byte of the
    // bad sequence becomes a character of its own.
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"\xEF\xBB\xBF" "caf\xC3\xA9", "caf\xC3\xA9"},    // BOM dropped
        {"caf\xE9", "caf\xC3\xA9"},                       // Latin-1 range
        {"\x80 \x9F", "\xE2\x82\xAC \xC5\xB8"},           // euro sign, Y diaeresis
        {"\x81", "\xC2\x81"},                              // unassigned byte kept as C1 control
        {"\xC0\xAF", "\xC3\x80\xC2\xAF"},                 // overlong form is not UTF-8
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},  // surrogate is not UTF-8
        {"ok \xE2\x82", "ok \xC3\xA2\xE2\x80\x9A"},       // cut-off sequence
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},          // four-byte UTF-8 kept
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(DecodeText(in), out) << in;
    // This sequence is well shaped but decodes above the Unicode maximum, so IsValidUtf8 must
    // refuse it.
    EXPECT_FALSE(IsValidUtf8("\xF4\x90\x80\x80"));  // beyond U+10FFFF
}

TEST(TextFile, SplitsAtEveryKindOfLineEnd)
{
    using Lines = std::vector<std::string>;
    EXPECT_EQ(SplitLines("a\r\nb\nc\rd"), (Lines{"a", "b", "c", "d"}));
    // One trailing line end adds no empty last line, while the next case shows that a second one
    // does.
    EXPECT_EQ(SplitLines("a\n"), (Lines{"a"}));
    EXPECT_EQ(SplitLines("a\r\n\r\n"), (Lines{"a", ""}));
    EXPECT_EQ(SplitLines("\n\n"), (Lines{"", ""}));
    EXPECT_EQ(SplitLines(""), Lines{});
    // The last line also gets CR LF, which matches SplitLines dropping one trailing line end.
    EXPECT_EQ(JoinLinesCrLf({"x", "", "y"}), "x\r\n\r\ny\r\n");
}

TEST(TextFile, WritesCrLfAtomicallyAndReadsBack)
{
    const fs::path folder = test::makeTempFolder();
    const fs::path file = folder / "settings.ini";
    WriteTextLinesAtomic(file, {"[Header]", "Version=4"});
    // ReadFileBytes returns the raw bytes, showing the CR LF ends that ReadTextLines strips.
    EXPECT_EQ(ReadFileBytes(file), "[Header]\r\nVersion=4\r\n");
    EXPECT_EQ(ReadTextLines(file), (std::vector<std::string>{"[Header]", "Version=4"}));

    // Replacing keeps the old file's permissions and leaves no temporary file.
    fs::permissions(file, fs::perms(0640));
    WriteFileAtomic(file, "new");
    EXPECT_EQ(ReadFileBytes(file), "new");
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0640));
    // The exact listing shows that no temporary file is left beside the target.
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"settings.ini"});

    // Through a symbolic link the target is replaced and the link stays.
    fs::create_symlink(file, folder / "link.ini");
    // Writing through the link must change the target's contents while the link itself stays a
    // symbolic link.
    WriteFileAtomic(folder / "link.ini", "via link");
    EXPECT_TRUE(fs::is_symlink(folder / "link.ini"));
    EXPECT_EQ(ReadFileBytes(file), "via link");
}

TEST(TextFile, FailedReplaceLeavesEverythingAsItWas)
{
    const fs::path folder = test::makeTempFolder();
    // A non-empty folder under the target name cannot be replaced by a file.
    fs::create_directories(folder / "target" / "inner");
    // The failed replace throws and leaves the folder and its child in place, and the listing
    // shows no temporary file left behind.
    EXPECT_THROW(WriteFileAtomic(folder / "target", "data"), EFileError);
    EXPECT_TRUE(fs::is_directory(folder / "target" / "inner"));
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"target"});

    // A try block is used instead of EXPECT_THROW so that the exception's File() and message can
    // be inspected.
    try {
        WriteFileAtomic(folder / "missing" / "x.txt", "data");
        FAIL() << "no error for a missing folder";
    } catch (const EFileError& e) {
        EXPECT_EQ(e.File(), folder / "missing" / "x.txt");
        EXPECT_NE(std::string(e.what()).find("x.txt"), std::string::npos);
    }
}

TEST(TextFile, ReadingAndAppendingReportTheFile)
{
    const fs::path folder = test::makeTempFolder();
    try {
        ReadFileBytes(folder / "absent.txt");
        FAIL() << "no error for a missing file";
    } catch (const EFileError& e) {
        EXPECT_NE(std::string(e.what()).find("absent.txt"), std::string::npos);
    }
    // A folder given as a file to read also throws EFileError.
    EXPECT_THROW(ReadFileBytes(folder), EFileError);

    const fs::path log = folder / "ErrLog.txt";
    // The first call creates the file and the second appends to it; a missing parent folder throws
    // instead.
    AppendToFile(log, "one\r\n");
    AppendToFile(log, "two\r\n");
    EXPECT_EQ(ReadFileBytes(log), "one\r\ntwo\r\n");
    EXPECT_THROW(AppendToFile(folder / "no" / "log.txt", "x"), EFileError);

    // A file that is not UTF-8 is read as Windows-1252.
    WriteFileAtomic(folder / "ansi.txt", "Gr\xFC\xDF" "e\r\nzwei");
    // The bytes written are not valid UTF-8, so they are decoded as Windows-1252 and also split at
    // the CR LF.
    EXPECT_EQ(ReadTextLines(folder / "ansi.txt"),
              (std::vector<std::string>{"Gr\xC3\xBC\xC3\x9F" "e", "zwei"}));
}

}  // namespace
}  // namespace qv
