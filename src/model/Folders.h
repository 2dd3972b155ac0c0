#pragma once
// Where the program keeps its files on this system. Tests point the program at
// folders of their own with `ScopedFolders`.

#include <filesystem>

namespace qv {

struct AppFolders {
    // Settings, the error log and the data-upload logs: $XDG_DATA_HOME/QuendalineKQ.
    std::filesystem::path CommonAppData;
    // The documents folder ($XDG_DOCUMENTS_DIR, user-dirs.dirs, else ~/Documents);
    // both the "common" and the user's documents folder map onto it.
    std::filesystem::path CommonDocuments;
    std::filesystem::path MyDocuments;
    // The folder of the running executable.
    std::filesystem::path ProgramFolder;
    // The private temporary folder of this process (made with mkdtemp, mode
    // 0700, on first use) that stands for the instrument-file working folder.
    // Empty until `TempFolder()` made it; a test may set it to a folder of its own.
    std::filesystem::path TempFolder;
    // Backups of project folders that a download replaces (persistent).
    std::filesystem::path BackupFolder;
};

// The user's home folder: $HOME, else the password database's entry, else "/".
std::filesystem::path HomeFolder();

// The folders of this process, from the environment on first use.
const AppFolders& Folders();

// The folders computed from the current environment (no folder is created,
// TempFolder is left empty).
AppFolders FoldersFromEnvironment();

// The private temporary folder: created on first call (mkdtemp of
// "$TMPDIR/OLMA-XXXXXX"); removed with its contents by `RemoveTempFolder` (the
// main window does so when it closes), after which a call makes a new one.
const std::filesystem::path& TempFolder();
void RemoveTempFolder();

// Replaces the process's folders for the lifetime of the object.
class ScopedFolders {
public:
    explicit ScopedFolders(AppFolders folders);
    ~ScopedFolders();
    ScopedFolders(const ScopedFolders&) = delete;
    ScopedFolders& operator=(const ScopedFolders&) = delete;

private:
    AppFolders m_previous;
    bool m_hadPrevious;
};

}  // namespace qv
