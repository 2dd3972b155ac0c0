/*
 * Manages a project on disk: its folder paths, its Rawdata folder, its database handle and the
 * tasks read from that database. A project is either linked, where the database file path locates
 * the project folder, or unlinked, where the database sits inside parent folder/folder name.
 * InitTasks loads the tasks and clears the cached summary, and GetSummary rebuilds that summary on
 * demand. TInternalProjectGroup owns projects in order and keeps unavailable entries that point at
 * the project they follow, so removal and renaming must keep those pointers and the projects'
 * parent folders in step.
 */
#include "model/InternalProject.h"

#include <system_error>

#include "controllers/Sqlite.h"
#include "model/Errors.h"
#include "model/MMCommon.h"
#include "model/UserNotifier.h"

namespace qv {

namespace {

// The folder itself, absolute and without a trailing separator.
std::filesystem::path Folder(const std::filesystem::path& path)
{
    // For "/data/proj/" normalising leaves an empty filename, so the parent step gives
    // "/data/proj". The root stays as it is.
    std::filesystem::path p = std::filesystem::absolute(path).lexically_normal();
    if (!p.has_filename() && p.has_parent_path() && p != p.root_path())
        p = p.parent_path();
    return p;
}

// "Rawdata" in the project folder; an existing folder of that name in other
// letter case (the instrument writes "RawData") is taken as it is.
std::filesystem::path RawdataFolder(const std::filesystem::path& fullPath)
{
    std::filesystem::path name = "Rawdata";
    std::error_code ec;
    // A directory read error ends the scan, and the default name is used.
    for (std::filesystem::directory_iterator it(fullPath, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        for (char& c : entry)
            c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        if (entry == "rawdata" && it->is_directory(ec)) {
            name = it->path().filename();
            break;
        }
    }
    // The empty last part gives the path a trailing separator.
    return fullPath / name / "";
}

}  // namespace

TInternalProject::TInternalProject(const std::filesystem::path& psFullPath, const std::filesystem::path& psDBFile)
    : m_fullPath(psFullPath), m_isLinked(true)
{
    m_dbPath = psDBFile;
    m_parentDir = Folder(psFullPath).parent_path();
    m_db = std::make_unique<TDatabaseHandler>(m_dbPath);
    m_rawdataPath = RawdataFolder(m_fullPath);
}

TInternalProject::TInternalProject(const std::filesystem::path& psParentDir, const std::string& psFolderName,
                                   const std::filesystem::path& psDatabaseFile, bool pbIsLinked)
    : m_parentDir(psParentDir), m_folderName(psFolderName), m_dbPath(psDatabaseFile), m_isLinked(pbIsLinked)
{
    if (m_isLinked) {
        m_db = std::make_unique<TDatabaseHandler>(m_dbPath);
        // For a linked project the folder containing the database file is the project folder.
        m_fullPath = Folder(m_dbPath).parent_path() / "";
    } else {
        // For an unlinked project the database path is relative to the project folder.
        m_db = std::make_unique<TDatabaseHandler>(m_parentDir / m_folderName / m_dbPath);
        m_fullPath = m_parentDir / m_folderName;
    }
    m_rawdataPath = RawdataFolder(m_fullPath);
}

TInternalProject::~TInternalProject() = default;

void TInternalProject::SetDbPath(const std::filesystem::path& value)
{
    // An unchanged value does nothing, so the database handler is not pointed at its file again.
    if (value == m_dbPath)
        return;
    m_dbPath = value;
    m_db->setDatabaseFile(m_fullPath / m_dbPath);
}

void TInternalProject::SetParentDir(const std::filesystem::path& value)
{
    if (value == m_parentDir)
        return;
    m_parentDir = value;
    m_db->setDatabaseFile(m_fullPath / m_dbPath);
}

// A file that cannot take the coordinate tables (read-only media, or held by
// another program) still loads; its layouts cannot be edited in this run.
void TInternalProject::ECTablesUnusable(const std::exception& e)
{
    AppErrors().Add(eErrorUnknown, eErrSevWarning,
                    "The electrode-coordinate tables of project " + m_name +
                        " cannot be used; electrode coordinates cannot be edited. " + e.what(),
                    kInternalProjectUnit, "CheckECTables", e);
}

bool TInternalProject::CheckECTables()
{
    if (m_db->verifyECTables())
        return true;
    if (Notifier().Ask("Update electrode-coordinate translation tables for project " + m_name + "?" +
                       " Old translation data may be lost.") != TAnswer::aYes)
        return false;
    try {
        // Only ESQLiteError is caught here; other exceptions reach the caller.
        return m_db->updateECTables(1) && m_db->initializeECTables();
    } catch (const ESQLiteError& e) {
        ECTablesUnusable(e);
        return false;
    }
}

void TInternalProject::InitTasks(const TFilteredDataPointsByTask* filtered)
{
    const TIntegerArray ids = m_db->getTaskIDs();
    TInternalTaskArray tasks;
    tasks.reserve(ids.size());
    // Checked once for the project, and a failed read below clears the flag for every task that
    // follows.
    bool canEdit = CheckECTables();
    for (const int id : ids) {
        auto task = std::make_unique<TInternalTask>(*m_db, id, m_db->isBHTask(id));
        task->SetParent(m_name);
        if (filtered) {
            if (const auto entry = filtered->find(id); entry != filtered->end())
                task->setFilteredDataPoints(entry->second);
        }
        if (canEdit) {
            try {
                task->readElectrodeCoordinateData();
            } catch (const ESQLiteError& e) {
                ECTablesUnusable(e);
                canEdit = false;
            }
        }
        tasks.push_back(std::move(task));
    }
    // A separate pass, so tasks built before a failed read also lose editing.
    for (const auto& task : tasks)
        task->setCanEditElectrodeCoordinates(canEdit);
    if (ids.empty())
        LogMessage("No tasks found in database", false);
    // Tasks are assigned only after all of them are built, so an escaping exception leaves the old
    // tasks in place. The summary is cleared so GetSummary rebuilds it.
    m_tasks = std::move(tasks);
    m_summary = {};
}

TProjectSummary TInternalProject::GetSummary()
{
    // The cache counts as empty while taskid is empty, so a project with no tasks rebuilds it on
    // every call.
    if (m_summary.taskid.empty()) {
        for (const auto& task : m_tasks) {
            m_summary.taskid.push_back(task->TaskId());
            m_summary.taskName.push_back(task->Name());
            m_summary.taskTime.push_back(task->Time());
            m_summary.taskSpacing.push_back(task->ElectrodeSpacing());
            m_summary.taskNValues.push_back(task->NDataPoints());
            m_summary.taskMode.push_back(task->Mode());
            const TIntegerArray& modes = task->MeasureModes();
            // Only the task's last measure mode is kept, or 0 when it has none.
            m_summary.taskMeasureModes.push_back(modes.empty() ? 0 : modes.back());
        }
    }
    return m_summary;
}

bool TInternalProject::SameMeasureMode(const TIntegerArray& liMeasureModes)
{
    // An empty list returns true without calling front().
    for (const int mode : liMeasureModes) {
        if (mode != liMeasureModes.front())
            return false;
    }
    return true;
}

std::vector<std::string> TInternalProject::GetMeasurementInformation(int piMeasureId, int piTaskID)
{
    return m_db->getMeasurementInformation(piMeasureId, piTaskID);
}

bool TInternalProject::GetMeasureRangeFromDatabase(int piMeasureId) { return m_db->getMeasureRange(piMeasureId); }

// ------------------------------------------------------------ groups

TInternalProjectGroup::TInternalProjectGroup(std::string psName, std::filesystem::path psFolderPath)
    : m_name(std::move(psName)), m_path(std::move(psFolderPath))
{
}

std::unique_ptr<TInternalProject> TInternalProjectGroup::RemoveProject(const TInternalProject* pcProject)
{
    for (auto it = m_list.begin(); it != m_list.end(); ++it) {
        if (it->get() == pcProject) {
            // Unavailable entries that followed the removed project now follow its predecessor, or
            // nullptr when it was first.
            const TInternalProject* before = it == m_list.begin() ? nullptr : std::prev(it)->get();
            for (const auto& entry : m_unavailable) {
                if (entry->After == pcProject)
                    entry->After = before;
            }
            std::unique_ptr<TInternalProject> project = std::move(*it);
            m_list.erase(it);
            return project;
        }
    }
    // Returns nullptr when the project is not in the list.
    return nullptr;
}

std::unique_ptr<TInternalProject> TInternalProjectGroup::RemoveProject(const std::string& psName)
{
    const int index = FindProject(psName);
    return index < 0 ? nullptr : RemoveProject(Item(index));
}

int TInternalProjectGroup::FindProject(const std::string& psName) const
{
    // The search runs from the end, so with duplicate names the last match is returned.
    for (int i = Count() - 1; i >= 0; --i) {
        if (Item(i)->Name() == psName)
            return i;
    }
    return -1;
}

bool TInternalProjectGroup::Rename(const std::string& psName)
{
    if (!m_preVersionControl)
        return false;
    const std::filesystem::path target = Folder(m_path).parent_path() / psName;
    std::error_code ec;
    // On failure nothing changes: the name, the path and the projects stay as they were.
    std::filesystem::rename(m_path, target, ec);
    if (ec)
        return false;
    m_name = psName;
    m_path = target;
    for (const auto& project : m_list) {
        // Only unlinked projects are moved to the new folder; linked ones keep their own paths.
        if (!project->isLinked())
            project->SetParentDir(m_path);
    }
    return true;
}

}  // namespace qv
