#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/Folders.h"
#include "model/TextFile.h"
#include "model/UserNotifier.h"
#include "support/RecordingNotifier.h"
#include "support/isolated_environment.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

fs::path Env(const char* name)
{
    return std::getenv(name);
}

TEST(Folders, MapsTheXdgFolders)
{
    const AppFolders f = FoldersFromEnvironment();
    EXPECT_EQ(f.CommonAppData, Env("XDG_DATA_HOME") / "QuendalineKQ");
    EXPECT_EQ(f.BackupFolder, Env("XDG_DATA_HOME") / "QuendalineKQ" / "Backup");
    EXPECT_EQ(f.CommonDocuments, Env("XDG_DOCUMENTS_DIR"));
    EXPECT_EQ(f.MyDocuments, f.CommonDocuments);
    EXPECT_EQ(f.ProgramFolder, fs::read_symlink("/proc/self/exe").parent_path());
    EXPECT_TRUE(f.TempFolder.empty());
    EXPECT_FALSE(fs::exists(f.CommonAppData));  // nothing is created
}

// Puts the named variables back as they were, so the tests after this one in
// the same process see the isolated environment.
class RestoredEnvironment {
public:
    explicit RestoredEnvironment(std::initializer_list<const char*> names)
    {
        for (const char* name : names) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    ~RestoredEnvironment()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                ::setenv(name, value->c_str(), 1);
            else
                ::unsetenv(name);
        }
    }
    RestoredEnvironment(const RestoredEnvironment&) = delete;
    RestoredEnvironment& operator=(const RestoredEnvironment&) = delete;

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;
};

TEST(Folders, DocumentsFolderFallsBackToUserDirsThenHome)
{
    const RestoredEnvironment restore{"HOME", "XDG_DOCUMENTS_DIR", "XDG_DATA_HOME"};
    const fs::path home = Env("HOME");
    ::unsetenv("XDG_DOCUMENTS_DIR");
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(FoldersFromEnvironment().CommonDocuments, home / "Documents");
    EXPECT_EQ(FoldersFromEnvironment().CommonAppData, home / ".local/share/QuendalineKQ");

    const fs::path dirs = Env("XDG_CONFIG_HOME") / "user-dirs.dirs";
    WriteFileAtomic(dirs, "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                          "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    EXPECT_EQ(FoldersFromEnvironment().CommonDocuments, home / "Dokumente");
    WriteFileAtomic(dirs, "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n");
    EXPECT_EQ(FoldersFromEnvironment().CommonDocuments, fs::path("/srv/docs"));

    // A relative value is not a usable folder and is ignored.
    ::setenv("XDG_DOCUMENTS_DIR", "relative/docs", 1);
    EXPECT_EQ(FoldersFromEnvironment().CommonDocuments, fs::path("/srv/docs"));

    // Without HOME the password database names the home folder.
    EXPECT_EQ(HomeFolder(), home);
    ::unsetenv("HOME");
    const passwd* pw = ::getpwuid(::getuid());
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(HomeFolder(), fs::path(pw->pw_dir));
    ::setenv("HOME", home.c_str(), 1);
}

TEST(Folders, PrivateTempFolderIsMadeOnUseAndRemoved)
{
    const fs::path first = TempFolder();
    EXPECT_EQ(first.parent_path(), Env("TMPDIR"));
    EXPECT_EQ(first.filename().string().rfind("OLMA-", 0), 0u);
    struct stat st {};
    ASSERT_EQ(::stat(first.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(TempFolder(), first);
    EXPECT_EQ(Folders().TempFolder, first);

    WriteFileAtomic(first / "SerialNo.txt", "KQ-1");
    RemoveTempFolder();
    EXPECT_FALSE(fs::exists(first));
    const fs::path second = TempFolder();
    EXPECT_NE(second, first);
    EXPECT_TRUE(fs::is_directory(second));
}

TEST(Folders, ScopedFoldersReplaceAndRestore)
{
    const fs::path appData = Folders().CommonAppData;
    const fs::path mine = test::makeTempFolder();
    {
        AppFolders f;
        f.CommonAppData = mine / "data";
        f.TempFolder = mine / "olma";
        ScopedFolders scope(f);
        EXPECT_EQ(Folders().CommonAppData, mine / "data");
        EXPECT_EQ(TempFolder(), mine / "olma");
        EXPECT_TRUE(fs::is_directory(mine / "olma"));
        RemoveTempFolder();
        EXPECT_FALSE(fs::exists(mine / "olma"));
    }
    EXPECT_EQ(Folders().CommonAppData, appData);
}

TEST(UserNotifier, DefaultWritesToStderrAndAnswersNo)
{
    testing::internal::CaptureStderr();
    Notifier().Warning("Disk nearly full");
    const TAnswer answer = Notifier().Ask("Delete the project?", true);
    Trace().Trace("trace line");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, TAnswer::aNo);
    EXPECT_NE(err.find("Disk nearly full"), std::string::npos);
    EXPECT_NE(err.find("Delete the project?"), std::string::npos);
    EXPECT_NE(err.find("trace line"), std::string::npos);
}

TEST(UserNotifier, ScopedNotifierInstallsAndRestores)
{
    test::RecordingNotifier outer, inner;
    ScopedNotifier a(outer);
    {
        inner.Answers.push_back(TAnswer::aYes);
        ScopedNotifier b(inner, inner);
        Notifier().Error("boom");
        EXPECT_EQ(Notifier().Ask("sure?"), TAnswer::aYes);
        Trace().Trace("t");
    }
    Notifier().Information("after");
    EXPECT_EQ(inner.Texts(), (std::vector<std::string>{"boom"}));
    EXPECT_EQ(inner.Messages[0].Kind, TMessageKind::mkError);
    EXPECT_EQ(inner.Questions, std::vector<std::string>{"sure?"});
    EXPECT_EQ(inner.Traces, std::vector<std::string>{"t"});
    EXPECT_EQ(outer.Texts(), std::vector<std::string>{"after"});
}

}  // namespace
}  // namespace qv
