/*
 * Picks the popup menu for each kind of explorer node, decides whether a node may be renamed in
 * place, and reads what the project popup and the task items need from the project and task
 * objects. TaskFacts may read the task's database.
 */
#include "app/logic/ExplorerMenus.h"

#include "model/InternalProject.h"
#include "model/InternalTask.h"

namespace qv {

TExplorerPopup PopupFor(TNodeTypes kind)
{
    switch (kind) {
    case eNodeRoot:
        return TExplorerPopup::Root;
    case eNodeProjectGroupsRoot:
        return TExplorerPopup::GroupsRoot;
    case eNodeProjectGroup:
        return TExplorerPopup::Group;
    case eNodeProject:
        return TExplorerPopup::Project;
    case eNodeTask:
        return TExplorerPopup::Task;
    case eNodeInstrumentsRoot:
        return TExplorerPopup::InstrumentsRoot;
    case eNodeInstrument:
        return TExplorerPopup::Instrument;
    // Any other kind of node, eNode included, opens no popup.
    default:
        return TExplorerPopup::None;
    }
}

bool CanEditNode(const TNodeItem& node)
{
    switch (node.NodeType()) {
    case eNodeProjectGroup:
        // A group node that has no group object cannot be edited.
        return node.Group() != nullptr;
    case eNodeProject:
        return node.Project() != nullptr && !node.Project()->isLinked();
    default:
        return false;
    }
}

TProjectMenuState ProjectMenuState(const TInternalProject* project)
{
    TProjectMenuState s;
    // A null project leaves every item off and unchecked.
    if (!project)
        return s;
    s.Summary = true;
    // A linked project keeps every item except Rename.
    s.Rename = !project->isLinked();
    s.Dormant = true;
    s.DormantChecked = project->Dormant();
    s.Locate = true;
    return s;
}

TTaskFacts TaskFacts(const TInternalProject& project, TInternalTask& task)
{
    TTaskFacts f;
    f.HasData = task.hasData();
    f.ProjectHasRawData = project.HasRawData();
    f.HasContactTest = task.hasElectrodeContactTestData();
    f.HasCoordinates = task.hasCoordinates();
    f.CanEditCoordinates = task.canEditElectrodeCoordinates();
    // Only asked for when it matters: it reads the database.
    f.IPValues = f.HasData ? task.getNumberOfIPValues() : 0;
    return f;
}

}  // namespace qv
