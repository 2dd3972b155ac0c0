#pragma once
// Which popup menu a node of the explorer opens, whether the node may be
// renamed in place, and what the project popup and the task items need to
// know about the node's object. The menus themselves belong to the main
// window, which enables the task and instrument items by its own rules.

#include "app/logic/MainMenuLogic.h"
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

// What the task items depend on, read from the task (its database for some).
TTaskFacts TaskFacts(const TInternalProject& project, TInternalTask& task);

}  // namespace qv
