/*
 * Drives TAppIni, the program's settings file, through its life. It covers creating the file from
 * the default text when it is missing, reading keys with their fallback rules, upgrading older
 * layouts one version at a time, taking over the predecessor's INI and XML files once, and writing
 * each setter's key straight to disk. Every test runs under a temporary root whose folders are
 * installed by ScopedFolders, with the error log and the message recorder installed by their own
 * scoped guards. Results are checked in the file text and in what was logged or shown. Fixture
 * members are built in declaration order, so the paths declared after `folders` depend on it.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "model/AppIni.h"
#include "model/Errors.h"
#include "model/Folders.h"
#include "model/Helpers.h"
#include "model/TextFile.h"
#include "support/RecordingNotifier.h"
#include "support/isolated_environment.h"

namespace fs = std::filesystem;

namespace qv {
namespace {

// The three default profile values, spelled as the default text holds them, so that profile lists
// can be compared as "Name=values" strings.
const std::string kRes = "1,1,1,1,1,1,0,0,1,1,0,1,0,1,1,1,0,1,1,1,1,0,0,0,1,1,1,0,1";
const std::string kIp = "1,1,1,1,1,1,0,0,1,1,0,1,0,1,1,1,0,1,1,1,1,1,1,1,1,1,1,0,1";
const std::string kSp = "1,1,1,1,1,1,0,0,1,1,0,1,0,0,0,1,1,0,1,0,1,0,0,0,1,1,1,0,1";

// Creates any missing parent folders and writes in binary, so CRLF line ends and stray bytes reach
// the disk exactly as given.
void WriteBytes(const fs::path& file, const std::string& bytes)
{
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << bytes;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    // The next search starts after the inserted text, so a replacement that contains the searched
    // text does not loop: replacing "a" with "aa" in "aa" gives "aaaa".
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The default text, "<docs>" standing for the documents folder.
const std::string kDefaultText =
    "[Header]\r\n"
    "Version=4\r\n"
    "\r\n"
    "[Application]\r\n"
    "LastUsedDir=\r\n"
    "SpreadAndProtocolsDir=<docs>/QuendalineKQ/Protocols\r\n"
    "UpdateDir=\r\n"
    "LastExportDir=\r\n"
    "\r\n"
    "ImportDir=\r\n"
    "UseStartForAll=1\r\n"
    "ImportFullWaveform=1\r\n"
    "AddToProjGrp=0\r\n"
    "RecUsedProjGrp=\r\n"
    "\r\n"
    "RecUsedIPNo=\r\n"
    "KQWiFiIPNo=\r\n"
    "\r\n"
    "ProjTreeBaseLocation=1\r\n"
    "ProjTreeDir=\r\n"
    "\r\n"
    "ErrorLog=Default\r\n"
    "DebugLog=1\r\n"
    "\r\n"
    "[RecUsedProjTrees]\r\n"
    "TreeDir1=\r\n"
    "\r\n"
    "[StaticTableProfiles]\r\n"
    "RES=1,1,1,1,1,1,0,0,1,1,0,1,0,1,1,1,0,1,1,1,1,0,0,0,1,1,1,0,1\r\n"
    "IP=1,1,1,1,1,1,0,0,1,1,0,1,0,1,1,1,0,1,1,1,1,1,1,1,1,1,1,0,1\r\n"
    "SP=1,1,1,1,1,1,0,0,1,1,0,1,0,0,0,1,1,0,1,0,1,0,0,0,1,1,1,0,1\r\n"
    "\r\n"
    "[RecUsedStartDests]\r\n"
    "StartDest1=\r\n";

// Both documents folders point at root/docs, so Docs() can stand for either in expected paths, and
// every folder lies under the temporary root.
AppFolders TestFolders(const fs::path& root)
{
    AppFolders f;
    f.CommonAppData = root / "data" / "QuendalineKQ";
    f.CommonDocuments = root / "docs";
    f.MyDocuments = root / "docs";
    f.ProgramFolder = root / "program";
    f.TempFolder = root / "tmp";
    f.BackupFolder = root / "backup";
    return f;
}

// Makes a folder refuse new and renamed names, also for root (through the
// immutable attribute). `Works` is false where this file system cannot.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(fs::path folder) : m_folder(std::move(folder))
    {
        // Without root rights the permission bits are enough. Root ignores them, so for root the
        // immutable attribute is set instead, and m_immutable records whether it has to be cleared
        // again.
        if (::geteuid() != 0) {
            fs::permissions(m_folder, fs::perms::owner_read | fs::perms::owner_exec);
        } else {
            const int fd = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY);
            int flags = 0;
            if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags |= FS_IMMUTABLE_FL;
                m_immutable = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
            }
            if (fd >= 0)
                ::close(fd);
        }
        const fs::path probe = m_folder / "probe";
        // Whichever route was taken, a probe file is created with O_EXCL. Only a refused create
        // proves the folder is read-only, and a probe that was created is removed at once.
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        m_works = fd < 0;
        if (fd >= 0) {
            ::close(fd);
            ::unlink(probe.c_str());
        }
    }
    ~ReadOnlyFolder()
    {
        // The attribute is cleared before the mode is restored, and the error_code form keeps the
        // destructor from throwing if the folder is gone.
        if (m_immutable) {
            const int fd = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY);
            int flags = 0;
            if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            if (fd >= 0)
                ::close(fd);
        }
        std::error_code ec;
        fs::permissions(m_folder, fs::perms::owner_all, ec);
    }
    bool Works() const { return m_works; }

private:
    fs::path m_folder;
    bool m_immutable = false;
    bool m_works = false;
};

class AppIniTest : public ::testing::Test {
protected:
    // Declared first because every path below is built from it.
    fs::path root = test::makeTempFolder("appini");
    AppFolders folders = TestFolders(root);
    ScopedFolders scopedFolders{folders};
    TErrors errors;
    ScopedAppErrors scopedErrors{errors};
    test::RecordingNotifier notifier;
    // The same recorder is passed for both parameters, so shown messages and traces are both
    // collected here.
    ScopedNotifier scopedNotifier{notifier, notifier};
    fs::path file = folders.CommonAppData / std::string(kAppIniFileName);
    // The predecessor's INI file beside the program and its XML file in the documents folder; the
    // import reads them and renames them with an "Old_" prefix.
    fs::path userSettings = folders.ProgramFolder / "usersettings.ini";
    fs::path appSettings = folders.MyDocuments / "Quendaline" / "appsettings.ini";

    std::string Docs() const { return folders.CommonDocuments.string(); }
    std::string DefaultText() const { return ReplaceAll(kDefaultText, "<docs>", Docs()); }
    std::string Protocols() const { return Docs() + "/QuendalineKQ/Protocols"; }
    void WriteIni(const std::string& text) { WriteBytes(file, text); }
    // Reads the raw bytes so that line ends and byte-order marks can be compared exactly.
    std::string IniText() const { return ReadFileBytes(file); }

    std::vector<std::string> EntryTexts()
    {
        std::vector<std::string> texts;
        for (int i = 0; i < errors.Count(); ++i)
            texts.push_back(errors.Item(i)->Text);
        return texts;
    }
    bool HasEntry(const std::string& text)
    {
        const auto texts = EntryTexts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    // Returns the first logged entry with exactly this text, or nullptr, so that its severity and
    // origin fields can be checked.
    const TError* FindEntry(const std::string& text)
    {
        for (int i = 0; i < errors.Count(); ++i)
            if (errors.Item(i)->Text == text)
                return errors.Item(i);
        return nullptr;
    }
    // Lists the profiles in list order as "Name=values", the shape they take as keys in the file.
    std::vector<std::string> ProfileTexts(const TAppIni& ini) const
    {
        std::vector<std::string> out;
        for (int i = 0; i < ini.TableProfiles().Count(); ++i) {
            const auto p = ini.TableProfiles().Item(i);
            out.push_back(p->Name() + "=" + p->ToString());
        }
        return out;
    }
};

TEST_F(AppIniTest, AMissingFileIsRecreatedFromTheDefaultText)
{
    // Constructing the object does the whole start-up: it checks for the file, writes the default
    // text when the file is missing, and reads the keys.
    const TAppIni ini(file);

    const std::string path = file.string();
    ASSERT_EQ(notifier.Messages.size(), 1u);
    EXPECT_EQ(notifier.Messages[0].Kind, TMessageKind::mkWarning);
    // The box text has CRLF breaks and the log gets a shorter text of its own; both come from the
    // one missing file.
    EXPECT_EQ(notifier.Messages[0].Text, "The application ini-file: " + path +
                                             " is missing.\r\n\r\nA new, default file will be created.\r\n"
                                             "Note! Previously used settings will be lost.");
    const TError* missing = FindEntry("The application ini-file: " + path + " is missing");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->EType, eErrorInternal);
    EXPECT_EQ(missing->Severity, eErrSevWarning);
    EXPECT_EQ(missing->CodeUnit, "AppInifile");
    EXPECT_EQ(missing->Proc, "Create");
    EXPECT_TRUE(HasEntry("A default file will be created, used settings will be lost"));

    // The default text, with the default data folder written back.
    EXPECT_EQ(IniText(), ReplaceAll(DefaultText(), "ProjTreeDir=\r\n", "ProjTreeDir=" + DefaultDataFolder() + "\r\n"));
    EXPECT_EQ(ini.Version(), 4);
    EXPECT_TRUE(ini.UseStartForAll());
    EXPECT_TRUE(ini.ImportFullWaveform());
    EXPECT_FALSE(ini.AddToProjGrp());
    EXPECT_TRUE(ini.DebugLog());
    EXPECT_EQ(ini.ErrorLog(), "Default");
    EXPECT_EQ(ini.ProjTreeBaseLocation(), 1);
    EXPECT_EQ(ini.ProjTreeDir(), DefaultDataFolder());
    EXPECT_TRUE(ini.PathExists());
    EXPECT_EQ(ini.SpreadAndProtocolsDir(), Protocols());
    EXPECT_EQ(ini.KQStaticIpNo(), "192.168.23.1");
    // The single empty TreeDir1 and StartDest1 of the default text each read as one empty entry.
    EXPECT_EQ(ini.TreeDirs(), std::vector<std::string>{""});
    EXPECT_EQ(ini.StartDests(), std::vector<std::string>{""});
    EXPECT_EQ(ProfileTexts(ini), (std::vector<std::string>{"RES=" + kRes, "IP=" + kIp, "SP=" + kSp}));
    EXPECT_TRUE(ini.TableProfiles().Item(0)->IsFrozen());
}

TEST_F(AppIniTest, OnAFirstStartTheMissingFileIsRecordedWithoutABoxAndTheStorageIsTheProgramsChoice)
{
    // On a first start a missing file is expected, so no box is shown, yet both entries are still
    // logged.
    const TAppIni ini(file, /*firstStart=*/true);
    EXPECT_TRUE(notifier.Messages.empty());
    EXPECT_TRUE(HasEntry("The application ini-file: " + file.string() + " is missing"));
    EXPECT_TRUE(HasEntry("A default file will be created, used settings will be lost"));
    EXPECT_EQ(IniText(), ReplaceAll(DefaultText(), "ProjTreeDir=\r\n", "ProjTreeDir=" + DefaultDataFolder() + "\r\n"));
    EXPECT_TRUE(ini.StorageChosenByProgram());
}

TEST_F(AppIniTest, OnlyTheSharedDocumentsFolderIsTheProgramsOwnStorage)
{
    TAppIni ini(file);
    const struct {
        int Base;
        std::string Dir;
        bool Own;
    } cases[] = {
        {1, DefaultDataFolder(), true},
        {1, DefaultDataFolder() + "/", true},
        {1, DefaultDataFolder() + "/../Quendaline", true},
        {2, DefaultDataFolder(), false},
        {1, (root / "elsewhere/Quendaline").string(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Dir);
        // Only base location 1 with a folder that normalizes to the default data folder counts. A
        // trailing slash or a ".." step back to the same place still matches. Base 2 never
        // matches, and neither does another folder with the same last name.
        ini.SetProjTreeBaseLocation(c.Base);
        ini.SetProjTreeDir(c.Dir);
        EXPECT_EQ(ini.StorageChosenByProgram(), c.Own);
    }
}

TEST_F(AppIniTest, TheHiddenCommandWritesTheDefaultTextBesideTheSettings)
{
    TAppIni ini(file);
    const fs::path target = file.parent_path() / std::string(kDefaultIniFileName);
    // The written text is the bare default, without the ProjTreeDir fill-in that a created
    // settings file gets.
    ini.CreateDefaultIni(target);
    EXPECT_EQ(ReadFileBytes(target), DefaultText());

    // A failure is only recorded.
    const fs::path nowhere = root / "missing" / std::string(kDefaultIniFileName);
    ini.CreateDefaultIni(nowhere);
    EXPECT_FALSE(fs::exists(nowhere));
    const TError& last = *errors.Item(errors.Count() - 1);
    // Compared as a prefix because the recorded text continues past the path.
    EXPECT_EQ(last.Text.rfind("Unable to create default application inifile: " + nowhere.string(), 0), 0u);
    EXPECT_EQ(last.Proc, "CreateDefaultIni");
}

TEST_F(AppIniTest, KeysAreReadWithTheirDefaultRules)
{
    // Only this protocols folder exists, so the case naming <root>/gone has to fall back to the
    // default.
    fs::create_directories(root / "protocols");
    struct Case {
        const char* application;  // body of [Application]
        int location;
        std::string projTreeDir;
        std::string protocols;
        const char* writtenBack;  // a line the file holds afterwards
    } cases[] = {
        // no location: 2, written back
        {"ProjTreeDir=/data\r\n", 2, "/data", Protocols(), "ProjTreeBaseLocation=2"},
        // a location that names nothing reads like a missing one
        {"ProjTreeBaseLocation=7\r\n", 2, "", Protocols(), "ProjTreeBaseLocation=2"},
        {"ProjTreeBaseLocation=abc\r\n", 2, "", Protocols(), "ProjTreeBaseLocation=2"},
        // location 1 keeps a folder it has, and fills in the default when empty
        {"ProjTreeBaseLocation=1\r\nProjTreeDir=/mine\r\n", 1, "/mine", Protocols(), "ProjTreeDir=/mine"},
        {"ProjTreeBaseLocation=1\r\n", 1, DefaultDataFolder(), Protocols(), "ProjTreeDir="},
        // a protocols folder that exists is kept; one that does not is replaced
        {"ProjTreeBaseLocation=2\r\nSpreadAndProtocolsDir=<root>/protocols\r\n", 2, "",
         (root / "protocols").string(), "SpreadAndProtocolsDir=<root>/protocols"},
        {"ProjTreeBaseLocation=2\r\nSpreadAndProtocolsDir=<root>/gone\r\n", 2, "", Protocols(),
         "SpreadAndProtocolsDir=<docs>/QuendalineKQ/Protocols"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.application);
        // Each case writes a file holding only a header and an [Application] body, so every other
        // key takes its fallback.
        WriteIni(ReplaceAll("[Header]\r\nVersion=4\r\n[Application]\r\n" + std::string(c.application), "<root>",
                            root.string()));
        const TAppIni ini(file);
        EXPECT_EQ(ini.ProjTreeBaseLocation(), c.location);
        EXPECT_EQ(ini.ProjTreeDir(), c.projTreeDir);
        EXPECT_EQ(ini.SpreadAndProtocolsDir(), c.protocols);
        const std::string line = ReplaceAll(ReplaceAll(c.writtenBack, "<root>", root.string()), "<docs>", Docs());
        // For the location-1 case with no folder, the line written back carries the default data
        // folder after "ProjTreeDir=".
        EXPECT_NE(IniText().find(line + (std::string(c.writtenBack) == "ProjTreeDir=" ? DefaultDataFolder() : "") +
                                 "\r\n"),
                  std::string::npos);
        // Defaults of keys that are missing.
        EXPECT_FALSE(ini.UseStartForAll());
        EXPECT_TRUE(ini.ImportFullWaveform());
        EXPECT_FALSE(ini.DebugLog());
        EXPECT_EQ(ini.ErrorLog(), "Default");
        EXPECT_EQ(ini.Version(), 4);
    }
    EXPECT_TRUE(notifier.Messages.empty());
}

// A version-2 file as older programs left it: 28 items per profile, a comment
// and a blank line inside the section, a start folder with many commas after it.
const std::string kVersion2 =
    "[Header]\r\n"
    "Version=2\r\n"
    "[Application]\r\n"
    "ProjTreeBaseLocation=2\r\n"
    "[StaticTableProfiles]\r\n"
    "; my profiles\r\n"
    "Mine=0,1,1,1,1,1,1,1,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1\r\n"
    "\r\n"
    "res=1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1\r\n"
    "IP=1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\r\n"
    "[RecUsedStartDests]\r\n"
    "StartDest1=/a,b,c,d,e,f,g,h,i\r\n";

TEST_F(AppIniTest, OldLayoutsAreUpgradedStepByStep)
{
    const std::string mineWidened = "Mine=0,1,1,1,1,1,1,1,1,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1";
    const std::string resWidened = "res=1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1";
    const std::string ipWidened = "IP=1,0,0,0,0,0,0,0,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0";
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> profiles;
        std::vector<int> steps;  // the "has been upgraded to version" entries
        int storedVersion;
    } cases[] = {
        // Step 3 adds the defaults it lacks (the user's "IP" stays; "res" is
        // another profile than "RES"), step 4 widens only the 28-item values.
        {"version 2", kVersion2, {"RES=" + kRes, "SP=" + kSp, mineWidened, resWidened, ipWidened}, {3, 4}, 4},
        {"version 2 without profiles", "[Header]\r\nVersion=2\r\n[Application]\r\nProjTreeBaseLocation=2\r\n",
         {"RES=" + kRes, "IP=" + kIp, "SP=" + kSp}, {3, 4}, 4},
        {"version 3", ReplaceAll(kVersion2, "Version=2", "Version=3"), {mineWidened, resWidened, ipWidened}, {4}, 4},
        {"version not a number", "[Header]\r\nVersion=abc\r\n[Application]\r\nProjTreeBaseLocation=2\r\n", {}, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteIni(c.text);
        const int before = errors.Count();
        const TAppIni ini(file);
        EXPECT_EQ(ini.Version(), 4);
        // Reads the stored number straight from the file, so a version changed only in memory can
        // be told apart from one written back.
        EXPECT_EQ(TIniFile(file).ReadInteger("Header", "Version", 0), c.storedVersion);
        EXPECT_EQ(ProfileTexts(ini), c.profiles);
        std::vector<int> steps;
        // Only entries logged by this construction count, because the log carries over from the
        // earlier cases.
        for (int i = before; i < errors.Count(); ++i)
            for (int step = 1; step <= 4; ++step)
                if (errors.Item(i)->Text ==
                    "Application ini-file: VantrelApp.ini has been upgraded to version " + std::to_string(step))
                    steps.push_back(step);
        EXPECT_EQ(steps, c.steps);
        // Only the version-2 and version-3 texts hold the comment and the start folder with
        // commas.
        if (c.text.find("; my profiles") != std::string::npos) {
            // Lines outside the profiles stay as they were.
            EXPECT_NE(IniText().find("; my profiles\r\n"), std::string::npos);
            EXPECT_NE(IniText().find("StartDest1=/a,b,c,d,e,f,g,h,i\r\n"), std::string::npos);
            EXPECT_EQ(ini.StartDests(), std::vector<std::string>{"/a,b,c,d,e,f,g,h,i"});
        }
    }
    EXPECT_TRUE(notifier.Messages.empty());
}

TEST_F(AppIniTest, VersionsItCannotHandleStopStartUp)
{
    const std::string exitBox = "Upgrade failed. Problem needs to be handled manually. This program will exit";
    const std::vector<test::ShownMessage> upgradeBoxes = {
        {TMessageKind::mkWarning, "The old usersettings ini-file: " + userSettings.string() +
                                      " is missing.\r\n\r\nPreviously used settings might be lost."},
        {TMessageKind::mkWarning,
         "The old appini file: " + appSettings.string() + " is missing.\r\n\r\nPreviously used settings might be lost."},
        {TMessageKind::mkError, exitBox},
    };
    struct Case {
        const char* version;
        std::string error;
        std::vector<test::ShownMessage> boxes;
    } cases[] = {
        {"5", "Program Ini version 5 cannot be handled. KQ Vantrel software should be upgraded",
         {{TMessageKind::mkInformation,
           "Program Ini version 5 cannot be handled. KQ Vantrel software should be upgraded. This program will exit"}}},
        {"0", "Program ini version 0 could not be upgraded to 4", upgradeBoxes},
        // Ends at once instead of running two billion empty steps.
        {"-2000000000", "Program ini version -2000000000 could not be upgraded to 4", upgradeBoxes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        WriteIni("[Header]\r\nVersion=" + std::string(c.version) + "\r\n");
        notifier.Messages.clear();
        notifier.Traces.clear();
        try {
            TAppIni ini(file);
            ADD_FAILURE() << "no exception";
        } catch (const EInifileError& e) {
            EXPECT_EQ(e.what(), c.error);
        }
        // Version 5 gets a single information box. Version 0 and below first try the legacy
        // import, whose two missing files each raise a warning, and then show the error box.
        ASSERT_EQ(notifier.Messages.size(), c.boxes.size());
        for (std::size_t i = 0; i < c.boxes.size(); ++i) {
            EXPECT_EQ(notifier.Messages[i].Kind, c.boxes[i].Kind);
            EXPECT_EQ(notifier.Messages[i].Text, c.boxes[i].Text);
        }
        if (c.boxes.size() > 1) {
            // The upgrade's fallback branch sends the same text both as a trace and as a log
            // entry.
            EXPECT_EQ(notifier.Traces, std::vector<std::string>{"UpgradeAppIni: Else clause liLoop: 1"});
            EXPECT_TRUE(HasEntry("UpgradeAppIni: Else clause liLoop: 1"));
        }
    }
}

// The predecessor's settings: an INI file beside the program and an XML file
// in the documents folder.
const std::string kUserSettings =
    "[UserSettings]\r\n"
    "Last used directory=/legacy/last\r\n"
    "[Directory]\r\n"
    "Spreads and Protocols=<root>/legacyprotocols\r\n"
    "Update=/legacy/update\r\n"
    "[ImportFromKQSettings]\r\n"
    "Path=/legacy/import\r\n"
    "IncludeFullWaveForm=0\r\n"
    "[RecentlyConnectedKQIP]\r\n"
    "0=10.0.0.7\r\n"
    "[RecentlyOpenedProjects]\r\n"
    "b=/legacy/p1\r\n"
    "a=/legacy/p2\r\n"
    "[StaticTableProfiles]\r\n"
    "Legacy=0,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1\r\n";

// Two Storage elements with an unrelated element between them. The import takes the last Storage,
// so "/early" and the first element's option never show up in the results.
std::string AppSettingsXml(const std::string& option)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
           "<ApplicationSettings xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\r\n"
           "  <Storage StorageOption=\"3\" StorageOtherPath=\"/early\" />\r\n"
           "  <Other StorageOption=\"9\" />\r\n"
           "  <Storage StorageOption=\"" + option + "\" StorageOtherPath=\"/legacy/storage\" />\r\n"
           "</ApplicationSettings>\r\n";
}

TEST_F(AppIniTest, ThePredecessorsSettingsAreTakenOverOnce)
{
    fs::create_directories(root / "legacyprotocols");
    // Option 0 adds this documents tree after the two recent projects and before the storage path.
    const std::string storageTree = Docs() + "/Quendaline";
    struct Case {
        const char* option;
        int location;
        std::vector<std::string> treeDirs;
    } cases[] = {
        {"0", 2, {"/legacy/p1", "/legacy/p2", storageTree, "/legacy/storage"}},
        {"1", 1, {"/legacy/p1", "/legacy/p2", "/legacy/storage"}},
        {"2", 2, {"/legacy/p1", "/legacy/p2", "/legacy/storage"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        // Removing both legacy folders and rewriting the settings file clears the previous case's
        // renamed files and its LegacyImported flag.
        fs::remove_all(folders.ProgramFolder);
        fs::remove_all(appSettings.parent_path());
        WriteIni(DefaultText());
        WriteBytes(userSettings, ReplaceAll(kUserSettings, "<root>", root.string()));
        WriteBytes(appSettings, AppSettingsXml(c.option));

        const TAppIni ini(file);
        EXPECT_TRUE(notifier.Messages.empty());
        // Each legacy key lands on its own setting. The two project entries keep file order, not
        // key order: "b" comes before "a".
        EXPECT_EQ(ini.LastUsedDir(), "/legacy/last");
        EXPECT_EQ(ini.SpreadAndProtocolsDir(), (root / "legacyprotocols").string());
        EXPECT_EQ(ini.UpdateDir(), "/legacy/update");
        EXPECT_EQ(ini.ImportDir(), "/legacy/import");
        EXPECT_FALSE(ini.ImportFullWaveform());
        EXPECT_EQ(ini.RecUsedIPNo(), "10.0.0.7");
        EXPECT_EQ(ini.ProjTreeBaseLocation(), c.location);
        EXPECT_EQ(ini.ProjTreeDir(), "/legacy/storage");
        EXPECT_EQ(ini.TreeDirs(), c.treeDirs);
        EXPECT_EQ(ini.StartDests(), std::vector<std::string>{"/legacy/import"});
        // The legacy profiles come first and reach the file with the next Save.
        EXPECT_EQ(ProfileTexts(ini), (std::vector<std::string>{
                                         "Legacy=0,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1",
                                         "RES=" + kRes, "IP=" + kIp, "SP=" + kSp}));
        EXPECT_EQ(ini.Version(), 4);

        // Afterwards both legacy files carry the "Old_" prefix, and the header flag marks the
        // import as done.
        EXPECT_FALSE(fs::exists(userSettings));
        EXPECT_TRUE(fs::exists(folders.ProgramFolder / "Old_usersettings.ini"));
        EXPECT_FALSE(fs::exists(appSettings));
        EXPECT_TRUE(fs::exists(appSettings.parent_path() / "Old_appsettings.ini"));
        EXPECT_TRUE(TIniFile(file).ReadBool("Header", "LegacyImported", false));
    }
}

TEST_F(AppIniTest, AnUnreadableLegacyFileIsPassedOverAndStillRenamed)
{
    // An empty file, an unclosed element, a wrong root, a non-numeric option, missing attributes,
    // two roots, a bare ampersand, an entity declaration, an external DTD reference and invalid
    // UTF-8 are each treated as unreadable.
    const char* bad[] = {
        "",
        "<ApplicationSettings><Storage StorageOption=\"1\"",
        "<Settings><Storage StorageOption=\"1\" /></Settings>",
        "<ApplicationSettings><Storage StorageOption=\"one\" /></ApplicationSettings>",
        "<ApplicationSettings><Storage /></ApplicationSettings>",
        "<ApplicationSettings/><ApplicationSettings/>",
        "<ApplicationSettings><Storage StorageOption=\"1\" StorageOtherPath=\"a&b\" /></ApplicationSettings>",
        "<!DOCTYPE ApplicationSettings [<!ENTITY e \"/evil\">]>"
        "<ApplicationSettings><Storage StorageOption=\"2\" StorageOtherPath=\"&e;\" /></ApplicationSettings>",
        "<!DOCTYPE ApplicationSettings SYSTEM \"http://127.0.0.1:1/x.dtd\">"
        "<ApplicationSettings><Storage StorageOption=\"2\" /></ApplicationSettings>",
        "<ApplicationSettings><Storage StorageOption=\"2\" StorageOtherPath=\"\xFF\xFE\" /></ApplicationSettings>",
    };
    for (const char* xml : bad) {
        SCOPED_TRACE(xml);
        fs::remove_all(folders.ProgramFolder);
        fs::remove_all(appSettings.parent_path());
        WriteIni(DefaultText());
        WriteBytes(userSettings, "[UserSettings]\r\nLast used directory=/legacy/last\r\n");
        WriteBytes(appSettings, xml);
        notifier.Messages.clear();

        std::unique_ptr<TAppIni> ini;
        // Failing to read the XML must not throw; the INI file is still read and both files are
        // still renamed.
        ASSERT_NO_THROW(ini = std::make_unique<TAppIni>(file));
        EXPECT_EQ(ini->LastUsedDir(), "/legacy/last");
        // Nothing from the XML applies, so the location and folder stay as the default text set
        // them.
        EXPECT_EQ(ini->ProjTreeBaseLocation(), 1);  // as the file had it
        EXPECT_EQ(ini->ProjTreeDir(), DefaultDataFolder());
        ASSERT_EQ(notifier.Messages.size(), 1u);
        EXPECT_EQ(notifier.Messages[0].Kind, TMessageKind::mkWarning);
        EXPECT_EQ(notifier.Messages[0].Text, "The old appini file: " + appSettings.string() +
                                                 " could not be read.\r\n\r\nPreviously used settings might be lost.");
        bool logged = false;
        for (const auto& text : EntryTexts())
            logged = logged || text.rfind("The old appini file could not be read: " + appSettings.string(), 0) == 0;
        EXPECT_TRUE(logged);
        EXPECT_TRUE(fs::exists(appSettings.parent_path() / "Old_appsettings.ini"));
        EXPECT_TRUE(fs::exists(folders.ProgramFolder / "Old_usersettings.ini"));
    }
}

TEST_F(AppIniTest, AnUnreadableLegacyIniFileIsPassedOverAndStillRenamed)
{
    WriteIni(DefaultText());
    // A folder under the file's name cannot be read as a file, which drives the import down its
    // error path.
    fs::create_directories(userSettings);  // something under that name that no one can read as a file
    WriteBytes(appSettings, AppSettingsXml("2"));

    std::unique_ptr<TAppIni> ini;
    ASSERT_NO_THROW(ini = std::make_unique<TAppIni>(file));
    // The XML is still applied although the INI file failed, and the flag is still set.
    EXPECT_EQ(ini->ProjTreeDir(), "/legacy/storage");  // the readable file still counts
    bool logged = false;
    for (int i = 0; i < errors.Count(); ++i) {
        const TError& e = *errors.Item(i);
        if (e.Text.rfind("Unable to handle old application inifile: " + userSettings.string(), 0) == 0) {
            logged = true;
            EXPECT_EQ(e.Severity, eErrSevWarning);
            EXPECT_EQ(e.Proc, "ReadOldSettings");
        }
    }
    EXPECT_TRUE(logged);
    EXPECT_TRUE(fs::exists(folders.ProgramFolder / "Old_usersettings.ini"));
    EXPECT_TRUE(TIniFile(file).ReadBool("Header", "LegacyImported", false));
}

TEST_F(AppIniTest, AFailedRenameNeverImportsStaleSettingsAgain)
{
    WriteIni(DefaultText());
    WriteBytes(userSettings, ReplaceAll(kUserSettings, "<root>", root.string()));
    {
        TAppIni first(file);
        EXPECT_EQ(first.LastUsedDir(), "/legacy/last");
        first.SetLastUsedDir("/newer");
        first.Save();
    }
    // The legacy file back under its own name, as a rename that failed leaves
    // it (on any file system, for any user).
    fs::rename(folders.ProgramFolder / "Old_usersettings.ini", userSettings);
    // The LegacyImported flag written by the first run stops a second import, so the newer value
    // survives.
    const TAppIni second(file);
    EXPECT_EQ(second.LastUsedDir(), "/newer");
    // Four is the legacy profile plus the three defaults.
    EXPECT_EQ(second.TableProfiles().Count(), 4);  // the legacy profile is not added twice
    EXPECT_TRUE(fs::exists(userSettings));
}

TEST_F(AppIniTest, ARenameRefusedByTheFolderIsRecorded)
{
    WriteIni(DefaultText());
    WriteBytes(userSettings, ReplaceAll(kUserSettings, "<root>", root.string()));
    {
        // The guard has to outlive both instances; it is undone at the end of the scope so that
        // the temporary root can be removed.
        ReadOnlyFolder readOnly(folders.ProgramFolder);
        if (!readOnly.Works())
            GTEST_SKIP() << "this file system cannot make a folder read-only for this user";
        TAppIni first(file);
        EXPECT_EQ(first.LastUsedDir(), "/legacy/last");
        // A refused rename leaves the file where it was, and only a logged warning records it.
        EXPECT_TRUE(fs::exists(userSettings));
        bool warned = false;
        for (const auto& text : EntryTexts())
            warned = warned || text.rfind("The old settings file: " + userSettings.string() + " could not be renamed", 0) == 0;
        EXPECT_TRUE(warned);
        first.SetLastUsedDir("/newer");
        first.Save();

        TAppIni second(file);
        EXPECT_EQ(second.LastUsedDir(), "/newer");
        EXPECT_EQ(second.TableProfiles().Count(), 4);  // the legacy profile is not added twice
    }
}

TEST_F(AppIniTest, RecentlyUsedListsKeepTenFoldersMostRecentLast)
{
    WriteIni(DefaultText());
    {
        TAppIni ini(file);
        ASSERT_EQ(ini.TreeDirs(), std::vector<std::string>{""});
        // Eleven folders overflow the ten-entry list, so /d1 drops out; then the repeated /d5, in
        // other letter case, is taken out of the middle.
        for (int i = 1; i <= 11; ++i)
            ini.SetProjTreeDir("/d" + std::to_string(i));
        ini.SetProjTreeDir("/D5");  // the same folder in other letter case moves to the end
        const std::vector<std::string> expected = {"/d2", "/d3", "/d4", "/d6", "/d7",
                                                   "/d8", "/d9", "/d10", "/d11", "/D5"};
        EXPECT_EQ(ini.TreeDirs(), expected);
        // The empty entry read at start is skipped when the list is written.
        const TError* skipped = FindEntry("An empty TreeDir1 is being skipped");
        ASSERT_NE(skipped, nullptr);
        EXPECT_EQ(skipped->EType, eErrorNormal);
        EXPECT_EQ(skipped->Proc, "WriteTreeDirs");
        // The setters write the list as TreeDir1..TreeDirN in list order.
        TIniPairs written;
        for (std::size_t i = 0; i < expected.size(); ++i)
            written.emplace_back("TreeDir" + std::to_string(i + 1), expected[i]);
        EXPECT_EQ(TIniFile(file).ReadSectionPairs("RecUsedProjTrees"), written);

        ini.SetImportDir("/s1");
        ini.SetImportDir("/s2");
        EXPECT_EQ(TIniFile(file).ReadSectionPairs("RecUsedStartDests"),
                  (TIniPairs{{"StartDest1", "/s1"}, {"StartDest2", "/s2"}}));
    }
    {
        TAppIni ini(file);
        EXPECT_EQ(ini.StartDests(), (std::vector<std::string>{"/s1", "/s2"}));
        // Save rewrites both lists with keys counted from 0, while the setters use TreeDirN and
        // StartDestN; reading accepts both shapes.
        ini.Save();
        EXPECT_EQ(TIniFile(file).ReadSectionPairs("RecUsedStartDests"), (TIniPairs{{"0", "/s1"}, {"1", "/s2"}}));
        EXPECT_EQ(TIniFile(file).ReadSection("RecUsedProjTrees").front(), "0");

        // Without an empty entry read at start, empty entries are written.
        ini.SetTreeDirs({"", "/x"});
        EXPECT_EQ(TIniFile(file).ReadSectionPairs("RecUsedProjTrees"), (TIniPairs{{"TreeDir1", ""}, {"TreeDir2", "/x"}}));
    }
    const TAppIni reloaded(file);
    EXPECT_EQ(reloaded.TreeDirs(), (std::vector<std::string>{"", "/x"}));
    EXPECT_EQ(reloaded.StartDests(), (std::vector<std::string>{"/s1", "/s2"}));
}

TEST_F(AppIniTest, SettersWriteOnlyTheirKeyAndInstancesShareTheFile)
{
    // The file holds a byte-order mark, upper- and lower-case names, a line ending in LF only,
    // comments and an unknown key.
    WriteIni("\xEF\xBB\xBF; settings of the field laptop\r\n"
             "[HEADER]\r\n"
             "version=4\n"
             "[application]\r\n"
             "; last folder\r\n"
             "lastuseddir = /old\r\n"
             "projtreebaselocation=2\r\n"
             "Custom=kept\r\n");
    TAppIni a(file);
    TAppIni b(file);
    // Each setter writes only its own key, so the two instances never overwrite each other's
    // values, although neither one reloads.
    a.SetLastUsedDir("/new");
    b.SetRecUsedIPNo("192.168.23.5");
    a.SetUpdateDir("/updates");
    b.SetSpreadAndProtocolsDir("");
    // A blank protocols folder is replaced by the default, and the attempt is logged.
    EXPECT_EQ(b.SpreadAndProtocolsDir(), Protocols());
    EXPECT_TRUE(HasEntry("Tried to set SpreadAndProtocolsDir to blank"));

    // The byte-order mark is gone and the LF line now ends in CRLF. The spaces around "=" are
    // dropped on the rewritten key, while existing keys keep their place and letter case. Comments
    // and the unknown key stay, and new keys are appended to the section in the order they were
    // set.
    EXPECT_EQ(IniText(), "; settings of the field laptop\r\n"
                         "[HEADER]\r\n"
                         "version=4\r\n"
                         "[application]\r\n"
                         "; last folder\r\n"
                         "lastuseddir=/new\r\n"
                         "projtreebaselocation=2\r\n"
                         "Custom=kept\r\n"
                         "SpreadAndProtocolsDir=" + Protocols() + "\r\n"
                         "RecUsedIPNo=192.168.23.5\r\n"
                         "UpdateDir=/updates\r\n");
    const TAppIni c(file);
    EXPECT_EQ(c.LastUsedDir(), "/new");
    EXPECT_EQ(c.RecUsedIPNo(), "192.168.23.5");
    EXPECT_EQ(c.UpdateDir(), "/updates");
}

TEST_F(AppIniTest, ASetterThatCannotWriteRaisesItsOwnText)
{
    WriteIni(DefaultText());
    TAppIni ini(file);
    // The settings folder turns into a plain file: nothing can be written.
    fs::remove_all(file.parent_path());
    WriteBytes(root / "data" / "QuendalineKQ", "");
    struct Case {
        std::function<void()> set;
        std::string text;
    } cases[] = {
        {[&] { ini.SetLastUsedDir("/x"); }, "Failed to write LastUsedDir"},
        {[&] { ini.SetLastExportDir("/x"); }, "Failed to write LastExportDir"},
        {[&] { ini.SetSpreadAndProtocolsDir("/x"); }, "Failed to write SpreadAndProtocolsDir"},
        {[&] { ini.SetUpdateDir("/x"); }, "Failed to write UpdateDir"},
        {[&] { ini.SetImportDir("/x"); }, "Failed to write ImportDir"},
        {[&] { ini.SetUseStartForAll(false); }, "Failed to write UseStartForAll"},
        {[&] { ini.SetImportFullWaveform(false); }, "Failed to write ImportFullWaveform"},
        {[&] { ini.SetAddToProjGrp(true); }, "Failed to write AddToProjGrp"},
        {[&] { ini.SetRecUsedProjGrp("g"); }, "Failed to write RecUsedProjGrp"},
        {[&] { ini.SetRecUsedIPNo("1.2.3.4"); }, "Failed to write RecUsedIPNo"},
        {[&] { ini.SetKQWiFiIPNo("1.2.3.4"); }, "Failed to write KQWiFiIPNo"},
        {[&] { ini.SetProjTreeBaseLocation(2); }, "Failed to write ProjTreeBaseLocation"},
        {[&] { ini.SetProjTreeDir("/tree"); }, "Failed to write ProjTreeDir: /tree"},
        {[&] { ini.SetTreeDirs({"/a"}); }, "Failed to write RecUsedProjTrees"},
        {[&] { ini.SetStartDests({"/a"}); }, "Failed to write RecUsedStartDests"},
        {[&] { ini.Save(); }, "Failed to write Application"},
    };
    // Each setter throws EInifileError with a text naming its key; the ProjTreeDir text adds the
    // folder, and Save's text names the [Application] section.
    for (const auto& c : cases) {
        try {
            c.set();
            ADD_FAILURE() << c.text << ": no exception";
        } catch (const EInifileError& e) {
            EXPECT_EQ(e.what(), c.text);
        }
    }
    // The values changed in memory all the same.
    EXPECT_EQ(ini.LastUsedDir(), "/x");
    EXPECT_EQ(ini.ProjTreeDir(), "/tree");
    EXPECT_EQ(ini.TreeDirs(), std::vector<std::string>{"/a"});
}

TEST_F(AppIniTest, ProfilesDifferingOnlyInCaseStayApart)
{
    WriteIni(DefaultText());
    {
        TAppIni ini(file);
        // Add appends a profile that CurrItem then returns; as the reload shows, a new profile's
        // values are all zero.
        ini.TableProfiles().Add();
        ini.TableProfiles().CurrItem()->SetName("res");
        ini.Save();
    }
    {
        TAppIni ini(file);
        EXPECT_EQ(ProfileTexts(ini), (std::vector<std::string>{"RES=" + kRes, "IP=" + kIp, "SP=" + kSp,
                                                               "res=0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"}));
        ini.TableProfiles().Add();
        ini.TableProfiles().CurrItem()->SetName("a=b");
        ini.SetLastUsedDir("/kept");
        try {
            ini.Save();
            ADD_FAILURE() << "no exception";
        } catch (const EInifileError& e) {
            // A name containing "=" cannot be written as a key, so Save throws before it writes
            // anything.
            EXPECT_EQ(std::string(e.what()), "The table profile name \"a=b\" cannot be saved: it contains \"=\"");
        }
        // Nothing of the refused save reached the file.
        EXPECT_EQ(TIniFile(file).ReadSectionPairs("StaticTableProfiles").size(), 4u);
        // "/kept" was written at once by SetLastUsedDir, and the refused Save does not undo it.
        EXPECT_EQ(TIniFile(file).ReadString("Application", "LastUsedDir", ""), "/kept");
    }
}

// A crash or power loss can leave zeros in the middle of the file: the damaged
// entry must not stop every later save.
TEST_F(AppIniTest, ZeroBytesLeftByACrashNeverBlockSaving)
{
    using namespace std::string_literals;
    // The damaged text repeats [RecUsedProjTrees], with NUL bytes inside a value and on a line of
    // their own.
    WriteIni(DefaultText() + "[RecUsedProjTrees]\r\ne=\0\r\n\0\0\0\0\r\n"s);
    TAppIni ini(file);
    EXPECT_NO_THROW(ini.Save());
    EXPECT_NO_THROW(ini.SetProjTreeDir("/chosen"));
    EXPECT_NO_THROW(ini.SetImportDir("/import"));
    const std::string text = IniText();
    // Saving strips every NUL byte and logs an entry that mentions zero bytes.
    EXPECT_EQ(text.find('\0'), std::string::npos);
    EXPECT_NE(text.find("ProjTreeDir=/chosen\r\n"), std::string::npos);
    EXPECT_EQ(TIniFile(file).ReadString("Application", "ImportDir", ""), "/import");
    const auto texts = EntryTexts();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                            [](const std::string& t) { return t.find("zero bytes") != std::string::npos; }));
}

TEST_F(AppIniTest, TheProgramsInstanceIsReachedThroughItsAccessor)
{
    EXPECT_FALSE(HasAppIni());
    // With no instance registered the accessor throws std::logic_error; ScopedAppIni registers one
    // only for its own scope.
    EXPECT_THROW(AppIni(), std::logic_error);
    WriteIni(DefaultText());
    TAppIni ini(file);
    {
        ScopedAppIni scoped(ini);
        EXPECT_EQ(&AppIni(), &ini);
    }
    EXPECT_FALSE(HasAppIni());
}

}  // namespace
}  // namespace qv
