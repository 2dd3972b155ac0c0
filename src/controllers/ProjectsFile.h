#pragma once
// The text of the projects file "projects.olmaproj": the project groups in
// list order, their projects, each project's tasks and the data points the
// user disabled in them. Reading is tolerant of what older files lack and
// stops, keeping what it read so far, at the first entry it cannot trust;
// writing gives one element per line with the attributes in a fixed order.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/Records.h"

namespace qv {

inline constexpr std::string_view ProjectsFileName = "projects";
inline constexpr std::string_view ProjectsFileExtension = ".olmaproj";

struct TProjectsFileTask {
    int ID = 0;
    // Rows of the task's dataset that the user disabled.
    TIntegerArray FilteredDataPoints;

    friend bool operator==(const TProjectsFileTask&, const TProjectsFileTask&) = default;
};

// The attributes of one Project element as they stand in the file; an
// attribute the element lacks has no value.
struct TProjectsFileProject {
    std::optional<std::string> name;
    std::optional<std::string> filePath;
    std::optional<std::string> workDir;
    std::optional<std::string> folderName;
    std::optional<std::string> isLinked;
    std::optional<std::string> hasRawData;
    std::optional<std::string> Inactive;
    std::vector<TProjectsFileTask> Tasks;

    friend bool operator==(const TProjectsFileProject&, const TProjectsFileProject&) = default;
};

struct TProjectsFileGroup {
    std::string groupname;
    std::string path;
    std::vector<TProjectsFileProject> Projects;
};

enum class TProjectsFileStatus {
    Complete,
    NotWellFormed,  // nothing read
    WrongRoot,      // the document element is not Projectgroups; nothing read
    BadTaskId,      // a task id that is not an integer or repeats; reading stopped there
};

struct TProjectsFileContent {
    // For BadTaskId: every group up to the one that holds the bad entry, that
    // group with the projects before it.
    std::vector<TProjectsFileGroup> Groups;
    TProjectsFileStatus Status = TProjectsFileStatus::Complete;
    // Why the reading failed or stopped; empty when complete.
    std::string Problem;
};

TProjectsFileContent ParseProjectsFile(std::string_view bytes);

// The whole file: declaration, then the groups; CR LF line ends. Attributes a
// project record lacks are left out.
std::string FormatProjectsFile(const std::vector<TProjectsFileGroup>& groups);

// "true" and "false" in any case, "1" and "0"; anything else has no value.
std::optional<bool> ParseBoolAttribute(std::string_view text);
inline std::string BoolAttributeText(bool value) { return value ? "true" : "false"; }

// The folder named by an old per-project file (document element Project,
// child ProjectFileDir): the trimmed text of the first ProjectFileDir, empty
// when there is none. No value when the text is not well-formed XML or its
// document element is not Project.
std::optional<std::string> ParseOldProjectFile(std::string_view bytes);

}  // namespace qv
