/*
 * Tests for TProjectHandler, which reads and writes the projects file, links project databases
 * into groups and exports tasks. Each test builds temporary folders of sample projects with
 * WriteProject. It often writes a projects file by hand, then loads it with LoadProjectGroups or
 * HardReset, changes the groups in memory, calls Save and compares the bytes on disk. Environment
 * stays alive for the whole test so that the handler's notices, error-log entries and status-bar
 * text can be read from its members. SetProjectsDir comes first in every test that loads or saves,
 * because ProjectsFile is derived from it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <unistd.h>

#include "controllers/ProjectHandler.h"
#include "controllers/Sqlite.h"
#include "controllers/StatusBarController.h"
#include "model/Errors.h"
#include "model/TextFile.h"
#include "support/RecordingNotifier.h"
#include "support/RecordingStatusView.h"
#include "support/fixtures/ProjectDbBuilder.h"
#include "support/isolated_environment.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// A project folder with `tasks` small surveys (task ids from 1), without a
// "project_name.txt" unless `displayName` is given.
void WriteProject(const fs::path& folder, int tasks, const std::string& displayName = {})
{
    // Sixteen electrodes, six points and no IP windows keep each generated survey small and quick
    // to write.
    test::SampleProjectOptions options;
    options.tasks = tasks;
    options.survey.electrodes = 16;
    options.survey.points = 6;
    options.survey.ipWindows = 0;
    test::WriteSampleProject(folder, options);
    // Removed so that a name file exists only when displayName is given. fs::remove returns false,
    // without throwing, when there is no such file.
    fs::remove(folder / "project_name.txt");
    // The CRLF second line lets LinkingNamesTheProject check that only the first line becomes the
    // project's name.
    if (!displayName.empty())
        WriteFileAtomic(folder / "project_name.txt", displayName + "\r\nsecond line\r\n");
}

// Returns text with every occurrence of from replaced by to. For example, "STORE/a STORE" with
// STORE replaced by /tmp/s gives "/tmp/s/a /tmp/s".
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    // The next search starts after the inserted text, so a replacement that itself contains from
    // is not scanned again.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Lists the backup copies that Save leaves in the store, looking only at the top level by
// file-name prefix. Their order is unspecified, so callers only use the count, or element 0 when
// exactly one exists.
std::vector<fs::path> Backups(const fs::path& store)
{
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(store)) {
        if (entry.path().filename().string().starts_with("projects.olmaproj.bak-"))
            out.push_back(entry.path());
    }
    return out;
}

// Linear search of the error log for an entry whose text equals text exactly. Substrings do not
// match.
bool HasEntry(TErrors& errors, std::string_view text)
{
    for (int i = 0; i < errors.Count(); ++i) {
        if (errors.Item(i)->Text == text)
            return true;
    }
    return false;
}

// Members are built in declaration order and destroyed in reverse. Each scoped object is therefore
// made after the recorder it refers to and undone before that recorder goes. statusBar holds the
// address of statusView, so it must follow it.
struct Environment {
    test::RecordingNotifier notifier;
    ScopedNotifier scopedNotifier{notifier};
    ScopedAppErrors errors;
    test::RecordingStatusView statusView;
    TStatusBarControllerClass statusBar{&statusView};
    ScopedStatusBarController scopedStatusBar{statusBar};
};

// Covers the projects file from end to end: an empty file is created, an older spelling is loaded,
// the data is changed and saved to exact golden bytes, then reloaded and saved again unchanged.
TEST(ProjectHandler, GoldenSaveAndHardReset)
{
    Environment env;
    const fs::path store = test::makeTempFolder("store");
    const fs::path elsewhere = test::makeTempFolder("elsewhere");
    WriteProject(store / "North" / "Line1", 2);
    WriteProject(store / "North" / "Line2", 1);
    fs::create_directories(store / "North" / "Line2" / "RawData");
    WriteProject(elsewhere / "Far", 1);

    TProjectHandler handler;
    handler.SetProjectsDir(store);
    // The projects file always sits directly in the projects folder under a fixed name.
    EXPECT_EQ(handler.ProjectsFile(), store / "projects.olmaproj");
    // Without a file an empty one is made.
    ASSERT_TRUE(handler.LoadProjectGroups());
    EXPECT_TRUE(handler.ProjectGroups().empty());
    // A missing projects file is logged, not thrown, and loading still succeeds.
    EXPECT_TRUE(HasEntry(env.errors.Errors(), "Projects file: " + handler.ProjectsFile().string() +
                                                  " is missing. An empty file will be created."));
    // The created file is exact: a UTF-8 declaration, CRLF line ends and a self-closed empty root.
    EXPECT_EQ(ReadFileBytes(handler.ProjectsFile()), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Projectgroups/>\r\n");

    // As an older program version wrote it: no folderName and no Inactive on
    // one project, flags in other spellings, no indentation.
    const std::string original = Replace(Replace(
        "<?xml version=\"1.0\"?>\n<Projectgroups><Projectgroup groupname=\"North\" path=\"STORE/North\">"
        "<Project name=\"Line one\" filePath=\"project.db\" workDir=\"STORE/North\" folderName=\"Line1\" "
        "isLinked=\"false\" hasRawData=\"False\" Inactive=\"false\"><Task ID=\"1\"><Filtered_datapoint ID=\"3\"/>"
        "<Filtered_datapoint ID=\"1\"/></Task><Task ID=\"2\"></Task></Project>"
        "<Project name=\"Line2\" filePath=\"STORE/North/Line2/project.db\" workDir=\"STORE/North\" isLinked=\"1\" "
        "hasRawData=\"TRUE\"><Task ID=\"1\"/></Project></Projectgroup>"
        "<Projectgroup groupname=\"South\" path=\"\"><Project name=\"Far away\" filePath=\"ELSE/Far/project.db\" "
        "workDir=\"ELSE\" folderName=\"Far\" isLinked=\"true\" hasRawData=\"false\" Inactive=\"true\"/>"
        "</Projectgroup></Projectgroups>",
        "STORE", store.string()), "ELSE", elsewhere.string());
    // The file is replaced behind the handler's back. HardReset reads it again from disk in place
    // of the in-memory groups.
    WriteFileAtomic(handler.ProjectsFile(), original);
    handler.HardReset();

    auto& groups = handler.ProjectGroups();
    // Line2's entry has no folderName and no Inactive attribute. Its folder name comes from its
    // absolute filePath, and a missing Inactive attribute means it is not dormant.
    ASSERT_EQ(groups.size(), 2u);
    TInternalProjectGroup& north = *groups[0];
    ASSERT_EQ(north.Count(), 2);
    EXPECT_EQ(north.Item(1)->FolderName(), "Line2");
    EXPECT_FALSE(north.Item(1)->Dormant());
    // Far away carries Inactive="true", so it loads as dormant.
    EXPECT_TRUE(groups[1]->Item(0)->Dormant());
    EXPECT_EQ(env.statusBar.State().MessageText, "Done: Loading projects");
    // No notices appear, so all three entries were found on disk. Line1's relative filePath is
    // resolved through its workDir and folderName.
    EXPECT_TRUE(env.notifier.Messages.empty());

    // The user disables one more row and puts Line2 to rest; a new group
    // gets a downloaded project.
    TInternalTask& first = *north.Item(0)->Tasks()[0];
    // Filtered rows keep the order they had in the file, here 3 then 1, not sorted.
    EXPECT_EQ(first.filteredDataPoints(), (TIntegerArray{3, 1}));
    // Deactivating row 0 adds it to the filtered set. The golden text below shows the saved IDs
    // ascending as 0, 1, 3.
    first.Dataset().Filter->setPointIsActive(0, false);
    north.Item(1)->SetDormant(true);
    groups.push_back(std::make_unique<TInternalProjectGroup>("New project group0", ""));
    TKQProject download;
    download.Name = "Far again";
    // A download given only a destination folder is saved with an absolute filePath, folderName=""
    // and isLinked="true", as the golden text shows.
    download.DestPath = elsewhere / "Far";
    download.HasRawData = true;
    ASSERT_TRUE(handler.AddProjectToProjectGroup(download, *groups.back()));
    ASSERT_TRUE(handler.Save());

    // The saved form adds the encoding, CRLF line ends and two-space indentation. It writes
    // true/false in lower case, fills in the missing folderName, writes Inactive on every project,
    // self-closes empty tasks and sorts filtered IDs.
    const std::string golden = Replace(Replace(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<Projectgroups>\r\n"
        "  <Projectgroup groupname=\"North\" path=\"STORE/North\">\r\n"
        "    <Project name=\"Line one\" filePath=\"project.db\" workDir=\"STORE/North\" folderName=\"Line1\" "
        "isLinked=\"false\" hasRawData=\"false\" Inactive=\"false\">\r\n"
        "      <Task ID=\"1\">\r\n"
        "        <Filtered_datapoint ID=\"0\"/>\r\n"
        "        <Filtered_datapoint ID=\"1\"/>\r\n"
        "        <Filtered_datapoint ID=\"3\"/>\r\n"
        "      </Task>\r\n"
        "      <Task ID=\"2\"/>\r\n"
        "    </Project>\r\n"
        "    <Project name=\"Line2\" filePath=\"STORE/North/Line2/project.db\" workDir=\"STORE/North\" "
        "folderName=\"Line2\" isLinked=\"true\" hasRawData=\"true\" Inactive=\"true\">\r\n"
        "      <Task ID=\"1\"/>\r\n"
        "    </Project>\r\n"
        "  </Projectgroup>\r\n"
        "  <Projectgroup groupname=\"South\" path=\"\">\r\n"
        "    <Project name=\"Far away\" filePath=\"ELSE/Far/project.db\" workDir=\"ELSE\" folderName=\"Far\" "
        "isLinked=\"true\" hasRawData=\"false\" Inactive=\"true\">\r\n"
        "      <Task ID=\"1\"/>\r\n"
        "    </Project>\r\n"
        "  </Projectgroup>\r\n"
        "  <Projectgroup groupname=\"New project group0\" path=\"\">\r\n"
        "    <Project name=\"Far again\" filePath=\"ELSE/Far/project.db\" workDir=\"ELSE\" folderName=\"\" "
        "isLinked=\"true\" hasRawData=\"true\" Inactive=\"false\">\r\n"
        "      <Task ID=\"1\"/>\r\n"
        "    </Project>\r\n"
        "  </Projectgroup>\r\n"
        "</Projectgroups>\r\n",
        "STORE", store.string()), "ELSE", elsewhere.string());
    EXPECT_EQ(ReadFileBytes(handler.ProjectsFile()), golden);
    // The previous load read the whole file, so Save makes no backup copy.
    EXPECT_TRUE(Backups(store).empty());

    // groups still refers to the handler's container, so the reload is seen through it without
    // fetching it again.
    handler.HardReset();
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[2]->Name(), "New project group0");
    EXPECT_EQ(groups[2]->Item(0)->Name(), "Far again");
    EXPECT_TRUE(groups[0]->Item(1)->Dormant());
    EXPECT_TRUE(groups[0]->Item(1)->HasRawData());
    TTaskDataset& reloaded = groups[0]->Item(0)->Tasks()[0]->Dataset();
    for (int row = 0; row < reloaded.number_of_datapoints(); ++row)
        EXPECT_EQ(reloaded.Filter->getPointIsActive(row), row != 0 && row != 1 && row != 3) << row;
    ASSERT_TRUE(handler.Save());
    // Saving again after the reload gives the same bytes, so loading and saving round-trip without
    // drift.
    EXPECT_EQ(ReadFileBytes(handler.ProjectsFile()), golden);
}

// When a load fails or reads only part of the file, the file on disk stays as it was. The first
// Save afterwards then keeps a backup copy holding the original bytes.
TEST(ProjectHandler, AFileThatDidNotLoadWhollyIsKeptBeforeTheNextSave)
{
    const std::string project =
        "<Project name=\"P\" filePath=\"project.db\" workDir=\".\" folderName=\"P\" isLinked=\"false\" "
        "hasRawData=\"false\">";
    struct Case {
        const char* what;
        std::string text;
        int loadedProjects;  // -1: the load throws
        bool result;
        bool backup;
    };
    // "complete" holds two projects, the second with no Task, and needs no backup. Each of the
    // other cases is rejected either by returning false or by throwing EProjectsFileError.
    const Case cases[] = {
        {"complete", "<Projectgroups><Projectgroup groupname=\"G\">" + project + "<Task ID=\"1\"/></Project>" +
                         project + "</Project></Projectgroup></Projectgroups>", 2, true, false},
        {"wrong root", "<Projectgroup groupname=\"G\"/>", 0, false, true},
        {"not well-formed", "<Projectgroups><Projectgroup groupname=\"G\">", -1, false, true},
        {"task id not an integer", "<Projectgroups><Projectgroup groupname=\"G\">" + project +
                                       "</Project>" + project + "<Task ID=\"one\"/></Project></Projectgroup></Projectgroups>",
         -1, false, true},
        {"task id twice", "<Projectgroups><Projectgroup groupname=\"G\">" + project + "</Project>" + project +
                              "<Task ID=\"1\"/><Task ID=\"1\"/></Project></Projectgroup></Projectgroups>", -1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Environment env;
        const fs::path store = test::makeTempFolder("store");
        WriteProject(store / "P", 1);
        TProjectHandler handler;
        handler.SetProjectsDir(store);
        WriteFileAtomic(handler.ProjectsFile(), c.text);
        if (c.loadedProjects < 0) {
            // Malformed XML and bad task entries throw rather than return false.
            EXPECT_THROW(handler.LoadProjectGroups(), EProjectsFileError);
        } else {
            EXPECT_EQ(handler.LoadProjectGroups(), c.result);
            int projects = 0;
            for (const auto& group : handler.ProjectGroups())
                projects += group->Count();
            EXPECT_EQ(projects, c.loadedProjects);
        }
        // A wrong root element is reported in the error log with the file's path, and the load
        // returns false with nothing loaded.
        if (std::string(c.what) == "wrong root") {
            EXPECT_TRUE(HasEntry(env.errors.Errors(), "Malformed projectfile: " + handler.ProjectsFile().string()));
        }
        // In both bad-task cases the first project comes before the bad one, so one group holding
        // one project remains after the throw.
        if (std::string(c.what).starts_with("task id")) {
            // What came before the bad entry is loaded.
            ASSERT_EQ(handler.ProjectGroups().size(), 1u);
            EXPECT_EQ(handler.ProjectGroups()[0]->Count(), 1);
        }
        // Loading never rewrites the file, whether it succeeds, returns false or throws.
        EXPECT_EQ(ReadFileBytes(handler.ProjectsFile()), c.text);

        ASSERT_TRUE(handler.Save());
        const auto backups = Backups(store);
        ASSERT_EQ(backups.size(), c.backup ? 1u : 0u);
        if (c.backup) {
            EXPECT_EQ(ReadFileBytes(backups[0]), c.text);
            // The newest log entry is a warning, and its text names the backup's path.
            const TError* warning = env.errors.Errors().CurrItem();
            EXPECT_EQ(warning->Severity, eErrSevWarning);
            EXPECT_NE(warning->Text.find(backups[0].string()), std::string::npos) << warning->Text;
            // Only the first save after the load keeps a copy.
            ASSERT_TRUE(handler.Save());
            EXPECT_EQ(Backups(store).size(), 1u);
        }
    }
}

// Entries that cannot be opened are kept aside with a reason and written back unchanged on Save.
// Here B has no folder on disk, and C has an invalid hasRawData value. D points at folder C with
// valid flags and loads.
TEST(ProjectHandler, UnavailableProjectsStayInTheFile)
{
    Environment env;
    const fs::path store = test::makeTempFolder("store");
    WriteProject(store / "A", 1);
    WriteProject(store / "C", 1);
    const std::string entry =
        "<Project name=\"B\" filePath=\"project.db\" workDir=\"STORE\" folderName=\"B\" isLinked=\"false\" "
        "hasRawData=\"false\" Inactive=\"true\"><Task ID=\"4\"><Filtered_datapoint ID=\"9\"/></Task></Project>";
    const std::string text = Replace(
        "<Projectgroups><Projectgroup groupname=\"G\" path=\"STORE\">"
        "<Project name=\"A\" filePath=\"project.db\" workDir=\"STORE\" folderName=\"A\" isLinked=\"false\" "
        "hasRawData=\"false\"/>" + entry +
            "<Project name=\"C\" filePath=\"project.db\" workDir=\"STORE\" folderName=\"C\" isLinked=\"false\" "
            "hasRawData=\"maybe\"/>"
            "<Project name=\"D\" filePath=\"project.db\" workDir=\"STORE\" folderName=\"C\" isLinked=\"false\" "
            "hasRawData=\"true\"/></Projectgroup></Projectgroups>",
        "STORE", store.string());
    TProjectHandler handler;
    handler.SetProjectsDir(store);
    WriteFileAtomic(handler.ProjectsFile(), text);
    ASSERT_TRUE(handler.LoadProjectGroups());

    TInternalProjectGroup& group = *handler.ProjectGroups()[0];
    // Only A and D load. B and C go to UnavailableProjects in file order, each with a reason.
    ASSERT_EQ(group.Count(), 2);
    EXPECT_EQ(group.Item(0)->Name(), "A");
    EXPECT_EQ(group.Item(1)->Name(), "D");
    auto& unavailable = group.UnavailableProjects();
    ASSERT_EQ(unavailable.size(), 2u);
    EXPECT_EQ(unavailable[0]->Reason,
              "Database file " + (store / "B" / "project.db").string() + " is missing");
    EXPECT_EQ(unavailable[1]->Reason, "the attribute hasRawData is \"maybe\", not true or false");
    // One notice per unavailable entry. The first contains its reason after a fixed opening
    // sentence.
    ASSERT_EQ(env.notifier.Messages.size(), 2u);
    EXPECT_TRUE(env.notifier.Messages[0].Text.starts_with(
        "Project " + store.string() +
        " was not added due to error. This could be due to a changed or removed filepath."));
    EXPECT_NE(env.notifier.Messages[0].Text.find(unavailable[0]->Reason), std::string::npos);

    // Saved in their places, as they stood; removing A moves B to the front.
    handler.RemoveProject(group, group.Item(0));
    ASSERT_TRUE(handler.Save());
    // Both files are parsed so that entries are compared field by field rather than byte by byte,
    // since the saved text is reformatted.
    const TProjectsFileContent saved = ParseProjectsFile(ReadFileBytes(handler.ProjectsFile()));
    const TProjectsFileContent before = ParseProjectsFile(text);
    ASSERT_EQ(saved.Groups.size(), 1u);
    const auto& projects = saved.Groups[0].Projects;
    ASSERT_EQ(projects.size(), 3u);
    // B and C are written back exactly as parsed from the original text, ahead of D.
    EXPECT_EQ(projects[0], before.Groups[0].Projects[1]);
    EXPECT_EQ(projects[1], before.Groups[0].Projects[2]);
    EXPECT_EQ(projects[2].name, "D");
    EXPECT_TRUE(Backups(store).empty());

    // Erasing an entry from UnavailableProjects drops it from the next save, which leaves C and D.
    unavailable.erase(unavailable.begin());
    ASSERT_TRUE(handler.Save());
    EXPECT_EQ(ParseProjectsFile(ReadFileBytes(handler.ProjectsFile())).Groups[0].Projects.size(), 2u);
}

// The group path and workDir here were written on another system with backslash, drive-letter
// paths that do not exist. The projects are still found in the storage folder by folderName, or
// under it for the relative workDir "North".
TEST(ProjectHandler, PathsWrittenElsewhereAreResolvedInTheStorageFolder)
{
    Environment env;
    const fs::path store = test::makeTempFolder("store");
    WriteProject(store / "Line1", 1);
    WriteProject(store / "North" / "Line2", 1);
    const std::string text =
        "<Projectgroups><Projectgroup groupname=\"G\" path=\"C:\\Users\\op\\Documents\\Quendaline\\\">"
        "<Project name=\"Win\" filePath=\"project.db\" workDir=\"C:\\Users\\op\\Documents\\Quendaline\\\" "
        "folderName=\"Line1\" isLinked=\"False\" hasRawData=\"0\"/>"
        "<Project name=\"Win linked\" filePath=\"C:\\Users\\op\\Documents\\Quendaline\\Line1\\project.db\" "
        "workDir=\"C:\\Users\\op\\Documents\\Quendaline\\\" folderName=\"Line1\" isLinked=\"True\" hasRawData=\"0\"/>"
        "<Project name=\"Relative\" filePath=\"project.db\" workDir=\"North\" folderName=\"Line2\" "
        "isLinked=\"false\" hasRawData=\"false\"/>"
        "</Projectgroup></Projectgroups>";
    TProjectHandler handler;
    handler.SetProjectsDir(store);
    WriteFileAtomic(handler.ProjectsFile(), text);
    ASSERT_TRUE(handler.LoadProjectGroups());
    // The streamed message is evaluated only when the assertion fails, that is when Messages is
    // non-empty, so indexing element 0 is sound.
    ASSERT_TRUE(env.notifier.Messages.empty()) << env.notifier.Messages[0].Text;
    const TInternalProjectGroup& group = *handler.ProjectGroups()[0];
    ASSERT_EQ(group.Count(), 3);
    EXPECT_EQ(group.Item(0)->FullPath(), store / "Line1");
    // The linked entry's absolute foreign filePath is mapped to project.db inside store/Line1.
    EXPECT_EQ(group.Item(1)->DbPath(), store / "Line1" / "project.db");
    EXPECT_EQ(group.Item(2)->FullPath(), store / "North" / "Line2");
    EXPECT_EQ(group.Item(2)->Tasks().size(), 1u);
}

// Linking takes its name from the folder, from the first line of project_name.txt, or from the
// stem of an old .OLMA file. In the .OLMA case the folder comes from its ProjectFileDir with
// surrounding whitespace and CRLF trimmed.
TEST(ProjectHandler, LinkingNamesTheProject)
{
    Environment env;
    const fs::path disk = test::makeTempFolder("disk");
    WriteProject(disk / "Line1", 1);
    WriteProject(disk / "Named", 1, "Profile Nord");
    WriteProject(disk / "Old" / "Folder7", 1);
    WriteFileAtomic(disk / "Old" / "Survey 7.OLMA",
                    "<?xml version=\"1.0\"?><Project><ProjectFileDir>  Folder7 \r\n</ProjectFileDir></Project>");
    WriteFileAtomic(disk / "Old" / "Broken.quendaline", "<Projects/>");
    fs::create_directories(disk / "Empty");
    WriteFileAtomic(disk / "Empty" / "project_name.txt", "Nothing here\r\n");
    fs::create_directories(disk / "Line1" / "rawdata");

    TProjectHandler handler;
    TInternalProjectGroup group("Linked", "");
    struct Case {
        fs::path file;
        bool linked;
        std::string name, folderName;
        fs::path parent;
    };
    // The accepted names are case-sensitive: project.DB and .olma are rejected. A folder with a
    // name file but no database links nothing.
    const Case cases[] = {
        {disk / "Line1" / "project.db", true, "Line1", "Line1", disk},
        {disk / "Named" / "project.db", true, "Profile Nord", "Named", disk},
        {disk / "Named" / "project_name.txt", true, "Profile Nord", "Named", disk},
        {disk / "Old" / "Survey 7.OLMA", true, "Survey 7", "Folder7", disk / "Old"},
        {disk / "Line1" / "project.DB", false},
        {disk / "Old" / "Survey 7.olma", false},
        {disk / "Empty" / "project_name.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        const int before = group.Count();
        EXPECT_EQ(handler.LinkDatabaseToProjectGroup(c.file, group), c.linked);
        if (!c.linked) {
            EXPECT_EQ(group.Count(), before);
            continue;
        }
        ASSERT_EQ(group.Count(), before + 1);
        const TInternalProject& project = *group.CurrItem();
        EXPECT_EQ(project.Name(), c.name);
        EXPECT_EQ(project.FolderName(), c.folderName);
        EXPECT_EQ(project.ParentDir(), c.parent);
        EXPECT_TRUE(project.isLinked());
        EXPECT_FALSE(project.Dormant());
        EXPECT_EQ(project.Tasks().size(), 1u);
    }
    // Line1 has a lowercase rawdata folder and is marked as having raw data. Named has no such
    // folder.
    EXPECT_TRUE(group.Item(0)->HasRawData());
    EXPECT_FALSE(group.Item(1)->HasRawData());
    // The three rejected choices together produce a single notice.
    ASSERT_EQ(env.notifier.Messages.size(), 1u);
    EXPECT_NE(env.notifier.Messages[0].Text.find("no project was linked"), std::string::npos);

    try {
        // The old file's root is not Project, so the folder read is "ERROR". Linking then throws
        // because Old/ERROR/project.db does not exist.
        handler.LinkDatabaseToProjectGroup(disk / "Old" / "Broken.quendaline", group);
        FAIL() << "an old file that names no folder links nothing";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Database file " + (disk / "Old" / "ERROR" / "project.db").string() + " is missing");
    }
    EXPECT_TRUE(HasEntry(env.errors.Errors(), "Malformed olmafile: " + (disk / "Old" / "Broken.quendaline").string()));
    // A missing old file also yields "ERROR" and is logged, without throwing.
    EXPECT_EQ(TProjectHandler::ReadProjectDirFromOldOLMAFile(disk / "none.OLMA"), "ERROR");
    EXPECT_TRUE(HasEntry(env.errors.Errors(),
                         "Attempted to read a non-existant file: " + (disk / "none.OLMA").string()));
}

// Each case fails to link with an exception that names the database's path. The file's bytes and
// modification time are left unchanged, and no journal, WAL or shared-memory file is left behind.
TEST(ProjectHandler, LinkingAFileThatIsNoProjectDatabaseSaysSoAndLeavesTheFileAlone)
{
    Environment env;
    const fs::path disk = test::makeTempFolder("disk");
    // A text file several hundred bytes long, used as project.db content in the Text and Named
    // cases.
    const std::string text(600, 'x');
    struct Case {
        std::string folder;
        std::string content;  // the bytes of "project.db"; the foreign and locked ones are built below
        const char* linked;   // the file the user chose
        std::string message;  // after the database's path
    };
    std::vector<Case> cases = {
        {"Empty", "", "project.db", " is not a project database of the instrument.\nno such table: DPV (SQLite code 1)"},
        {"Text", "Easting;Northing\r\n" + text, "project.db",
         " is not a project database of the instrument.\nfile is not a database (SQLite code 26)"},
        {"Named", "Easting;Northing\r\n" + text, "project_name.txt",
         " is not a project database of the instrument.\nfile is not a database (SQLite code 26)"},
        {"Foreign", "", "project.db", " is not a project database of the instrument.\nno such table: DPV (SQLite code 1)"},
        {"Locked", "", "project.db", " could not be read.\ndatabase is locked (SQLite code 5)"},
    };
    // Removing every permission does not stop the superuser from reading, so that case is added
    // only for other users.
    if (geteuid() != 0)  // the superuser reads every file
        cases.push_back({"Unreadable", "", "project.db", " could not be read.\nunable to open database file (SQLite code 14)"});
    for (const Case& c : cases) {
        const fs::path folder = disk / c.folder;
        // These two use a real project database, so the failure comes from the lock or the
        // permissions and not from the content.
        if (c.folder == "Locked" || c.folder == "Unreadable") {
            WriteProject(folder, 1);
        } else {
            fs::create_directories(folder);
            WriteFileAtomic(folder / "project.db", c.content);
            WriteFileAtomic(folder / "project_name.txt", "Line 4\r\n");
        }
        if (c.folder == "Foreign") {
            // Another program's database, kept in write-ahead mode.
            TSQLiteConnection other(folder / "project.db");
            other.QueryInt("PRAGMA journal_mode=WAL");
            other.Exec("CREATE TABLE Readings (Id INTEGER, Value REAL)");
            other.Exec("INSERT INTO Readings VALUES (1, 2.5)");
        }
    }
    TProjectHandler handler;
    TInternalProjectGroup group("Linked", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const fs::path db = disk / c.folder / "project.db";
        // Bytes and modification time are captured so that the checks below prove the failed link
        // did not write to the file.
        const std::string bytes = ReadFileBytes(db);
        const auto written = fs::last_write_time(db);
        std::optional<TSQLiteConnection> holder;
        if (c.folder == "Locked") {
            // The held exclusive transaction makes the handler's read fail with SQLite code 5.
            // holder.reset() below releases it.
            holder.emplace(db);
            holder->Exec("BEGIN EXCLUSIVE");
        }
        if (c.folder == "Unreadable")
            fs::permissions(db, fs::perms::none);
        try {
            handler.LinkDatabaseToProjectGroup(disk / c.folder / c.linked, group);
            ADD_FAILURE() << "linked";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), db.string() + c.message);
        }
        EXPECT_EQ(group.Count(), 0);
        holder.reset();
        // Permissions are restored for every case so the file can be read back and the temporary
        // folder cleaned up.
        fs::permissions(db, fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(ReadFileBytes(db), bytes);
        EXPECT_EQ(fs::last_write_time(db), written);
        for (const char* suffix : {"-journal", "-wal", "-shm"})
            EXPECT_FALSE(fs::exists(db.string() + suffix)) << suffix;
    }
    // Failures are reported only through the exception, never as notices.
    EXPECT_TRUE(env.notifier.Messages.empty());
}

TEST(ProjectHandler, GroupNamesRemovalAndExport)
{
    Environment env;
    const fs::path disk = test::makeTempFolder("disk");
    WriteProject(disk / "Line1", 1);
    TProjectHandler handler;
    auto& groups = handler.ProjectGroups();
    // UniqueName returns the first "New project group" plus index that no group uses. Matching is
    // case-sensitive, so "new project group2" does not take 2.
    EXPECT_EQ(handler.UniqueName(), "New project group0");
    groups.push_back(std::make_unique<TInternalProjectGroup>("New project group0", ""));
    groups.push_back(std::make_unique<TInternalProjectGroup>("New project group1", ""));
    groups.push_back(std::make_unique<TInternalProjectGroup>("new project group2", ""));
    EXPECT_EQ(handler.UniqueName(), "New project group2");
    EXPECT_TRUE(handler.ProjGroupExists("New project group1"));
    // ProjGroupExists needs the whole name. A prefix does not match.
    EXPECT_FALSE(handler.ProjGroupExists("New project group"));

    ASSERT_TRUE(handler.LinkDatabaseToProjectGroup(disk / "Line1" / "project.db", *groups[1]));
    TInternalTask& task = *groups[1]->Item(0)->Tasks()[0];
    try {
        // 7 is not a value of TExportFormats, so the export throws before any output file is
        // created.
        handler.ExportToFile(task, disk / "out.txt", "Line1", 7);
        FAIL() << "7 names no format";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "TExportFormats: Unexpected format value");
    }
    EXPECT_FALSE(fs::exists(disk / "out.txt"));
    EXPECT_TRUE(handler.ExportToFile(task, disk / "out.dat", "Line1", int(TExportFormats::RES2DINV)));
    EXPECT_TRUE(env.notifier.Messages.empty());
    ASSERT_TRUE(fs::exists(disk / "out.dat"));
    // The RES2DINV output starts with the task's name.
    EXPECT_EQ(ReadTextLines(disk / "out.dat").front(), task.Name());

    // Unlinking removes the project from the group but leaves its database on disk.
    handler.UnLinkProject(*groups[1], groups[1]->Item(0));
    EXPECT_EQ(groups[1]->Count(), 0);
    EXPECT_TRUE(fs::exists(disk / "Line1" / "project.db"));
    // Removing the first group shifts the rest forward.
    handler.RemoveProjectGroup(groups[0].get());
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0]->Name(), "New project group1");

    // A folder that cannot be made: false and a warning, nothing thrown.
    WriteFileAtomic(disk / "plain", "x");
    // The folder cannot be created because a regular file named plain stands in its path.
    handler.SetProjectsDir(disk / "plain" / "sub");
    EXPECT_FALSE(handler.Save());
    // The failure is logged as a warning from Save, and Save returns false.
    EXPECT_EQ(env.errors.Errors().CurrItem()->Severity, eErrSevWarning);
    EXPECT_EQ(env.errors.Errors().CurrItem()->Proc, "Save");
}

}  // namespace
}  // namespace qv
