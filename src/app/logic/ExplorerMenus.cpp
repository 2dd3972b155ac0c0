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
    default:
        return TExplorerPopup::None;
    }
}

bool CanEditNode(const TNodeItem& node)
{
    switch (node.NodeType()) {
    case eNodeProjectGroup:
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
    if (!project)
        return s;
    s.Summary = true;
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
    if (f.HasData)
        f.IPValues = task.getNumberOfIPValues();
    return f;
}

TTaskMenuState TaskMenuState(const TTaskFacts& f)
{
    TTaskMenuState s;
    s.Summary = true;
    s.Pseudosection = f.HasData;
    s.IPDecayCurves = f.HasData && f.IPValues > 1;
    s.FullWaveform = f.ProjectHasRawData && f.HasData;
    s.ContactTest = f.HasContactTest;
    s.Table = f.HasData;
    s.ShowOnMap = f.HasCoordinates;
    s.EditCoordinates = f.HasData && f.CanEditCoordinates;
    s.Export = f.HasData;
    return s;
}

TInstrumentMenuState InstrumentMenuState(bool connected, bool dataUploadMenus, bool hasUploadFile)
{
    const TMenuItemState on{true, true};
    const TMenuItemState off{true, false};
    const TMenuItemState gone{false, false};
    TInstrumentMenuState s;
    s.Summary = gone;
    s.Connect = connected ? off : on;
    s.Disconnect = connected ? on : off;
    s.Remove = connected ? off : on;
    s.ManageProjects = s.SetTimezone = s.ImportExportSpreadProtocol = s.Update = s.EnableTXUpdate = s.Disconnect;
    if (!dataUploadMenus) {
        s.ConfigureDataUpload = s.DeactivateDataUpload = gone;
    } else {
        s.ConfigureDataUpload = connected ? on : off;
        s.DeactivateDataUpload = connected && hasUploadFile ? on : off;
    }
    return s;
}

}  // namespace qv
