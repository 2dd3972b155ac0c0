#pragma once
// A project on this computer: a folder holding an instrument's "project.db",
// maybe a raw-data folder, and the name the user sees; it owns the database
// access and the project's tasks. A project group is a named list of
// projects with a folder path; it owns its projects.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controllers/DatabaseHandler.h"
#include "controllers/ProjectsFile.h"
#include "model/InternalTask.h"
#include "model/OwnedList.h"
#include "model/Records.h"

namespace qv {

inline constexpr const char* kInternalProjectUnit = "InternalProject";

// Task id to the rows of its dataset the user disabled.
using TFilteredDataPointsByTask = std::map<int, TIntegerArray>;

class TInternalProject {
public:
    // A project just downloaded: `psFullPath` is its folder, `psDBFile` the
    // full path of its database. Linked. Throws when the database is missing.
    TInternalProject(const std::filesystem::path& psFullPath, const std::filesystem::path& psDBFile);
    // A project of the projects file or a linked database: a linked project's
    // `psDatabaseFile` is a full path of its own, otherwise a file name in
    // `psParentDir`/`psFolderName`. Throws when the database is missing.
    TInternalProject(const std::filesystem::path& psParentDir, const std::string& psFolderName,
                     const std::filesystem::path& psDatabaseFile, bool pbIsLinked);
    ~TInternalProject();
    TInternalProject(const TInternalProject&) = delete;
    TInternalProject& operator=(const TInternalProject&) = delete;

    const std::string& Name() const { return m_name; }
    void SetName(std::string value) { m_name = std::move(value); }
    const std::string& FolderName() const { return m_folderName; }
    const std::filesystem::path& DbPath() const { return m_dbPath; }
    // A different value points the database access at FullPath/DbPath.
    void SetDbPath(const std::filesystem::path& value);
    const std::filesystem::path& ParentDir() const { return m_parentDir; }
    void SetParentDir(const std::filesystem::path& value);
    const std::filesystem::path& FullPath() const { return m_fullPath; }
    // The raw-data folder, with a trailing separator.
    const std::filesystem::path& RawdataPath() const { return m_rawdataPath; }
    void SetRawdataPath(const std::filesystem::path& value) { m_rawdataPath = value; }
    bool isLinked() const { return m_isLinked; }
    bool HasRawData() const { return m_hasRawData; }
    void SetHasRawData(bool value) { m_hasRawData = value; }
    bool Dormant() const { return m_dormant; }
    void SetDormant(bool value) { m_dormant = value; }
    int DBVersion() const { return m_db->DBVersion(); }
    bool NeedUpdate() const { return m_db->NeedUpdate(); }
    int NoOfDataPoints() const { return m_db->NoOfProjectDataPoints(); }

    TInternalTaskArray& Tasks() { return m_tasks; }
    const TInternalTaskArray& Tasks() const { return m_tasks; }
    TDatabaseHandler& DBHandler() { return *m_db; }

    // Builds the tasks in the database's order, each with its disabled rows
    // from `filtered` (may be null). Asks once whether outdated
    // electrode-coordinate tables may be upgraded; declined, the tasks cannot
    // edit layouts and have none.
    void InitTasks(const TFilteredDataPointsByTask* filtered = nullptr);

    // Built on first request. A task's measure mode is its last session's,
    // 0 for a task without sessions.
    TProjectSummary GetSummary();
    // Every entry equals the first.
    static bool SameMeasureMode(const TIntegerArray& liMeasureModes);
    std::vector<std::string> GetMeasurementInformation(int piMeasureId, int piTaskID);
    bool GetMeasureRangeFromDatabase(int piMeasureId);

private:
    void ECTablesUnusable(const std::exception& e);
    bool CheckECTables();

    std::string m_name;
    std::filesystem::path m_parentDir;
    std::string m_folderName;
    std::filesystem::path m_dbPath;
    std::filesystem::path m_fullPath;
    std::filesystem::path m_rawdataPath;
    bool m_isLinked = false;
    bool m_hasRawData = false;
    bool m_dormant = false;
    std::unique_ptr<TDatabaseHandler> m_db;
    TInternalTaskArray m_tasks;
    TProjectSummary m_summary;
};

// A project of the projects file that could not be opened: its entry as it
// stands, written back unchanged, and why it is unavailable.
struct TUnavailableProject {
    TProjectsFileProject Entry;
    std::string Reason;
    // The project it followed in its group (nullptr: the group's start), so
    // that saving keeps the file's order.
    const TInternalProject* After = nullptr;
};

class TInternalProjectGroup : public TOwnedList<TInternalProject> {
public:
    TInternalProjectGroup(std::string psName, std::filesystem::path psFolderPath);

    const std::string& Name() const { return m_name; }
    void SetName(std::string value) { m_name = std::move(value); }
    // The group's folder as stored in the projects file.
    const std::filesystem::path& Path() const { return m_path; }
    void SetPath(std::filesystem::path value) { m_path = std::move(value); }
    bool PreVersionControl() const { return m_preVersionControl; }
    void SetPreVersionControl(bool value) { m_preVersionControl = value; }
    const TEntries& Projects() const { return m_list; }

    // Appends the project and makes it current.
    TInternalProject* AddProject(std::unique_ptr<TInternalProject> pcProject) { return Add(std::move(pcProject)); }
    // Takes the project out and hands it back; nullptr when it is not here.
    // Unavailable projects that followed it follow the one before it.
    std::unique_ptr<TInternalProject> RemoveProject(const TInternalProject* pcProject);
    // Takes out the last project of that name; nullptr when there is none.
    std::unique_ptr<TInternalProject> RemoveProject(const std::string& psName);
    // Exact, case-sensitive name comparison.
    bool DoProjectExist(const std::string& psName) const { return FindProject(psName) >= 0; }
    // Moves the group's folder beside itself under the new name; only with
    // PreVersionControl set (nothing sets it), else false.
    bool Rename(const std::string& psName);

    // The group's projects that could not be opened at the last load.
    std::vector<std::unique_ptr<TUnavailableProject>>& UnavailableProjects() { return m_unavailable; }
    const std::vector<std::unique_ptr<TUnavailableProject>>& UnavailableProjects() const { return m_unavailable; }

private:
    // Index of the last project of that name; -1 when none.
    int FindProject(const std::string& psName) const;

    std::string m_name;
    std::filesystem::path m_path;
    bool m_preVersionControl = false;
    std::vector<std::unique_ptr<TUnavailableProject>> m_unavailable;
};

}  // namespace qv
