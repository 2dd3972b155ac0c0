/*
 * Tests that drive TUpdateRun through a FakeTarget and a ListSink. The target records each call in
 * order and answers shell commands from a table. The sink collects the lines the run shows, and
 * the run also writes the log file opened in SetUp. The tests check the command sequence of a
 * package update, which steps get the long deadline, and how upload failures are retried with one
 * reconnect before giving up. They also check that a failed step or an unreachable instrument
 * aborts the run, and that a data-upload string is sent while the record and the log keep only its
 * masked form.
 */
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "model/Errors.h"
#include "model/TextFile.h"
#include "protocols/UpdateRun.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using namespace UpdateLines;

struct FakeTarget : TUpdateTarget {
    std::vector<std::string> Calls;
    std::vector<std::string> LongSteps;  // the commands run without the short deadline
    std::deque<bool> UploadResults;  // empty: succeed
    std::map<std::string, TExecResult> Answers;  // by command; missing: exit 0, no output
    std::string Uploaded;
    bool HasUpload = false;
    std::string UploadText;
    // Drives both FixAlive and ConnectFailedText, so an unreachable target also supplies the
    // reason text.
    bool Reached = true;

    bool FixAlive() override
    {
        Calls.push_back("FixAlive");
        return Reached;
    }
    std::string ConnectFailedText() const override { return Reached ? "" : "A connection cannot be made: why"; }
    void Reconnect() override { Calls.push_back("Reconnect"); }
    // Both upload kinds pop from the same queue, so scripted results apply in call order across
    // them.
    bool Next()
    {
        if (UploadResults.empty())
            return true;
        bool r = UploadResults.front();
        UploadResults.pop_front();
        return r;
    }
    bool UploadPackage(const fs::path& package, std::vector<std::string>& lines) override
    {
        Calls.push_back("upload " + package.filename().string());
        lines.push_back("link line");
        return Next();
    }
    bool UploadDataUploadFile(const fs::path& local, const std::string& remote, std::string& result) override
    {
        Calls.push_back("upload-string " + remote);
        // The local file is read at upload time, capturing what the run wrote just before sending.
        Uploaded = ReadFileBytes(local);
        result = "written";
        return Next();
    }
    TExecResult Shell(std::string_view command, bool longStep) override
    {
        Calls.emplace_back(command);
        if (longStep)
            LongSteps.emplace_back(command);
        auto it = Answers.find(std::string(command));
        if (it != Answers.end())
            return it->second;
        // A command with no scripted answer runs and exits with 0 and no output.
        TExecResult r;
        r.Connected = r.Authenticated = r.Started = true;
        r.ExitStatus = 0;
        return r;
    }
    void SetUploadFile(bool has, const std::string& text) override
    {
        HasUpload = has;
        UploadText = text;
    }
};

struct ListSink : TUpdateLogSink {
    std::vector<std::string> Lines;
    void List(std::string_view line) override { Lines.emplace_back(line); }
};

// The result of a command that started and exited with the given status.
TExecResult Exited(int status, std::string output = {})
{
    TExecResult r;
    r.Connected = r.Authenticated = r.Started = true;
    r.ExitStatus = status;
    r.Output = std::move(output);
    return r;
}

struct UpdateRunFixture : ::testing::Test {
    TErrors errors;
    ScopedAppErrors scoped{errors};
    FakeTarget target;
    ListSink sink;
    TUpdateRun run{target, sink};
    fs::path dir = fs::path(::testing::TempDir()) / "update-run";
    fs::path package;

    // The folder is wiped so each run starts with a fresh log and package. Loops call SetUp again
    // to reopen the log, but target and run persist, so their recorded calls and lines must be
    // cleared by hand.
    void SetUp() override
    {
        fs::remove_all(dir);
        fs::create_directories(dir);
        package = dir / "kq-1.2.3.tar";
        std::ofstream(package) << "archive";
        run.OpenLog(dir / "kq-1.2.3.log");
    }
    std::vector<std::string> FileLines() { return ReadTextLines(dir / "kq-1.2.3.log"); }
    int Count(const std::vector<std::string>& v, std::string_view s)
    {
        return static_cast<int>(std::count(v.begin(), v.end(), std::string(s)));
    }
};

TEST(UpdateCommands, PlainNamesStandAsTheyAreOthersAreQuoted)
{
    // Plain names stand bare, while others are single-quoted, with an embedded quote written as
    // '\''. The script gets the package name without ".tar".
    EXPECT_EQ(UnpackCommand("kq-1.2.3.tar"), "/bin/tar -xv -C /updates -f /updates/kq-1.2.3.tar");
    EXPECT_EQ(ScriptCommand("kq-1.2.3.tar"), "/bin/sh /updates/kqupdate.sh kq-1.2.3");
    EXPECT_EQ(UnpackCommand("my pkg;rm.tar"), "/bin/tar -xv -C /updates -f /updates/'my pkg;rm.tar'");
    EXPECT_EQ(ScriptCommand("it's.tar"), "/bin/sh /updates/kqupdate.sh 'it'\\''s'");
    // Names with a colon, a backslash or a newline are rejected, and so is a name that is only the
    // extension.
    EXPECT_EQ(PackageNameProblem("ok.tar"), "");
    EXPECT_NE(PackageNameProblem("a:b.tar"), "");
    EXPECT_NE(PackageNameProblem("a\\b.tar"), "");
    EXPECT_NE(PackageNameProblem(std::string("a\nb.tar")), "");
    EXPECT_NE(PackageNameProblem(".tar"), "");
}

TEST_F(UpdateRunFixture, ACompletedRunLogsEveryStepAndItsClosingBlock)
{
    EXPECT_TRUE(run.RunPackage(package, "Please verify that the update has been successful"));
    const std::vector<std::string> expectedShell = {"/bin/mkdir -p /updates", "/bin/rm -f /updates/kqupdate.sh",
                                                    "/bin/tar -xv -C /updates -f /updates/kq-1.2.3.tar",
                                                    "test -f /updates/kqupdate.sh",
                                                    "/bin/sh /updates/kqupdate.sh kq-1.2.3"};
    std::vector<std::string> shell;
    // Shell commands are what remains after dropping FixAlive and every call starting with
    // "upload".
    for (const auto& c : target.Calls)
        if (c != "FixAlive" && c.rfind("upload", 0) != 0)
            shell.push_back(c);
    EXPECT_EQ(shell, expectedShell);
    // Only unpacking and the script may take minutes; the other steps are short.
    EXPECT_EQ(target.LongSteps, (std::vector<std::string>{"/bin/tar -xv -C /updates -f /updates/kq-1.2.3.tar",
                                                          "/bin/sh /updates/kqupdate.sh kq-1.2.3"}));

    const std::string note = std::string(LogNote) + (dir / "kq-1.2.3.log").string();
    // The last eight lines are the completion, a rule, a blank, the log-path note, a blank, and
    // the end text framed and prefixed with "//-- ".
    std::vector<std::string> tail(sink.Lines.end() - 8, sink.Lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{std::string(Completed), std::string(ListRule), "", note, "",
                                              std::string(RemarkFrame),
                                              "//-- Please verify that the update has been successful",
                                              std::string(RemarkFrame)}));
    auto file = FileLines();
    ASSERT_GE(file.size(), 2u);
    // The log file starts with the Test line and ends with Completed followed by FileRule.
    EXPECT_EQ(file[file.size() - 2], Completed);
    EXPECT_EQ(file.back(), FileRule);
    EXPECT_EQ(file.front(), UpdateLines::Test);
    EXPECT_EQ(Count(file, Script), 1);
    EXPECT_EQ(Count(file, Success), 1);
}

TEST_F(UpdateRunFixture, RetriesReconnectAfterTheFifthFailureAndStopAfterTheTenth)
{
    // Ten failures give ten Failure lines but only nine Retry lines, since none follows the last
    // one. A single Reconnect comes after the fifth failure, and unpacking never starts. Each
    // failure adds an error, the tenth reading "Count: 10".
    target.UploadResults.assign(10, false);
    EXPECT_FALSE(run.RunPackage(package, "x"));
    EXPECT_EQ(Count(sink.Lines, Failure), 10);
    EXPECT_EQ(Count(sink.Lines, Retry), 9);
    EXPECT_EQ(Count(target.Calls, "Reconnect"), 1);
    auto reconnect = std::find(target.Calls.begin(), target.Calls.end(), "Reconnect");
    EXPECT_EQ(std::count(target.Calls.begin(), reconnect, "upload kq-1.2.3.tar"), 5);
    EXPECT_EQ(std::find(target.Calls.begin(), target.Calls.end(), UnpackCommand("kq-1.2.3.tar")), target.Calls.end());
    EXPECT_EQ(sink.Lines[sink.Lines.size() - 4], Aborted);
    EXPECT_EQ(FileLines().back(), FileRule);
    EXPECT_EQ(errors.Count(), 10);
    EXPECT_EQ(errors.Item(9)->Text, "Uploading failed. Count: 10");
    EXPECT_EQ(errors.Item(9)->CodeUnit, "KQ_UpdateQuendaline");
}

TEST_F(UpdateRunFixture, SuccessOnTheThirdAttemptLogsTwoRetries)
{
    // Success on the third upload gives two retries and no reconnect, since fewer than five
    // attempts failed.
    target.UploadResults = {false, false, true};
    EXPECT_TRUE(run.RunPackage(package, ""));
    EXPECT_EQ(Count(sink.Lines, Retry), 2);
    EXPECT_EQ(Count(sink.Lines, Success), 1);
    EXPECT_EQ(Count(target.Calls, "Reconnect"), 0);
    // No end text: no remark block.
    EXPECT_EQ(Count(sink.Lines, RemarkFrame), 0);
}

TEST_F(UpdateRunFixture, FailedStepsAbortInsteadOfReportingCompletion)
{
    struct Case {
        std::string Command;
        TExecResult Answer;
    };
    // Connected but not authenticated, so the command never started.
    TExecResult refused;
    refused.Connected = true;
    refused.ErrorText = "Authentication failed";
    const Case cases[] = {
        {"/bin/mkdir -p /updates", refused},
        {"/bin/tar -xv -C /updates -f /updates/kq-1.2.3.tar", Exited(2, "tar: corrupt\n")},
        {"test -f /updates/kqupdate.sh", Exited(1)},
        {"/bin/sh /updates/kqupdate.sh kq-1.2.3", Exited(3, "flash failed\n")},
    };
    // Only one command fails in each case, so the abort comes from that step alone.
    for (const auto& c : cases) {
        SetUp();
        sink.Lines.clear();
        target.Calls.clear();
        target.Answers = {{c.Command, c.Answer}};
        EXPECT_FALSE(run.RunPackage(package, "Process completed")) << c.Command;
        EXPECT_EQ(Count(sink.Lines, Completed), 0) << c.Command;
        EXPECT_EQ(Count(sink.Lines, Aborted), 1) << c.Command;
        EXPECT_EQ(Count(FileLines(), Aborted), 1) << c.Command;
    }
}

// An instrument that cannot be reached ends either run at once, saying why,
// before anything is sent to it.
TEST_F(UpdateRunFixture, AnInstrumentThatCannotBeReachedAbortsTheRunSayingWhy)
{
    // FixAlive is the only call made, so nothing is uploaded or run. Its failure text is shown
    // with the "//-- " prefix.
    target.Reached = false;
    const fs::path record = dir / "DataUpload.txt";
    for (const auto& start : {std::function<bool()>([&] { return run.RunPackage(package, "done"); }),
                              std::function<bool()>([&] { return run.SendDataUpload("s", "s", record, "sent"); })}) {
        SetUp();
        sink.Lines.clear();
        target.Calls.clear();
        EXPECT_FALSE(start());
        EXPECT_EQ(target.Calls, std::vector<std::string>{"FixAlive"});
        EXPECT_EQ(Count(sink.Lines, "//-- A connection cannot be made: why"), 1);
        EXPECT_EQ(Count(sink.Lines, Aborted), 1);
        EXPECT_EQ(Count(sink.Lines, Completed), 0);
    }
    // SetUploadFile was never called by either run.
    EXPECT_FALSE(target.HasUpload);
}

TEST_F(UpdateRunFixture, DataUploadStoresTheStringButRecordsNoPassword)
{
    fs::path record = dir / "DataUpload.txt";
    // The unmasked string goes to the instrument with CRLF added, the local record gets the masked
    // form, and SetUploadFile receives the unmasked string without a line end.
    EXPECT_TRUE(run.SendDataUpload("sftp://u:secret@h:22/~/d", "sftp://u:****@h:22/~/d", record, "sent"));
    EXPECT_EQ(target.Uploaded, "sftp://u:secret@h:22/~/d\r\n");
    EXPECT_EQ(ReadFileBytes(record), "sftp://u:****@h:22/~/d\r\n");
    EXPECT_TRUE(target.HasUpload);
    EXPECT_EQ(target.UploadText, "sftp://u:secret@h:22/~/d");
    EXPECT_EQ(Count(target.Calls, "upload-string /home/root/connections/first.upload"), 1);
    for (const auto& line : FileLines())
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;

    // A run that fails leaves the instrument's earlier string in place.
    target.UploadResults.assign(10, false);
    EXPECT_FALSE(run.SendDataUpload("ftp://a:b@c:21/d", "ftp://a:****@c:21/d", record, "sent"));
    EXPECT_TRUE(target.HasUpload);
    EXPECT_EQ(target.UploadText, "sftp://u:secret@h:22/~/d");
    // A failing mkdir of the remote folder also stops the run before anything replaces the stored
    // string.
    target.Answers["/bin/mkdir -p /home/root/connections/"] = Exited(1);
    EXPECT_FALSE(run.SendDataUpload("ftp://a:b@c:21/d", "ftp://a:****@c:21/d", record, "sent"));
    EXPECT_TRUE(target.HasUpload);
    EXPECT_EQ(target.UploadText, "sftp://u:secret@h:22/~/d");
}

}  // namespace
}  // namespace qv
