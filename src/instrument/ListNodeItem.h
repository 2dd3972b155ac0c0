#pragma once
// The tag of a list row: which kind of object the row shows, its number, and
// the object itself (not owned: freeing the tag leaves the object alive).

namespace qv {

enum TListNodeTypes : int { eListNodeNone, eListNodeProject, eListNodeTask, eListNodeStation };

struct TListNodeItem {
    TListNodeItem() = default;
    TListNodeItem(TListNodeTypes peListNodeType, int piId, void* pcObjRef)
        : NodeType(peListNodeType), Id(piId), ObjRef(pcObjRef)
    {
    }

    TListNodeTypes NodeType = eListNodeNone;
    int Id = -1;
    void* ObjRef = nullptr;
    bool Changed = false;
};

}  // namespace qv
