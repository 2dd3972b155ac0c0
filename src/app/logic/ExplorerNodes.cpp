/*
 * Builds the texts and picture indices of the explorer's nodes, plus the identity strings and
 * match scores that let the caller find the selected node again after a rebuild. SelectionMatch
 * compares a saved TSelectionKey with each new node's key, and the caller keeps the node with the
 * highest score.
 */
#include "app/logic/ExplorerNodes.h"

#include "controllers/ProjectHandler.h"
#include "model/MMCommon.h"
#include "model/InternalProject.h"

namespace qv {

std::string RootNodeText(std::string_view storageFolder)
{
    std::string text = "(";
    text += storageFolder;
    text += ')';
    return text;
}

std::string ProjectNodeText(int index, std::string_view name)
{
    // The index starts at zero while ColumnLetters is given index + 1. For example, index 2 with
    // the name "Site" gives "C) Site".
    std::string text = ColumnLetters(index + 1);
    text += ") ";
    text += name;
    return text;
}

std::string TaskNodeText(int taskId, std::string_view name)
{
    // For example, task id 7 with the name "Line" gives "7) Line".
    std::string text = std::to_string(taskId);
    text += ") ";
    text += name;
    return text;
}

int ProjectImageIndex(bool needUpdate, bool dormant, bool linked)
{
    // Needing an update takes precedence over being linked: a linked project that needs an update
    // shows the needs-update picture.
    if (needUpdate)
        return dormant ? imgProjectDormantNeedsUpdate : imgProjectNeedsUpdate;
    if (dormant)
        return imgProjectDormant;
    return linked ? imgProjectLinked : imgProject;
}

int ProjectImageIndex(const TInternalProject& project)
{
    return ProjectImageIndex(project.NeedUpdate(), project.Dormant(), project.isLinked());
}

std::string ProjectIdentity(TInternalProject& project)
{
    // Normalising the path lets "a/./b.db" and "a/b.db" give the same identity.
    return project.DBHandler().databaseFile().lexically_normal().string();
}

std::string ProjectIdentity(const TUnavailableProject& project)
{
    // Never a path, so it cannot equal the identity of an open project.
    const TProjectsFileProject& e = project.Entry;
    // A missing field becomes an empty piece between the line ends.
    return "\n" + e.workDir.value_or("") + "\n" + e.folderName.value_or("") + "\n" + e.filePath.value_or("");
}

int SelectionMatch(const TSelectionKey& wanted, const TSelectionKey& candidate)
{
    switch (wanted.Kind) {
    case eNodeRoot:
        // The root node is unique, so any root candidate matches.
        return candidate.Kind == eNodeRoot ? 1 : 0;
    case eNodeProjectGroupsRoot:
    case eNodeProjectGroup:
    case eNodeInstrumentsRoot:
    case eNodeInstrument:
        return candidate.Kind == wanted.Kind && candidate.Id == wanted.Id ? 1 : 0;
    case eNodeProject:
    case eNodeTask:
        // An empty wanted Project never matches. TaskId must also be equal, which keeps tasks of
        // one project apart.
        if (candidate.Kind != wanted.Kind || candidate.TaskId != wanted.TaskId || wanted.Project.empty() ||
            candidate.Project != wanted.Project)
            return 0;
        // For example, a project that stayed in its group scores 2, and the same project found in
        // another group scores 1, so the old place is preferred.
        return candidate.GroupIndex == wanted.GroupIndex ? 2 : 1;
    default:
        return 0;
    }
}

}  // namespace qv
