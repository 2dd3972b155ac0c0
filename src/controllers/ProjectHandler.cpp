/*
 * Keeps the list of project groups in step with the projects file. ReadFromFile parses the file;
 * LoadGroups then opens each project through OpenProject and Resolve. A project that fails to open
 * is kept as an unavailable entry, and Content later writes it back in its old place. Save writes
 * Content atomically, and m_loadIncomplete makes it keep a backup before it overwrites a file that
 * was not fully read. The linking and adding methods build new TInternalProject objects from paths
 * on disk and pass them to AddNewProject.
 */
#include "controllers/ProjectHandler.h"

#include <algorithm>
#include <system_error>

#include "controllers/Sqlite.h"
#include "controllers/StatusBarController.h"
#include "model/AppIni.h"
#include "model/Errors.h"
#include "model/MessageBatch.h"
#include "model/NumberFormat.h"
#include "model/TextFile.h"

namespace qv {

namespace fs = std::filesystem;

namespace {

// Only the ASCII letters A to Z are lowered, so "RawData" becomes "rawdata"; bytes outside ASCII
// pass through unchanged.
std::string Lower(std::string text)
{
    for (char& c : text)
        c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    return text;
}

// A path written by the program on Windows: a drive letter or a share.
bool IsWindowsPath(std::string_view text)
{
    // Accepts "C:\..." and "c:/..." (a letter, a colon, then either separator). The check needs
    // three characters, so a bare "C:" does not count.
    const bool drive = text.size() >= 3 && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z')) &&
                       text[1] == ':' && (text[2] == '\\' || text[2] == '/');
    // A share path such as "\\server\dir" also counts, because it starts with two backslashes.
    return drive || text.starts_with("\\\\");
}

// The last component of a path that may use either separator.
std::string LastComponent(std::string_view text)
{
    // Both separators are searched so that "C:\a\b.db" and "/a/b.db" both give "b.db". Text
    // without any separator is returned whole.
    const std::size_t cut = text.find_last_of("\\/");
    return std::string(cut == std::string_view::npos ? text : text.substr(cut + 1));
}

bool RequiredBool(const std::optional<std::string>& value, const char* attribute)
{
    // A missing attribute is parsed as empty text, which ParseBoolAttribute rejects. That makes
    // the attribute required.
    const auto parsed = ParseBoolAttribute(value.value_or(std::string()));
    // The message tells a missing attribute apart from a bad one. A value of "yes" gives: the
    // attribute isLinked is "yes", not true or false.
    if (!parsed)
        throw std::runtime_error(std::string("the attribute ") + attribute +
                                 (value ? " is \"" + *value + "\", not true or false" : " is missing"));
    return *parsed;
}

// The path is made absolute before parent_path, so a bare file name still yields a real folder.
// For example, "/x/P1/../P2/project.db" gives "/x/P2".
fs::path FolderOf(const fs::path& file) { return fs::absolute(file).lexically_normal().parent_path(); }

bool IsProjectFileExtension(const std::string& extension)
{
    return std::find(ProjectFileExtensions.begin(), ProjectFileExtensions.end(), extension) !=
           ProjectFileExtensions.end();
}

// A project added by the user or a download: active, without disabled rows.
void AddNewProject(TInternalProjectGroup& group, std::unique_ptr<TInternalProject> project, const std::string& name,
                   bool hasRawData)
{
    // Every newly added project starts active (not dormant), and InitTasks runs without a
    // filtered-points map, so none of its rows are disabled.
    project->SetName(name);
    project->SetHasRawData(hasRawData);
    project->SetDormant(false);
    project->InitTasks();
    group.AddProject(std::move(project));
}

}  // namespace

void TProjectHandler::SetProjectsDir(const fs::path& folder)
{
    // The file name always comes from ProjectsFileName plus ProjectsFileExtension, so the
    // extension check in LoadProjectGroups compares against the same constant.
    m_file = folder / (std::string(ProjectsFileName) + std::string(ProjectsFileExtension));
}

bool TProjectHandler::ProjGroupExists(const std::string& psName) const
{
    return std::any_of(m_groups.begin(), m_groups.end(), [&](const auto& g) { return g->Name() == psName; });
}

std::string TProjectHandler::UniqueName() const
{
    // Counts up from 0 and returns the first name no group uses. The loop ends because the group
    // list is finite.
    for (long long n = 0;; ++n) {
        std::string name = "New project group" + FormatInt(n);
        if (!ProjGroupExists(name))
            return name;
    }
}

// ------------------------------------------------------------ saving

std::vector<TProjectsFileGroup> TProjectHandler::Content() const
{
    std::vector<TProjectsFileGroup> groups;
    for (const auto& group : m_groups) {
        // Groups are written in memory order, and each group's name and path are always copied,
        // even when empty.
        TProjectsFileGroup& out = groups.emplace_back();
        out.groupname = group->Name();
        out.path = group->Path().string();
        // Writes every unavailable entry whose anchor is this project, in stored order. This puts
        // an entry that failed to open back where the file had it.
        auto writeUnavailableAfter = [&](const TInternalProject* anchor) {
            for (const auto& entry : group->UnavailableProjects()) {
                if (entry->After == anchor)
                    out.Projects.push_back(entry->Entry);
            }
        };
        // Entries anchored to nullptr go before the group's first loaded project.
        writeUnavailableAfter(nullptr);
        for (const auto& project : group->Projects()) {
            TProjectsFileProject& p = out.Projects.emplace_back();
            p.name = project->Name();
            p.filePath = project->DbPath().string();
            p.workDir = project->ParentDir().string();
            p.folderName = project->FolderName();
            p.isLinked = BoolAttributeText(project->isLinked());
            p.hasRawData = BoolAttributeText(project->HasRawData());
            p.Inactive = BoolAttributeText(project->Dormant());
            // Each task's filtered data points are saved with it, so disabled rows survive a save
            // and load.
            for (const auto& task : project->Tasks())
                p.Tasks.push_back({task->TaskId(), task->filteredDataPoints()});
            writeUnavailableAfter(project.get());
        }
    }
    return groups;
}

bool TProjectHandler::KeepBackup()
{
    // The stem is the projects file name plus ".bak-" and a timestamp.
    const std::string stem = m_file.string() + ".bak-" + DateTime::Now().Format("yyyymmdd-hhnnss");
    fs::path backup = stem;
    // If the stamped name is taken, "-1", then "-2" and so on are appended until the name is free.
    // An existing backup is never overwritten.
    for (int n = 1; fs::exists(backup); ++n)
        backup = stem + "-" + FormatInt(n);
    // copy_file throws on failure. Save catches that before the new file is written, so the old
    // file is never replaced without its copy.
    fs::copy_file(m_file, backup);
    AppErrors().Add(eErrorDirFile, eErrSevWarning,
                    "Projects file " + m_file.string() +
                        " was not read completely when it was loaded; before it is saved, the old file is kept as " +
                        backup.string(),
                    kProjectHandlerUnit, "Save");
    return true;
}

bool TProjectHandler::Save()
{
    try {
        // A missing file only produces a notice. There is nothing to back up, so the write below
        // creates the file.
        if (!fs::exists(m_file))
            AppErrors().Add(eErrorDirFile, eErrSevNotice,
                            "Projects file: " + m_file.string() + " is missing. An empty file will be created.",
                            kProjectHandlerUnit, "Save");
        else if (m_loadIncomplete)
            KeepBackup();
        // The folder is created first because the atomic write needs the parent folder to exist.
        fs::create_directories(m_file.parent_path());
        WriteFileAtomic(m_file, FormatProjectsFile(Content()));
        // Clearing the flag after a successful write means the backup is made only once per
        // incomplete load.
        m_loadIncomplete = false;
        return true;
    } catch (const std::exception& e) {
        // Any exception from the backup, the folder creation or the write ends up here. The file
        // on disk is then left as it was, and the caller sees false.
        AppErrors().Add(eErrorUnknown, eErrSevWarning, e.what(), kProjectHandlerUnit, "Save", e);
        return false;
    }
}

// ------------------------------------------------------------ loading

void TProjectHandler::ClearProjectGroups() { m_groups.clear(); }

bool TProjectHandler::LoadProjectGroups()
{
    // A missing file is created first by writing the groups currently in memory, so the read below
    // has a file to open.
    if (!fs::exists(m_file))
        Save();
    if (m_file.extension() != ProjectsFileExtension) {
        AppErrors().Add(eErrorDirFile, eErrSevNotice, "Unable to read project file", kProjectHandlerUnit,
                        "LoadProjectGroups");
        return false;
    }
    // The current groups are dropped only after the extension check passes. A rejected file leaves
    // memory unchanged.
    ClearProjectGroups();
    return ReadFromFile(m_file);
}

void TProjectHandler::HardReset()
{
    // The old objects go only after the new ones are read, also on failure.
    TProjectGroups previous = std::move(m_groups);
    // After a move the vector's state is unspecified. The explicit clear guarantees the reload
    // starts from an empty list.
    m_groups.clear();
    if (fs::exists(m_file))
        ReadFromFile(m_file);
    else
        Save();
}

bool TProjectHandler::ReadFromFile(const fs::path& path)
{
    // The flag is reset first, so each later exit sets it again only if this read falls short.
    m_loadIncomplete = false;
    TProjectsFileContent content;
    try {
        content = ParseProjectsFile(ReadFileBytes(path));
    } catch (const EFileError& e) {
        // Only EFileError is converted here. It is rethrown as EProjectsFileError with the flag
        // set, so the next Save keeps a backup.
        m_loadIncomplete = true;
        throw EProjectsFileError(e.what());
    }
    switch (content.Status) {
    case TProjectsFileStatus::Complete:
        // Only a complete parse returns true with the flag still clear.
        LoadGroups(content.Groups);
        return true;
    // A document with another root element loads nothing but does not throw. The flag still
    // protects the file from being overwritten without a copy.
    case TProjectsFileStatus::WrongRoot:
        m_loadIncomplete = true;
        AppErrors().Add(eErrorMalformedProjectFile, eErrSevNotice, "Malformed projectfile: " + path.string(),
                        kProjectHandlerUnit, "ReadFromFile");
        return false;
    case TProjectsFileStatus::NotWellFormed:
        m_loadIncomplete = true;
        throw EProjectsFileError("Projects file " + path.string() + " is " + content.Problem);
    case TProjectsFileStatus::BadTaskId:
        // The groups parsed before the bad task entry are loaded first, then the exception reports
        // where reading stopped. That matches the header's promise that earlier groups stay
        // loaded.
        LoadGroups(content.Groups);
        m_loadIncomplete = true;
        throw EProjectsFileError("Projects file " + path.string() + ": " + content.Problem +
                                 "; the projects from there on are not loaded");
    }
    // Reached only by a status value that none of the cases handle.
    return false;
}

void TProjectHandler::LoadGroups(const std::vector<TProjectsFileGroup>& groups)
{
    // The total counts every project in the file, so the bar gets one step per project whether it
    // opens or not.
    int total = 0;
    for (const TProjectsFileGroup& group : groups)
        total += static_cast<int>(group.Projects.size());
    TStatusBarControllerClass& progress = StatusBarController();
    const int progressId = progress.progressBarInitProcess(total, "Loading projects");
    // Messages about unavailable projects come together once the file is read.
    TMessageBatch messages;
    for (const TProjectsFileGroup& entry : groups) {
        auto& group = *m_groups.emplace_back(std::make_unique<TInternalProjectGroup>(entry.groupname, entry.path));
        for (const TProjectsFileProject& project : entry.Projects) {
            TFilteredDataPointsByTask filtered;
            for (const TProjectsFileTask& task : project.Tasks)
                filtered[task.ID] = task.FilteredDataPoints;
            try {
                group.AddProject(OpenProject(project, filtered));
            } catch (const std::exception& e) {
                auto unavailable = std::make_unique<TUnavailableProject>();
                unavailable->Entry = project;
                unavailable->Reason = e.what();
                // The anchor is the group's last loaded project at this moment. Because loading
                // keeps file order, Content writes the entry back right after it.
                unavailable->After = group.Item(group.Count() - 1);
                group.UnavailableProjects().push_back(std::move(unavailable));
                ReportToUser(TMessageKind::mkWarning, eErrSevWarning,
                             "Project " + project.workDir.value_or(std::string()) +
                                 " was not added due to error. This could be due to a changed or removed filepath.\n" +
                                 e.what(),
                             kProjectHandlerUnit, "ReadFromFile");
            }
            // The step happens after both success and failure, so the count matches the total.
            progress.progessBarStepProcess(progressId);
        }
    }
    // The step past the end shows that loading is done.
    progress.progessBarStepProcess(progressId);
}

fs::path TProjectHandler::Resolve(const std::string& text) const
{
    // A drive or share path is kept as written, even where std::filesystem would treat it as
    // relative.
    const fs::path path(text);
    if (IsWindowsPath(text) || path.is_absolute())
        return path;
    // A relative path is taken from the projects file's folder. For example, "data/P1" becomes
    // <projects folder>/data/P1, with "." and ".." removed.
    return (ProjectsDir() / path).lexically_normal();
}

std::unique_ptr<TInternalProject> TProjectHandler::OpenProject(const TProjectsFileProject& entry,
                                                               const TFilteredDataPointsByTask& filtered)
{
    const std::string name = entry.name.value_or(std::string());
    // A missing folderName falls back to the project name, and other missing text attributes fall
    // back to empty text.
    const std::string folderName = entry.folderName.value_or(name);
    const std::string workDir = entry.workDir.value_or(std::string());
    const std::string filePath = entry.filePath.value_or(std::string());
    // isLinked and hasRawData must be present and valid, or the project fails to open. Inactive
    // may be absent and then means active.
    const bool linked = RequiredBool(entry.isLinked, "isLinked");
    const bool hasRawData = RequiredBool(entry.hasRawData, "hasRawData");
    const bool dormant = entry.Inactive ? RequiredBool(entry.Inactive, "Inactive") : false;

    fs::path parent = Resolve(workDir);
    fs::path db = linked ? Resolve(filePath) : fs::path(filePath);
    // A linked project's file path is the database itself. Otherwise filePath is a name inside
    // workDir/folderName.
    const fs::path database = linked ? db : parent / folderName / db;
    // The fallback runs only when the database is not found and at least one path is in Windows
    // form.
    if (!fs::exists(database) && (IsWindowsPath(workDir) || IsWindowsPath(filePath))) {
        // A file written on Windows: the project folder is looked for in the
        // storage folder instead.
        parent = ProjectsDir().parent_path();
        // ProjectsDir ends with a separator, so parent_path gives the projects file's own folder.
        // For example, a linked filePath "C:\Data\P1\project.db" with folderName "P1" becomes
        // <that folder>/P1/project.db, while an unlinked one keeps only "project.db".
        db = linked ? parent / folderName / LastComponent(filePath) : fs::path(LastComponent(filePath));
    }
    auto project = std::make_unique<TInternalProject>(parent, folderName, db, linked);
    project->SetName(name);
    project->SetHasRawData(hasRawData);
    project->SetDormant(dormant);
    // The filtered map read from the file is passed here, so disabled rows come back for each
    // task.
    project->InitTasks(&filtered);
    return project;
}

// ------------------------------------------------------------ groups and projects

void TProjectHandler::RemoveProjectGroup(TInternalProjectGroup* pcProjectGroup)
{
    // Groups are matched by address. The unique_ptr frees the removed group, and a pointer that
    // matches nothing changes nothing.
    std::erase_if(m_groups, [&](const auto& group) { return group.get() == pcProjectGroup; });
}

void TProjectHandler::RemoveProject(TInternalProjectGroup& pcParentGroup, TInternalProject* pcProject)
{
    pcParentGroup.RemoveProject(pcProject);
}

// ------------------------------------------------------------ adding projects

void TProjectHandler::SetLastUsedDir(const fs::path& file)
{
    // The last-used folder is saved only when an application settings object exists.
    if (HasAppIni())
        AppIni().SetLastUsedDir(FolderOf(file).string());
}

bool TProjectHandler::HasRawdataFolder(const fs::path& dbPath)
{
    std::error_code ec;
    // The error_code overloads turn an unreadable or missing folder into false instead of an
    // exception.
    for (fs::directory_iterator it(FolderOf(dbPath), ec), end; !ec && it != end; it.increment(ec)) {
        // The folder name is compared case-insensitively, so "RawData" and "RAWDATA" both count.
        if (Lower(it->path().filename().string()) == "rawdata" && it->is_directory(ec))
            return true;
    }
    return false;
}

std::string TProjectHandler::ReadProjectNameFile(const fs::path& path)
{
    const std::vector<std::string> lines = ReadTextLines(path);
    // An empty file gives an empty name, and callers then fall back to another name.
    return lines.empty() ? std::string() : lines.front();
}

std::string TProjectHandler::ReadProjectDirFromOldOLMAFile(const fs::path& path)
{
    if (!fs::exists(path)) {
        AppErrors().Add(eErrorDirFile, eErrSevNotice, "Attempted to read a non-existant file: " + path.string(),
                        kProjectHandlerUnit, "ReadProjectDirFromOldOLMAFile");
        return "ERROR";
    }
    const auto folder = ParseOldProjectFile(ReadFileBytes(path));
    if (!folder) {
        AppErrors().Add(eErrorMalformedProjectFile, eErrSevNotice, "Malformed olmafile: " + path.string(),
                        kProjectHandlerUnit, "ReadProjectDirFromOldOLMAFile");
        return "ERROR";
    }
    return *folder;
}

bool TProjectHandler::LinkDatabaseToProjectGroup(const fs::path& psFilePath, TInternalProjectGroup& pcProjectGroup)
{
    // The folder is remembered before the extension check, so even a rejected file updates it.
    SetLastUsedDir(psFilePath);
    const std::string extension = psFilePath.extension().string();
    if (!IsProjectFileExtension(extension))
        return false;
    const fs::path folder = FolderOf(psFilePath);
    std::string displayName;
    // A name file beside the chosen file sets the display name first. Each later fallback applies
    // only while the name is still empty.
    if (fs::exists(folder / "project_name.txt"))
        displayName = ReadProjectNameFile(folder / "project_name.txt");

    fs::path db;
    std::string folderName;
    // For an old file, the folder comes from its ProjectFileDir entry. The stem serves as the
    // display name, so "Lake.OLMA" shows as "Lake".
    if (extension == ".OLMA" || extension == ".quendaline") {
        // The old file lies beside the project folder it names.
        if (displayName.empty())
            displayName = psFilePath.stem().string();
        folderName = ReadProjectDirFromOldOLMAFile(psFilePath);
        db = folder / folderName / "project.db";
    } else if (extension == ".txt") {
        // The name file of a project folder stands for its database.
        db = folder / "project.db";
        if (!fs::exists(db)) {
            ReportToUser(TMessageKind::mkError, eErrSevNotice,
                         "No project database \"project.db\" lies beside " + psFilePath.string() +
                             ", so no project was linked.",
                         kProjectHandlerUnit, "LinkDatabaseToProjectGroup");
            return false;
        }
    } else {
        // Any other accepted extension is taken as the database file itself.
        db = fs::absolute(psFilePath).lexically_normal();
    }
    const fs::path dbFolder = db.parent_path();
    // With no name found yet, the database's folder names the project. For example,
    // "/x/P1/project.db" gives "P1", with parent "/x".
    if (displayName.empty())
        displayName = dbFolder.filename().string();
    if (folderName.empty())
        folderName = dbFolder.filename().string();

    try {
        // The project is added as linked, and the raw-data flag comes from a "rawdata" folder
        // beside the database.
        AddNewProject(pcProjectGroup, std::make_unique<TInternalProject>(dbFolder.parent_path(), folderName, db, true),
                      displayName, HasRawdataFolder(db));
    } catch (const ESQLiteError& e) {
        // The engine's words alone do not tell the user what was wrong with the chosen file.
        throw std::runtime_error(db.string() +
                                 (e.IsForeignFile() ? " is not a project database of the instrument." : " could not be read.") +
                                 "\n" + e.Detail());
    }
    return true;
}

bool TProjectHandler::AddProjectToProjectGroup(const TKQProject& pcProjectInfo, TInternalProjectGroup& pcProjectGroup)
{
    AddNewProject(pcProjectGroup, std::make_unique<TInternalProject>(pcProjectInfo.DestPath, pcProjectInfo.DBPath()),
                  pcProjectInfo.Name, pcProjectInfo.HasRawData);
    return true;
}

bool TProjectHandler::AddProjectFromInstrumentToProjectGroup(const std::string& psProjectName,
                                                             const fs::path& psFileName,
                                                             const std::string& psFolderName,
                                                             TInternalProjectGroup& pcProjectGroup, bool hasRawData)
{
    SetLastUsedDir(psFileName);
    const std::string extension = psFileName.extension().string();
    if (!IsProjectFileExtension(extension))
        return false;
    const fs::path folder = FolderOf(psFileName);
    std::string displayName = psProjectName;
    if (fs::exists(folder / "project_name.txt"))
        displayName = ReadProjectNameFile(folder / "project_name.txt");
    // Only ".db" adds a project. The other project-file extensions pass the check and return true
    // without adding anything.
    if (extension == ".db")
        AddNewProject(pcProjectGroup,
                      std::make_unique<TInternalProject>(folder.parent_path(), psFolderName, psFileName.filename(), false),
                      displayName, hasRawData);
    return true;
}

// ------------------------------------------------------------ export

bool TProjectHandler::ExportToFile(TInternalTask& pcTask, const fs::path& psFilePath,
                                   const std::string& psProjectName, int peExportFormat)
{
    // The range check runs before the cast, so only a value inside the enum's range becomes a
    // TExportFormats.
    if (peExportFormat < 0 || peExportFormat >= kExportFormatCount)
        throw std::invalid_argument("TExportFormats: Unexpected format value");
    return ExportTaskToFile(pcTask, psFilePath, psProjectName, static_cast<TExportFormats>(peExportFormat));
}

}  // namespace qv
