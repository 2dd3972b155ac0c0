#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "instrument/KQComm.h"
#include "instrument/KQRemoteSH.h"
#include "instrument/live/StandInAccess.h"
#include "instrument/live/LocalFiles.h"
#include "model/Errors.h"
#include "model/Folders.h"
#include "support/fixtures/MisbehavingServer.h"

using namespace qv;
using namespace qv::test;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// A link connected to a stand-in, with every report it makes.
class LinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QV_REQUIRE_STAND_IN();
        m_standIn = std::make_unique<StandInInstrument>(Options());
        m_access = std::make_unique<ScopedInstrumentAccess>(AccessTo(*m_standIn));
        m_link.SetOnError([this](TKQComm&, TKQCAction action, const std::string& text) {
            Reports.push_back({action, text});
        });
        m_link.SetHostname(AddressOf(*m_standIn));
        ASSERT_TRUE(m_link.InitComm());
    }
    virtual StandInOptions Options() { return {}; }
    StandInInstrument& StandIn() { return *m_standIn; }
    bool Reported(std::string_view text) const
    {
        return std::any_of(Reports.begin(), Reports.end(),
                           [&](const auto& r) { return r.second.find(text) != std::string::npos; });
    }

    std::vector<std::pair<TKQCAction, std::string>> Reports;
    ScopedAppErrors m_errors;
    std::unique_ptr<StandInInstrument> m_standIn;
    std::unique_ptr<ScopedInstrumentAccess> m_access;
    TKQComm m_link;
};

class ProjectListing : public LinkTest {
protected:
    // Few files per server process: a folder handle left open per project
    // would soon make the listing fail.
    StandInOptions Options() override
    {
        StandInOptions options;
        options.MaxOpenFiles = 40;
        return options;
    }
};

const TKQProject* ByFolder(const TKQProjects& projects, const std::string& path)
{
    for (int i = 0; i < projects.Count(); ++i)
        if (projects.Item(i)->PathInKQ == path)
            return projects.Item(i);
    return nullptr;
}

}  // namespace

TEST_F(ProjectListing, ProjectsWithTheirNamesDatabasesAndRawData)
{
    const std::string p = StandIn().ProjectsPath();
    StandIn().WriteFile(p + "active_project.txt", "v1.2\r\n");
    StandIn().WriteFile(p + "P1/project_name.txt", "v1.2");
    StandIn().WriteProjectDb(p + "P1/project.db", "2014-05-06 07:08:09", "");
    StandIn().WriteFile(p + "P1/RawData/FW1/0001-000001.txt", "12345");
    StandIn().MakeSparseFile(p + "P1/RawData/FW1/0001-000001.raw", 3LL << 30);
    StandIn().WriteFile(p + "P1/RawData/FW2/0001-000002.raw", "1234567");
    StandIn().MakeDir(p + "P1/RawData/FW2/nested");
    StandIn().MakeDir(p + "P1/RawData/FW3");
    StandIn().WriteFile(p + "P2/project_name.txt", "Old");
    StandIn().WriteFile(p + "P2/RawData/x.raw", "0123456789");
    StandIn().WriteFile(p + "P3/project_name.txt", "Empty");
    StandIn().MakeDir(p + "P3/RawData");
    StandIn().MakeDir(p + "P4");
    StandIn().WriteFile(p + "Templates/project_name.txt", "Template");
    StandIn().WriteFile(p + "notes.txt", "not a project");
    StandIn().WriteFile(p + "P 5/project_name.txt", "Blank");
    StandIn().WriteFile(p + "P;6 $(x)/project_name.txt", "Semicolon");
    StandIn().WriteFile(p + "P7/project_name.txt", "a.b/c:d\r\n");
    StandIn().WriteFile(p + "P8/project_name.txt", std::string(10000, 'n'));
    std::filesystem::create_directory_symlink("P2", StandIn().HostPath(p + "Linked"));
    for (int i = 0; i < 30; ++i) {
        const std::string q = p + "Q" + std::to_string(i) + "/";
        StandIn().WriteFile(q + "project_name.txt", "Q");
        StandIn().WriteFile(q + "RawData/FW/a.raw", "a");
    }

    TKQProjects projects;
    std::vector<std::string> read;
    m_link.SetOnProjectRead([&](TKQComm&, const std::string& name) { read.push_back(name); });
    ASSERT_TRUE(m_link.ReadProjects(p, false, projects)) << m_link.LastErrorText();
    EXPECT_EQ(projects.Count(), 8 + 30);
    EXPECT_EQ(read.size(), 38u);
    EXPECT_EQ(projects.ActiveName, "v1.2");
    EXPECT_FALSE(ByFolder(projects, p + "Templates/"));
    EXPECT_FALSE(ByFolder(projects, p + "notes.txt/"));
    EXPECT_FALSE(ByFolder(projects, p + "Linked/"));

    const TKQProject* p1 = ByFolder(projects, p + "P1/");
    ASSERT_TRUE(p1);
    EXPECT_EQ(p1->Name, "v12");
    EXPECT_TRUE(p1->IsActive);
    EXPECT_FALSE(p1->LastModNameFile.IsMissing());
    EXPECT_EQ(p1->DBFilePathInKQ, p + "P1/project.db");
    EXPECT_EQ(p1->DBSize, std::int64_t(std::filesystem::file_size(StandIn().HostPath(p + "P1/project.db"))));
    EXPECT_TRUE(p1->HasRawData);
    EXPECT_FALSE(p1->OldData);
    EXPECT_FALSE(p1->SizeRead);
    EXPECT_EQ(p1->FWDirs.size(), 3u);
    EXPECT_EQ(p1->LastMod.size(), 3u);
    EXPECT_EQ(p1->NoOfDataFiles(), 0);

    const TKQProject* p2 = ByFolder(projects, p + "P2/");
    ASSERT_TRUE(p2);
    EXPECT_TRUE(p2->OldData);
    EXPECT_TRUE(p2->SizeRead);
    ASSERT_EQ(p2->NoOfDataFiles(), 1);
    EXPECT_EQ(p2->DataFiles.Item(0)->PathInKQ, p + "P2/RawData/x.raw");
    EXPECT_EQ(p2->DataFilesSize, 10);
    EXPECT_EQ(p2->DBSize, 0);

    const TKQProject* p3 = ByFolder(projects, p + "P3/");
    ASSERT_TRUE(p3);
    // A folder with nothing but "." and ".." is no fault worth a report.
    EXPECT_FALSE(p3->HasRawData);
    EXPECT_FALSE(Reported("Empty RawData folder: "));

    const TKQProject* p4 = ByFolder(projects, p + "P4/");
    ASSERT_TRUE(p4);
    EXPECT_EQ(p4->Name, "");
    EXPECT_FALSE(p4->IsActive);
    EXPECT_TRUE(p4->LastModNameFile.IsMissing());
    EXPECT_TRUE(Reported("Failed to open folder: " + p + "P4/RawData/"));

    EXPECT_EQ(ByFolder(projects, p + "P 5/")->Name, "Blank");
    EXPECT_EQ(ByFolder(projects, p + "P;6 $(x)/")->Name, "Semicolon");
    EXPECT_EQ(ByFolder(projects, p + "P7/")->Name, "abcd");
    EXPECT_EQ(ByFolder(projects, p + "P8/")->Name, std::string(4096, 'n'));

    // The full-waveform files, read twice: the second reading gives the same.
    TKQProject& full = *projects.Item(projects.IndexOf(*p1));
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        ASSERT_TRUE(m_link.ReadFullWF(full));
        EXPECT_TRUE(full.SizeRead);
        EXPECT_EQ(full.NoOfDataFiles(), 3);
        EXPECT_EQ(full.DataFilesSize, (3LL << 30) + 5 + 7);
        EXPECT_EQ(full.LastMod.size(), 6u);
    }
    EXPECT_FALSE(Reported("Empty Data files folder: "));
    EXPECT_TRUE(Reported("Unexpected folder in Data files folder: " + p + "P1/RawData/FW2"));

    // A folder that cannot be listed (here: gone since the project was
    // listed) leaves the files unknown, not fewer, also where they were read
    // whole before: a download would trust the part that was listed.
    const std::filesystem::path folder = StandIn().HostPath(full.FWDirs.front());
    const std::filesystem::path aside = folder.parent_path().parent_path() / "aside";
    std::filesystem::rename(folder, aside);
    ASSERT_TRUE(full.SizeRead);
    EXPECT_FALSE(m_link.ReadFullWF(full));
    EXPECT_FALSE(full.SizeRead);
    std::filesystem::rename(aside, folder);
    ASSERT_TRUE(m_link.ReadFullWF(full));
    EXPECT_EQ(full.NoOfDataFiles(), 3);

    // With the data files at once, every project has them.
    ASSERT_TRUE(m_link.ReadProjects(p, true, projects)) << m_link.LastErrorText();
    EXPECT_EQ(projects.Count(), 38);
    EXPECT_EQ(ByFolder(projects, p + "P1/")->DataFilesSize, (3LL << 30) + 5 + 7);
    EXPECT_EQ(projects.TotalNoOfFiles(), 3 + 1 + 30);
    EXPECT_TRUE(m_link.IsConnected());
}

// One listing of the projects holds the names of all their folders at once,
// so they share one budget of names; a project's files listed later on their
// own have a budget of their own.
TEST_F(ProjectListing, OneListingOfTheProjectsKeepsToOneBudgetOfNames)
{
    const std::string p = StandIn().ProjectsPath();
    // Four projects of 60 files with long names, some 18 KiB of names each:
    // two fit the budget, three do not.
    constexpr int kFiles = 60;
    const std::string longName(200, 'n');
    for (int project = 1; project <= 4; ++project)
        for (int file = 0; file < kFiles; ++file)
            StandIn().WriteFile(p + "P" + std::to_string(project) + "/RawData/FW/" + std::to_string(file) + longName, "x");
    TInstrumentAccess access = AccessTo(StandIn());
    access.MaxListingBytes = 48 << 10;
    ScopedInstrumentAccess scoped(access);
    m_link.DisConnect();
    ASSERT_TRUE(m_link.InitComm());

    TKQProjects projects;
    ASSERT_TRUE(m_link.ReadProjects(p, true, projects)) << m_link.LastErrorText();
    ASSERT_EQ(projects.Count(), 4);
    EXPECT_EQ(projects.TotalNoOfFiles(), 2 * kFiles);
    TKQProject* cut = nullptr;
    int unread = 0;
    for (int i = 0; i < projects.Count(); ++i) {
        TKQProject& project = *projects.Item(i);
        if (project.SizeRead)
            continue;
        ++unread;
        // The one whose own folder was listed before the budget ran out.
        if (!project.FWDirs.empty())
            cut = &project;
    }
    // Neither the project cut short nor the one after it counts as complete.
    EXPECT_EQ(unread, 2);
    ASSERT_TRUE(cut);
    EXPECT_TRUE(Reported("Failed to read folder: " + cut->FWDirs.front()));
    bool toldWhy = false;
    for (int i = 0; i < m_errors.Errors().Count(); ++i)
        toldWhy |= m_errors.Errors().Item(i)->Text.find("more than 49152 bytes of names") != std::string::npos;
    EXPECT_TRUE(toldWhy);

    ASSERT_TRUE(m_link.ReadFullWF(*cut)) << m_link.LastErrorText();
    EXPECT_TRUE(cut->SizeRead);
    EXPECT_EQ(cut->NoOfDataFiles(), kFiles);
    EXPECT_TRUE(m_link.IsConnected());
}

// A project whose "RawData/" opened but could not be read (here: more names
// than the budget) has files that are unknown, not none: reading its files
// fails until "RawData/" itself can be listed, so no download takes it for a
// project without raw data (and, replacing a copy, drops the old one).
TEST_F(ProjectListing, ARawDataFolderThatCouldNotBeReadLeavesTheFilesUnknown)
{
    const std::string p = StandIn().ProjectsPath();
    constexpr int kFiles = 60;
    for (int file = 0; file < kFiles; ++file)
        StandIn().WriteFile(p + "P1/RawData/" + std::to_string(file) + std::string(200, 'n') + ".raw", "x");
    TInstrumentAccess access = AccessTo(StandIn());
    access.MaxListingBytes = 8 << 10;
    auto scoped = std::make_unique<ScopedInstrumentAccess>(access);
    m_link.DisConnect();
    ASSERT_TRUE(m_link.InitComm());

    TKQProjects projects;
    ASSERT_TRUE(m_link.ReadProjects(p, false, projects)) << m_link.LastErrorText();
    ASSERT_EQ(projects.Count(), 1);
    TKQProject& project = *projects.Item(0);
    EXPECT_TRUE(Reported("Failed to read folder: " + p + "P1/RawData/"));
    EXPECT_TRUE(project.HasRawData);
    EXPECT_FALSE(project.SizeRead);
    EXPECT_FALSE(m_link.ReadFullWF(project));
    EXPECT_FALSE(project.SizeRead);
    EXPECT_EQ(project.NoOfDataFiles(), 0);

    // Once the folder can be listed, its files are read as any project's.
    scoped.reset();
    m_link.DisConnect();
    ASSERT_TRUE(m_link.InitComm());
    ASSERT_TRUE(m_link.ReadFullWF(project)) << m_link.LastErrorText();
    EXPECT_TRUE(project.SizeRead);
    EXPECT_TRUE(project.OldData);
    EXPECT_EQ(project.NoOfDataFiles(), kFiles);
    EXPECT_EQ(project.DataFilesSize, kFiles);
}

// Only an instrument that says a project has no "RawData" folder makes a
// project without raw data. A folder it refuses to open (no read rights), or
// that the link cannot ask for (the connection closed, the user's stop),
// leaves the files unknown: reading them fails until the folder can be
// listed, so no download takes the project for one without raw data.
TEST_F(ProjectListing, OnlyAMissingRawDataFolderMeansNoRawData)
{
    const std::string p = StandIn().ProjectsPath();
    StandIn().MakeDir(p + "none");
    StandIn().WriteFile(p + "locked/RawData/FW1/a.raw", "12345");
    StandIn().SetMode(p + "locked/RawData", 0);

    TKQProjects projects;
    ASSERT_TRUE(m_link.ReadProjects(p, true, projects)) << m_link.LastErrorText();
    ASSERT_TRUE(ByFolder(projects, p + "none/") && ByFolder(projects, p + "locked/"));
    const TKQProject& none = *ByFolder(projects, p + "none/");
    EXPECT_FALSE(none.HasRawData);
    EXPECT_TRUE(none.SizeRead);
    TKQProject& locked = *projects.Item(projects.IndexOf(*ByFolder(projects, p + "locked/")));
    EXPECT_TRUE(locked.HasRawData);
    EXPECT_FALSE(locked.SizeRead);

    struct Case {
        const char* Name;
        std::function<void()> Break;
    };
    const Case cases[] = {
        {"no read rights", [&] { StandIn().SetMode(p + "locked/RawData", 0); }},
        {"connection closed", [&] { m_link.DisConnect(); }},
        // The link asks for a stop once a heartbeat: after this pause, at its first wait.
        {"stopped",
         [&] {
             m_link.EscPressed = true;
             std::this_thread::sleep_for(std::chrono::milliseconds(kHeartbeatMs));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        StandIn().SetMode(p + "locked/RawData", 0755);
        c.Break();
        EXPECT_FALSE(m_link.ReadFullWF(locked));
        EXPECT_TRUE(locked.HasRawData);
        EXPECT_FALSE(locked.SizeRead);
        EXPECT_EQ(locked.NoOfDataFiles(), 0);
        m_link.EscPressed = false;
        if (!m_link.IsConnected()) {
            ASSERT_TRUE(m_link.InitComm());
        }
    }
    StandIn().SetMode(p + "locked/RawData", 0755);
    ASSERT_TRUE(m_link.ReadFullWF(locked)) << m_link.LastErrorText();
    EXPECT_TRUE(locked.SizeRead);
    EXPECT_EQ(locked.NoOfDataFiles(), 1);
    EXPECT_EQ(locked.DataFilesSize, 5);
}

// A server whose reading of a folder fails at once ends the listing with no
// names at all, not even "." and "..": a "RawData" or full-waveform folder
// listed so is unread, not empty, and the project's other folders and the
// other projects are read as ever.
TEST(LinkNamelessListing, AFolderListedWithNothingAtAllIsUnread)
{
    QV_REQUIRE_MISBEHAVING_SERVER();
    const std::string p = "/media/mmcblk0p1/projects/";
    for (const char* scenario : {"nameless-rawdata", "nameless-waveforms"}) {
        SCOPED_TRACE(scenario);
        MisbehavingServer server({scenario});
        ScopedInstrumentAccess access(server.Access(5000, 5000));
        ScopedAppErrors errors;
        TKQComm link;
        std::vector<std::string> reports;
        link.SetOnError([&](TKQComm&, TKQCAction, const std::string& text) { reports.push_back(text); });
        link.SetHostname(server.Address());
        ASSERT_TRUE(link.InitComm());
        TKQProjects projects;
        bool listed = false;
        ASSERT_TRUE(server.Within(std::chrono::seconds(10), [&] { listed = link.ReadProjects(p, true, projects); }));
        ASSERT_TRUE(listed) << link.LastErrorText();
        ASSERT_TRUE(ByFolder(projects, p + "P1/") && ByFolder(projects, p + "P2/"));
        TKQProject& p1 = *projects.Item(projects.IndexOf(*ByFolder(projects, p + "P1/")));
        EXPECT_TRUE(p1.HasRawData);
        EXPECT_FALSE(p1.SizeRead);
        EXPECT_FALSE(link.ReadFullWF(p1));
        EXPECT_FALSE(p1.SizeRead);
        EXPECT_THAT(reports, ::testing::Contains(HasSubstr("Empty")));
        const TKQProject& p2 = *ByFolder(projects, p + "P2/");
        EXPECT_TRUE(p2.SizeRead);
        EXPECT_EQ(p2.DataFilesSize, 2048);
        EXPECT_TRUE(link.IsConnected());
    }
}

// Links in a project's raw data are judged by the listing itself, never by
// what they point to: file and folder links, absolute or relative, inside or
// outside the project, are skipped with a report naming each, as is a pipe.
TEST_F(LinkTest, LinksInRawDataAreSkippedNotFollowed)
{
    namespace fs = std::filesystem;
    const std::string p = StandIn().ProjectsPath();
    const std::string raw = p + "P1/RawData/";
    StandIn().WriteFile("/home/root/private.txt", "private");
    StandIn().WriteFile(raw + "direct.raw", "direct");
    StandIn().WriteFile(raw + "FW1/a.raw", "a");
    StandIn().WriteFile(p + "P2/RawData/FW1/b.raw", "b");
    StandIn().MakeDir(p + "P3/RawData");
    std::string outside;
    for (int i = 0; i < 8; ++i)
        outside += "../";
    outside += "home/root/private.txt";
    const std::vector<std::pair<std::string, std::string>> links = {
        {raw + "abs.raw", "/home/root/private.txt"},
        {raw + "rel.raw", outside},
        {raw + "FWlink", "/home/root"},
        {raw + "FWsibling", p + "P2/RawData/FW1"},
        {raw + "FW1/abs.raw", "/home/root/private.txt"},
        {raw + "FW1/rel.raw", outside},
        {raw + "FW1/inside.raw", "a.raw"},
        {raw + "FW1/dir", "/home/root"},
        {p + "P3/RawData/only.raw", "/home/root/private.txt"},
    };
    for (const auto& [link, target] : links)
        fs::create_symlink(target, StandIn().HostPath(link));
    ASSERT_EQ(::mkfifo(StandIn().HostPath(raw + "FW1/pipe.raw").c_str(), 0644), 0);

    TKQProjects projects;
    ASSERT_TRUE(m_link.ReadProjects(p, true, projects)) << m_link.LastErrorText();
    const TKQProject* p1 = ByFolder(projects, p + "P1/");
    ASSERT_TRUE(p1);
    EXPECT_EQ(p1->FWDirs, std::vector<std::string>{raw + "FW1"});
    std::vector<std::string> files;
    for (const auto& file : p1->DataFiles.KQFileList())
        files.push_back(file->PathInKQ);
    EXPECT_EQ(files, (std::vector<std::string>{raw + "direct.raw", raw + "FW1/a.raw"}));
    EXPECT_EQ(p1->DataFilesSize, 7);
    EXPECT_EQ(p1->LastMod.size(), 3u);
    EXPECT_TRUE(p1->SizeRead);
    for (const auto& [link, target] : links) {
        SCOPED_TRACE(link);
        EXPECT_TRUE(Reported("Symbolic link skipped, not followed: " + link));
    }
    EXPECT_TRUE(Reported("Special file skipped: " + raw + "FW1/pipe.raw"));
    EXPECT_FALSE(Reported("Unexpected folder in Data files folder: " + raw + "FW1"));
    // A raw-data folder holding nothing but a link holds no raw data.
    const TKQProject* p3 = ByFolder(projects, p + "P3/");
    ASSERT_TRUE(p3);
    EXPECT_FALSE(p3->HasRawData);
    EXPECT_EQ(p3->NoOfDataFiles(), 0);
    EXPECT_TRUE(m_link.IsConnected());
}

TEST_F(LinkTest, ProjectListingFailures)
{
    const std::string p = StandIn().ProjectsPath();
    TKQProjects projects;
    projects.Add("kept");

    // A folder that cannot be listed is a failure; the list stays as it was.
    EXPECT_FALSE(m_link.ReadProjects("/media/none/projects/", false, projects));
    EXPECT_TRUE(Reported("Failed to open folder: /media/none/projects/"));
    EXPECT_EQ(projects.Count(), 1);

    // An instrument without projects: an empty list, and no failure.
    EXPECT_TRUE(m_link.ReadProjects(p, false, projects));
    EXPECT_FALSE(Reported("Empty projects folder: "));
    EXPECT_EQ(projects.Count(), 0);

    // Not connected: a failure, nothing thrown.
    StandIn().MakeDir(p + "P1");
    m_link.DisConnect();
    EXPECT_FALSE(m_link.IsInitialized());
    EXPECT_FALSE(m_link.ReadProjects(p, false, projects));
}

TEST_F(LinkTest, DownloadsArriveWholeOrNotAtAll)
{
    const auto local = makeTempFolder("download");
    StandIn().WriteFile("/home/root/data.db", "database bytes");
    EXPECT_TRUE(m_link.DownloadFile("/home/root/data.db", local / "data.db"));
    EXPECT_EQ(LocalFile(local / "data.db"), "database bytes");

    StandIn().SetMode("/home/root/data.db", 0);
    EXPECT_FALSE(m_link.DownloadFile("/home/root/data.db", local / "again.db"));
    ASSERT_FALSE(Reports.empty());
    EXPECT_EQ(Reports.back().first, eActionFileFolder);
    EXPECT_THAT(Reports.back().second, HasSubstr("Failed to download file: /home/root/data.db\r\nLastErrorText: "));
    EXPECT_EQ(Listing(local), std::vector<std::string>{"data.db"});

    // The End key stops a running download at once, closing the connection
    // rather than waiting for the reads in flight; the next one starts afresh.
    StandIn().MakeSparseFile("/home/root/big.raw", 64 << 20);
    EXPECT_FALSE(m_link.DownloadFile("/home/root/big.raw", local / "big.raw",
                                     [&](std::uint64_t done, std::uint64_t) { m_link.EscPressed = done > (1 << 20); }));
    EXPECT_EQ(Listing(local), std::vector<std::string>{"data.db"});
    EXPECT_FALSE(m_link.IsConnected());
    ASSERT_TRUE(m_link.InitComm());
    EXPECT_TRUE(m_link.DownloadFile("/home/root/big.raw", local / "big.raw"));
    EXPECT_EQ(std::filesystem::file_size(local / "big.raw"), 64u << 20);

    // Texts are read into memory, up to a limit.
    StandIn().WriteFile("/home/root/text.txt", "first\nsecond\nthird\n");
    EXPECT_EQ(m_link.DownloadText("/home/root/text.txt", 1000), "first\nsecond\nthird\n");
    EXPECT_EQ(m_link.DownloadText("/home/root/text.txt", 8), "first\nse");
    EXPECT_FALSE(m_link.DownloadText("/home/root/none.txt", 100));
    EXPECT_TRUE(Reported("Failed to download file: /home/root/none.txt"));
    EXPECT_EQ(m_link.ReadTextFile("/home/root/text.txt"), "first\nsecond\nthird\n");
    EXPECT_EQ(m_link.ReadTextFile("/home/root/none.txt"), "");
}

// A program killed in the middle of a download leaves its temporary file: the
// target's name, ".part-" and six letters or digits. The next download of that
// target removes it; every other file stays, however alike its name: the
// folder may be the user's own (protocols are downloaded into one).
TEST_F(LinkTest, ADownloadRemovesOnlyTheTemporaryFilesOfItsOwnTarget)
{
    const auto local = makeTempFolder("leftovers");
    const std::vector<std::string> ofTheDatabase = {"project.db.part-a1B2c3", "project.db.part-000000"};
    const std::vector<std::string> others = {
        "notes.part-final1",           // the user's
        "line3.part-000001",           // the user's, of a target not downloaded
        "f1.raw.part-ZZZZZZ",          // another target's
        "db.part-abcdef",              // a target whose name ends the same
        "xproject.db.part-abcdef",     // a target whose name begins otherwise
        "project.db.part-12345",       // five characters
        "project.db.part-1234567",     // seven
        "project.db.part-12_456",      // not a letter or digit
        "project.db.PART-abcdef",
        "project.db.part-abcdef.txt",
        ".part-abcdef",
        "f3.raw",
    };
    for (const auto& name : ofTheDatabase)
        WriteLocal(local / name, "half");
    for (const auto& name : others)
        WriteLocal(local / name, "mine");
    std::filesystem::create_directory(local / "project.db.part-folder");
    std::filesystem::create_symlink(local / "f3.raw", local / "project.db.part-linked");

    StandIn().WriteFile("/home/root/project.db", "database bytes");
    ASSERT_TRUE(m_link.DownloadFile("/home/root/project.db", local / "project.db"));
    std::vector<std::string> expected = others;
    expected.insert(expected.end(), {"project.db", "project.db.part-folder", "project.db.part-linked"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Listing(local), expected);
    for (const auto& name : others)
        EXPECT_EQ(LocalFile(local / name), "mine") << name;

    // The other target's leftover goes with that target's download.
    StandIn().WriteFile("/home/root/f1.raw", "raw bytes");
    ASSERT_TRUE(m_link.DownloadFile("/home/root/f1.raw", local / "f1.raw"));
    std::erase(expected, "f1.raw.part-ZZZZZZ");
    expected.push_back("f1.raw");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Listing(local), expected);
}

TEST(LinkConnect, FailuresToConnectAreReportedAndLeaveNothingOpen)
{
    QV_REQUIRE_STAND_IN();
    StandInInstrument standIn;
    ScopedAppErrors errors;
    struct Case {
        const char* Name;
        std::string Host;
        std::string Password;
        const char* Report;
    };
    const Case cases[] = {
        {"no host", "", StandInInstrument::Password(), "No Hostname defined"},
        {"refused port", "127.0.0.1:" + std::to_string(ClosedPort()), StandInInstrument::Password(),
         "Failed to connect to IPno: 127.0.0.1:"},
        {"wrong password", AddressOf(standIn), "wrong", "Failed to authenticate FSTP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TInstrumentAccess access = AccessTo(standIn);
        access.LinkPassword = c.Password;
        ScopedInstrumentAccess scoped(access);
        TKQComm link;
        std::vector<std::pair<TKQCAction, std::string>> reports;
        link.SetOnError([&](TKQComm&, TKQCAction a, const std::string& t) { reports.emplace_back(a, t); });
        link.SetHostname(c.Host);
        EXPECT_FALSE(link.InitComm());
        EXPECT_FALSE(link.IsInitialized());
        EXPECT_FALSE(link.IsConnected());
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].first, eActionInternal);
        EXPECT_THAT(reports[0].second, HasSubstr(c.Report));
    }
    // The details went to the error list, never the password.
    bool detailed = false;
    for (int i = 0; i < errors.Errors().Count(); ++i) {
        const TError& e = *errors.Errors().Item(i);
        EXPECT_THAT(e.Text, ::testing::Not(HasSubstr(StandInInstrument::Password())));
        detailed = detailed || (e.CodeUnit == "KQComm" && e.Proc == "InitComm" && e.Severity == eErrSevExtra);
    }
    EXPECT_TRUE(detailed);

    // A changed host key is refused with both fingerprints in the report.
    ScopedInstrumentAccess scoped(AccessTo(standIn));
    TKQComm link;
    std::string report;
    link.SetOnError([&](TKQComm&, TKQCAction, const std::string& t) { report = t; });
    link.SetHostname(AddressOf(standIn));
    ASSERT_TRUE(link.InitComm());
    const std::string oldKey = standIn.HostKeyFingerprint();
    standIn.Rekey();
    link.DisConnect();
    EXPECT_FALSE(link.InitComm());
    EXPECT_THAT(report, HasSubstr("Failed to connect to IPno: " + AddressOf(standIn)));
    EXPECT_THAT(report, HasSubstr(oldKey));
    EXPECT_THAT(report, HasSubstr(standIn.HostKeyFingerprint()));
}

TEST_F(LinkTest, ProtocolsFolder)
{
    const auto local = makeTempFolder("protocols");
    WriteLocal(local / "wen.xml",
               "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<Protocol>\r\n<Name> wen </Name>\r\n"
               "<SpreadFile> spread1.xml </SpreadFile>\r\n<Sequence>\r\n<Measure>\r\n<Tx> 1 4 </Tx>\r\n"
               "<Rx>\r\n2 3\r\n<Focus>\r\n<X> 2.5 </X>\r\n<Z> 0.5 </Z>\r\n</Focus>\r\n</Rx>\r\n</Measure>\r\n"
               "</Sequence>\r\n</Protocol>\r\n");
    WriteLocal(local / "notes.txt", "x");
    StandIn().MakeDir("/home/root/protocols/sub");

    EXPECT_TRUE(m_link.KQProtocol_putProtocolFileByName(local / "wen.xml", false));
    EXPECT_EQ(StandIn().ReadFile("/home/root/protocols/wen.xml"), LocalFile(local / "wen.xml"));
    StandIn().WriteFile("/home/root/protocols/wen.xml", "<old/>");
    Reports.clear();
    EXPECT_FALSE(m_link.KQProtocol_putProtocolFileByName(local / "wen.xml", false));
    EXPECT_EQ(StandIn().ReadFile("/home/root/protocols/wen.xml"), "<old/>");
    // One report: the upload stops at the first error.
    ASSERT_EQ(Reports.size(), 1u);
    EXPECT_EQ(Reports[0].second, "File exists or could not open file ");
    EXPECT_TRUE(m_link.KQProtocol_putProtocolFileByName(local / "wen.xml", true));
    EXPECT_EQ(StandIn().ReadFile("/home/root/protocols/wen.xml"), LocalFile(local / "wen.xml"));
    EXPECT_FALSE(m_link.KQProtocol_putProtocolFileByName(local / "notes.txt", true));
    EXPECT_EQ(Reports.back().second, "Source File error: ");
    // A local file that cannot be read leaves the instrument's file as it was.
    EXPECT_FALSE(m_link.KQProtocol_putProtocolFileByName(local / "missing.xml", true));
    EXPECT_EQ(Reports.back().second, "Cannot read the file " + (local / "missing.xml").string());
    EXPECT_EQ(StandIn().ReadFile("/home/root/protocols/wen.xml"), LocalFile(local / "wen.xml"));

    const TKQFileDatas listing = m_link.ListSpreadsProtocols();
    std::map<std::string, TKQFileData> byPath;
    for (const auto& f : listing)
        byPath[f.pathInKQ + f.filenameInKQ] = f;
    ASSERT_EQ(byPath.size(), 3u);
    EXPECT_TRUE(byPath["/home/root/protocols/sub/"].isDirectory);
    EXPECT_TRUE(byPath["/home/root/protocols/wen.xml"].isPlainFile);
    EXPECT_EQ(byPath["/home/root/protocols/wen.xml"].Size, std::int64_t(LocalFile(local / "wen.xml").size()));
    EXPECT_EQ(m_link.NoOfDirItems(), 3);

    const TKQData summary = m_link.KQXML_updateXMLForFile("wen.xml");
    EXPECT_EQ(summary.Filename, "wen.xml");
    EXPECT_TRUE(summary.isProtocol);
    EXPECT_EQ(summary.Name, "wen");
    EXPECT_EQ(summary.minRX, 2);
    EXPECT_EQ(summary.maxRX, 3);
    EXPECT_EQ(m_link.KQXML_updateXMLForFile("notes.txt"), KQXMLClass::Emptyrecord());
    EXPECT_EQ(Reports.back().second, "Could not open file for analysis");

    const auto target = makeTempFolder("got");
    EXPECT_TRUE(m_link.KQProtocol_getProtocolFileByName("wen.xml", target));
    EXPECT_EQ(LocalFile(target / "wen.xml"), LocalFile(local / "wen.xml"));
    EXPECT_FALSE(m_link.KQProtocol_getProtocolFileByName("", target));
    EXPECT_FALSE(m_link.KQProtocol_getProtocolFileByName("..", target));
    EXPECT_FALSE(m_link.KQProtocol_getProtocolFileByName("missing.xml", target));
    EXPECT_EQ(Listing(target), std::vector<std::string>{"wen.xml"});

    // A name without ".xml" addresses nothing, never the folder itself.
    EXPECT_FALSE(m_link.KQProtocol_deleteProtocolFileByName("spread1"));
    EXPECT_EQ(Reports.back().second, "Could not remove: /home/root/protocols/");
    EXPECT_TRUE(StandIn().Exists("/home/root/protocols/spread1.xml"));
    EXPECT_TRUE(m_link.KQProtocol_deleteProtocolFileByName("wen.xml"));
    EXPECT_FALSE(StandIn().Exists("/home/root/protocols/wen.xml"));
    EXPECT_TRUE(m_link.KQSpread_deleteSpreadFileByName("spread1.xml"));
    EXPECT_FALSE(StandIn().Exists("/home/root/protocols/spread1.xml"));
    EXPECT_FALSE(m_link.KQSpread_deleteSpreadFileByName("spread1.xml"));

    // After a disconnect, deleting connects again by itself.
    StandIn().WriteFile("/home/root/protocols/late.xml", "<a/>");
    m_link.DisConnect();
    EXPECT_TRUE(m_link.DeleteFile("/home/root/protocols/late.xml"));
    EXPECT_FALSE(StandIn().Exists("/home/root/protocols/late.xml"));
}

TEST_F(LinkTest, UpdateArchivesAndTheDataUploadFile)
{
    const auto local = makeTempFolder("update");
    WriteLocal(local / "kq-2.4.tar", std::string(300000, 'u'));
    StandIn().WriteFile("/updates/kq-2.4.tar", "older and different");
    std::vector<std::string> lines;
    std::uint64_t lastDone = 0;
    EXPECT_TRUE(m_link.KQUpgrade_uploadUpgradeArchive(local / "kq-2.4.tar", false, lines,
                                                      [&](std::uint64_t done, std::uint64_t) { lastDone = done; }));
    EXPECT_EQ(lines, (std::vector<std::string>{"File uploaded", "Original size: 300000, remote size: 300000"}));
    EXPECT_EQ(lastDone, 300000u);
    EXPECT_EQ(StandIn().ReadFile("/updates/kq-2.4.tar"), std::string(300000, 'u'));

    lines.clear();
    EXPECT_FALSE(m_link.KQUpgrade_uploadUpgradeArchive(local / "missing.tar", true, lines));
    EXPECT_EQ(lines, std::vector<std::string>{"File upload failure"});
    lines.clear();
    EXPECT_FALSE(m_link.KQUpgrade_uploadUpgradeArchive(local / "", true, lines));
    EXPECT_EQ(lines, std::vector<std::string>{"Archive name error: "});

    WriteLocal(local / "first.upload", "sftp://u:p@host/dir\n");
    std::string error;
    EXPECT_TRUE(m_link.UploadDataUploadFile(local / "first.upload", std::string(KQDataUploadFile), error)) << error;
    EXPECT_EQ(StandIn().ReadFile(std::string(KQDataUploadFile)), "sftp://u:p@host/dir\n");
    EXPECT_FALSE(m_link.UploadDataUploadFile(local / "first.upload", "/nowhere/first.upload", error));
    EXPECT_THAT(error, HasSubstr("Text: "));
    error.clear();
    EXPECT_FALSE(m_link.UploadDataUploadFile(local / "gone.upload", std::string(KQDataUploadFile), error));
    EXPECT_THAT(error, HasSubstr("Text: "));
    EXPECT_EQ(StandIn().ReadFile(std::string(KQDataUploadFile)), "sftp://u:p@host/dir\n");
}

// The data-upload file holds a password: whether it is new or was readable by
// everyone before, it ends readable by its owner only, with the new text.
TEST_F(LinkTest, TheDataUploadFileIsReadableByItsOwnerOnly)
{
    const auto local = makeTempFolder("upload");
    WriteLocal(local / "first.upload", "sftp://u:secret@host/dir\n");
    const std::string remote(KQDataUploadFile);
    const std::optional<unsigned> before[] = {std::nullopt, 0644u, 0666u, 0600u};
    for (const auto& mode : before) {
        SCOPED_TRACE(mode ? std::to_string(*mode) : "no file before");
        if (mode) {
            StandIn().WriteFile(remote, "an older, longer connection text\n");
            StandIn().SetMode(remote, *mode);
        } else if (StandIn().Exists(remote)) {
            std::filesystem::remove(StandIn().HostPath(remote));
        }
        std::string error;
        ASSERT_TRUE(m_link.UploadDataUploadFile(local / "first.upload", remote, error)) << error;
        EXPECT_EQ(StandIn().ReadFile(remote), "sftp://u:secret@host/dir\n");
        struct stat st {};
        ASSERT_EQ(::stat(StandIn().HostPath(remote).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
}

// The rename of the new data-upload string answers with no exit status (the
// instrument falls silent): whether the string was stored is read off the
// temporary name, which is gone once the rename happened.
TEST_F(LinkTest, ARenameWithoutAnAnswerIsJudgedByTheTemporaryName)
{
    const auto local = makeTempFolder("upload");
    WriteLocal(local / "first.upload", "sftp://u:new@host/dir\n");
    const std::string remote(KQDataUploadFile);
    TInstrumentAccess access = AccessTo(StandIn());
    access.CommandTimeoutMs = 1000;
    ScopedInstrumentAccess silentAfterOneSecond(access);
    std::filesystem::remove(StandIn().HostPath("/bin/mv"));
    struct Case {
        const char* Name;
        const char* Mv;  // what the instrument's mv does before it falls silent
        bool Stored;
    };
    const Case cases[] = {
        {"renamed, then silent", "/bin/busybox mv \"$@\"\n", true},
        {"silent without renaming", "", false},
        // Gone, but not where the string belongs: the old string stays.
        {"temporary name removed, not renamed", "/bin/busybox rm -f \"$3\"\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        StandIn().WriteFile(remote, "sftp://u:older@host/dir\n");
        StandIn().WriteFile("/bin/mv", std::string("#!/bin/sh\n") + c.Mv + "exec /bin/busybox sleep 5\n", true);
        StandIn().SetMode("/bin/mv", 0755);
        std::string error;
        EXPECT_EQ(m_link.UploadDataUploadFile(local / "first.upload", remote, error), c.Stored) << error;
        EXPECT_EQ(StandIn().ReadFile(remote), c.Stored ? "sftp://u:new@host/dir\n" : "sftp://u:older@host/dir\n");
        if (!c.Stored) {
            EXPECT_THAT(error, HasSubstr("cannot rename"));
        }
        // No copy of the password is left under another name.
        EXPECT_THAT(StandIn().FindNames("first.upload.new-"), IsEmpty());
    }
}

// Project folders named to break out of a shell command: deleting each
// removes exactly that folder, and nothing the names spell out ever runs.
TEST_F(LinkTest, RemoteCommandsCannotBeInjectedThroughFolderNames)
{
    const std::string p = StandIn().ProjectsPath();
    const std::string hostile[] = {"x;touch PWNED;", "$(touch PWNED)", "`touch PWNED`", "a'b", "a b", "-rf"};
    for (const std::string& name : hostile) {
        SCOPED_TRACE(name);
        for (const std::string& folder : {name, std::string("x"), std::string("a")}) {
            StandIn().WriteFile(p + folder + "/project_name.txt", folder);
            StandIn().WriteProjectDb(p + folder + "/project.db", "2020-01-02 03:04:05", "");
        }
        DateTime time;
        EXPECT_TRUE(m_link.ProjectTimeFromKQ(p + name + "/project.db", time));
        EXPECT_EQ(time, DateTime::FromCivil(2020, 1, 2, 3, 4, 5));
        EXPECT_TRUE(m_link.DeleteProjectFolder(p + name + "/", p)) << (Reports.empty() ? "" : Reports.back().second);
        EXPECT_FALSE(StandIn().Exists(p + name));
        EXPECT_TRUE(StandIn().Exists(p + "x/project.db"));
        EXPECT_TRUE(StandIn().Exists(p + "a/project.db"));
        EXPECT_THAT(StandIn().FindNames("PWNED"), IsEmpty());
    }

    // A folder that cannot be removed, and paths outside the projects folder.
    StandIn().WriteFile(p + "locked/RawData/x.raw", "x");
    StandIn().SetMode(p + "locked/RawData", 0555);
    EXPECT_FALSE(m_link.DeleteProjectFolder(p + "locked/", p));
    EXPECT_EQ(Reports.back().first, eActionDeleteProject);
    EXPECT_EQ(Reports.back().second, "Failed to run delete (rm) command for the path " + p + "locked/");
    EXPECT_FALSE(m_link.DeleteProjectFolder(p, p));
    EXPECT_EQ(Reports.back().second, "The path " + p + " is either not inside/under, or, equal to the projects path");
    EXPECT_FALSE(m_link.DeleteProjectFolder(p + "../../", p));
    EXPECT_TRUE(StandIn().Exists(p + "x"));
}

TEST_F(LinkTest, ProjectTimeFromTheSessionsElseTheTasks)
{
    const std::string p = StandIn().ProjectsPath();
    struct Case {
        const char* Name;
        const char* Session;
        const char* Task;
        bool Found;
        DateTime Time;
    };
    const Case cases[] = {
        {"session", "2014-05-06 07:08:09", "2015-01-01 00:00:00", true, DateTime::FromCivil(2014, 5, 6, 7, 8, 9)},
        {"task only", "", "2015-01-02 03:04:05", true, DateTime::FromCivil(2015, 1, 2, 3, 4, 5)},
        {"none", "", "", false, {}},
        {"garbage", "garbage", "2015-01-02 03:04:05", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string db = p + c.Name + "/project.db";
        StandIn().WriteProjectDb(db, c.Session, c.Task);
        DateTime time;
        EXPECT_EQ(m_link.ProjectTimeFromKQ(db, time), c.Found);
        if (c.Found) {
            EXPECT_EQ(time, c.Time);
        }
    }
    StandIn().WriteFile(p + "nodb/project.db", "not a database at all");
    DateTime time;
    EXPECT_FALSE(m_link.ProjectTimeFromKQ(p + "nodb/project.db", time));
    EXPECT_FALSE(m_link.ProjectTimeFromKQ(p + "missing/project.db", time));
    // A project without a database keeps having none.
    StandIn().MakeDir(p + "empty");
    EXPECT_FALSE(m_link.ProjectTimeFromKQ(p + "empty/project.db", time));
    EXPECT_FALSE(StandIn().Exists(p + "empty/project.db"));
    // Nothing is left behind in the private temporary folder.
    EXPECT_THAT(Listing(TempFolder()), IsEmpty());
}

TEST_F(LinkTest, ClockTimeZoneAndPackages)
{
    // The zone is set also where no /etc/localtime existed.
    std::filesystem::remove(StandIn().HostPath("/etc/localtime"));
    EXPECT_TRUE(m_link.KQTime_SetTimeZone("Europe/Oslo"));
    EXPECT_EQ(std::filesystem::read_symlink(StandIn().HostPath("/etc/localtime")), "/usr/share/zoneinfo/Europe/Oslo");
    EXPECT_EQ(StandIn().ReadFile("/etc/timezone"), "Europe/Oslo\n");
    EXPECT_FALSE(m_link.KQTime_SetTimeZone("Europe/Oslo; reboot"));

    EXPECT_TRUE(m_link.KQTime_UpdateTimeDateTime(DateTime::FromCivil(2014, 5, 6, 7, 8, 9)));
    EXPECT_THAT(StandIn().Record("date"), HasSubstr("-u 050607082014.09"));
    EXPECT_EQ(StandIn().Record("hwclock"), "-u --systohc\n");

    EXPECT_TRUE(m_link.KQTime_UpdateTimeNTP("pool.example"));
    EXPECT_FALSE(m_link.KQTime_UpdateTimeNTP("fail.invalid"));
    EXPECT_FALSE(m_link.KQTime_UpdateTimeNTP("nosync.invalid"));
    EXPECT_FALSE(m_link.KQTime_UpdateTimeNTP("pool.example;reboot"));
    EXPECT_EQ(StandIn().Record("ntpdate"), "pool.example\nfail.invalid\nnosync.invalid\n");

    EXPECT_THAT(m_link.KQTime_GetCurrentTime(), HasSubstr("\r\n"));
    const std::string zones = m_link.KQTime_GetTimezoneData(eREV2);
    EXPECT_THAT(zones, HasSubstr("/Europe/Oslo\r\n"));
    EXPECT_THAT(zones, HasSubstr("/America/New_York\r\n"));

    const auto local = makeTempFolder("ipk");
    WriteLocal(local / "tzdata-x_2024a-r0_all.ipk", "package bytes");
    StandIn().SetInstalledPackages("tzdata-y - 2024a - other\n");
    EXPECT_EQ(m_link.KQTime_InstallIPKFile(local / "tzdata-x_2024a-r0_all.ipk"), TIpkInstallResult::irInstalled);
    EXPECT_THAT(StandIn().Record("opkg"), HasSubstr("install /home/root/tzdata-x_2024a-r0_all.ipk"));
    EXPECT_FALSE(StandIn().Exists("/home/root/tzdata-x_2024a-r0_all.ipk"));
    EXPECT_EQ(m_link.KQTime_InstallIPKFile(local / "tzdata-x_2024a-r0_all.ipk"), TIpkInstallResult::irAlreadyPresent);

    WriteLocal(local / "tzdata-z_2024b-r0_all.ipk", "package bytes");
    StandIn().FailPackageInstalls();
    EXPECT_EQ(m_link.KQTime_InstallIPKFile(local / "tzdata-z_2024b-r0_all.ipk"), TIpkInstallResult::irFailed);
    EXPECT_FALSE(StandIn().Exists("/home/root/tzdata-z_2024b-r0_all.ipk"));
    WriteLocal(local / "nounderscore.ipk", "x");
    EXPECT_EQ(m_link.KQTime_InstallIPKFile(local / "nounderscore.ipk"), TIpkInstallResult::irFailed);

    // An instrument that does not answer never reports a success.
    const std::string p = StandIn().ProjectsPath();
    StandIn().MakeDir(p + "P1");
    StandIn().Stop();
    EXPECT_FALSE(m_link.KQTime_UpdateTimeNTP("pool.example"));
    EXPECT_FALSE(m_link.KQTime_UpdateTimeDateTime(DateTime::FromCivil(2014, 5, 6, 7, 8, 9)));
    EXPECT_FALSE(m_link.DeleteProjectFolder(p + "P1/", p));
    EXPECT_FALSE(m_link.KQTime_SetTimeZone("Europe/Berlin"));
    EXPECT_EQ(m_link.KQTime_InstallIPKFile(local / "tzdata-z_2024b-r0_all.ipk"), TIpkInstallResult::irFailed);
    EXPECT_TRUE(StandIn().Exists(p + "P1"));
}

TEST(RemoteShell, CommandsWithTheCallersOwnLogin)
{
    QV_REQUIRE_STAND_IN();
    StandInInstrument standIn;
    ScopedInstrumentAccess access(AccessTo(standIn));
    KQRemoteSHClass shell(AddressOf(standIn), StandInInstrument::User(), StandInInstrument::Password());
    std::string error;
    EXPECT_EQ(shell.Cmd("echo a; echo b >&2; exit 3", error), "a\r\nb\r\n");
    EXPECT_EQ(error, "");
    EXPECT_EQ(shell.LastResult().ExitStatus, 3);

    EXPECT_EQ(shell.SetTimeout(1000), 5000);
    EXPECT_EQ(shell.Cmd("sleep 3; echo late", error), "");
    EXPECT_THAT(error, HasSubstr("sent nothing for 1 s"));

    KQRemoteSHClass wrong(AddressOf(standIn), StandInInstrument::User(), "wrong");
    error.clear();
    EXPECT_EQ(wrong.Cmd("echo a", error), "");
    EXPECT_THAT(error, HasSubstr("refused the login"));
    KQRemoteSHClass nowhere("", StandInInstrument::User(), StandInInstrument::Password());
    EXPECT_EQ(nowhere.Cmd("echo a", error), "");
    EXPECT_EQ(error, "No hostname supplied");
}
