/*
 * Drives TProjectDownload end to end against FakeLink, an instrument made of a local folder. A
 * scripted user interface answers the dialogs, and a real project handler saves to a temporary
 * store. The fixture builds sample projects with real databases on the fake instrument. Run hands
 * them to a fresh TProjectDownload and records it in Current, so link hooks can call RequestStop
 * during a run. FakeLink's maps script failures, reasons, served files and waits per remote path,
 * and its counters let tests check how often files were fetched and the link probed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "controllers/ProjectHandler.h"
#include "controllers/StatusBarController.h"
#include "instrument/DownloadTestSupport.h"
#include "instrument/KQProjects.h"
#include "instrument/ProjectDownload.h"
#include "model/Errors.h"
#include "model/TextFile.h"
#include "support/RecordingNotifier.h"
#include "support/RecordingStatusView.h"
#include "support/fixtures/ProjectDbBuilder.h"
#include "support/isolated_environment.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::ScriptedDownloadUi;
using test::TreeDigest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Q = TDownloadQuestion;

// An instrument made of a local folder: remote paths are paths below `Root`.
class FakeLink : public TDownloadLink {
public:
    explicit FakeLink(fs::path root) : Root(std::move(root)) {}

    fs::path Root;
    std::string Serial = "1234";
    // A database path missing here makes ProjectTime fail, which is the case in which the download
    // uses the current time.
    std::map<std::string, DateTime> Times;  // by database path
    // Failures still to come per remote path; -1 fails for ever.
    std::map<std::string, int> Failures;
    // Remote paths whose download fails as a local write failure, as on a full disk; the download
    // does not retry these.
    std::set<std::string> LocalFailures;
    // Files whose names no local file system holds, served from memory.
    std::map<std::string, std::string> Served;
    // Called with each remote path at the very start of DownloadFile, before the wait and any
    // scripted failure, so a test can act exactly when a given file is requested.
    std::function<void(const std::string&)> BeforeDownload;
    // Runs while the link waits on the instrument ("fixalive", "list", "time"
    // or the remote path of a file); when it sets `Stopping`, the call ends
    // as the real link's does when the user stops it.
    std::function<void(const std::string&)> Waiting;
    bool Stopping = false;
    // What the link says of a file that fails, by remote path.
    std::map<std::string, std::string> Reasons;
    // Holds the reason of the last failing file that had one; nothing clears it between files.
    std::string LastReason;
    std::string LastError() const override { return LastReason; }
    // Downloads and Fetched count every attempt, retries included, and Fetched keeps the request
    // order.
    int Downloads = 0;
    // Counts every probe, including one that then reports a stop.
    int FixAlives = 0;
    std::vector<std::string> Fetched;

    // Maps a remote absolute path to the local mirror by dropping its leading slash, so every
    // remote path used here starts with one.
    fs::path Host(const std::string& remote) const { return Root / remote.substr(1); }

    // The hook runs first because it may set Stopping; the result then says whether the call may
    // go on.
    bool Wait(const std::string& what)
    {
        if (Waiting)
            Waiting(what);
        return !Stopping;
    }
    // Each probe goes through Wait under the name fixalive, so a test can stop the download at its
    // very first contact.
    bool FixAlive() override
    {
        ++FixAlives;
        return Wait("fixalive");
    }
    // Projects whose full-waveform folders cannot be listed.
    std::set<std::string> ListFailures;
    // On success the file list built by AddProject is left as it is and only SizeRead is set; a
    // scripted failure empties the list and its size, so a later step has to list again.
    bool ReadFullWF(TKQProject& project) override
    {
        if (!Wait("list"))
            return false;
        if (ListFailures.count(project.Name)) {
            // As the real link leaves it: what was listed before the failure.
            project.DataFiles.KeepFirst(0);
            project.DataFilesSize = 0;
            return false;
        }
        project.SizeRead = true;
        return true;
    }
    // The stop check comes before the lookup, so a stop while waiting for the time never reports a
    // missing time.
    bool ProjectTime(const std::string& dbFile, DateTime& time) override
    {
        if (!Wait("time"))
            return false;
        const auto it = Times.find(dbFile);
        if (it == Times.end())
            return false;
        time = it->second;
        return true;
    }
    // The order of checks matters: the hook, then the stop, then the scripted reason, then local
    // and remote failures, then the copy. A stop wins over any failure, and a scripted failure
    // never touches the local file.
    TFileTransfer DownloadFile(const std::string& remote, const fs::path& local,
                               const std::function<void(std::uint64_t)>& progress) override
    {
        ++Downloads;
        Fetched.push_back(remote);
        if (BeforeDownload)
            BeforeDownload(remote);
        if (!Wait(remote))
            return TFileTransfer::ftCancelled;
        if (const auto reason = Reasons.find(remote); reason != Reasons.end())
            LastReason = reason->second;
        if (LocalFailures.count(remote))
            return TFileTransfer::ftLocal;
        // A positive count fails that many more times, a negative one fails for ever, and zero
        // lets the download through.
        if (auto it = Failures.find(remote); it != Failures.end() && it->second != 0) {
            if (it->second > 0)
                --it->second;
            return TFileTransfer::ftFailed;
        }
        std::error_code ec;
        // Writes to a sibling .part name and renames it into place, so the final name appears only
        // with its full content.
        const fs::path temp = local.string() + ".part";
        if (const auto served = Served.find(remote); served != Served.end()) {
            std::ofstream out(temp, std::ios::binary);
            if (!out.write(served->second.data(), std::streamsize(served->second.size())) || !out.flush())
                return TFileTransfer::ftLocal;
        } else {
            // A remote path with no file behind it counts as a failure at the instrument, not a
            // local one.
            if (!fs::is_regular_file(Host(remote), ec))
                return TFileTransfer::ftFailed;
            fs::copy_file(Host(remote), temp, fs::copy_options::overwrite_existing, ec);
            if (ec)
                return TFileTransfer::ftLocal;
        }
        fs::rename(temp, local, ec);
        // Progress is reported once, with the whole file's size, not in chunks.
        if (progress)
            progress(fs::file_size(local));
        return ec ? TFileTransfer::ftLocal : TFileTransfer::ftOk;
    }
    std::string SerialNumber() const override { return Serial; }
};

// Creates any missing parent folders and writes through WriteFileAtomic, so tests can lay out
// nested raw-data trees in one call.
void WriteBytes(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    WriteFileAtomic(path, bytes);
}

class Download : public ::testing::Test {
protected:
    // Several tests call SetUp again for each case in a loop, so every piece of shared state is
    // reset here, not only built: the handler's groups, the project list, the scripted UI and the
    // view counter.
    void SetUp() override
    {
        Handler.ProjectGroups().clear();
        Projects.Clear();
        Ui = {};
        ViewsClosed = 0;
        // A fresh temporary root for each call keeps each case's instrument, store, start and
        // backup folders apart.
        m_root = test::makeTempFolder("download");
        m_link = std::make_unique<FakeLink>(m_root / "instrument");
        Store = m_root / "store";
        Start = m_root / "start";
        Backups = m_root / "backup";
        fs::create_directories(Store);
        Handler.SetProjectsDir(Store);
        // One group is created and saved at once, so the reload after a download finds it in the
        // projects file.
        Handler.ProjectGroups().push_back(std::make_unique<TInternalProjectGroup>("Field", Store));
        ASSERT_TRUE(Handler.Save());
        Options.StartFolder = Start.string();
        Options.IncludeFullWaveform = true;
        Options.AddToProjectGroup = true;
        Options.GroupIndex = 0;
        Options.BackupRoot = Backups;
        // A fixed clock makes both the folder names of projects without a time and the stamps on
        // backups predictable.
        Options.Clock = [] { return DateTime::FromCivil(2024, 2, 3, 4, 5, 6); };
        // Counts how often the download closes all views; tests expect one close when projects
        // were added and none when nothing was.
        Options.CloseAllViews = [this] { ++ViewsClosed; };
    }

    FakeLink& Link() { return *m_link; }

    // A project on the instrument with a real database; `rawData` maps each
    // full-waveform folder to its files and their contents.
    TKQProject& AddProject(const std::string& name, const std::string& folder, const DateTime& time,
                           const std::map<std::string, std::map<std::string, std::string>>& rawData = {})
    {
        // Remote project paths have a trailing slash that the database path and the raw-data paths
        // build on.
        const std::string path = "/projects/" + folder + "/";
        test::SampleProjectOptions options;
        options.tasks = 1;
        options.survey.electrodes = 8;
        options.survey.points = 4;
        options.projectName = name;
        test::WriteSampleProject(Link().Host(path), options);
        TKQProject& project = Projects.Add(name);
        project.PathInKQ = path;
        project.DBFilePathInKQ = path + "project.db";
        // DBSize is the real size of the written database, so byte totals in the progress reports
        // can be checked exactly.
        project.DBSize = std::int64_t(fs::file_size(Link().Host(project.DBFilePathInKQ)));
        // A missing time leaves no entry in Times, so ProjectTime fails for that project.
        if (!time.IsMissing())
            Link().Times[project.DBFilePathInKQ] = time;
        // Each full-waveform folder is recorded as a path below RawData, and each file in it is
        // written to the fake instrument and listed with its size, keeping DataFilesSize as their
        // sum.
        for (const auto& [fw, files] : rawData) {
            project.FWDirs.push_back(path + "RawData/" + fw);
            for (const auto& [file, bytes] : files) {
                TKQFile& f = project.DataFiles.Add(file);
                f.PathInKQ = path + "RawData/" + fw + "/" + file;
                f.Size = std::int64_t(bytes.size());
                WriteBytes(Link().Host(f.PathInKQ), bytes);
                project.DataFilesSize += f.Size;
            }
        }
        // The project counts as already listed, so the download does not list it again unless a
        // test clears SizeRead.
        project.HasRawData = !rawData.empty();
        project.SizeRead = true;
        return project;
    }

    // With no projects given, every project in the list is downloaded in list order. Current
    // points at the live download only while Run lasts, so hooks that call RequestStop check it
    // for null.
    TDownloadResult Run(std::vector<TKQProject*> projects = {})
    {
        if (projects.empty())
            for (int i = 0; i < Projects.Count(); ++i)
                projects.push_back(Projects.Item(i));
        TProjectDownload download(Link(), Handler, Ui, Options);
        Current = &download;
        const TDownloadResult result = download.Run(projects);
        Current = nullptr;
        return result;
    }

    // The group's database paths, also of projects that could not be opened.
    std::vector<std::string> GroupPaths()
    {
        // Lists the opened projects first and then the unavailable ones, with an empty string for
        // an unavailable entry without a path; tests count occurrences, so the order does not
        // matter to them.
        std::vector<std::string> paths;
        const auto& group = *Handler.ProjectGroups().front();
        for (const auto& p : group.Projects())
            paths.push_back(p->DbPath().string());
        for (const auto& u : group.UnavailableProjects())
            paths.push_back(u->Entry.filePath.value_or(""));
        return paths;
    }

    // An older local copy of the project's folder, with content of its own.
    std::map<std::string, std::string> OldCopy(const fs::path& folder)
    {
        // The old copy differs from what the instrument holds: two tasks, another name, a large
        // raw file and a nested text file, so any mix of old and new shows in the returned digest.
        test::SampleProjectOptions options;
        options.tasks = 2;
        options.survey.electrodes = 8;
        options.survey.points = 4;
        options.projectName = "old";
        test::WriteSampleProject(folder, options);
        WriteBytes(folder / "Rawdata" / "old.raw", std::string(70000, 'o'));
        WriteBytes(folder / "Rawdata" / "sub" / "deep.txt", "notes");
        return TreeDigest(folder);
    }

    // The notifier, error log and status bar are swapped in for the fixture's life, so messages,
    // traces and errors from the download land in these recorders.
    test::RecordingNotifier Notifier;
    ScopedNotifier ScopedNotify{Notifier, Notifier};
    ScopedAppErrors Errors;
    test::RecordingStatusView StatusView;
    TStatusBarControllerClass StatusBar{&StatusView};
    ScopedStatusBarController ScopedStatus{StatusBar};

    fs::path m_root, Store, Start, Backups;
    std::unique_ptr<FakeLink> m_link;
    TProjectHandler Handler;
    TKQProjects Projects;
    ScriptedDownloadUi Ui;
    TDownloadOptions Options;
    int ViewsClosed = 0;
    TProjectDownload* Current = nullptr;
};

// The time of P1 in most tests; with serial 1234 it gives folder names starting P1_1234_ followed
// by that time.
const DateTime kP1Time = DateTime::FromCivil(2014, 5, 6, 7, 8, 9);

TEST_F(Download, NewProjectsArriveWholeAndJoinTheGroup)
{
    // P1 has two full-waveform folders with three files in all; P2 has none.
    TKQProject& p1 = AddProject("P1", "a", kP1Time,
                                {{"FW1", {{"m1.raw", std::string(100000, '1')}, {"m1.txt", "one"}}},
                                 {"FW2", {{"m2.raw", std::string(5, '2')}}}});
    AddProject("P2", "b", DateTime::FromCivil(2015, 1, 2, 3, 4, 5));
    // The folder name joins the project name, the serial and the project time, with dashes inside
    // the date and the time.
    const fs::path folder = Start / "P1_1234_2014-05-06_07-08-09";
    const fs::path remote = Link().Host("/projects/a/");
    // The program adds tables of its own once a group opens the database:
    // compare before that.
    std::uint64_t arrived = 0;
    // CloseAllViews runs after the files have arrived and before the group opens the database,
    // which makes it the moment at which the hash matches the source.
    Options.CloseAllViews = [&] {
        ++ViewsClosed;
        arrived = test::FileHash(folder / "project.db");
    };

    const TDownloadResult result = Run();

    EXPECT_EQ(p1.DestPath, folder);
    EXPECT_EQ(arrived, test::FileHash(remote / "project.db"));
    EXPECT_EQ(ReadFileBytes(folder / "project_name.txt"), ReadFileBytes(remote / "project_name.txt"));
    // Files from both full-waveform folders land together in Rawdata, without their folder names.
    EXPECT_EQ(ReadFileBytes(folder / "Rawdata" / "m1.raw"), std::string(100000, '1'));
    EXPECT_EQ(ReadFileBytes(folder / "Rawdata" / "m1.txt"), "one");
    EXPECT_EQ(ReadFileBytes(folder / "Rawdata" / "m2.raw"), "22222");
    EXPECT_TRUE(fs::exists(Start / "P2_1234_2015-01-02_03-04-05" / "project.db"));

    // Every project is read in the preparation before any download starts, and a project with no
    // raw data says so in its line.
    EXPECT_THAT(Ui.Lines, ElementsAre("Preparing the download...", "   Reading data for project \"P1\" -  Ready",
                                      "   Reading data for project \"P2\" -  Ready", "Downloading...",
                                      "   Downloading project \"P1\" -  Ready",
                                      "   Downloading project \"P2\" - No data files -  Ready",
                                      "Done. Project tree will be reloaded. Please wait...", "Project tree reloaded"));
    EXPECT_TRUE(Ui.Questions.empty());
    // Both projects completed, the group was reloaded, and nothing was aborted.
    EXPECT_TRUE(result.ProjectAdded && result.Reloaded && !result.Aborted);
    EXPECT_EQ(result.ProjectsComplete, 2);
    EXPECT_EQ(ViewsClosed, 1);

    // The reloaded groups come from the saved projects file.
    ASSERT_EQ(Handler.ProjectGroups().size(), 1u);
    const auto& projects = Handler.ProjectGroups().front()->Projects();
    ASSERT_EQ(projects.size(), 2u);
    EXPECT_EQ(projects[0]->Name(), "P1");
    EXPECT_EQ(projects[0]->DbPath(), folder / "project.db");
    EXPECT_TRUE(projects[0]->HasRawData());
    EXPECT_THAT(ReadFileBytes(Store / "projects.olmaproj"), HasSubstr("P1_1234_2014-05-06_07-08-09"));

    // Bytes and files were reported to the end.
    ASSERT_FALSE(Ui.ProgressSeen.empty());
    const TDownloadProgress& last = Ui.ProgressSeen.back();
    // FilesTotal counts only data files: three across both folders, not the database or the name
    // file.
    EXPECT_EQ(last.FilesDone, 3);
    EXPECT_EQ(last.FilesTotal, 3);
    EXPECT_EQ(last.ProjectsDone, 2);
    EXPECT_EQ(last.BytesDone, last.BytesTotal);
    // A healthy link is probed once before the download, and per project
    // before its time and its database, never before every file.
    EXPECT_EQ(Link().FixAlives, 5);
}

// The data-safety cases of replacing a folder: whatever fails, the old folder
// comes back byte for byte, or stays complete in a backup of its own.
TEST_F(Download, AReplacedFolderIsNeverLost)
{
    // Break sets up the failure on P1, and Answers scripts the user's replies per kind of
    // question, in order; the three flags say where the old folder must end up.
    struct Case {
        const char* Name;
        std::function<void(FakeLink&, TKQProject&)> Break;
        std::map<Q, std::deque<TAnswer>> Answers;
        bool Restored;        // the old folder is back in place
        bool BackupKept;      // the old folder lies complete in a backup
        bool Added;           // the new copy joined the group
    };
    // Each failing case ends with the restore question, where Yes puts the old folder back and No
    // keeps it as a backup; the complete case asks no such question.
    const Case cases[] = {
        {"database unreadable, continue, restore",
         [](FakeLink& l, const TKQProject& p) { l.Failures[p.DBFilePathInKQ] = -1; },
         {{Q::dqRetryFile, {TAnswer::aNo}}, {Q::dqContinueAfterDb, {TAnswer::aYes}}, {Q::dqRestore, {TAnswer::aYes}}},
         true, false, false},
        {"database unreadable, continue, keep backup",
         [](FakeLink& l, const TKQProject& p) { l.Failures[p.DBFilePathInKQ] = -1; },
         {{Q::dqRetryFile, {TAnswer::aNo}}, {Q::dqContinueAfterDb, {TAnswer::aYes}}, {Q::dqRestore, {TAnswer::aNo}}},
         false, true, false},
        {"raw file given up",
         [](FakeLink& l, const TKQProject& p) { l.Failures[p.DataFiles.Item(0)->PathInKQ] = -1; },
         {{Q::dqRetryFile, {TAnswer::aNo}}, {Q::dqRestore, {TAnswer::aNo}}},
         false, true, true},
        {"raw file given up, restore",
         [](FakeLink& l, const TKQProject& p) { l.Failures[p.DataFiles.Item(0)->PathInKQ] = -1; },
         {{Q::dqRetryFile, {TAnswer::aNo}}, {Q::dqRestore, {TAnswer::aYes}}},
         true, false, false},
        {"disk full while a raw file is written",
         [](FakeLink& l, const TKQProject& p) { l.LocalFailures.insert(p.DataFiles.Item(0)->PathInKQ); },
         {{Q::dqRestore, {TAnswer::aYes}}},
         true, false, false},
        {"cancelled at the name file",
         [](FakeLink& l, const TKQProject& p) { l.Failures[p.PathInKQ + "project_name.txt"] = -1; },
         {{Q::dqRetryFile, {TAnswer::aCancel}}, {Q::dqRestore, {TAnswer::aNo}}},
         false, true, false},
        {"full-waveform files cannot be listed",
         [](FakeLink& l, TKQProject& p) {
             l.ListFailures.insert(p.Name);
             // Clearing SizeRead makes the download list P1's files, which then fails.
             p.SizeRead = false;
         },
         {{Q::dqRestore, {TAnswer::aNo}}},
         false, true, true},
        {"complete", [](FakeLink&, const TKQProject&) {}, {}, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Calling SetUp again gives the case a fresh root and clears the state left by the
        // previous one.
        SetUp();
        TKQProject& p1 = AddProject("P1", "a", kP1Time, {{"FW1", {{"x.raw", "new"}}}});
        TKQProject& p2 = AddProject("P2", "b", DateTime::FromCivil(2015, 1, 2, 3, 4, 5));
        const fs::path folder = Start / "P1_1234_2014-05-06_07-08-09";
        // The old copy sits where P1 would go, so the download meets an existing folder and asks
        // whether to replace it.
        OldCopy(folder);
        // The old copy is in the group, beside another "P1" from elsewhere.
        test::SampleProjectOptions small;
        small.tasks = 1;
        small.survey.electrodes = 8;
        small.survey.points = 4;
        // The other P1 lives in a separate folder; both entries are renamed P1, so only a match by
        // database path keeps them apart.
        test::WriteSampleProject(m_root / "elsewhere" / "P1", small);
        auto& group = *Handler.ProjectGroups().front();
        ASSERT_TRUE(Handler.LinkDatabaseToProjectGroup(m_root / "elsewhere" / "P1" / "project.db", group));
        group.Projects().back()->SetName("P1");
        ASSERT_TRUE(Handler.LinkDatabaseToProjectGroup(folder / "project.db", group));
        group.Projects().back()->SetName("P1");
        // Saved so that the reload at the end of the download starts from these two entries.
        ASSERT_TRUE(Handler.Save());
        const auto before = TreeDigest(folder);
        c.Break(Link(), p1);
        Ui.Answers = c.Answers;
        // Replace defaults to Yes for every project, while the scripted answers above are used one
        // at a time.
        Ui.DefaultAnswers[Q::dqReplace] = TAnswer::aYes;

        const TDownloadResult result = Run();

        // Only P1 has an existing folder, so the replace question comes once.
        EXPECT_EQ(Ui.Asked(Q::dqReplace), 1);
        EXPECT_EQ(p1.Choice, e3ChoiceReplace);
        // No size shows for files that were never listed.
        EXPECT_THAT(Ui.SizesRead, ::testing::Not(::testing::Contains("P1")));
        // When listing was forced, a trace with the elapsed time is written even though the
        // listing failed.
        if (!p1.SizeRead) {
            EXPECT_THAT(Notifier.Traces,
                        ::testing::Contains(::testing::MatchesRegex("Prepare- ReadFullWF time \\(ms\\): [0-9]+  Proj: P1")));
        }
        std::vector<fs::path> backups;
        for (const auto& e : fs::directory_iterator(Backups))
            backups.push_back(e.path());
        if (c.Restored) {
            EXPECT_EQ(TreeDigest(folder), before);
        }
        // The restore question comes once when the old folder ends either restored or kept aside,
        // and not at all when the download completed.
        EXPECT_EQ(Ui.Asked(Q::dqRestore), c.Restored || c.BackupKept ? 1 : 0);
        // Cancel is the user's stop, not a failure of the project.
        const bool cancelled = std::string(c.Name).find("cancel") != std::string::npos;
        for (const auto& q : Ui.Questions)
            if (q.Kind == Q::dqRestore) {
                EXPECT_THAT(q.Text, ::testing::StartsWith(cancelled ? "The download of the project \"P1\" was stopped.\r\n"
                                                                    : "Failed to download the project \"P1\".\r\n"));
            }
        if (c.BackupKept) {
            ASSERT_EQ(backups.size(), 1u);
            // The backup is the old folder whole, and its location is named in the last question.
            EXPECT_EQ(TreeDigest(backups[0]), before);
            EXPECT_THAT(Ui.Questions.back().Text, HasSubstr("A backup copy is at \"" + backups[0].string() + "\""));
        } else {
            EXPECT_TRUE(backups.empty());
        }
        // When the download completed, the new content replaced the old entirely, leaving no old
        // file behind.
        if (!c.Restored && !c.BackupKept) {
            EXPECT_EQ(ReadFileBytes(folder / "Rawdata" / "x.raw"), "new");
            EXPECT_FALSE(fs::exists(folder / "Rawdata" / "old.raw"));
        }

        // The other "P1" stays; the replaced entry gives way to the new copy.
        const auto paths = GroupPaths();
        EXPECT_EQ(std::count(paths.begin(), paths.end(), (m_root / "elsewhere" / "P1" / "project.db").string()), 1);
        EXPECT_EQ(std::count(paths.begin(), paths.end(), (folder / "project.db").string()), 1);
        // ProjectAdded is true if either P1's new copy or P2 joined the group.
        EXPECT_EQ(result.ProjectAdded, c.Added || p2.Downloaded);
        // A project stopped by Cancel stops the download; otherwise P2 follows.
        EXPECT_EQ(fs::exists(p2.DBPath()), !cancelled);
        // Two entries for the two P1 paths, plus P2's when the download went on.
        EXPECT_EQ(paths.size(), 2u + (cancelled ? 0 : 1));
    }
}

TEST_F(Download, AnOlderBackupOfTheSameNameIsNotMergedInto)
{
    AddProject("P1", "a", kP1Time);
    const fs::path folder = Start / "P1_1234_2014-05-06_07-08-09";
    const auto before = OldCopy(folder);
    // A backup with the plain folder name already exists.
    WriteBytes(Backups / folder.filename() / "older.txt", "older backup");
    Link().Failures["/projects/a/project.db"] = -1;
    Ui.DefaultAnswers[Q::dqReplace] = TAnswer::aYes;
    Ui.Answers[Q::dqRetryFile] = {TAnswer::aCancel};

    Run();

    // The earlier backup still holds only its one file.
    EXPECT_EQ(TreeDigest(Backups / folder.filename()).size(), 1u);
    // The new backup takes the folder name plus the fixed clock's stamp instead, and holds the old
    // folder whole.
    const fs::path stamped = Backups / (folder.filename().string() + "_2024-02-03_04-05-06");
    EXPECT_EQ(TreeDigest(stamped), before);
    EXPECT_THAT(Ui.Lines, ::testing::Contains("   Downloading project \"P1\" -  Aborted"));
}

TEST_F(Download, RetryPolicy)
{
    // Failures is how many times the raw file fails, and Answers are the replies to the retry
    // question, in order.
    struct Case {
        const char* Name;
        int Failures;  // of the raw file; -1 for ever
        std::deque<TAnswer> Answers;
        int Downloads;  // of the raw file
        int FailedFiles;
        int Asked;
    };
    // After a No, the file is tried nine more times without asking. So a single No gives ten
    // fetches and one question, and Yes, Yes, No gives three fetches plus nine: twelve fetches and
    // three questions.
    const Case cases[] = {
        {"yes, yes, then success", 2, {TAnswer::aYes, TAnswer::aYes}, 3, 0, 2},
        {"no: ten attempts without asking", -1, {TAnswer::aNo}, 10, 1, 1},
        {"yes keeps asking", -1, {TAnswer::aYes, TAnswer::aYes, TAnswer::aNo}, 12, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SetUp();
        TKQProject& p = AddProject("P1", "a", kP1Time, {{"FW1", {{"x.raw", "x"}, {"y.raw", "y"}}}});
        const std::string raw = p.DataFiles.Item(0)->PathInKQ;
        Link().Failures[raw] = c.Failures;
        Ui.Answers[Q::dqRetryFile] = c.Answers;

        const TDownloadResult result = Run();

        EXPECT_EQ(std::count(Link().Fetched.begin(), Link().Fetched.end(), raw), c.Downloads);
        EXPECT_EQ(result.FailedFiles, c.FailedFiles);
        EXPECT_EQ(Ui.Asked(Q::dqRetryFile), c.Asked);
        // Three probes before the database, then one after every failure.
        const int failures = c.Failures < 0 ? c.Downloads : c.Failures;
        // Worked: 3 + 2 = 5 in the first case, and 3 + 10 = 13 in the second.
        EXPECT_EQ(Link().FixAlives, 3 + failures);
        EXPECT_EQ(Ui.HasLine("   1 files of 2 failed to download"), c.FailedFiles == 1);
        // The second raw file arrives whether or not the first one was given up.
        EXPECT_TRUE(fs::exists(p.DestPath / "Rawdata" / "y.raw"));
        // No partial file is left behind after the failed attempts.
        EXPECT_FALSE(fs::exists(p.DestPath / "Rawdata" / "x.raw.part"));
    }
}

TEST_F(Download, CancelStopsTheProjectAndEverythingAfterIt)
{
    // Cancel is tried at each of the three kinds of file: the database, the name file and a raw
    // file.
    for (const char* which : {"project.db", "project_name.txt", "RawData/FW1/x.raw"}) {
        SCOPED_TRACE(which);
        SetUp();
        TKQProject& p1 = AddProject("P1", "a", kP1Time, {{"FW1", {{"x.raw", "x"}}}});
        TKQProject& p2 = AddProject("P2", "b", kP1Time.AddDays(1));
        Link().Failures[std::string("/projects/a/") + which] = -1;
        Ui.Answers[Q::dqRetryFile] = {TAnswer::aCancel};

        const TDownloadResult result = Run();

        EXPECT_TRUE(result.Aborted);
        EXPECT_FALSE(p1.Downloaded);
        EXPECT_TRUE(Ui.HasLine("   Downloading project \"P1\" -  Aborted"));
        EXPECT_FALSE(fs::exists(p2.DestPath));
        // P2's database is never requested.
        EXPECT_EQ(std::count(Link().Fetched.begin(), Link().Fetched.end(), p2.DBFilePathInKQ), 0);
        EXPECT_FALSE(result.ProjectAdded);
        EXPECT_TRUE(Handler.ProjectGroups().front()->Projects().empty());
        EXPECT_EQ(ViewsClosed, 0);
        // The log ends with Done rather than the reload lines, because nothing was added.
        EXPECT_EQ(Ui.Lines.back(), "Done");
    }
}

TEST_F(Download, AStopBetweenTwoFilesLeavesTheProjectIncomplete)
{
    TKQProject& p1 = AddProject("P1", "a", kP1Time, {{"FW1", {{"x.raw", "x"}, {"y.raw", "y"}}}});
    const fs::path folder = Start / "P1_1234_2014-05-06_07-08-09";
    OldCopy(folder);
    const auto before = TreeDigest(folder);
    Ui.DefaultAnswers[Q::dqReplace] = TAnswer::aYes;
    Ui.Answers[Q::dqRestore] = {TAnswer::aYes};
    // The stop is requested as the first raw file is requested; that file still completes, and the
    // stop takes effect before the second one.
    Link().BeforeDownload = [&](const std::string& remote) {
        if (remote == p1.DataFiles.Item(0)->PathInKQ)
            Current->RequestStop();
    };

    const TDownloadResult result = Run();

    EXPECT_TRUE(result.Aborted);
    EXPECT_EQ(result.ProjectsComplete, 0);
    EXPECT_TRUE(Ui.HasLine("   Downloading project \"P1\" -  Aborted"));
    // Stopped partway through a replaced project, the user is asked once whether to restore, and
    // Yes brings the old tree back exactly.
    EXPECT_EQ(Ui.Asked(Q::dqRestore), 1);
    EXPECT_EQ(TreeDigest(folder), before);
    EXPECT_EQ(std::count(Link().Fetched.begin(), Link().Fetched.end(), p1.DataFiles.Item(1)->PathInKQ), 0);
}

// The End key while the link waits on the instrument, in the preparation or
// in a file of the transfer: the download ends there as stopped. Nothing is
// said to have failed, nothing more is fetched, and a replaced folder may be
// restored whole.
TEST_F(Download, AStopWhileTheLinkWaitsEndsTheDownloadAsStopped)
{
    struct Case {
        const char* Waiting;  // what the link waits for when the stop comes
        bool Preparing;
        // The preparation's listing fails, so the transfer lists the files
        // again, and the stop comes while it does.
        bool Relisting = false;
    };
    // Stops while listing or reading the time fall in the preparation, and stops at each file fall
    // in the transfer. The last case fails the first listing, so the transfer lists again and is
    // stopped then.
    const Case cases[] = {{"list", true},
                          {"time", true},
                          {"/projects/a/project.db", false},
                          {"/projects/a/project_name.txt", false},
                          {"/projects/a/RawData/FW1/x.raw", false},
                          {"list", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Waiting) + (c.Relisting ? " again" : ""));
        SetUp();
        TKQProject& p1 = AddProject("P1", "a", kP1Time, {{"FW1", {{"x.raw", "x"}}}});
        TKQProject& p2 = AddProject("P2", "b", kP1Time.AddDays(1));
        // SizeRead is cleared so that P1 is listed in the preparation, which gives the link a list
        // wait to stop at.
        p1.SizeRead = false;
        const fs::path folder = Start / "P1_1234_2014-05-06_07-08-09";
        OldCopy(folder);
        const auto before = TreeDigest(folder);
        Ui.DefaultAnswers[Q::dqReplace] = TAnswer::aYes;
        Ui.Answers[Q::dqRestore] = {TAnswer::aYes};
        int lists = 0;
        if (c.Relisting)
            Link().ListFailures.insert("P1");
        // The second listing clears the scripted failure, and with Relisting the stop waits for
        // that listing; otherwise it comes at the first matching wait. Both Current and Stopping
        // are set, so the stop reaches both the download and the link.
        Link().Waiting = [&](const std::string& what) {
            if (what == "list" && ++lists == 2)
                Link().ListFailures.clear();
            if (what == c.Waiting && Current && (!c.Relisting || lists == 2)) {
                Current->RequestStop();
                Link().Stopping = true;
            }
        };
        // Errors are counted before the run, so that only errors the run adds are checked.
        const int errorsBefore = Errors.Errors().Count();

        const TDownloadResult result = Run();

        EXPECT_TRUE(result.Aborted);
        EXPECT_EQ(result.ProjectsComplete, 0);
        EXPECT_FALSE(p1.Downloaded);
        EXPECT_FALSE(p2.Downloaded);
        EXPECT_TRUE(Ui.Messages.empty());
        EXPECT_EQ(Ui.Asked(Q::dqRetryFile) + Ui.Asked(Q::dqContinueAfterDb), 0);
        for (const auto& line : Ui.Lines) {
            // No line may speak of failure; searching for ailed catches both Failed and failed.
            EXPECT_EQ(line.find("ailed"), std::string::npos) << line;
            EXPECT_EQ(line.find("not readable"), std::string::npos) << line;
            // A stop in the preparation must leave P2 unmentioned; a stop in the transfer may
            // follow P2 being read, but not downloaded.
            EXPECT_EQ(line.find(c.Preparing ? "P2" : "Downloading project \"P2\""), std::string::npos) << line;
        }
        EXPECT_EQ(Ui.Lines.back(), "Done");
        EXPECT_EQ(Errors.Errors().Count(), errorsBefore);
        EXPECT_TRUE(Handler.ProjectGroups().front()->Projects().empty());
        if (c.Preparing) {
            EXPECT_TRUE(Ui.HasLine("   Reading data for project \"P1\" -  Aborted"));
            EXPECT_EQ(Link().Downloads, 0);
            // A stop in the preparation comes before any folder is checked, so the replace
            // question is never asked.
            EXPECT_EQ(Ui.Asked(Q::dqReplace), 0);
        } else {
            EXPECT_TRUE(Ui.HasLine("   Downloading project \"P1\" -  Aborted"));
            ASSERT_EQ(Ui.Asked(Q::dqRestore), 1);
            EXPECT_THAT(Ui.Questions.back().Text, ::testing::StartsWith("The download of the project \"P1\" was stopped."));
        }
        EXPECT_EQ(TreeDigest(folder), before);
    }
}

// A download that ended short, stopped or with a file missing, reports what
// arrived: the bytes and files of whole files only, and no time left.
TEST_F(Download, AShortDownloadReportsWhatArrived)
{
    struct Case {
        const char* Name;
        std::function<void(TKQProject&)> Break;
        std::uint64_t RawBytes;  // of the raw files that arrived
        int Files;
    };
    // Gives the remote path of the second raw file, y.raw.
    const auto y = [](TKQProject& p) { return p.DataFiles.Item(1)->PathInKQ; };
    // The files are 1000, 2000 and 4000 bytes. Stopped in y.raw, only x.raw counts: 1000 bytes,
    // one file. With y.raw given up, x.raw and z.raw count: 5000 bytes, two files.
    const Case cases[] = {
        {"stopped in the second file",
         [&](TKQProject& p) {
             Link().Waiting = [this, path = y(p)](const std::string& what) {
                 if (what == path && Current) {
                     Current->RequestStop();
                     Link().Stopping = true;
                 }
             };
         },
         1000, 1},
        {"the second file given up",
         [&](TKQProject& p) {
             Link().Failures[y(p)] = -1;
             Ui.Answers[Q::dqRetryFile] = {TAnswer::aNo};
         },
         5000, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SetUp();
        TKQProject& p1 = AddProject("P1", "a", kP1Time,
                                    {{"FW1", {{"x.raw", std::string(1000, 'x')}, {"y.raw", std::string(2000, 'y')},
                                              {"z.raw", std::string(4000, 'z')}}}});
        c.Break(p1);

        Run();

        ASSERT_FALSE(Ui.ProgressSeen.empty());
        const TDownloadProgress& last = Ui.ProgressSeen.back();
        // The total is the database plus all 7000 raw bytes, whatever arrived.
        EXPECT_EQ(last.BytesTotal, std::uint64_t(p1.DBSize) + 7000);
        EXPECT_EQ(last.BytesDone, std::uint64_t(p1.DBSize) + c.RawBytes);
        EXPECT_EQ(last.FilesDone, c.Files);
        EXPECT_EQ(last.FilesTotal, 3);
        // A negative time left means none is shown.
        EXPECT_LT(last.SecondsLeft, 0);
        // No earlier report shows more bytes done than the last one.
        for (const TDownloadProgress& seen : Ui.ProgressSeen)
            EXPECT_LE(seen.BytesDone, last.BytesDone);
    }
}

// A stop before anything is read from the instrument: no message, no folder
// question, nothing fetched, and the result says stopped.
TEST_F(Download, AStopBeforeTheFirstProjectIsReadEndsQuietly)
{
    struct Case {
        const char* Name;
        std::function<void()> Arrange;
    };
    // The first case stops at the first probe, before anything is listed. The second stops at the
    // line that opens P1's preparation, with per-project folders on, so that a folder question
    // would otherwise follow.
    const Case cases[] = {
        {"during the first probe",
         [this] {
             Link().Waiting = [this](const std::string& what) {
                 if (what == "fixalive" && Current) {
                     Current->RequestStop();
                     Link().Stopping = true;
                 }
             };
         }},
        {"at the project's first line, before its folder is asked for",
         [this] {
             Options.UseStartForAll = false;
             Ui.OnLine = [this](const std::string& line) {
                 if (line == "   Reading data for project \"P1\"" && Current)
                     Current->RequestStop();
             };
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        SetUp();
        TKQProject& p1 = AddProject("P1", "a", kP1Time, {{"FW1", {{"x.raw", "x"}}}});
        c.Arrange();

        const TDownloadResult result = Run();

        EXPECT_TRUE(result.Aborted);
        EXPECT_FALSE(p1.Downloaded);
        EXPECT_TRUE(Ui.Messages.empty());
        EXPECT_TRUE(Ui.FolderCaptions.empty());
        EXPECT_TRUE(Ui.Questions.empty());
        EXPECT_EQ(Link().Downloads, 0);
        // No destination folder is created.
        EXPECT_FALSE(fs::exists(Start / "P1_1234_2014-05-06_07-08-09"));
    }
}

TEST_F(Download, ADatabaseThatFailedIsNeverAddedAndTheNextProjectsFollow)
{
    TKQProject& p1 = AddProject("P1", "a", kP1Time, {{"FW1", {{"x.raw", "x"}}}});
    TKQProject& p2 = AddProject("P2", "b", kP1Time.AddDays(1));
    // P1's database always fails; No to the retry and Yes to continue let its raw files arrive
    // without a database.
    Link().Failures[p1.DBFilePathInKQ] = -1;
    Ui.Answers[Q::dqRetryFile] = {TAnswer::aNo};
    Ui.Answers[Q::dqContinueAfterDb] = {TAnswer::aYes};

    const TDownloadResult result = Run();

    EXPECT_TRUE(fs::exists(p1.DestPath / "Rawdata" / "x.raw"));
    // The raw files are kept, but the project does not join the group without its database.
    EXPECT_FALSE(fs::exists(p1.DBPath()));
    EXPECT_TRUE(Ui.HasLine("   Failed to download DB file for \"P1\""));
    ASSERT_EQ(Handler.ProjectGroups().front()->Projects().size(), 1u);
    EXPECT_EQ(Handler.ProjectGroups().front()->Projects()[0]->Name(), "P2");
    EXPECT_TRUE(p2.Downloaded);
    EXPECT_EQ(result.ProjectsComplete, 1);
    // The database is not a raw file.
    EXPECT_FALSE(Ui.HasLine("   1 files of 1 failed to download"));
}

TEST_F(Download, FolderNamesAndTimes)
{
    // A name of 248 bytes ending in multi-byte characters; with the suffix of serial and time, the
    // folder name would pass 255 bytes.
    const std::string longName = std::string(240, 'a') + "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";
    TKQProject& p1 = AddProject("P1", "a", kP1Time);
    // Two projects named P3 in different instrument folders, both without a time, so both fall
    // back to the clock and want the same folder name.
    TKQProject& p3 = AddProject("P3", "c", DateTime());
    TKQProject& p4 = AddProject("P3", "d", DateTime());
    TKQProject& p5 = AddProject(longName, "e", kP1Time);
    // The serial carries blanks and a path escape; it is trimmed and stripped of slashes and dots,
    // leaving 12x.
    Link().Serial = " 12/../x ";
    Options.AddToProjectGroup = false;

    Run();

    EXPECT_EQ(p1.DestPath.filename(), "P1_12x_2014-05-06_07-08-09");
    EXPECT_EQ(p3.DestPath.filename(), "P3_12x_2024-02-03_04-05-06");
    // The second project with the same name and time gets the suffix _2 instead of sharing the
    // first folder.
    EXPECT_EQ(p4.DestPath.filename(), "P3_12x_2024-02-03_04-05-06_2");
    EXPECT_TRUE(Ui.HasLine("   Time is not readable for the project \"P3\".The current time is used instead."));
    EXPECT_TRUE(fs::exists(p3.DBPath()) && fs::exists(p4.DBPath()));
    // Its database matches its own remote source byte for byte.
    EXPECT_EQ(test::FileHash(p4.DBPath()), test::FileHash(Link().Host(p4.DBFilePathInKQ)));
    // Cut to 255 bytes at a character boundary.
    const std::string cut = p5.DestPath.filename().string();
    EXPECT_LE(cut.size(), 255u);
    // The 24-byte suffix of serial and time is kept whole; only the project name is shortened.
    EXPECT_EQ(cut.substr(cut.size() - 24), "_12x_2014-05-06_07-08-09");
    // The byte before the suffix is not the lead byte 0xC3, so no character is split.
    EXPECT_NE(static_cast<unsigned char>(cut[cut.size() - 25]), 0xC3);
    EXPECT_TRUE(fs::exists(p5.DBPath()));
    // Every created folder sits directly in the start folder, so the serial's slashes created no
    // subfolder.
    for (const auto& entry : fs::directory_iterator(Start))
        EXPECT_EQ(entry.path().parent_path(), Start);
}

TEST_F(Download, RawFilesOfTheSameNameAreBothKept)
{
    // m.raw in FW1 and M.RAW in FW2 differ only in case; the second goes to a subfolder named
    // after its full-waveform folder, so a case-insensitive file system keeps both.
    TKQProject& p = AddProject("P1", "a", kP1Time,
                               {{"FW1", {{"m.raw", "first"}, {"m.txt", "t1"}}}, {"FW2", {{"M.RAW", "second"}}}});

    Run();

    EXPECT_EQ(ReadFileBytes(p.DestPath / "Rawdata" / "m.raw"), "first");
    EXPECT_EQ(ReadFileBytes(p.DestPath / "Rawdata" / "FW2" / "M.RAW"), "second");
    EXPECT_EQ(ReadFileBytes(p.DestPath / "Rawdata" / "m.txt"), "t1");
    // The log names the moved file, its folder and where it was stored.
    EXPECT_TRUE(Ui.HasLine("   The raw-data file \"M.RAW\" of \"FW2\" has the name of another one; it is stored as "
                           "\"Rawdata/FW2/M.RAW\""));
}

// Raw-data file names this computer cannot take as they are (too long, or
// with control characters) change for that file alone, logged; a changed name
// gives way to the files that keep theirs, and the whole project arrives.
TEST_F(Download, RawFileNamesThisComputerCannotTakeChangeForThatFileAlone)
{
    // A name of 150 two-byte characters, 300 bytes in all.
    std::string wide;
    for (int i = 0; i < 150; ++i)
        wide += "\xC3\xA9";
    struct Case {
        std::string Remote;
        std::string Local;  // below "Rawdata"
        bool Logged;
    };
    // Control characters become underscores, and a result that takes a name already used gets _2
    // before the extension. Long names are cut to fit with their extension: 296 L's become 239,
    // and a cut that collides with that one also gets _2. The 300-byte wide name is cut to 238
    // bytes, not 239, so its last two-byte character stays whole.
    const Case cases[] = {
        {"ok.raw", "ok.raw", false},
        {"a\nb.raw", "a_b_2.raw", true},
        {"a_b.raw", "a_b.raw", false},
        {"tab\there\x7F.txt", "tab_here_.txt", true},
        {std::string(296, 'L') + ".raw", std::string(239, 'L') + ".raw", true},
        {std::string(280, 'L') + std::string(16, 'M') + ".raw", std::string(237, 'L') + "_2.raw", true},
        {wide + ".txt", wide.substr(0, 238) + ".txt", true},
    };
    // P1 starts with one ordinary raw file in FW1; the odd names are added to FW1's list
    // afterwards.
    TKQProject& p = AddProject("P1", "a", kP1Time, {{"FW1", {{"first.raw", "first"}}}});
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        TKQFile& file = p.DataFiles.Add(cases[i].Remote);
        file.PathInKQ = "/projects/a/RawData/FW1/" + cases[i].Remote;
        file.Size = std::int64_t(i + 1);
        p.DataFilesSize += file.Size;
        // Each file gets i+1 copies of its own letter, so sizes and contents tell the files apart.
        Link().Served[file.PathInKQ] = std::string(i + 1, char('a' + i));
    }

    const TDownloadResult result = Run();

    EXPECT_EQ(result.ProjectsComplete, 1);
    EXPECT_EQ(result.FailedFiles, 0);
    EXPECT_TRUE(p.Downloaded);
    EXPECT_TRUE(Ui.Questions.empty());
    EXPECT_TRUE(Ui.HasLine("   Downloading project \"P1\" -  Ready"));
    EXPECT_EQ(ReadFileBytes(p.DestPath / "Rawdata" / "first.raw"), "first");
    std::set<std::string> expected = {"first.raw"};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.Local);
        expected.insert(c.Local);
        EXPECT_EQ(ReadFileBytes(p.DestPath / "Rawdata" / c.Local), std::string(i + 1, char('a' + i)));
        std::string shown;
        for (const char ch : c.Remote)
            shown += ch == '\n' ? std::string("\\x0A") : ch == '\t' ? "\\x09" : ch == '\x7F' ? "\\x7F" : std::string(1, ch);
        EXPECT_EQ(Ui.HasLine("   The raw-data file \"" + shown +
                             "\" cannot be stored under its own name on this computer; it is stored as \"Rawdata/" +
                             c.Local + "\""),
                  c.Logged);
    }
    std::set<std::string> stored;
    for (const auto& entry : fs::directory_iterator(p.DestPath / "Rawdata"))
        stored.insert(entry.path().filename().string());
    // Only the expected names are stored: no file kept an unusable name, and no extra copy
    // appeared.
    EXPECT_EQ(stored, expected);
}

TEST_F(Download, StartFoldersThatCannotBeUsedAreRefused)
{
    AddProject("P1", "a", kP1Time);
    // An empty folder, a relative one and the root are all refused before any download.
    for (const std::string& start : {std::string(), std::string("relative/folder"), std::string("/")}) {
        SCOPED_TRACE(start);
        Ui = {};
        Options.StartFolder = start;
        const TDownloadResult result = Run();
        EXPECT_FALSE(result.Started);
        EXPECT_EQ(Link().Downloads, 0);
        ASSERT_EQ(Ui.Messages.size(), 1u);
        EXPECT_THAT(Ui.Messages[0].Text, HasSubstr("start destination"));
        // A relative start folder is not created below the working directory.
        EXPECT_FALSE(fs::exists("relative"));
    }
}

TEST_F(Download, ADiskThatCannotTakeAFileStopsTheProjectAtOnce)
{
    TKQProject& p1 = AddProject("P1", "a", kP1Time, {{"FW1", {{"x.raw", "x"}, {"y.raw", "y"}}}});
    AddProject("P2", "b", kP1Time.AddDays(1));
    Link().LocalFailures.insert(p1.DataFiles.Item(0)->PathInKQ);

    const TDownloadResult result = Run();

    // No retries and no questions: trying again cannot help.
    EXPECT_EQ(std::count(Link().Fetched.begin(), Link().Fetched.end(), p1.DataFiles.Item(0)->PathInKQ), 1);
    // The next raw file is not tried either.
    EXPECT_EQ(std::count(Link().Fetched.begin(), Link().Fetched.end(), p1.DataFiles.Item(1)->PathInKQ), 0);
    EXPECT_EQ(Ui.Asked(Q::dqRetryFile), 0);
    EXPECT_FALSE(p1.Downloaded);
    EXPECT_TRUE(Ui.HasLine("   Downloading project \"P1\" -  Aborted"));
    // P1 is aborted, but P2 still downloads and completes.
    EXPECT_EQ(result.ProjectsComplete, 1);
}

// Why a file failed (a file far larger than listed, a disk at its reserve)
// shows in the log once, naming the file; the files that came before stay.
TEST_F(Download, AFailedFileShowsWhyAndKeepsWhatCameBefore)
{
    TKQProject& p1 = AddProject("P1", "a", kP1Time,
                                {{"FW1", {{"x.raw", "x"}, {"y.raw", "y"}, {"z.raw", "z"}}}});
    const std::string y = p1.DataFiles.Item(1)->PathInKQ, z = p1.DataFiles.Item(2)->PathInKQ;
    const std::string tooLarge = "Cannot download " + y + ": the instrument gives 1099511627776 bytes for the file, "
                                 "far more than the 1 bytes listed";
    const std::string diskFull = "Cannot download " + z + ": writing it would leave less than 256 MiB free on here";
    Link().Failures[y] = -1;
    Link().Reasons[y] = tooLarge;
    Link().LocalFailures.insert(z);
    Link().Reasons[z] = diskFull;
    // Yes, then No, to the retries of y.raw, which is then given up; z.raw fails locally, which is
    // not retried and ends the project.
    Ui.Answers[Q::dqRetryFile] = {TAnswer::aYes, TAnswer::aNo};

    const TDownloadResult result = Run();

    EXPECT_EQ(result.FailedFiles, 1);
    // Each reason appears once, however many times the file was tried.
    EXPECT_EQ(std::count(Ui.Lines.begin(), Ui.Lines.end(), "   " + tooLarge), 1);
    EXPECT_EQ(std::count(Ui.Lines.begin(), Ui.Lines.end(), "   " + diskFull), 1);
    EXPECT_EQ(ReadFileBytes(p1.DestPath / "Rawdata" / "x.raw"), "x");
    EXPECT_TRUE(fs::exists(p1.DBPath()));
    // The project is incomplete, but x.raw and the database remain.
    EXPECT_FALSE(p1.Downloaded);
}

TEST_F(Download, SkippedAndPerProjectFolders)
{
    TKQProject& p1 = AddProject("P1", "a", kP1Time);
    TKQProject& p2 = AddProject("P2", "b", kP1Time);
    const fs::path other = m_root / "other";
    const auto before = OldCopy(Start / "P1_1234_2014-05-06_07-08-09");
    Options.UseStartForAll = false;
    // When its folder question gives nothing, P1 keeps the start folder, meets the old copy there
    // and, with Replace answered No, is skipped; P2 goes to another folder.
    Ui.Folders = {std::nullopt, other.string()};
    Ui.DefaultAnswers[Q::dqReplace] = TAnswer::aNo;

    Run();

    EXPECT_THAT(Ui.FolderCaptions, ElementsAre("Select Folder for Project P1", "Select Folder for Project P2"));
    EXPECT_EQ(p1.Choice, e3ChoiceSkip);
    // A skipped project still ends its line as Ready, and its old folder stays untouched.
    EXPECT_TRUE(Ui.HasLine("   Downloading project \"P1\" -  Ready"));
    EXPECT_EQ(TreeDigest(p1.DestPath), before);
    EXPECT_EQ(p2.DestPath, other / "P2_1234_2014-05-06_07-08-09");
    ASSERT_EQ(Handler.ProjectGroups().front()->Projects().size(), 1u);
    // Only P2 joins the group.
    EXPECT_EQ(Handler.ProjectGroups().front()->Projects()[0]->Name(), "P2");
}

}  // namespace
}  // namespace qv
