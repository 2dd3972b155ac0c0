#pragma once
// The owner of every project group on this computer and of the projects file
// "projects.olmaproj" that lists them: loading and saving the file, linking
// project databases that lie on disk, adding downloaded projects, removing
// groups and projects, reloading everything, and exporting a task.
//
// The file is never lost: it is replaced atomically, and after a load that
// failed or stopped early the next save first keeps a dated copy of the old
// file beside it. A project that cannot be opened when the file loads stays
// in the file unchanged (and is listed as unavailable) instead of vanishing
// at the next save.

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "controllers/DataExporter.h"
#include "controllers/ProjectsFile.h"
#include "instrument/KQProject.h"
#include "model/InternalProject.h"

namespace qv {

inline constexpr const char* kProjectHandlerUnit = "ProjectHandler";

// The projects file could not be read, or reading stopped at an entry it
// cannot trust; what was read before stays loaded.
class EProjectsFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A project of the projects file that could not be opened: its entry as it
// stands, written back unchanged, and why it is unavailable.
struct TUnavailableProject {
    TProjectsFileProject Entry;
    std::string Reason;
    // The loaded project it followed in its group (nullptr: the group's
    // start), so that saving keeps the file's order.
    const TInternalProject* After = nullptr;
};

class TProjectHandler {
public:
    using TProjectGroups = std::vector<std::unique_ptr<TInternalProjectGroup>>;

    TProjectHandler() = default;
    TProjectHandler(const TProjectHandler&) = delete;
    TProjectHandler& operator=(const TProjectHandler&) = delete;

    // Callers add new groups to this list directly.
    TProjectGroups& ProjectGroups() { return m_groups; }
    // The folder of the projects file, with a trailing separator.
    std::filesystem::path ProjectsDir() const { return m_file.parent_path() / ""; }
    void SetProjectsDir(const std::filesystem::path& folder);
    const std::filesystem::path& ProjectsFile() const { return m_file; }

    bool ProjGroupExists(const std::string& psName) const;
    // "New project group" + the smallest free number from 0.
    std::string UniqueName() const;

    // Creates a missing file, then reads it in place of the current groups.
    // False for a file of another extension or a document that is not a
    // projects file; EProjectsFileError for one that is not well-formed or
    // holds an untrustworthy task entry (the groups before it stay).
    bool LoadProjectGroups();
    // Writes every group, project, task and disabled row; false on failure
    // (a warning in the error list).
    bool Save();
    // Rebuilds everything from the file; no object a caller held survives.
    void HardReset();

    // Both free what they take out; no file on disk is touched.
    void RemoveProjectGroup(TInternalProjectGroup* pcProjectGroup);
    void RemoveProject(TInternalProjectGroup& pcParentGroup, TInternalProject* pcProject);
    void UnLinkProject(TInternalProjectGroup& pcParentGroup, TInternalProject* pcProject)
    {
        RemoveProject(pcParentGroup, pcProject);
    }

    // The projects of a group that could not be opened at the last load.
    std::vector<const TUnavailableProject*> UnavailableProjects(const TInternalProjectGroup& group) const;
    // Drops such an entry from the file's next save.
    void RemoveUnavailableProject(const TUnavailableProject* entry);

    // Writes one task in one format (a `TExportFormats` value) with the
    // options of the task dataset's filter; false when nothing was written
    // (the user has been told why). A value outside the formats throws
    // "TExportFormats: Unexpected format value".
    bool ExportToFile(TInternalTask& pcTask, const std::filesystem::path& psFilePath,
                      const std::string& psProjectName, int peExportFormat);

    // A project just downloaded from an instrument.
    bool AddProjectToProjectGroup(const TKQProject& pcProjectInfo, TInternalProjectGroup& pcProjectGroup);
    // Links a ".db", an old per-project file (".OLMA", ".quendaline") or a
    // "project_name.txt" (the "project.db" beside it). False for another
    // extension, and for a ".txt" without a database beside it (the user is
    // told). A database that does not open throws.
    bool LinkDatabaseToProjectGroup(const std::filesystem::path& psFilePath, TInternalProjectGroup& pcProjectGroup);
    // A ".db" inside the data folder, added as not linked.
    bool AddProjectFromInstrumentToProjectGroup(const std::string& psProjectName,
                                                const std::filesystem::path& psFileName,
                                                const std::string& psFolderName,
                                                TInternalProjectGroup& pcProjectGroup, bool hasRawData);

    // The folder an old per-project file names; "ERROR" (with a notice) when
    // the file is missing or not such a file.
    static std::string ReadProjectDirFromOldOLMAFile(const std::filesystem::path& path);
    // The first line of a text file; I/O errors throw.
    static std::string ReadProjectNameFile(const std::filesystem::path& path);

private:
    bool ReadFromFile(const std::filesystem::path& path);
    void LoadGroups(const std::vector<TProjectsFileGroup>& groups);
    std::unique_ptr<TInternalProject> OpenProject(const TProjectsFileProject& entry,
                                                  const TFilteredDataPointsByTask& filtered);
    std::filesystem::path Resolve(const std::string& text) const;
    std::vector<TProjectsFileGroup> Content() const;
    bool KeepBackup();
    void ClearProjectGroups();
    static bool HasRawdataFolder(const std::filesystem::path& dbPath);
    static void SetLastUsedDir(const std::filesystem::path& file);

    TProjectGroups m_groups;
    std::filesystem::path m_file;
    // Per group (by address) its projects that could not be opened.
    std::vector<std::pair<const TInternalProjectGroup*, std::unique_ptr<TUnavailableProject>>> m_unavailable;
    // The last load failed or stopped early: the file on disk holds more
    // than the groups in memory.
    bool m_loadIncomplete = false;
};

}  // namespace qv
