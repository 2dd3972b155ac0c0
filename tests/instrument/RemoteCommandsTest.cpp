#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "instrument/RemoteCommands.h"
#include "support/isolated_environment.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

TExecResult Exited(int status, std::string output = {})
{
    TExecResult result;
    result.Connected = result.Authenticated = result.Started = true;
    result.ExitStatus = status;
    result.Output = std::move(output);
    return result;
}

TExecResult Unreachable()
{
    TExecResult result;
    result.ErrorText = "Connection refused";
    return result;
}

TExecResult TimedOut(std::string output)
{
    TExecResult result = Exited(0, std::move(output));
    result.ExitStatus.reset();
    result.TimedOut = true;
    return result;
}

// Runs a command line through the local POSIX shell and returns its output.
std::string RunShell(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[256];
    while (const std::size_t n = fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    pclose(pipe);
    return output;
}

// A runner that answers from a script and records the commands it was given.
struct ScriptedInstrument {
    std::vector<TExecResult> answers;
    std::vector<std::string> commands;

    TRemoteRunner Runner()
    {
        return [this](std::string_view command) {
            commands.emplace_back(command);
            if (commands.size() > answers.size())
                return Unreachable();
            return answers[commands.size() - 1];
        };
    }
};

TEST(RemoteCommands, CommandTextsForOrdinaryInput)
{
    const struct {
        std::optional<std::string> built;
        const char* expected;
    } cases[] = {
        {ProjectTimeCommand("/media/mmcblk0p1/projects/P1/project.db", false),
         "test -f '/media/mmcblk0p1/projects/P1/project.db' && sqlite3 '/media/mmcblk0p1/projects/P1/project.db' "
         "\"Select Time from Sessions Order By ROWID Limit 1\""},
        {ProjectTimeCommand("/media/hda1/projects/P1/project.db", true),
         "test -f '/media/hda1/projects/P1/project.db' && sqlite3 '/media/hda1/projects/P1/project.db' "
         "\"Select Time from Tasks Order By ROWID Limit 1\""},
        {DeleteProjectFolderCommand("/media/mmcblk0p1/projects/P1/", "/media/mmcblk0p1/projects/"),
         "rm -r -- '/media/mmcblk0p1/projects/P1'"},
        {DeleteProjectFolderCommand("/media/mmcblk0p1/projects/P1", "/media/mmcblk0p1/projects"),
         "rm -r -- '/media/mmcblk0p1/projects/P1'"},
        {SetTimeZoneCommand("Europe/Oslo"),
         "rm -f /etc/localtime && ln -s '/usr/share/zoneinfo/Europe/Oslo' /etc/localtime &&echo 'Europe/Oslo' > "
         "/etc/timezone"},
        {UpdateTimeNTPCommand(" pool.example.org "), "ntpdate 'pool.example.org' && hwclock -u --systohc"},
        {UpdateTimeDateTimeCommand(DateTime::FromCivil(2014, 5, 6, 7, 8, 9)),
         "date -u 050607082014.09 && hwclock -u --systohc"},
        {IpkListedCommand(*IpkPackageOf("tzdata-europe_2014a-r0_all.ipk")),
         "opkg list | grep -F -- 'tzdata-europe - 2014a'"},
        {IpkInstallCommand(*IpkPackageOf("tzdata-europe_2014a-r0_all.ipk")),
         "opkg install '/home/root/tzdata-europe_2014a-r0_all.ipk'"},
        {std::string(TimezoneDataCommand), "ls /usr/share/zoneinfo/*/*  | xargs -n 1 | cut -c 20-"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.built.has_value()) << c.expected;
        EXPECT_EQ(*c.built, c.expected);
    }
}

TEST(RemoteCommands, HostileTextStaysOneShellWord)
{
    const auto folder = test::makeTempFolder("quote");
    const fs::path canary = folder / "PWNED";
    const std::string touch = "touch " + canary.string();
    const std::string texts[] = {
        "a b", "a'b", "''", "x;" + touch + ";", "$(" + touch + ")", "`" + touch + "`", "\"$HOME\" \\n *",
        "line\nbreak", "-n", "",
    };
    for (const std::string& text : texts) {
        EXPECT_EQ(RunShell("printf '%s|' " + ShellQuote(text)), text + "|") << text;
    }
    EXPECT_FALSE(fs::exists(canary));
}

// The delete command run by a real shell removes exactly the named folder,
// whatever its name holds, and nothing beside it.
TEST(RemoteCommands, DeleteRemovesExactlyItsFolder)
{
    const auto root = test::makeTempFolder("projects");
    const fs::path projects = root / "projects";
    // A name cannot hold "/", so the canary is made in the folder the shell runs in.
    const std::string hostile[] = {"x;touch PWNED;", "$(touch PWNED)", "`touch PWNED`", "a'b", "a b", "-rf"};
    const std::string inRoot = "cd " + ShellQuote(root.string()) + " && ";
    for (const std::string& name : hostile) {
        for (const std::string& folder : {name, std::string("x"), std::string("a")}) {
            fs::create_directories(projects / folder / "RawData");
            std::ofstream(projects / folder / "project.db") << "db";
        }
        const auto command = DeleteProjectFolderCommand((projects / name).string() + "/", projects.string() + "/");
        ASSERT_TRUE(command) << name;
        EXPECT_EQ(RunShell(inRoot + *command + " 2>&1; echo $?"), "0\n") << *command;
        EXPECT_FALSE(fs::exists(projects / name)) << name;
        EXPECT_TRUE(fs::exists(projects / "x" / "project.db")) << name;
        EXPECT_TRUE(fs::exists(projects / "a" / "project.db")) << name;
        EXPECT_FALSE(fs::exists(root / "PWNED")) << name;
    }

    // A link named like a project goes, the folder it points to stays whole.
    fs::create_directories(root / "elsewhere");
    std::ofstream(root / "elsewhere" / "keep.txt") << "keep";
    fs::create_directory_symlink(root / "elsewhere", projects / "link");
    const auto command = DeleteProjectFolderCommand((projects / "link").string() + "/", projects.string());
    ASSERT_TRUE(command);
    RunShell(*command);
    EXPECT_FALSE(fs::exists(fs::symlink_status(projects / "link")));
    EXPECT_TRUE(fs::exists(root / "elsewhere" / "keep.txt"));
}

TEST(RemoteCommands, DeleteAcceptsOnlyOneFolderOfTheProjectsPath)
{
    const std::string projects = "/media/mmcblk0p1/projects/";
    const struct {
        std::string path;
        std::string projectsPath;
        const char* refusal;
    } cases[] = {
        {projects, projects, " is either not inside/under, or, equal to the projects path"},
        {"/media/mmcblk0p1/projects", projects, " is not inside/under the projects path"},
        {"/media/mmcblk0p1/projects", "/media/mmcblk0p1/projects",
         " is either not inside/under, or, equal to the projects path"},
        {"/media/mmcblk0p1/projects//", projects, " is either not inside/under, or, equal to the projects path"},
        {"/media/hda1/projects/P1/", projects, " is not inside/under the projects path"},
        {"/media/mmcblk0p1/projectsX/P1", "/media/mmcblk0p1/projects", " is not inside/under the projects path"},
        {projects + "../../", projects, " is not a project folder in the projects path"},
        {projects + "..", projects, " is not a project folder in the projects path"},
        {projects + "./", projects, " is not a project folder in the projects path"},
        {projects + "P1/RawData/", projects, " is not a project folder in the projects path"},
        {std::string("/media/mmcblk0p1/projects/P\0", 28), projects, " is not a project folder in the projects path"},
        {"/etc/", "", " is not inside/under the projects path"},
        {"P1/", "relative/", " is not inside/under the projects path"},
    };
    for (const auto& c : cases) {
        std::string refusal;
        EXPECT_FALSE(DeleteProjectFolderCommand(c.path, c.projectsPath, &refusal)) << c.path;
        EXPECT_EQ(refusal, "The path " + c.path + c.refusal);
    }
}

TEST(RemoteCommands, InputsAreCheckedBeforeACommandIsBuilt)
{
    for (const char* zone : {"Europe/Oslo", "America/Argentina/Buenos_Aires", "Etc/GMT+5", "Etc/GMT-14"})
        EXPECT_TRUE(SetTimeZoneCommand(zone)) << zone;
    for (const char* zone : {"", "UTC", "/Europe/Oslo", "Europe/", "Europe//Oslo", "../etc/passwd", "Europe/..",
                             "Europe/Oslo Berlin", "Europe/Oslo;reboot", "Europe/$(reboot)", "Europe/O'slo"})
        EXPECT_FALSE(SetTimeZoneCommand(zone)) << zone;

    for (const char* server : {"pool.ntp.org", "ntp-1.example", "192.168.1.10", "::1", "fe80::1"})
        EXPECT_TRUE(UpdateTimeNTPCommand(server)) << server;
    for (const char* server : {"", "  ", "-q", ".x", "a b", "x;rm -rf /", "$(reboot)", "ho\nst", "a'b"})
        EXPECT_FALSE(UpdateTimeNTPCommand(server)) << server;

    EXPECT_FALSE(UpdateTimeDateTimeCommand(DateTime()));
    EXPECT_FALSE(ProjectTimeCommand("project.db", false));
    EXPECT_FALSE(ProjectTimeCommand("-init/x/project.db", false));

    const auto package = IpkPackageOf("tzdata-america_2014a-r0_all.IPK");
    ASSERT_TRUE(package);
    EXPECT_EQ(package->Package, "tzdata-america");
    EXPECT_EQ(package->Version, "2014a");
    EXPECT_EQ(IpkPackageOf("tz_1.ipk")->Version, "1.ipk");
    EXPECT_EQ(IpkListedCommand(*IpkPackageOf("x';reboot;'_1.ipk")), "opkg list | grep -F -- 'x'\\'';reboot;'\\'' - 1.ipk'");
    for (const char* name : {"", ".ipk", "tzdata.ipk", "_2014a.ipk", "tzdata_2014a.tar", "dir/tz_1.ipk",
                             "dir\\tz_1.ipk", "tz_1\n.ipk"})
        EXPECT_FALSE(IpkPackageOf(name)) << name;
}

TEST(RemoteCommands, AnswersAreJudgedByHowTheCommandEnded)
{
    const struct {
        const char* what;
        TExecResult result;
        bool deleted, ntp, dateTime, timeZone;
    } cases[] = {
        {"unreachable", Unreachable(), false, false, false, false},
        {"timed out", TimedOut(""), false, false, false, false},
        {"silent success", Exited(0), true, true, false, true},
        {"success with text", Exited(0, "Tue May  6 07:08:09 UTC 2014\n"), false, true, true, true},
        {"failure with text", Exited(1, "rm: can't remove 'P1': Permission denied\n"), false, false, false, false},
        {"silent failure", Exited(1), false, false, false, false},
        {"complaint with status 0", Exited(0, "Error resolving pool\n"), false, false, true, true},
        {"date complaint with status 0", Exited(0, "date: invalid date '99'\n"), false, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DeleteSucceeded(c.result), c.deleted);
        EXPECT_EQ(UpdateTimeNTPSucceeded(c.result), c.ntp);
        EXPECT_EQ(UpdateTimeDateTimeSucceeded(c.result), c.dateTime);
        EXPECT_EQ(SetTimeZoneSucceeded(c.result), c.timeZone);
    }

    EXPECT_EQ(JudgeIpkListed(Exited(0, "tzdata-europe - 2014a - zones\n")), TIpkListed::ilListed);
    EXPECT_EQ(JudgeIpkListed(Exited(1)), TIpkListed::ilNotListed);
    EXPECT_EQ(JudgeIpkListed(Exited(1, "opkg: warning\n")), TIpkListed::ilNotListed);
    EXPECT_EQ(JudgeIpkListed(Exited(2, "grep: bad\n")), TIpkListed::ilFailed);
    EXPECT_EQ(JudgeIpkListed(Unreachable()), TIpkListed::ilFailed);

    EXPECT_EQ(SucceededOutput(Exited(0, "/Europe/Oslo\n/Europe/Berlin\r\n")), "/Europe/Oslo\r\n/Europe/Berlin\r\n");
    EXPECT_EQ(SucceededOutput(Exited(1, "ls: not found\n")), "");
    EXPECT_EQ(SucceededOutput(Unreachable()), "");
    // Why the output is missing, for the user.
    const struct {
        const char* what;
        TExecResult result;
        std::string why;
    } failures[] = {
        {"unreachable", Unreachable(), "Connection refused"},
        {"complaint", Exited(1, "\nls: not found\nsecond line\n"),
         "the command ended with exit status 1: ls: not found"},
        {"silent", Exited(2), "the command ended with exit status 2"},
        {"timed out", TimedOut("half"), "the instrument did not answer in time"},
        {"not started", TExecResult{}, "the command did not run"},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.what);
        std::string why;
        EXPECT_EQ(SucceededOutput(f.result, why), std::nullopt);
        EXPECT_EQ(why, f.why);
    }
    std::string none;
    EXPECT_EQ(SucceededOutput(Exited(0, "Mon\n"), none), "Mon\r\n");
    EXPECT_EQ(none, "");
}

TEST(RemoteCommands, ProjectTimeFallsBackToTheFirstTask)
{
    const DateTime before = DateTime::FromCivil(2000, 1, 1);
    const struct {
        const char* what;
        std::vector<TExecResult> answers;
        bool found;
        DateTime time;
        std::size_t commands;
    } cases[] = {
        {"first session", {Exited(0, "2014-05-06 07:08:09\n")}, true, DateTime::FromCivil(2014, 5, 6, 7, 8, 9), 1},
        {"no session, first task", {Exited(0), Exited(0, "2015-01-02 03:04\n")}, true,
         DateTime::FromCivil(2015, 1, 2, 3, 4), 2},
        {"session time at the zero date", {Exited(0, "1899-12-30 00:00:00"), Exited(0, "2015-01-02")}, true,
         DateTime::FromCivil(2015, 1, 2), 2},
        {"neither table", {Exited(0), Exited(0)}, false, before, 2},
        {"unreadable text", {Exited(0, "garbage\n"), Exited(0, "2015-01-02")}, false, before, 1},
        {"sqlite3 failed", {Exited(1, "Error: no such table: Sessions\n")}, false, before, 1},
        {"unreachable", {Unreachable()}, false, before, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedInstrument instrument{c.answers, {}};
        DateTime time = before;
        EXPECT_EQ(ReadProjectTime(instrument.Runner(), "/media/mmcblk0p1/projects/P 1/project.db", time), c.found);
        EXPECT_EQ(time, c.time);
        EXPECT_EQ(instrument.commands.size(), c.commands);
    }
}

TEST(RemoteCommands, DeletionReportsEveryFailure)
{
    const std::string projects = "/media/mmcblk0p1/projects/";
    std::string error;
    ScriptedInstrument unreachable;
    EXPECT_FALSE(DeleteProjectFolder(unreachable.Runner(), projects + "P1/", projects, error));
    EXPECT_EQ(error, "Failed to run delete (rm) command for the path " + projects + "P1/");

    ScriptedInstrument instrument{{Exited(0)}, {}};
    EXPECT_TRUE(DeleteProjectFolder(instrument.Runner(), projects + "P1/", projects, error));
    EXPECT_EQ(error, "");
    EXPECT_FALSE(DeleteProjectFolder(instrument.Runner(), projects, projects, error));
    EXPECT_EQ(instrument.commands.size(), 1u);  // the refused path never reached the instrument
}

TEST(RemoteCommands, PackageInstallation)
{
    const TIpkPackage package = *IpkPackageOf("tzdata-europe_2014a-r0_all.ipk");
    const struct {
        const char* what;
        std::vector<TExecResult> answers;
        bool uploadWorks;
        TIpkInstallResult result;
        int uploads, removes;
        std::size_t commands;
    } cases[] = {
        {"already listed", {Exited(0, "tzdata-europe - 2014a-r0 - zones\n")}, true,
         TIpkInstallResult::irAlreadyPresent, 0, 0, 1},
        {"installed", {Exited(1), Exited(0, "Installing tzdata-europe\n")}, true, TIpkInstallResult::irInstalled,
         1, 1, 2},
        {"install failed", {Exited(1), Exited(255, "Collected errors:\n")}, true, TIpkInstallResult::irFailed, 1,
         1, 2},
        {"upload failed", {Exited(1)}, false, TIpkInstallResult::irFailed, 1, 1, 1},
        {"unreachable", {}, true, TIpkInstallResult::irFailed, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedInstrument instrument{c.answers, {}};
        int uploads = 0;
        int removes = 0;
        const auto result = InstallIpkPackage(
            instrument.Runner(), package,
            [&] {
                ++uploads;
                return c.uploadWorks;
            },
            [&] { ++removes; });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(uploads, c.uploads);
        EXPECT_EQ(removes, c.removes);
        EXPECT_EQ(instrument.commands.size(), c.commands);
    }
}

}  // namespace
}  // namespace qv
