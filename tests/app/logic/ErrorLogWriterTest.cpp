/*
 * Tests TErrorLogWriter driven through a TErrors list. The fixture hooks the writer into
 * SetOnNewError, so each errors.Add passes the new entry to OnNewError. The writer appends to the
 * fixed log until settings name another file, and writes debug entries only when the settings
 * allow them. It hands critical texts to a handler, which here records them in boxes, and writes
 * nothing after Stop. The RecordingNotifier is installed for the fixture's whole life by
 * ScopedNotifier.
 */
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "app/logic/ErrorLogWriter.h"
#include "model/AppIni.h"
#include "model/Errors.h"
#include "model/Folders.h"
#include "model/TextFile.h"
#include "model/UserNotifier.h"
#include "support/RecordingNotifier.h"
#include "support/isolated_environment.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

struct LogWriter : ::testing::Test {
    fs::path root = test::makeTempFolder("log");
    fs::path fixed = root / "data/QuendalineKQ/ErrLog.txt";
    TErrors errors;
    test::RecordingNotifier notifier;
    ScopedNotifier scopedNotifier{notifier};
    std::vector<std::string> boxes;
    // The fixed path is the writer's log until SetSettings supplies one.
    TErrorLogWriter writer{fixed};

    LogWriter()
    {
        // From here on, every entry added to errors is also given to the writer.
        errors.SetOnNewError([this](TErrors& sender, const TError& e) { writer.OnNewError(sender, e); });
        writer.SetCriticalHandler([this](const std::string& text) { boxes.push_back(text); });
    }

    // A settings file with these two values.
    std::unique_ptr<TAppIni> Settings(const std::string& errorLog, bool debugLog)
    {
        const fs::path file = root / "ini" / "VantrelApp.ini";
        std::vector<std::string> lines;
        for (std::string line : TAppIni::DefaultIniLines()) {
            // rfind with position 0 is a prefix test, so only the line that starts with that key
            // is replaced.
            if (line.rfind("ErrorLog=", 0) == 0)
                line = "ErrorLog=" + errorLog;
            if (line.rfind("DebugLog=", 0) == 0)
                line = debugLog ? "DebugLog=1" : "DebugLog=0";
            lines.push_back(line);
        }
        fs::create_directories(file.parent_path());
        WriteTextLinesAtomic(file, lines);
        return std::make_unique<TAppIni>(file);
    }
    static std::vector<std::string> Lines(const fs::path& file)
    {
        // A missing file reads as empty, so a count taken before the first write is 0.
        return fs::exists(file) ? ReadTextLines(file) : std::vector<std::string>{};
    }
};

TEST_F(LogWriter, HeaderGoesToTheFixedFileAndEntriesWhereTheSettingsSay)
{
    // Before the settings are read, everything (debug too) goes to the fixed file.
    writer.WriteSessionHeader(errors, "2026-12-12 23:40:01", "1.0.0.0");
    errors.Add(eErrorLog, eErrSevDebug, "before settings", "Mainform", "FormCreate");
    // The header takes three lines with the session line at index 1, and the debug entry follows
    // at index 3. It is written because no settings yet filter debug entries.
    ASSERT_EQ(Lines(fixed).size(), 4u);
    EXPECT_EQ(Lines(fixed)[1], " Session started 2026-12-12 23:40:01 Vantrel Ver: 1.0.0.0");
    EXPECT_EQ(Lines(fixed)[3], errors.Item(0)->AsStringDebug());

    struct Case {
        std::string setting;
        fs::path expected;
    };
    const fs::path named = root / "logs" / "mine.txt";
    fs::create_directories(named.parent_path());
    // "Default" and "MyDefaultLog" both resolve to the fixed file; a full path is used as given.
    for (const Case& c : {Case{"Default", fixed}, Case{"MyDefaultLog", fixed}, Case{named.string(), named}}) {
        SCOPED_TRACE(c.setting);
        auto ini = Settings(c.setting, true);
        writer.SetSettings(ini.get());
        EXPECT_EQ(writer.LogFile(), c.expected);
        const auto before = Lines(c.expected).size();
        errors.Add(eErrorNormal, eErrSevInfo, "entry for " + c.setting, "Unit", "Proc");
        ASSERT_EQ(Lines(c.expected).size(), before + 1);
        EXPECT_EQ(Lines(c.expected).back(), errors.CurrItem()->AsStringDebug());
        // The writer is detached before ini is destroyed at the end of the iteration.
        writer.SetSettings(nullptr);
    }
    // "Default" is looked for with its case.
    EXPECT_EQ(ResolveErrorLogPath("/var/log/default.txt", fixed), fs::path("/var/log/default.txt"));
}

TEST_F(LogWriter, DebugEntriesOnlyWithTheDebugSwitchAndNothingOnceStopped)
{
    for (bool debugLog : {false, true}) {
        auto ini = Settings("Default", debugLog);
        writer.SetSettings(ini.get());
        // The debug entry is written with DebugLog=1 and dropped with DebugLog=0.
        errors.Add(eErrorLog, eErrSevDebug, debugLog ? "debug on" : "debug off", "Unit", "Proc");
        writer.SetSettings(nullptr);
    }
    auto ini = Settings("Default", false);
    writer.SetSettings(ini.get());
    errors.Add(eErrorNormal, eErrSevWarning, "warning while debug is off", "Unit", "Proc");
    writer.SetQuiet(true);
    errors.Add(eErrorNormal, eErrSevNotice, "while closing", "Unit", "Proc");
    writer.Stop();
    errors.Add(eErrorNormal, eErrSevWarning, "after the end", "Unit", "Proc");

    std::string text;
    for (const auto& line : Lines(fixed))
        text += line + "\n";
    EXPECT_EQ(text.find("debug off"), std::string::npos);
    EXPECT_NE(text.find("debug on"), std::string::npos);
    EXPECT_NE(text.find("warning while debug is off"), std::string::npos);
    EXPECT_NE(text.find("while closing"), std::string::npos);
    EXPECT_EQ(text.find("after the end"), std::string::npos);
    // The list keeps all five entries whatever the writer did with them.
    EXPECT_EQ(errors.Count(), 5);  // the list keeps them all
}

TEST_F(LogWriter, ACriticalEntryShowsItsBoxOnceAfterTheLineIsWrittenButNotWhileClosing)
{
    auto ini = Settings("Default", true);
    writer.SetSettings(ini.get());
    // This handler also checks that the line is already in the file when the box is raised.
    writer.SetCriticalHandler([&](const std::string& text) {
        boxes.push_back(text);
        EXPECT_EQ(Lines(fixed).back(), errors.CurrItem()->AsStringDebug());
    });
    errors.Add(eErrorInternal, eErrSevCritical, "The database is gone", "Unit", "Proc");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "A critical error has occurred: \n \"The database is gone\"\n\n"
                        "More information can be found in the error log file: " +
                            fixed.string() + "\n     NOTE This program may no longer work correctly");
    writer.SetQuiet(true);
    errors.Add(eErrorInternal, eErrSevCritical, "While closing", "Unit", "Proc");
    EXPECT_EQ(boxes.size(), 1u);
    // Both critical lines were written; quiet suppressed only the second box. No session header
    // was written in this test.
    EXPECT_EQ(Lines(fixed).size(), 2u);
}

TEST_F(LogWriter, AFileThatCannotBeWrittenAddsTwoEntriesThatAreNotWrittenAgain)
{
    // The configured log names a folder.
    fs::create_directories(root / "a-folder");
    // The configured log is a folder, so opening it for appending fails.
    auto ini = Settings((root / "a-folder").string(), true);
    writer.SetSettings(ini.get());
    errors.Add(eErrorNormal, eErrSevCritical, "first", "Unit", "Proc");
    // The failure adds a warning naming the path and a stack-trace entry; these two cause no
    // further failed writes, so the count stops at 3.
    ASSERT_EQ(errors.Count(), 3);
    EXPECT_EQ(errors.Item(1)->EType, eErrorUnknown);
    EXPECT_EQ(errors.Item(1)->Severity, eErrSevWarning);
    EXPECT_EQ(errors.Item(1)->CodeUnit, "Mainform");
    EXPECT_EQ(errors.Item(1)->Proc, "OnErrorLog");
    EXPECT_NE(errors.Item(1)->Text.find("a-folder"), std::string::npos);
    EXPECT_EQ(errors.Item(2)->Text.rfind("Stack trace", 0), 0u);
    EXPECT_TRUE(boxes.empty());  // the entry never reached the log
    // The next entry is tried again, and fails the same way.
    errors.Add(eErrorNormal, eErrSevInfo, "second", "Unit", "Proc");
    // The second entry fails the same way and adds exactly two more: 3 + 1 + 2 = 6.
    EXPECT_EQ(errors.Count(), 6);
}

TEST_F(LogWriter, AppendingKeepsWhatTheLogHeld)
{
    // A log copied from another computer, without a final line end.
    fs::create_directories(fixed.parent_path());
    // Windows line ends with no final line end.
    WriteFileAtomic(fixed, "old line 1\r\nold line 2");
    writer.WriteSessionHeader(errors, "now", "1.0.0.0");
    errors.Add(eErrorNormal, eErrSevInfo, "new", "Unit", "Proc");
    const auto lines = Lines(fixed);
    // 2 old lines + 3 header lines + 1 entry = 6, so the old last line was ended before the header
    // was appended instead of merging with it.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "old line 1");
    EXPECT_EQ(lines[1], "old line 2");
    EXPECT_EQ(ReadFileBytes(fixed).substr(ReadFileBytes(fixed).size() - 2), "\r\n");
}

}  // namespace
}  // namespace qv
