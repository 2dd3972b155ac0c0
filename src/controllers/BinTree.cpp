#include "controllers/BinTree.h"

namespace qv {

namespace {

using Node = TBinTreeItem;

void freeAll(Node* p)
{
    if (!p)
        return;
    freeAll(p->left);
    freeAll(p->right);
    delete p;
}

// Insertion: `grew` tells the caller that the subtree got higher.
// Returns true when an equal node was found (its count raised instead).
bool insert(Node*& p, std::unique_ptr<Node>& item, bool& grew)
{
    if (!p) {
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
        return true;
    }
    if (c < 0) {
        const bool found = insert(p->left, item, grew);
        if (!grew)
            return found;
        if (p->bal == 1) {
            p->bal = 0;
            grew = false;
        } else if (p->bal == 0) {
            p->bal = -1;
        } else {
            Node* p1 = p->left;
            if (p1->bal == -1) {
                p->left = p1->right;
                p1->right = p;
                p->bal = 0;
                p = p1;
            } else {
                Node* p2 = p1->right;
                p1->right = p2->left;
                p2->left = p1;
                p->left = p2->right;
                p2->right = p;
                p->bal = p2->bal == -1 ? 1 : 0;
                p1->bal = p2->bal == 1 ? -1 : 0;
                p = p2;
            }
            p->bal = 0;
            grew = false;
        }
        return found;
    }
    const bool found = insert(p->right, item, grew);
    if (!grew)
        return found;
    if (p->bal == -1) {
        p->bal = 0;
        grew = false;
    } else if (p->bal == 0) {
        p->bal = 1;
    } else {
        Node* p1 = p->right;
        if (p1->bal == 1) {
            p->right = p1->left;
            p1->left = p;
            p->bal = 0;
            p = p1;
        } else {
            Node* p2 = p1->left;
            p1->left = p2->right;
            p2->right = p1;
            p->right = p2->left;
            p2->left = p;
            p->bal = p2->bal == 1 ? -1 : 0;
            p1->bal = p2->bal == -1 ? 1 : 0;
            p = p2;
        }
        p->bal = 0;
        grew = false;
    }
    return found;
}

// The left subtree of `p` got lower.
void leftShrank(Node*& p, bool& shrank)
{
    if (p->bal == -1) {
        p->bal = 0;
    } else if (p->bal == 0) {
        p->bal = 1;
        shrank = false;
    } else {
        Node* p1 = p->right;
        const int b1 = p1->bal;
        if (b1 >= 0) {
            p->right = p1->left;
            p1->left = p;
            if (b1 == 0) {
                p->bal = 1;
                p1->bal = -1;
                shrank = false;
            } else {
                p->bal = 0;
                p1->bal = 0;
            }
            p = p1;
        } else {
            Node* p2 = p1->left;
            const int b2 = p2->bal;
            p1->left = p2->right;
            p2->right = p1;
            p->right = p2->left;
            p2->left = p;
            p->bal = b2 == 1 ? -1 : 0;
            p1->bal = b2 == -1 ? 1 : 0;
            p = p2;
            p2->bal = 0;
        }
    }
}

// The right subtree of `p` got lower.
void rightShrank(Node*& p, bool& shrank)
{
    if (p->bal == 1) {
        p->bal = 0;
    } else if (p->bal == 0) {
        p->bal = -1;
        shrank = false;
    } else {
        Node* p1 = p->left;
        const int b1 = p1->bal;
        if (b1 <= 0) {
            p->left = p1->right;
            p1->right = p;
            if (b1 == 0) {
                p->bal = -1;
                p1->bal = 1;
                shrank = false;
            } else {
                p->bal = 0;
                p1->bal = 0;
            }
            p = p1;
        } else {
            Node* p2 = p1->right;
            const int b2 = p2->bal;
            p1->right = p2->left;
            p2->left = p1;
            p->left = p2->right;
            p2->right = p;
            p->bal = b2 == -1 ? 1 : 0;
            p1->bal = b2 == 1 ? -1 : 0;
            p = p2;
            p2->bal = 0;
        }
    }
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
