// What a download does when it cannot tell whether a folder on this computer
// is there: a project folder or a backup name whose check fails may hide an
// older copy, so that project is stopped and nothing of it is touched.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <fstream>

#include "controllers/ProjectHandler.h"
#include "instrument/DownloadTestSupport.h"
#include "instrument/ProjectDownload.h"
#include "model/Errors.h"
#include "support/RecordingNotifier.h"
#include "support/isolated_environment.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::TreeDigest;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::StartsWith;

const DateTime kTime = DateTime::FromCivil(2014, 5, 6, 7, 8, 9);
const std::string kSerial = "1234";
const std::string kLoop = "Too many levels of symbolic links";

void Write(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A link to itself: every check of the name fails, also for root.
void MakeLoop(const fs::path& path) { fs::create_symlink(path.filename(), path); }

// An instrument made of a local folder: remote paths are paths below `Root`.
class LocalLink : public TDownloadLink {
public:
    explicit LocalLink(fs::path root) : Root(std::move(root)) {}
    fs::path Root;
    std::vector<std::string> Fetched;

    bool FixAlive() override { return true; }
    bool ReadFullWF(TKQProject& project) override
    {
        project.SizeRead = true;
        return true;
    }
    bool ProjectTime(const std::string&, DateTime& time) override
    {
        time = kTime;
        return true;
    }
    TFileTransfer DownloadFile(const std::string& remote, const fs::path& local,
                               const std::function<void(std::uint64_t)>&) override
    {
        Fetched.push_back(remote);
        std::error_code ec;
        fs::copy_file(Root / remote.substr(1), local, fs::copy_options::overwrite_existing, ec);
        return ec ? TFileTransfer::ftLocal : TFileTransfer::ftOk;
    }
    std::string SerialNumber() const override { return kSerial; }
};

class DownloadFolderChecks : public ::testing::Test {
protected:
    DownloadFolderChecks()
    {
        const fs::path root = test::makeTempFolder("checks");
        m_link = std::make_unique<LocalLink>(root / "instrument");
        Start = root / "start";
        Backups = root / "backup";
        fs::create_directories(Start);
        fs::create_directories(root / "store");
        Handler.SetProjectsDir(root / "store");
        Options.StartFolder = Start.string();
        Options.IncludeFullWaveform = true;
        Options.BackupRoot = Backups;
        Options.Clock = [] { return DateTime::FromCivil(2024, 2, 3, 4, 5, 6); };
    }

    // A project of one database and one raw file on the instrument; all
    // projects share the time, so their folders differ by name.
    TKQProject& AddProject(const std::string& name)
    {
        const std::string path = "/projects/" + name + "/";
        Write(m_link->Root / path.substr(1) / "project.db", "the instrument's database of " + name);
        Write(m_link->Root / path.substr(1) / "project_name.txt", name);
        TKQProject& project = m_projects.emplace_back();
        project.Name = name;
        project.PathInKQ = path;
        project.DBFilePathInKQ = path + "project.db";
        project.DBSize = std::int64_t(fs::file_size(m_link->Root / project.DBFilePathInKQ.substr(1)));
        TKQFile& file = project.DataFiles.Add("m1.raw");
        file.PathInKQ = path + "RawData/FW1/m1.raw";
        file.Size = 9;
        Write(m_link->Root / file.PathInKQ.substr(1), "new bytes");
        project.FWDirs.push_back(path + "RawData/FW1");
        project.DataFilesSize = file.Size;
        project.HasRawData = true;
        project.SizeRead = true;
        return project;
    }

    fs::path Destination(const std::string& name) const { return Start / ProjectFolderName(name, kSerial, kTime); }

    // An older copy of the project on this computer, with a raw file of the
    // instrument's file name.
    std::map<std::string, std::string> OldCopy(const fs::path& folder)
    {
        Write(folder / "project.db", "an older database");
        Write(folder / "project_name.txt", "old");
        Write(folder / "Rawdata" / "m1.raw", "old bytes");
        return TreeDigest(folder);
    }

    TDownloadResult Run()
    {
        std::vector<TKQProject*> projects;
        for (auto& p : m_projects)
            projects.push_back(&p);
        TProjectDownload download(*m_link, Handler, Ui, Options);
        return download.Run(projects);
    }

    // What was fetched of the project.
    std::vector<std::string> FetchedOf(const std::string& name) const
    {
        std::vector<std::string> fetched;
        for (const auto& remote : m_link->Fetched)
            if (remote.rfind("/projects/" + name + "/", 0) == 0)
                fetched.push_back(remote);
        return fetched;
    }

    test::RecordingNotifier Notifier;
    ScopedNotifier ScopedNotify{Notifier, Notifier};
    ScopedAppErrors Errors;
    std::unique_ptr<LocalLink> m_link;
    std::deque<TKQProject> m_projects;
    TProjectHandler Handler;
    test::ScriptedDownloadUi Ui;
    TDownloadOptions Options;
    fs::path Start, Backups;
};

// A project folder whose check fails, for the whole download or only while
// it is prepared: no question, nothing written into it, and the next project
// follows.
TEST_F(DownloadFolderChecks, AProjectFolderThatCannotBeCheckedIsLeftAlone)
{
    for (const bool lasting : {true, false}) {
        SCOPED_TRACE(lasting ? "the check keeps failing" : "the check fails while preparing");
        m_projects.clear();
        m_link->Fetched.clear();
        Ui = {};
        TKQProject& p1 = AddProject(lasting ? "P1" : "Q1");
        TKQProject& p2 = AddProject(lasting ? "P2" : "Q2");
        const fs::path dest = Destination(p1.Name);
        const fs::path away = dest.string() + ".away";
        const auto before = OldCopy(away);
        MakeLoop(dest);
        if (!lasting)
            Ui.OnLine = [&](const std::string& line) {
                if (line == "Downloading...") {
                    fs::remove(dest);
                    fs::rename(away, dest);
                }
            };

        const TDownloadResult result = Run();
        EXPECT_EQ(Ui.Asked(TDownloadQuestion::dqReplace), 0);
        EXPECT_THAT(Ui.Lines, Contains("   The project \"" + p1.Name + "\" is not downloaded: the folder \"" +
                                       dest.string() + "\" cannot be checked (" + kLoop + ")"));
        EXPECT_THAT(Ui.Lines, Contains("   Downloading project \"" + p1.Name + "\" -  Aborted"));
        EXPECT_FALSE(p1.Downloaded);
        EXPECT_THAT(FetchedOf(p1.Name), ::testing::IsEmpty());
        EXPECT_EQ(TreeDigest(lasting ? away : dest), before);
        if (lasting) {
            EXPECT_TRUE(fs::is_symlink(dest));
        }
        EXPECT_TRUE(p2.Downloaded);
        EXPECT_EQ(result.ProjectsComplete, 1);
        EXPECT_TRUE(fs::is_regular_file(Destination(p2.Name) / "Rawdata" / "m1.raw"));
        EXPECT_THAT(Ui.Messages, ::testing::IsEmpty());
    }
}

// A replaced folder goes aside under a name of its own; a name whose check
// fails may hide an older backup, so the project stays as it is.
TEST_F(DownloadFolderChecks, ABackupNameThatCannotBeCheckedStopsTheReplace)
{
    const std::string stamp = "_2024-02-03_04-05-06";
    for (const bool firstName : {true, false}) {
        SCOPED_TRACE(firstName ? "the first name" : "the stamped name");
        m_projects.clear();
        m_link->Fetched.clear();
        Ui = {};
        Ui.DefaultAnswers[TDownloadQuestion::dqReplace] = TAnswer::aYes;
        TKQProject& p1 = AddProject(firstName ? "P1" : "Q1");
        const fs::path dest = Destination(p1.Name);
        const auto before = OldCopy(dest);
        const fs::path older = Backups / dest.filename();
        std::map<std::string, std::string> olderBackup;
        fs::path unchecked = older;
        if (!firstName) {
            olderBackup = OldCopy(older);
            unchecked = older.string() + stamp;
        }
        fs::create_directories(Backups);
        MakeLoop(unchecked);

        Run();
        EXPECT_EQ(Ui.Asked(TDownloadQuestion::dqReplace), 1);
        ASSERT_EQ(Ui.Messages.size(), 1u);
        EXPECT_EQ(Ui.Messages[0].Kind, TMessageKind::mkError);
        EXPECT_THAT(Ui.Messages[0].Text, StartsWith("Failed to make a backup of the existing project " + p1.Name));
        EXPECT_THAT(Ui.Messages[0].Text, HasSubstr("(cannot check " + unchecked.string() + ": " + kLoop + ")"));
        EXPECT_FALSE(p1.Downloaded);
        EXPECT_THAT(FetchedOf(p1.Name), ::testing::IsEmpty());
        EXPECT_EQ(TreeDigest(dest), before);
        EXPECT_TRUE(fs::is_symlink(unchecked));
        if (!firstName) {
            EXPECT_EQ(TreeDigest(older), olderBackup);
        }
    }
}

}  // namespace
}  // namespace qv
