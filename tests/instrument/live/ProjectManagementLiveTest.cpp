/*
 * Live tests of the project-management dialog's logic, driven against a running StandIn
 * instrument: listing, size reading, deleting, downloading, replacing, and faults in the middle of
 * a replace. Each test gets a ManageLive fixture whose SetUp connects to the StandIn and prepares
 * a fresh settings file and storage group. Open builds the dialog and lists the projects, and
 * Check and RowNamed pick rows by name. DestOf and OldCopy give the local folder a download writes
 * into and fill it with an earlier copy. The ScriptedDownloadUi records every line, question and
 * message and answers from a script. Its OnLine, OnProgress and OnAsk hooks let a test act partway
 * through a command.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <iostream>
#include <random>
#include <thread>

#include "controllers/ProjectHandler.h"
#include "controllers/StatusBarController.h"
#include "instrument/DownloadTestSupport.h"
#include "instrument/InternalInstrument.h"
#include "instrument/ProjectManagement.h"
#include "instrument/live/ManageEnvironment.h"
#include "instrument/live/StandInAccess.h"
#include "instrument/live/StandInProjects.h"
#include "model/AppIni.h"
#include "model/Errors.h"
#include "model/TextFile.h"
#include "support/RecordingNotifier.h"
#include "support/RecordingStatusView.h"

using namespace qv;
using namespace qv::test;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Q = TDownloadQuestion;
namespace fs = std::filesystem;

namespace {

// The dialog's logic on a connected stand-in, with a storage folder holding
// the group "Field" and the settings of a surveyor who downloads everything
// into one start folder and adds it to that group.
class ManageLive : public ManageEnvironment {
protected:
    // The order matters. The access scope is built before Prepare and Connect, so both see this
    // StandIn, and Connect comes last because the settings and the storage must already exist.
    void SetUp() override
    {
        QV_REQUIRE_STAND_IN();
        // QV_REQUIRE_STAND_IN runs before anything is built, so nothing is created unless its
        // condition holds.
        m_standIn = std::make_unique<StandInInstrument>();
        m_access = std::make_unique<ScopedInstrumentAccess>(AccessTo(*m_standIn));
        Prepare("manage");
        ASSERT_TRUE(Instrument.Connect(AddressOf(*m_standIn)));
    }

    StandInInstrument& StandIn() { return *m_standIn; }
    // The trailing slash lets callers append a file name directly, as in Remote("day") +
    // "project.db".
    std::string Remote(const std::string& folder) const { return m_standIn->ProjectsPath() + folder + "/"; }

    // Each call makes a new dialog on the same Instrument, Handler and Ui. LoadSettings comes
    // before FirstShow, and FirstShow is what reads and lists the projects, so rows exist once
    // this returns.
    std::unique_ptr<TProjectManagement> Open()
    {
        auto management = std::make_unique<TProjectManagement>(Instrument, Handler, Ui);
        management->LoadSettings();
        management->FirstShow();
        return management;
    }

    // A linear search on the name cell that gives the first match, so with duplicate names only
    // the first row is found. It returns -1 when no row has the name.
    static int RowNamed(const TProjectManagement& m, const std::string& name)
    {
        for (std::size_t i = 0; i < m.Rows().size(); ++i)
            if (m.Rows()[i].Cells[pcName] == name)
                return int(i);
        return -1;
    }

    // Because ASSERT_GE sits in a void helper, a missing name ends only this helper. Names checked
    // before it stay checked, and the calling test goes on.
    void Check(TProjectManagement& m, std::initializer_list<const char*> names)
    {
        for (const char* name : names) {
            const int row = RowNamed(m, name);
            ASSERT_GE(row, 0) << name;
            m.SetChecked(row, true);
        }
    }

    // Where a download puts the project of that remote folder.
    fs::path DestOf(const std::string& folder, const std::string& name)
    {
        // The time comes from the remote project.db through the connector, so this needs a live
        // connection. It uses the current Start, so after Start changes it must be called again.
        DateTime time;
        EXPECT_TRUE(Instrument.Connector().ProjectTimeFromKQ(Remote(folder) + "project.db", time));
        return Start / ProjectFolderName(name, Instrument.SerialNumber(), time);
    }

    // An older local copy of a project in the group; its digest.
    std::map<std::string, std::string> OldCopy(const fs::path& folder)
    {
        fs::create_directories(folder / "Rawdata" / "sub");
        WriteLocal(folder / "project.db", SampleProjectDb());
        WriteLocal(folder / "project_name.txt", "Day");
        WriteLocal(folder / "Rawdata" / "old.raw", PatternBytes(40000, 99));
        WriteLocal(folder / "Rawdata" / "sub" / "notes.txt", "field notes");
        auto& group = *Handler.ProjectGroups().front();
        EXPECT_TRUE(Handler.LinkDatabaseToProjectGroup(folder / "project.db", group));
        EXPECT_TRUE(Handler.Save());
        return TreeDigest(folder);
    }

    // These are declared in this order so that m_access is destroyed before the StandIn it refers
    // to.
    std::unique_ptr<StandInInstrument> m_standIn;
    std::unique_ptr<ScopedInstrumentAccess> m_access;
    TInternalInstrument Instrument;
    ScriptedDownloadUi Ui;
};

}  // namespace

// A single dialog is used throughout: listing, sizes, deletion with odd names and a locked folder,
// deletion with the instrument stopped, and closing.
TEST_F(ManageLive, ListSizesAndDelete)
{
    WriteStandInProject(StandIn(), "p1", "Beta", {{"FW1", {{"a.raw", PatternBytes(5000, 1)}}},
                                                 {"FW2", {{"b.raw", PatternBytes(7000, 2)}, {"b.txt", "x"}}}});
    WriteStandInProject(StandIn(), "p2", "alpha");
    // These folder names contain shell separators, command substitution, a space and a leading
    // dash. The test later checks that each is removed as a folder and that no file named PWNED
    // appears anywhere.
    const std::string hostile[] = {"x;touch PWNED;", "$(touch PWNED)", "a b", "-rf"};
    for (const std::string& folder : hostile)
        WriteStandInProject(StandIn(), folder, "H" + folder);
    WriteStandInProject(StandIn(), "locked", "Locked", {{"FW1", {{"c.raw", "c"}}}});
    // Mode 0555 leaves FW1 readable but not writable, so its entries cannot be removed. This is
    // what makes the Locked project fail to delete.
    StandIn().SetMode(Remote("locked") + "RawData/FW1", 0555);

    auto m = Open();
    EXPECT_EQ(Ui.Lines.front(), "Reading project list from instrument");
    EXPECT_EQ(Ui.Lines.back(), "Project list read");
    EXPECT_THAT(Ui.Lines, Contains("   Project \"Beta\" has been read"));
    // Both traces end in a time stamp of three two-digit fields and a three-digit field, so only
    // the shape is matched.
    EXPECT_THAT(Notifier.Traces, Contains(::testing::MatchesRegex("  \\*\\* DrawList start: [0-9]{2}-[0-9]{2}-[0-9]{2}-[0-9]{3}")));
    EXPECT_THAT(Notifier.Traces, Contains(::testing::MatchesRegex("  \\*\\* DrawList stop: [0-9]{2}-[0-9]{2}-[0-9]{2}-[0-9]{3}")));
    // Sorted by name without regard to case, whatever order the folder lists in.
    ASSERT_EQ(m->Rows().size(), 7u);
    EXPECT_EQ(m->Rows()[0].Cells[pcName], "alpha");
    EXPECT_EQ(m->Rows()[1].Cells[pcName], "Beta");
    const auto& beta = m->Rows()[1].Cells;
    // The database size is shown in whole KiB using integer division, so a database under 1024
    // bytes shows "0".
    EXPECT_EQ(beta[pcDBSize], std::to_string(SampleProjectDb().size() / 1024));
    EXPECT_EQ(beta[pcFullWF], "Y");
    // Before any size reading the full-waveform size is unknown and shows "--". The database size,
    // by contrast, is known from the listing.
    EXPECT_EQ(beta[pcFullWFSize], "--");
    EXPECT_NE(beta[pcModified], "NA");
    EXPECT_EQ(m->Rows()[0].Cells[pcFullWF], "N");
    // With no row checked the Download control stays off. Checking two rows below turns Download
    // and Delete on.
    EXPECT_FALSE(m->Controls().Download);
    // Shown once: activations later do not list again.
    EXPECT_FALSE(m->FirstShow());

    m->SetChecked(0, true);
    m->SetChecked(1, true);
    EXPECT_TRUE(m->Controls().Download && m->Controls().Delete);
    m->ReadCheckedSizes();
    EXPECT_THAT(Ui.Lines, ElementsAre("Reading full waveform data sizes. This might be slow. Please wait...",
                                      "   Project \"alpha\" has no full waveform files",
                                      "   Reading project \"Beta\" -  Ready", "Full waveform data sizes read"));
    // Beta holds 5000 + 7000 + 1 ("x") = 12001 bytes. 12001 / 1024 is 11 in integer division,
    // which is the "11" expected below.
    EXPECT_EQ(m->Rows()[1].Cells[pcFullWFSize], std::to_string(12001 / 1024));
    // Reading a size again gives the same size.
    m->Select(1);
    // Reading twice checks that the second reading replaces the first rather than adding to it. An
    // added total would be 24002 bytes, not 12001.
    EXPECT_TRUE(m->SizeCommandEnabled());
    m->ReadSelectedSize();
    m->ReadSelectedSize();
    EXPECT_EQ(m->Rows()[1].Cells[pcFullWFSize], "11");
    EXPECT_EQ(m->Rows()[1].Project()->DataFilesSize, 12001);

    // Deleting: hostile names reach the instrument as plain names; a folder
    // that cannot be removed is reported and keeps its row.
    for (auto& row : const_cast<std::vector<TProjectRow>&>(m->Rows()))
        row.Checked = row.Cells[pcName].starts_with("H") || row.Cells[pcName] == "Locked";
    // The answer must be scripted before DeleteChecked, because the deletion asks for confirmation
    // first.
    Ui.Answers[Q::dqDeleteProjects] = {TAnswer::aYes};
    m->DeleteChecked();
    EXPECT_THAT(Ui.Questions.back().Text, HasSubstr("will be completely deleted from the instrument."));
    EXPECT_EQ(Ui.Lines.front(), "Starting deletion");
    EXPECT_THAT(Ui.Lines, Contains("Project Locked can not be deleted"));
    EXPECT_THAT(Ui.Lines, Contains("Project H-rf is deleted"));
    // The restart notice is the next-to-last line, just before the completion line.
    EXPECT_EQ(Ui.Lines[Ui.Lines.size() - 2], "The instrument must be restarted");
    EXPECT_EQ(Ui.Lines.back(), "Deletion completed");
    for (const std::string& folder : hostile)
        EXPECT_FALSE(StandIn().Exists(Remote(folder)));
    EXPECT_THAT(StandIn().FindNames("PWNED"), IsEmpty());
    // Seven rows minus the four removed ones leaves alpha, Beta and Locked. The instrument's
    // project list agrees with the count.
    EXPECT_EQ(m->Rows().size(), 3u);
    EXPECT_EQ(Instrument.KQProjects().Count(), 3);
    EXPECT_GE(RowNamed(*m, "Locked"), 0);

    // With the instrument gone nothing is reported deleted: the user learns
    // that it cannot be reached, and nothing waits on it again.
    StandIn().Stop();
    Ui.Answers[Q::dqDeleteProjects] = {TAnswer::aYes};
    // Messages are cleared so that exactly one connection message can be counted.
    Ui.Messages.clear();
    m->DeleteChecked();
    EXPECT_THAT(Ui.Lines, ElementsAre("No project was deleted"));
    ASSERT_EQ(Ui.Messages.size(), 1u);
    EXPECT_THAT(Ui.Messages[0].Text,
                ::testing::StartsWith("A connection cannot be made using IP address " + AddressOf(StandIn())));
    EXPECT_EQ(m->Rows().size(), 3u);
    // The server restarts before Close, so closing runs against a live link.
    StandIn().Start();

    // Closing keeps the choices and forgets the listed projects.
    m->Close();
    // After Close the instrument's project list is empty and the dialog has no rows.
    EXPECT_EQ(Instrument.KQProjects().Count(), 0);
    EXPECT_TRUE(m->Rows().empty());
}

// This downloads a project into an empty start folder and then downloads it again after a remote
// change, answering Replace with yes.
TEST_F(ManageLive, DownloadNewThenReplace)
{
    // One raw file of 300000 bytes and one of 5 bytes in two folders. Locally they all arrive
    // flattened into one Rawdata folder.
    const RawFolders raw = {{"FW1", {{"a.raw", PatternBytes(300000, 1)}, {"a.txt", "info"}}},
                            {"FW2", {{"b.raw", PatternBytes(5, 2)}}}};
    WriteStandInProject(StandIn(), "day1", "Day", raw);
    const fs::path dest = DestOf("day1", "Day");
    {
        auto m = Open();
        Check(*m, {"Day"});
        int closed = 0;
        std::uint64_t arrived = 0;
        // The callback hashes the local database at the moment it runs. The test expects it to run
        // once and to see the complete database already in place.
        const TDownloadResult result = m->Download([&] {
            ++closed;
            arrived = FileHash(dest / "project.db");
        });
        EXPECT_TRUE(result.ProjectAdded && result.Reloaded);
        EXPECT_EQ(closed, 1);
        EXPECT_EQ(arrived, FileHash(StandIn().HostPath(Remote("day1") + "project.db")));
        EXPECT_EQ(LocalFile(dest / "project_name.txt"), "Day");
        EXPECT_EQ(LocalFile(dest / "Rawdata" / "a.raw"), raw.at("FW1").at("a.raw"));
        EXPECT_EQ(LocalFile(dest / "Rawdata" / "a.txt"), "info");
        EXPECT_EQ(LocalFile(dest / "Rawdata" / "b.raw"), raw.at("FW2").at("b.raw"));
        EXPECT_THAT(Listing(dest / "Rawdata"), ElementsAre("a.raw", "a.txt", "b.raw"));
        EXPECT_THAT(Ui.Lines, Contains("   Downloading project \"Day\" -  Ready"));
        EXPECT_EQ(Ui.Lines.back(), "Project tree reloaded");
        m->Close();
    }
    // The group is checked only after Close, against what the handler holds, and again against the
    // saved projects file.
    ASSERT_EQ(Handler.ProjectGroups().front()->Projects().size(), 1u);
    EXPECT_THAT(LocalFile(Store / "projects.olmaproj"), HasSubstr(dest.filename().string()));

    // Again: replaced, the backup gone, still one entry in the group.
    StandIn().WriteFile(Remote("day1") + "RawData/FW2/b.raw", "changed");
    // Resetting Ui drops the earlier lines and answers, so the Asked and Lines checks count only
    // this download.
    Ui = {};
    Ui.Answers[Q::dqReplace] = {TAnswer::aYes};
    auto m = Open();
    Check(*m, {"Day"});
    const fs::path backups = m_root / "backups";
    TDownloadOptions options;
    options.BackupRoot = backups;
    const TDownloadResult result = m->Download({}, options);
    EXPECT_EQ(result.ProjectsComplete, 1);
    EXPECT_EQ(Ui.Asked(Q::dqReplace), 1);
    EXPECT_EQ(LocalFile(dest / "Rawdata" / "b.raw"), "changed");
    // A successful replace leaves no backup behind in BackupRoot.
    EXPECT_THAT(Listing(backups), IsEmpty());
    ASSERT_EQ(Handler.ProjectGroups().front()->Projects().size(), 1u);
    // The replaced project keeps the same database path, so the group still has one entry rather
    // than gaining a second.
    EXPECT_EQ(Handler.ProjectGroups().front()->Projects()[0]->DbPath(), dest / "project.db");
}

// A re-download of a project whose "RawData" the instrument refuses to open:
// its files are unknown, not none, so the project is not complete and the
// earlier copy with its raw files comes back when the user asks for it.
TEST_F(ManageLive, AReplacedProjectWhoseRawDataCannotBeReadKeepsTheEarlierCopy)
{
    WriteStandInProject(StandIn(), "day", "Day", {{"FW1", {{"a.raw", PatternBytes(3000, 1)}}}});
    // Mode 0 on RawData means its folders cannot be listed. The Full WF column still shows "Y", as
    // checked below.
    StandIn().SetMode(Remote("day") + "RawData", 0);
    const fs::path dest = DestOf("day", "Day");
    const auto before = OldCopy(dest);
    // DefaultAnswers answer every Replace and Restore question, however many times they are asked.
    Ui.DefaultAnswers = {{Q::dqReplace, TAnswer::aYes}, {Q::dqRestore, TAnswer::aYes}};
    auto m = Open();
    Check(*m, {"Day"});
    EXPECT_EQ(m->Rows()[std::size_t(RowNamed(*m, "Day"))].Cells[pcFullWF], "Y");
    TDownloadOptions options;
    options.BackupRoot = m_root / "backups";

    const TDownloadResult result = m->Download({}, options);

    EXPECT_EQ(result.ProjectsComplete, 0);
    EXPECT_TRUE(Ui.HasLine("   The full waveform files of the project \"Day\" cannot be listed"));
    EXPECT_THAT(Ui.Lines, ::testing::Not(Contains(HasSubstr("No data files"))));
    EXPECT_EQ(Ui.Asked(Q::dqRestore), 1);
    // The earlier tree comes back byte for byte, including the nested notes file and the old raw
    // file.
    EXPECT_EQ(TreeDigest(dest), before);
}

// End pressed while Get Data Size reads a project whose "RawData" could not
// be read when the dialog opened: the reading stops there, the files stay
// unknown, and a later download lists them and brings them all.
TEST_F(ManageLive, AStoppedSizeReadingLeavesUnreadRawDataUnknown)
{
    const RawFolders raw = {{"FW1", {{"a.raw", PatternBytes(3000, 1)}}}};
    WriteStandInProject(StandIn(), "day", "Day", raw);
    // Locked only while Open lists the projects, so the project's raw data is unknown from the
    // start.
    StandIn().SetMode(Remote("day") + "RawData", 0);
    const fs::path dest = DestOf("day", "Day");
    OldCopy(dest);
    auto m = Open();
    // The folder is opened again before the size reading, so a reading that was not stopped would
    // succeed.
    StandIn().SetMode(Remote("day") + "RawData", 0755);
    // The hook acts only on the plain "Reading project" line. It asks for a stop, then waits a
    // heartbeat so the link is inside its first wait when the stop is seen.
    Ui.OnLine = [&](const std::string& line) {
        if (line != "   Reading project \"Day\"")
            return;
        m->RequestStop();
        // The link asks for a stop once a heartbeat: after this pause, at its first wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(kHeartbeatMs));
    };
    m->Select(RowNamed(*m, "Day"));
    m->ReadSelectedSize();
    // The hook is cleared so that no later line asks for another stop.
    Ui.OnLine = {};
    EXPECT_EQ(Ui.Lines, (std::vector<std::string>{"Reading full waveform data size. This might be slow. Please wait...",
                                                  "   Reading project \"Day\" -  Stopped", "Reading stopped"}));
    EXPECT_EQ(m->Rows()[std::size_t(RowNamed(*m, "Day"))].Cells[pcFullWFSize], "--");

    // The same dialog downloads next. Since the size is still unknown, the files are listed afresh
    // and all arrive, and the successful replace leaves BackupRoot empty.
    Check(*m, {"Day"});
    Ui.DefaultAnswers = {{Q::dqReplace, TAnswer::aYes}};
    TDownloadOptions options;
    options.BackupRoot = m_root / "backups";
    const TDownloadResult result = m->Download({}, options);
    EXPECT_EQ(result.ProjectsComplete, 1);
    EXPECT_EQ(LocalFile(dest / "Rawdata" / "a.raw"), raw.at("FW1").at("a.raw"));
    EXPECT_THAT(Listing(options.BackupRoot), IsEmpty());
}

// A size reading that fails (here: a full-waveform folder without read
// rights) gives no size: the log names the project whose reading failed, its
// size shows as unknown, the command does not claim the sizes were read, the
// other projects are read all the same, and a later command reads it again.
TEST_F(ManageLive, AFailedSizeReadingShowsNoSize)
{
    WriteStandInProject(StandIn(), "a", "A",
                        {{"FW1", {{"a.raw", PatternBytes(4096, 1)}}}, {"FW2", {{"b.raw", PatternBytes(70000, 2)}}}});
    WriteStandInProject(StandIn(), "b", "B", {{"FW1", {{"c.raw", PatternBytes(2048, 3)}}}});
    const std::string locked = Remote("a") + "RawData/FW2";
    // Each Command holds its log after the failed reading and its last line after a successful
    // one. Failed is compared as an unordered set, with its last element also checked as the last
    // line.
    struct Command {
        const char* Name;
        std::function<void(TProjectManagement&)> Run;
        std::vector<std::string> Failed;  // the log, in any order, the last line last
        std::string Read;                 // the last line once every size is read
    };
    const Command commands[] = {
        {"Get Data Size",
         [](TProjectManagement& m) {
             m.Select(RowNamed(m, "A"));
             m.ReadSelectedSize();
         },
         {"Reading full waveform data size. This might be slow. Please wait...", "   Reading project \"A\" -  Failed",
          "Full waveform data size could not be read"},
         "Full waveform data size read"},
        {"Get Checked Data Size(s)",
         [this](TProjectManagement& m) {
             Check(m, {"A", "B"});
             m.ReadCheckedSizes();
         },
         {"Reading full waveform data sizes. This might be slow. Please wait...", "   Reading project \"A\" -  Failed",
          "   Reading project \"B\" -  Ready", "Not every full waveform data size could be read"},
         "Full waveform data sizes read"},
        {"Reload With Data Sizes", [](TProjectManagement& m) { m.ReloadWithSizes(); },
         {"Reloading project list with full waveform data sizes. This might be slow. Please wait...",
          "   Reading project \"A\" -  Failed", "   Reading project \"B\" -  Ready",
          "Project list reloaded, but not every full waveform data size could be read"},
         "Project list reloaded"},
    };
    for (const Command& command : commands) {
        SCOPED_TRACE(command.Name);
        // FW2 of project A is locked again at the start of each command and opened only for the
        // second run of the same dialog.
        StandIn().SetMode(locked, 0);
        auto m = Open();
        auto size = [&](const char* name) {
            return m->Rows()[std::size_t(RowNamed(*m, name))].Cells[pcFullWFSize];
        };
        command.Run(*m);
        EXPECT_THAT(Ui.Lines, ::testing::UnorderedElementsAreArray(command.Failed));
        EXPECT_EQ(Ui.Lines.back(), command.Failed.back());
        EXPECT_EQ(size("A"), "--");
        EXPECT_FALSE(m->Rows()[std::size_t(RowNamed(*m, "A"))].Project()->SizeRead);
        // Only the two commands that also read B have more than three lines. For them B's 2048
        // bytes show as "2".
        if (command.Failed.size() > 3) {
            EXPECT_EQ(size("B"), "2");
        }

        StandIn().SetMode(locked, 0755);
        command.Run(*m);
        EXPECT_EQ(Ui.Lines.back(), command.Read);
        EXPECT_THAT(Ui.Lines, Contains("   Reading project \"A\" -  Ready"));
        // 4096 + 70000 = 74096 bytes, and 74096 / 1024 = 72 in integer division. So A shows "72"
        // once both folders are read.
        EXPECT_EQ(size("A"), std::to_string((4096 + 70000) / 1024));
        m->Close();
    }
}

// Two remote projects share a name and a database, so the destination folder name is the same for
// both.
TEST_F(ManageLive, TwoProjectsOfOneBatchNeverShareAFolder)
{
    // The same name and the same database: the same folder name.
    WriteStandInProject(StandIn(), "twin1", "Twin", {{"FW1", {{"m.raw", "first"}}}});
    // Only the raw file differs, so each local copy can be told apart by its m.raw.
    WriteStandInProject(StandIn(), "twin2", "Twin", {{"FW1", {{"m.raw", "second"}}}});
    auto m = Open();
    for (std::size_t i = 0; i < m->Rows().size(); ++i)
        m->SetChecked(int(i), true);
    m->Download({});
    const fs::path dest = DestOf("twin1", "Twin");
    // The second copy is expected in the same folder name with "_2" appended. A set is compared
    // because which twin lands in which folder is left open.
    std::set<std::string> contents = {LocalFile(dest / "Rawdata" / "m.raw"),
                                      LocalFile(fs::path(dest.string() + "_2") / "Rawdata" / "m.raw")};
    EXPECT_EQ(contents, (std::set<std::string>{"first", "second"}));
    EXPECT_EQ(Handler.ProjectGroups().front()->Projects().size(), 2u);
}

// Raw data as an instrument may hold it beside plain files: links, inside or
// out of the project, are never followed (nothing from outside arrives,
// nothing is retried or counted as failed), and a name this computer cannot
// take changes for that file alone while the rest of the project arrives.
TEST_F(ManageLive, LinksAndOddNamesInRawData)
{
    // 255 bytes, the most the instrument's file system holds.
    const std::string longName = std::string(251, 'n') + ".raw";
    WriteStandInProject(StandIn(), "day", "Day",
                        {{"FW1", {{"a.raw", "a"}, {"line\nbreak.raw", "newline"}, {longName, "long"}}}});
    StandIn().WriteFile("/home/root/private.txt", "private");
    const std::string raw = Remote("day") + "RawData/";
    // Two links point to a file outside the project, one by an absolute path and one by a relative
    // path. Two more point to a folder, one inside FW1 and one as a folder beside the FW folders.
    const std::vector<std::pair<std::string, std::string>> links = {
        {raw + "FW1/abs.raw", "/home/root/private.txt"},
        {raw + "FW1/rel.raw", "../../../../../../../../home/root/private.txt"},
        {raw + "FW1/dir", "/home/root"},
        {raw + "FWlink", "/home/root"},
    };
    for (const auto& [link, target] : links)
        fs::create_symlink(target, StandIn().HostPath(link));
    const fs::path dest = DestOf("day", "Day");

    auto m = Open();
    Check(*m, {"Day"});
    const TDownloadResult result = m->Download({});

    EXPECT_EQ(result.ProjectsComplete, 1);
    EXPECT_EQ(result.FailedFiles, 0);
    EXPECT_EQ(Ui.Asked(Q::dqRetryFile), 0);
    EXPECT_THAT(Ui.Lines, Contains("   Downloading project \"Day\" -  Ready"));
    // 239 + 4 = 243 bytes. The shortened name is expected in the listing, and the log is expected
    // to give both names.
    const std::string shortName = std::string(239, 'n') + ".raw";
    // Listing sorts by name, so "a.raw" < "line_break.raw" < the run of 'n'. The newline became
    // '_'.
    EXPECT_THAT(Listing(dest / "Rawdata"), ElementsAre("a.raw", "line_break.raw", shortName));
    EXPECT_EQ(LocalFile(dest / "Rawdata" / "line_break.raw"), "newline");
    EXPECT_EQ(LocalFile(dest / "Rawdata" / shortName), "long");
    // The newline is written in the log as \x0A.
    EXPECT_THAT(Ui.Lines, Contains("   The raw-data file \"line\\x0Abreak.raw\" cannot be stored under its own name on "
                                   "this computer; it is stored as \"Rawdata/line_break.raw\""));
    EXPECT_THAT(Ui.Lines, Contains("   The raw-data file \"" + longName +
                                   "\" cannot be stored under its own name on this computer; it is stored as "
                                   "\"Rawdata/" + shortName + "\""));
    // No file anywhere under the destination may hold the outside file's contents, whatever its
    // name.
    for (const auto& entry : fs::recursive_directory_iterator(dest))
        EXPECT_NE(LocalFile(entry.path()), "private") << entry.path();
    std::vector<std::string> logged;
    for (int i = 0; i < Errors.Errors().Count(); ++i)
        logged.push_back(Errors.Errors().Item(i)->Text);
    // Each of the four links is logged by its full remote path in the error list.
    for (const auto& [link, target] : links)
        EXPECT_THAT(logged, Contains(HasSubstr("Symbolic link skipped, not followed: " + link)));
}

// Faults in the middle of replacing a project: every run ends with the old
// folder byte for byte in place or in its backup, or with the new copy
// complete.
namespace {

// The tally for one case key. Complete counts runs that ended with the whole new copy, and Lost
// sums the bytes of earlier data found nowhere.
struct FaultTally {
    int Runs = 0;
    int Complete = 0;
    std::uint64_t Lost = 0;
};

// The tmpfs is mounted at construction with the given size option. m_mounted records whether mount
// returned 0, and only then does the destructor unmount.
class TmpfsMount {
public:
    TmpfsMount(const fs::path& at, const char* size) : m_at(at)
    {
        fs::create_directories(at);
        m_mounted = ::mount("tmpfs", at.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
    }
    ~TmpfsMount()
    {
        if (m_mounted)
            ::umount2(m_at.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return m_mounted; }

private:
    fs::path m_at;
    bool m_mounted = false;
};

}  // namespace

TEST_F(ManageLive, FaultsNeverLoseTheReplacedFolder)
{
    const RawFolders raw = ManyRawFiles(2, 12, 96 * 1024);
    // The total is taken as the database plus twelve files of 96 KiB: 1179648 bytes beyond the
    // database.
    const std::uint64_t total = SampleProjectDb().size() + 12 * 96 * 1024;
    const std::string firstRaw = Remote("day") + "RawData/FW1/m0.raw";
    // table keeps the tallies by key, and order keeps the keys in first-seen order for printing.
    std::map<std::string, FaultTally> table;
    std::vector<std::string> order;
    int runNumber = 0;

    struct Fault {
        std::string Name;
        TAnswer Retry;
        bool Restore;
        // Arms the fault for a run that breaks at byte `at`; returns the disarm.
        std::function<std::function<void()>(TProjectManagement&, std::uint64_t at)> Arm;
        bool OnTmpfs = false;
    };
    // This installs a progress hook that fires action once, at the first report whose BytesDone
    // reaches at. The flag is shared so that every copy of the hook sees it. Each call replaces
    // Ui.OnProgress, so only one such fault can be armed per run.
    auto atBytes = [this](std::uint64_t at, std::function<void()> action) {
        auto done = std::make_shared<bool>(false);
        Ui.OnProgress = [=](const TDownloadProgress& p) {
            if (!*done && p.BytesDone >= at) {
                *done = true;
                action();
            }
        };
    };
    std::vector<Fault> faults;
    // A fixed seed gives the same ten break points on every run of the test.
    std::mt19937 random(17);
    for (int i = 0; i < 10; ++i) {
        // The point is drawn from [1, total - 1], so the break always falls after the first byte
        // and before the last.
        const std::uint64_t at = std::uniform_int_distribution<std::uint64_t>(1, total - 1)(random);
        // Each break point runs twice. The restoring run answers the retry question with aCancel
        // and the other with aNo, which decides the key ", restored" or ", not restored".
        for (const bool restore : {true, false}) {
            faults.push_back({"server stopped at a random point",
                              restore ? TAnswer::aCancel : TAnswer::aNo, restore,
                              [this, atBytes, at](TProjectManagement&, std::uint64_t) -> std::function<void()> {
                                  atBytes(at, [this] { StandIn().Stop(); });
                                  return [this] { StandIn().Start(); };
                              }});
        }
    }
    faults.push_back({"raw file unreadable, retried", TAnswer::aYes, false,
                      [this, firstRaw](TProjectManagement&, std::uint64_t) -> std::function<void()> {
                          StandIn().SetMode(firstRaw, 0);
                          // The file becomes readable again only when the retry question is asked,
                          // so answering yes lets the retry succeed.
                          Ui.OnAsk = [this, firstRaw](Q q) {
                              if (q == Q::dqRetryFile)
                                  StandIn().SetMode(firstRaw, 0644);
                          };
                          return [] {};
                      }});
    for (const bool restore : {true, false}) {
        faults.push_back({"raw file unreadable, skipped", TAnswer::aNo, restore,
                          [this, firstRaw](TProjectManagement&, std::uint64_t) -> std::function<void()> {
                              StandIn().SetMode(firstRaw, 0);
                              return [this, firstRaw] { StandIn().SetMode(firstRaw, 0644); };
                          }});
        // This fault needs no arming: running the start folder on the small tmpfs is the fault.
        faults.push_back({"local disk full", TAnswer::aNo, restore,
                          [](TProjectManagement&, std::uint64_t) -> std::function<void()> { return [] {}; }, true});
        faults.push_back({"project deleted on the instrument", TAnswer::aNo, restore,
                          [this, atBytes, total](TProjectManagement&, std::uint64_t) -> std::function<void()> {
                              // At half the bytes the whole remote project disappears. Run setup
                              // writes it again when project.db is missing.
                              atBytes(total / 2, [this] { fs::remove_all(StandIn().HostPath(Remote("day"))); });
                              return [] {};
                          }});
        faults.push_back({"stopped by the user", TAnswer::aNo, restore,
                          [atBytes, total](TProjectManagement& m, std::uint64_t) -> std::function<void()> {
                              // The dialog is captured by reference. Only Download calls the hook,
                              // so m is alive whenever it fires.
                              atBytes(total / 3, [&m] { m.RequestStop(); });
                              return [] {};
                          }});
    }

    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.Name);
        ++runNumber;
        if (!StandIn().Exists(Remote("day") + "project.db"))
            WriteStandInProject(StandIn(), "day", "Day", raw);
        // A new start folder for each run keeps one run's files and mount apart from the next.
        Start = m_root / ("start" + std::to_string(runNumber));
        std::unique_ptr<TmpfsMount> tmpfs;
        if (fault.OnTmpfs) {
            // Room for the old copy, not for the new one.
            tmpfs = std::make_unique<TmpfsMount>(Start, "640k");
            if (!tmpfs->Mounted()) {
                // Containers may forbid mounting even to root.
                if (RunningInCi())
                    ADD_FAILURE() << "cannot mount a tmpfs at " << Start;
                else
                    std::cout << "skipped (cannot mount a tmpfs): " << fault.Name << "\n";
                // The run is left out of the table, either failed in CI or reported as skipped.
                continue;
            }
        }
        m_ini->SetImportDir(Start.string());
        // A new store and group for each run. The start folder must be set first, since DestOf and
        // OldCopy use it.
        NewStore();
        const fs::path dest = DestOf("day", "Day");
        const auto before = OldCopy(dest);
        // Ui is reset before Arm, because resetting afterwards would drop the hooks the fault just
        // installed.
        Ui = {};
        Ui.DefaultAnswers = {{Q::dqReplace, TAnswer::aYes},
                             {Q::dqRetryFile, fault.Retry},
                             {Q::dqContinueAfterDb, TAnswer::aYes},
                             {Q::dqRestore, fault.Restore ? TAnswer::aYes : TAnswer::aNo}};
        auto m = Open();
        Check(*m, {"Day"});
        const auto disarm = fault.Arm(*m, 0);
        TDownloadOptions options;
        options.BackupRoot = m_root / ("backup" + std::to_string(runNumber));
        const TDownloadResult result = m->Download({}, options);
        // Disarm runs before Close, so a stopped server is started again before the dialog closes.
        disarm();
        m->Close();
        // An instrument that could not be reached again is connected anew by the user.
        if (!Instrument.IsConnected()) {
            ASSERT_TRUE(Instrument.Connect(AddressOf(StandIn())));
        }

        // A run counts as complete only if the result says so and every raw file's local bytes
        // match the remote ones.
        bool complete = result.ProjectsComplete == 1;
        for (const auto& [fw, files] : raw)
            for (const auto& [name, bytes] : files)
                complete = complete && LocalFile(dest / "Rawdata" / name) == bytes;
        std::uint64_t lost = 0;
        if (!complete) {
            // The loss is the smallest over the destination and each backup, so earlier data
            // counts as lost only when no tree holds it all.
            lost = BytesLost(before, TreeDigest(dest));
            if (fs::exists(options.BackupRoot))
                for (const auto& backup : fs::directory_iterator(options.BackupRoot))
                    lost = std::min(lost, BytesLost(before, TreeDigest(backup.path())));
            if (fault.Restore) {
                EXPECT_EQ(TreeDigest(dest), before);
            }
        } else {
            EXPECT_THAT(Listing(options.BackupRoot), IsEmpty());
        }
        EXPECT_EQ(lost, 0u);
        if (fault.OnTmpfs) {
            // Stopped at once, not retried: the disk will not get larger.
            EXPECT_THAT(Ui.Lines, Contains(HasSubstr("Cannot store the project \"Day\" on this computer")));
            EXPECT_EQ(Ui.Asked(Q::dqRetryFile), 0);
        }
        // Nothing half-written under a final name.
        for (const auto& entry : fs::recursive_directory_iterator(dest))
            EXPECT_EQ(entry.path().string().find(".part"), std::string::npos) << entry.path();

        // Retried runs use the fault's name alone. Every other run adds whether the restore was
        // accepted.
        const std::string key =
            fault.Name + (fault.Retry == TAnswer::aYes ? "" : fault.Restore ? ", restored" : ", not restored");
        if (!table.count(key))
            order.push_back(key);
        auto& tally = table[key];
        ++tally.Runs;
        tally.Complete += complete;
        tally.Lost += lost;
    }
    // The tallies print as a Markdown table, one row per case in first-seen order.
    std::cout << "| case | runs | new copy complete | bytes of earlier data lost |\n|---|---|---|---|\n";
    for (const auto& key : order)
        std::cout << "| " << key << " | " << table[key].Runs << " | " << table[key].Complete << " | "
                  << table[key].Lost << " |\n";
}

// The full-waveform folders are listed together; what each holds must come
// out as if listed one by one, also beside folders that cannot be read.
TEST_F(ManageLive, FullWaveformFoldersListedTogether)
{
    RawFolders raw;
    // Folder f holds f % 5 files, so each block of five folders holds 0 + 1 + 2 + 3 + 4 = 10
    // files. That makes 80 files over 40 folders, eight of them empty.
    for (int f = 0; f < 40; ++f)
        for (int i = 0; i < f % 5; ++i)
            raw["FW" + std::to_string(f)]["f" + std::to_string(f) + "_" + std::to_string(i) + ".raw"] =
                PatternBytes(std::size_t(100 + f * 10 + i), unsigned(f * 7 + i));
    WriteStandInProject(StandIn(), "many", "Many", raw);
    // The eight folders with no files (FW0, FW5, … FW35) are made explicitly so that they still
    // appear as folders.
    for (int f = 0; f < 40; f += 5)
        StandIn().MakeDir(Remote("many") + "RawData/FW" + std::to_string(f));
    StandIn().WriteFile(Remote("many") + "RawData/locked/x.raw", "x");
    StandIn().SetMode(Remote("many") + "RawData/locked", 0);
    ASSERT_TRUE(Instrument.ReadProjects(false));
    ASSERT_EQ(Instrument.KQProjects().Count(), 1);
    TKQProject& project = *Instrument.KQProjects().Item(0);
    // 40 FW folders plus the locked one.
    EXPECT_EQ(project.FWDirs.size(), 41u);

    // The unreadable folder leaves the project's files unknown, and the link still works.
    EXPECT_FALSE(Instrument.Connector().ReadFullWF(project));
    EXPECT_FALSE(project.SizeRead);
    // A failed listing must leave the link usable. The reload that follows depends on it.
    EXPECT_TRUE(Instrument.FixAlive());
    StandIn().SetMode(Remote("many") + "RawData/locked", 0755);
    std::filesystem::remove_all(StandIn().HostPath(Remote("many") + "RawData/locked"));
    ASSERT_TRUE(Instrument.ReadProjects(false));
    TKQProject& listed = *Instrument.KQProjects().Item(0);
    EXPECT_EQ(listed.FWDirs.size(), 40u);

    ASSERT_TRUE(Instrument.Connector().ReadFullWF(listed));
    std::map<std::string, std::int64_t> found;
    for (const auto& file : listed.DataFiles.KQFileList()) {
        found[file->Filename] = file->Size;
        // The folder is derived from the file name. For "f12_3.raw", substr(1, 2) gives "12", then
        // "FW" is put in front, so the expected path ends in RawData/FW12/f12_3.raw.
        EXPECT_EQ(file->PathInKQ, Remote("many") + "RawData/" + file->Filename.substr(1, file->Filename.find('_') - 1)
                                                                    .insert(0, "FW") + "/" + file->Filename);
    }
    std::map<std::string, std::int64_t> expected;
    std::int64_t total = 0;
    for (const auto& [fw, files] : raw)
        for (const auto& [name, bytes] : files) {
            expected[name] = std::int64_t(bytes.size());
            total += std::int64_t(bytes.size());
        }
    EXPECT_EQ(found, expected);
    EXPECT_EQ(listed.DataFilesSize, total);
    EXPECT_TRUE(listed.SizeRead);
    // A second reading gives the same.
    ASSERT_TRUE(Instrument.Connector().ReadFullWF(listed));
    EXPECT_EQ(listed.DataFilesSize, total);
    EXPECT_EQ(listed.NoOfDataFiles(), int(expected.size()));
}

// A command that reads the files of many projects keeps them all, so they
// share one budget of names: with room for two projects of four, the others
// stay unknown instead of each getting a budget of its own.
TEST_F(ManageLive, ACommandOverManyProjectsKeepsToOneBudgetOfNames)
{
    constexpr int kFiles = 60;
    for (int project = 1; project <= 4; ++project) {
        RawFolders raw;
        for (int file = 0; file < kFiles; ++file)
            raw["FW"][std::to_string(file) + std::string(200, 'n') + ".raw"] = "x";
        WriteStandInProject(StandIn(), "p" + std::to_string(project), "P" + std::to_string(project), raw);
    }
    TInstrumentAccess access = AccessTo(StandIn());
    // 48 << 10 = 49152 bytes for the listings.
    access.MaxListingBytes = 48 << 10;
    // The old scope is ended before the new one is made, and the instrument then reconnects so the
    // link is made under the new limit.
    m_access.reset();
    m_access = std::make_unique<ScopedInstrumentAccess>(access);
    Instrument.DisConnect();
    ASSERT_TRUE(Instrument.Connect(AddressOf(StandIn())));

    const std::pair<const char*, std::function<void(TProjectManagement&)>> commands[] = {
        {"Reload With Data Sizes", [](TProjectManagement& m) { m.ReloadWithSizes(); }},
        {"Get Checked Data Size(s)",
         [this](TProjectManagement& m) {
             Check(m, {"P1", "P2", "P3", "P4"});
             m.ReadCheckedSizes();
         }},
    };
    for (const auto& [name, command] : commands) {
        SCOPED_TRACE(name);
        auto m = Open();
        ASSERT_EQ(m->Rows().size(), 4u);
        command(*m);
        int read = 0;
        for (int i = 0; i < Instrument.KQProjects().Count(); ++i)
            read += Instrument.KQProjects().Item(i)->SizeRead ? 1 : 0;
        // Exactly two of the four projects are expected to have their sizes read, whichever
        // command ran.
        EXPECT_EQ(read, 2);
        EXPECT_FALSE(m->Busy());
    }
}
