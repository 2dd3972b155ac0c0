#pragma once
// Which popup menu a node of the explorer opens, and which of its items are
// enabled, shown and ticked for the node's object. The menus themselves
// belong to the main window; this is what decides their state.

#include "app/logic/NodeItem.h"

namespace qv {

class TInternalProject;
class TInternalTask;

enum class TExplorerPopup { None, Root, GroupsRoot, Group, Project, Task, InstrumentsRoot, Instrument };

TExplorerPopup PopupFor(TNodeTypes kind);

// Whether in-place editing may start on the node: groups, and projects that
// are not linked (a linked project's name belongs to its own folder).
bool CanEditNode(const TNodeItem& node);

struct TProjectMenuState {
    bool Summary = false;   // not for a project whose database could not be opened
    bool Rename = false;
    bool Dormant = false;   // the item can be used
    bool DormantChecked = false;
    bool Locate = false;
};
// For an open project, or (`project` null) one whose database is unavailable.
TProjectMenuState ProjectMenuState(const TInternalProject* project);

// What the task items depend on.
struct TTaskFacts {
    bool HasData = false;
    int IPValues = -1;
    bool ProjectHasRawData = false;
    bool HasContactTest = false;
    bool HasCoordinates = false;
    bool CanEditCoordinates = false;
};
// Reads what the rules need from the task (its database for some).
TTaskFacts TaskFacts(const TInternalProject& project, TInternalTask& task);

struct TTaskMenuState {
    bool Summary = true;
    bool Pseudosection = false;
    bool IPDecayCurves = false;
    bool FullWaveform = false;
    bool ContactTest = false;
    bool Table = false;
    bool ShowOnMap = false;
    bool EditCoordinates = false;
    bool Export = false;
};
TTaskMenuState TaskMenuState(const TTaskFacts& facts);

struct TMenuItemState {
    bool Visible = false;
    bool Enabled = false;
    friend bool operator==(const TMenuItemState&, const TMenuItemState&) = default;
};

struct TInstrumentMenuState {
    TMenuItemState Summary;
    TMenuItemState Connect;
    TMenuItemState Disconnect;
    TMenuItemState Remove;
    TMenuItemState ManageProjects;
    TMenuItemState SetTimezone;
    TMenuItemState ImportExportSpreadProtocol;
    TMenuItemState Update;
    TMenuItemState EnableTXUpdate;
    TMenuItemState ConfigureDataUpload;
    TMenuItemState DeactivateDataUpload;
};
// `dataUploadMenus`: the service menu has switched the data-upload items on.
TInstrumentMenuState InstrumentMenuState(bool connected, bool dataUploadMenus, bool hasUploadFile);

}  // namespace qv
