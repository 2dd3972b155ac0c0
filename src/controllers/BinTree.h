#pragma once
// A height-balanced (AVL) search tree of polymorphic items. Adding an item
// equal to one already held only raises that node's count; removing takes the
// node out whatever its count. The tree owns the nodes it holds.

#include <memory>

namespace qv {

class TBinTreeItem {
public:
    TBinTreeItem() = default;
    virtual ~TBinTreeItem() = default;
    TBinTreeItem(const TBinTreeItem&) = delete;
    TBinTreeItem& operator=(const TBinTreeItem&) = delete;

    // Negative when `A` sorts before this item, 0 when equal, positive after.
    virtual int Compare(const TBinTreeItem& A) const = 0;
    // Copies this item's key data into `ToA` (used when a node takes the
    // place of a removed one).
    virtual void copy(TBinTreeItem& ToA) const = 0;
    // Called for each node by the tree's in-order walk.
    virtual void list() = 0;

    TBinTreeItem* left = nullptr;
    TBinTreeItem* right = nullptr;
    int bal = 0;  // right height minus left height: -1, 0 or +1
    int count = 1;
};

class TBinTree {
public:
    TBinTree() = default;
    ~TBinTree();
    TBinTree(const TBinTree&) = delete;
    TBinTree& operator=(const TBinTree&) = delete;

    // When an equal node exists its count rises, `item` stays the caller's
    // and the result is true. Otherwise the tree takes `item` over (the
    // pointer is left empty) and the result is false.
    bool add(std::unique_ptr<TBinTreeItem>& item);
    // Takes the node equal to `item` out and frees it; false when there is
    // none. `item` is only the search key.
    bool remove(const TBinTreeItem& item);
    bool search(const TBinTreeItem& item) const;
    // Calls `list` on every node in ascending order.
    void list();
    void clear();

    int Count() const { return ItemCount; }
    const TBinTreeItem* root() const { return m_root; }

private:
    TBinTreeItem* m_root = nullptr;
    int ItemCount = 0;
};

}  // namespace qv
