/*
 * Implements the AVL tree with the items themselves as nodes, linked by their left and right
 * fields and balanced through bal. Insert and erase recurse from m_root and, on the way back up,
 * pass a grew or shrank flag so each ancestor can rebalance with one of four helpers made from two
 * side-neutral templates. ItemCount counts distinct nodes, not the sum of their counts.
 */
#include "controllers/BinTree.h"

namespace qv {

namespace {

using Node = TBinTreeItem;

// Children are freed before their parent, whose links are still needed.
void freeAll(Node* p)
{
    if (!p)
        return;
    freeAll(p->left);
    freeAll(p->right);
    delete p;
}

using Link = Node* Node::*;

// Rotations are written once for both sides: `Near` is the side that changed
// height, `Far` the other one, and `S` the balance sign of the near side
// (-1 for left, +1 for right).

// The `Near` subtree of `p` got higher.
template <Link Near, Link Far, int S>
void nearGrew(Node*& p, bool& grew)
{
    // The near side was the lower one, so the subtree is now even and its height is unchanged.
    if (p->bal == -S) {
        p->bal = 0;
        grew = false;
        return;
    }
    // The subtree now leans near and is one higher, so grew stays true for the parent.
    if (p->bal == 0) {
        p->bal = S;
        return;
    }
    Node* p1 = p->*Near;
    // When the child leans the same way, a single rotation is enough; otherwise the child's far
    // grandchild becomes the root (double rotation).
    if (p1->bal == S) {
        p->*Near = p1->*Far;
        p1->*Far = p;
        p->bal = 0;
        p = p1;
    } else {
        Node* p2 = p1->*Far;
        p1->*Far = p2->*Near;
        p2->*Near = p1;
        p->*Near = p2->*Far;
        p2->*Far = p;
        // In the left case (S = -1), p2 leaning left gives p balance +1 and p1 balance 0.
        p->bal = p2->bal == S ? -S : 0;
        p1->bal = p2->bal == -S ? S : 0;
        p = p2;
    }
    // After either rotation the subtree is as high as before the insert.
    p->bal = 0;
    grew = false;
}

// The `Near` subtree of `p` got lower.
template <Link Near, Link Far, int S>
void nearShrank(Node*& p, bool& shrank)
{
    // The subtree leaned near, so it is now even but one lower, and shrank stays true.
    if (p->bal == S) {
        p->bal = 0;
        return;
    }
    if (p->bal == 0) {
        p->bal = -S;
        shrank = false;
        return;
    }
    Node* p1 = p->*Far;
    const int b1 = p1->bal;
    if (b1 != S) {
        p->*Far = p1->*Near;
        p1->*Near = p;
        // A balanced far child keeps the height, so the shrink stops here; otherwise it goes on
        // up.
        if (b1 == 0) {
            p->bal = -S;
            p1->bal = S;
            shrank = false;
        } else {
            p->bal = 0;
            p1->bal = 0;
        }
        p = p1;
    } else {
        Node* p2 = p1->*Near;
        const int b2 = p2->bal;
        p1->*Near = p2->*Far;
        p2->*Far = p1;
        p->*Far = p2->*Near;
        p2->*Near = p;
        p->bal = b2 == -S ? S : 0;
        p1->bal = b2 == S ? -S : 0;
        p = p2;
        p2->bal = 0;
    }
}

constexpr auto leftGrew = nearGrew<&Node::left, &Node::right, -1>;
constexpr auto rightGrew = nearGrew<&Node::right, &Node::left, 1>;
constexpr auto leftShrank = nearShrank<&Node::left, &Node::right, -1>;
constexpr auto rightShrank = nearShrank<&Node::right, &Node::left, 1>;

// Insertion: `grew` tells the caller that the subtree got higher.
// Returns true when an equal node was found (its count raised instead).
bool insert(Node*& p, std::unique_ptr<Node>& item, bool& grew)
{
    if (!p) {
        // The tree takes the item over and resets its links, balance and count.
        p = item.release();
        p->left = p->right = nullptr;
        p->bal = 0;
        p->count = 1;
        grew = true;
        return false;
    }
    const int c = p->Compare(*item);
    if (c == 0) {
        ++p->count;
        grew = false;
        // The item is not released, so it stays with the caller.
        return true;
    }
    const bool found = insert(c < 0 ? p->left : p->right, item, grew);
    if (grew)
        (c < 0 ? leftGrew : rightGrew)(p, grew);
    return found;
}

// Moves the greatest node of the subtree `r` into `target` (key data and
// count) and frees it.
void takeGreatest(Node*& r, Node* target, bool& shrank)
{
    if (r->right) {
        takeGreatest(r->right, target, shrank);
        if (shrank)
            rightShrank(r, shrank);
        return;
    }
    // The greatest node's key data and count move into target, which keeps its place and object;
    // only the greatest node is freed.
    r->copy(*target);
    target->count = r->count;
    Node* victim = r;
    r = r->left;
    delete victim;
    shrank = true;
}

bool erase(Node*& p, const Node& key, bool& shrank)
{
    if (!p) {
        shrank = false;
        return false;
    }
    const int c = p->Compare(key);
    if (c < 0) {
        const bool found = erase(p->left, key, shrank);
        if (shrank)
            leftShrank(p, shrank);
        return found;
    }
    if (c > 0) {
        const bool found = erase(p->right, key, shrank);
        if (shrank)
            rightShrank(p, shrank);
        return found;
    }
    Node* q = p;
    if (!q->right) {
        p = q->left;
        delete q;
        shrank = true;
    } else if (!q->left) {
        p = q->right;
        delete q;
        shrank = true;
    } else {
        // With two children, the in-order predecessor's data replaces this node's, and the left
        // subtree may have shrunk.
        takeGreatest(q->left, q, shrank);
        if (shrank)
            leftShrank(p, shrank);
    }
    return true;
}

void walk(Node* p)
{
    if (!p)
        return;
    walk(p->left);
    p->list();
    walk(p->right);
}

}  // namespace

TBinTree::~TBinTree()
{
    clear();
}

void TBinTree::clear()
{
    freeAll(m_root);
    // Reset so the tree can be reused after clear.
    m_root = nullptr;
    ItemCount = 0;
}

bool TBinTree::add(std::unique_ptr<TBinTreeItem>& item)
{
    if (!item)
        return false;
    bool grew = false;
    const bool found = insert(m_root, item, grew);
    if (!found)
        ++ItemCount;
    return found;
}

bool TBinTree::remove(const TBinTreeItem& item)
{
    bool shrank = false;
    const bool found = erase(m_root, item, shrank);
    if (found)
        --ItemCount;
    return found;
}

bool TBinTree::search(const TBinTreeItem& item) const
{
    const Node* p = m_root;
    while (p) {
        const int c = p->Compare(item);
        if (c == 0)
            return true;
        p = c < 0 ? p->left : p->right;
    }
    return false;
}

void TBinTree::list()
{
    walk(m_root);
}

}  // namespace qv
