/*
 * Works out the program's folders from the environment and keeps them in one mutex-guarded state
 * shared by `Folders`, `TempFolder`, `RemoveTempFolder` and `ScopedFolders`. Each public entry
 * point takes the lock and goes through `CurrentLocked`, which fills the folders from
 * `FoldersFromEnvironment` the first time they are needed. The temporary folder is made on demand
 * and its path remembered, so that removal forgets only a folder this process created.
 */
#include "model/Folders.h"

#include <cstdlib>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "model/TextFile.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

struct FolderState {
    std::mutex mutex;
    std::optional<AppFolders> current;
    // The temporary folder this process made itself (removed at close).
    fs::path madeTempFolder;
};

FolderState& State()
{
    // A function-local static, built on the first call; C++ makes that first construction
    // thread-safe.
    static FolderState state;
    return state;
}

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// An XDG variable counts only when it holds an absolute path.
std::optional<fs::path> XdgVariable(const char* name)
{
    const std::string value = Environment(name);
    // An empty or relative value falls back to the caller's default.
    if (value.empty() || value.front() != '/')
        return std::nullopt;
    return fs::path(value);
}

// The documents entry of user-dirs.dirs: XDG_DOCUMENTS_DIR="$HOME/Documents"
// or an absolute path in double quotes.
std::optional<fs::path> DocumentsFromUserDirs(const fs::path& configHome, const fs::path& home)
{
    std::vector<std::string> lines;
    try {
        // A missing or unreadable file simply means there is no entry.
        lines = ReadTextLines(configHome / "user-dirs.dirs");
    } catch (const EFileError&) {
        return std::nullopt;
    }
    const std::string key = "XDG_DOCUMENTS_DIR=";
    for (const std::string& raw : lines) {
        std::string_view line(raw);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (line.substr(0, key.size()) != key)
            continue;
        line.remove_prefix(key.size());
        // The value must open with a double quote; fewer than two characters cannot hold an
        // opening and a closing quote.
        if (line.size() < 2 || line.front() != '"')
            continue;
        const size_t close = line.find('"', 1);
        if (close == std::string_view::npos)
            continue;
        std::string_view value = line.substr(1, close - 1);
        // For example "$HOME/Documents" loses "$HOME" and the slash, leaving "Documents", which
        // gives home/Documents; "$HOME" alone gives the home folder itself.
        if (value.substr(0, 5) == "$HOME") {
            value.remove_prefix(5);
            while (!value.empty() && value.front() == '/')
                value.remove_prefix(1);
            return value.empty() ? home : home / fs::path(value);
        }
        if (!value.empty() && value.front() == '/')
            return fs::path(value);
    }
    return std::nullopt;
}

fs::path ExecutableFolder()
{
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // When /proc/self/exe cannot be read, the working folder is used instead, or an empty path if
    // that fails too.
    return ec ? fs::current_path(ec) : exe.parent_path();
}

fs::path MakePrivateTempFolder()
{
    std::string base = Environment("TMPDIR");
    if (base.empty() || base.front() != '/')
        base = "/tmp";
    // mkdtemp replaces the trailing XXXXXX in place and creates the folder with mode 0700, so
    // `templ` becomes the created path.
    std::string templ = (fs::path(base) / "OLMA-XXXXXX").string();
    if (!::mkdtemp(templ.data()))
        throw EFileError(templ, "cannot create the temporary folder");
    return templ;
}

AppFolders& CurrentLocked(FolderState& s)
{
    // The caller must already hold `s.mutex`.
    if (!s.current)
        s.current = FoldersFromEnvironment();
    return *s.current;
}

}  // namespace

fs::path HomeFolder()
{
    std::string home = Environment("HOME");
    if (home.empty()) {
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
            home = pw->pw_dir;
    }
    return home.empty() ? fs::path("/") : fs::path(home);
}

AppFolders FoldersFromEnvironment()
{
    AppFolders f;
    const fs::path home = HomeFolder();
    const fs::path dataHome = XdgVariable("XDG_DATA_HOME").value_or(home / ".local/share");
    const fs::path configHome = XdgVariable("XDG_CONFIG_HOME").value_or(home / ".config");
    f.CommonAppData = dataHome / "QuendalineKQ";
    fs::path documents;
    if (auto env = XdgVariable("XDG_DOCUMENTS_DIR"))
        documents = *env;
    else if (auto fromFile = DocumentsFromUserDirs(configHome, home))
        documents = *fromFile;
    else
        documents = home / "Documents";
    f.CommonDocuments = documents;
    f.MyDocuments = documents;
    f.ProgramFolder = ExecutableFolder();
    f.BackupFolder = f.CommonAppData / "Backup";
    return f;
}

const AppFolders& Folders()
{
    FolderState& s = State();
    std::lock_guard lock(s.mutex);
    return CurrentLocked(s);
}

const fs::path& TempFolder()
{
    FolderState& s = State();
    std::lock_guard lock(s.mutex);
    AppFolders& f = CurrentLocked(s);
    // Empty means not made yet, or cleared after a self-made folder was removed.
    if (f.TempFolder.empty()) {
        f.TempFolder = MakePrivateTempFolder();
        s.madeTempFolder = f.TempFolder;
    } else {
        // A folder given by a test, or one removed earlier: (re)create it privately.
        std::error_code ec;
        if (!fs::is_directory(f.TempFolder, ec)) {
            fs::create_directories(f.TempFolder, ec);
            ::chmod(f.TempFolder.c_str(), 0700);
        }
    }
    return f.TempFolder;
}

void RemoveTempFolder()
{
    FolderState& s = State();
    std::lock_guard lock(s.mutex);
    AppFolders& f = CurrentLocked(s);
    if (f.TempFolder.empty())
        return;
    std::error_code ec;
    fs::remove_all(f.TempFolder, ec);
    // Only a self-made path is cleared, so the next `TempFolder` call makes a fresh one with
    // mkdtemp; a path a test gave stays set and is recreated by the other branch of `TempFolder`.
    if (f.TempFolder == s.madeTempFolder) {
        f.TempFolder.clear();
        s.madeTempFolder.clear();
    }
}

ScopedFolders::ScopedFolders(AppFolders folders)
{
    FolderState& s = State();
    std::lock_guard lock(s.mutex);
    // Recording whether folders existed lets the destructor reset the state to unset, so the next
    // `Folders()` reads the environment again.
    m_hadPrevious = s.current.has_value();
    if (m_hadPrevious)
        m_previous = *s.current;
    s.current = std::move(folders);
}

ScopedFolders::~ScopedFolders()
{
    FolderState& s = State();
    std::lock_guard lock(s.mutex);
    if (m_hadPrevious)
        s.current = m_previous;
    else
        s.current.reset();
}

}  // namespace qv
