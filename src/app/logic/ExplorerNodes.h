#pragma once
// What the project explorer shows for each node (texts and pictures) and how
// it finds the selected node again after the tree was rebuilt.

#include <string>
#include <string_view>

#include "app/logic/NodeItem.h"

namespace qv {

class TInternalProject;
struct TUnavailableProject;

inline constexpr const char* kProjectGroupsNodeText = "Project Groups";
inline constexpr const char* kInstrumentsNodeText = "KQ Instruments";
// The fixed Ids of the fixed nodes.
inline constexpr int kRootNodeId = 0;
inline constexpr int kProjectGroupsNodeId = 1;
inline constexpr int kInstrumentsNodeId = 2;
inline constexpr int kEmptyNodeId = 1;
// The root text is fitted to the tree's width less this margin.
inline constexpr int kRootTextMargin = 30;

// Pictures of the explorer, by index.
enum TExplorerImage : int {
    imgStorage = 0,
    imgFolder = 1,
    imgFolderOpen = 2,
    imgProjectLinked = 3,
    imgProject = 4,
    imgProjectNeedsUpdate = 5,
    imgProjectDormant = 6,
    imgProjectDormantNeedsUpdate = 7,
    imgTask = 8,
    imgBoreholeTask = 9,
    imgInstrumentConnected = 10,
    imgInstrument = 11,
    imgNoStorage = 12,
    kExplorerImageCount = 13,
};

// "(" + folder + ")"; the tree fits it to its width.
std::string RootNodeText(std::string_view storageFolder);
// Letters A to Z, then AA and on, for the project at `index` in its group.
std::string ProjectNodeText(int index, std::string_view name);
std::string TaskNodeText(int taskId, std::string_view name);

int ProjectImageIndex(bool needUpdate, bool dormant, bool linked);
int ProjectImageIndex(const TInternalProject& project);
inline int TaskImageIndex(bool borehole) { return borehole ? imgBoreholeTask : imgTask; }
inline int InstrumentImageIndex(bool connected) { return connected ? imgInstrumentConnected : imgInstrument; }

// The name under which a project is known wherever it is listed: the
// database file it reads.
std::string ProjectIdentity(TInternalProject& project);
std::string ProjectIdentity(const TUnavailableProject& project);

// What identifies the selected node across a rebuild of the tree. It holds
// values only, so it outlives a reload of the objects. Groups, instruments
// and the fixed nodes are found again by kind and position; projects by their
// database and tasks by their project's database and their task id, since
// positions move between groups.
struct TSelectionKey {
    TNodeTypes Kind = eNode;
    int Id = -1;
    int GroupIndex = -1;  // projects and tasks: the position of their group
    std::string Project;  // projects and tasks: `ProjectIdentity`
    int TaskId = -1;

    bool Empty() const { return Kind == eNode; }
    friend bool operator==(const TSelectionKey&, const TSelectionKey&) = default;
};

// How well `candidate` (the key of a node of the new tree) matches `wanted`:
// 0 not at all, 1 the same object, 2 the same object in the same group.
int SelectionMatch(const TSelectionKey& wanted, const TSelectionKey& candidate);

}  // namespace qv
