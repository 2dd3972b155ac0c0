#pragma once
// The payload of a project-explorer node: what kind of node it is, an index,
// and the object it stands for. The payload never owns that object; the tree
// owns the payloads and is cleared before the objects go away.

#include <variant>

namespace qv {

class TInternalProjectGroup;
class TInternalProject;
struct TUnavailableProject;
class TInternalTask;
class TInternalInstrument;

enum TNodeTypes : int {
    eNodeRoot = 0,
    eNodeProjectGroupsRoot = 1,
    eNodeProjectGroup = 2,
    eNodeProject = 3,
    eNodeTask = 4,
    eNodeInstrumentsRoot = 5,
    eNodeInstrument = 6,
    eNodeEmpty = 7,
    eNode = 8,
};

// A project node stands for an open project, or for a project of the
// projects file whose database could not be opened.
using TNodeObject = std::variant<std::monostate, TInternalProjectGroup*, TInternalProject*, TUnavailableProject*,
                                 TInternalTask*, TInternalInstrument*>;

class TNodeItem {
public:
    TNodeItem() = default;
    TNodeItem(TNodeTypes peNodeType, int piId, TNodeObject pcObjRef = {})
        : FeNodeType(peNodeType), FiId(piId), FcObjRef(pcObjRef)
    {
    }

    TNodeTypes NodeType() const { return FeNodeType; }
    // The object's position in its parent's list, or a fixed number for the
    // fixed nodes.
    int Id() const { return FiId; }
    void SetId(int value) { FiId = value; }
    const TNodeObject& ObjRef() const { return FcObjRef; }
    bool Changed() const { return FbChanged; }

    // The object as that type; nullptr when the node stands for something else.
    TInternalProjectGroup* Group() const { return As<TInternalProjectGroup*>(); }
    TInternalProject* Project() const { return As<TInternalProject*>(); }
    TUnavailableProject* UnavailableProject() const { return As<TUnavailableProject*>(); }
    TInternalTask* Task() const { return As<TInternalTask*>(); }
    TInternalInstrument* Instrument() const { return As<TInternalInstrument*>(); }

private:
    template <class T>
    T As() const
    {
        const T* p = std::get_if<T>(&FcObjRef);
        return p ? *p : nullptr;
    }

    TNodeTypes FeNodeType = eNode;
    int FiId = -1;
    TNodeObject FcObjRef;
    bool FbChanged = false;
};

}  // namespace qv
