/*
 * Tests TBinTree, an AVL tree whose nodes are TBinTreeItem objects, through a test item keyed by
 * an int. The checkers walk the nodes directly through root, left, right, bal and count. After
 * each change they verify ordering, the balance factors, the heights and the per-node duplicate
 * counts. Adding an existing key raises that node's count instead of inserting. A seeded random
 * run compares the tree with a std::map model after every operation.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "controllers/BinTree.h"

namespace qv {
namespace {

// Test item: an int key plus an optional vector that list() appends to, so a traversal's order can
// be observed.
class IntItem : public TBinTreeItem {
public:
    explicit IntItem(int key, std::vector<int>* out = nullptr) : Key(key), m_out(out) {}
    // Returns -1 when the argument's key is below this item's key, 1 when it is above and 0 when
    // equal.
    int Compare(const TBinTreeItem& A) const override
    {
        const int a = static_cast<const IntItem&>(A).Key;
        return a < Key ? -1 : (a > Key ? 1 : 0);
    }
    // Copies only the key; the output sink stays with the target.
    void copy(TBinTreeItem& ToA) const override { static_cast<IntItem&>(ToA).Key = Key; }
    // Records this item's key when it is visited, if a sink was given.
    void list() override
    {
        if (m_out)
            m_out->push_back(Key);
    }
    int Key;

private:
    std::vector<int>* m_out;
};

bool add(TBinTree& tree, int key, std::vector<int>* out = nullptr)
{
    std::unique_ptr<TBinTreeItem> item = std::make_unique<IntItem>(key, out);
    return tree.add(item);
}

// Checks order, balance factors and heights; returns the height.
int checkSubtree(const TBinTreeItem* p, long lo, long hi, int& nodes)
{
    if (!p)
        return 0;
    // Keys must lie strictly inside the bounds inherited from the ancestors. They are strict
    // because duplicates live in a node's count, never in a second node.
    const int key = static_cast<const IntItem*>(p)->Key;
    EXPECT_GT(key, lo);
    EXPECT_LT(key, hi);
    ++nodes;
    const int hl = checkSubtree(p->left, lo, key, nodes);
    const int hr = checkSubtree(p->right, key, hi, nodes);
    // bal must equal the right height minus the left height. For example, a node with only a right
    // leaf has hr 1 and hl 0, so bal must be 1.
    EXPECT_EQ(p->bal, hr - hl) << "at key " << key;
    // The AVL rule: the subtree heights differ by at most one.
    EXPECT_LE(std::abs(hr - hl), 1) << "at key " << key;
    return 1 + std::max(hl, hr);
}

void expectValidAvl(const TBinTree& tree)
{
    int nodes = 0;
    // Bounds of ±2^40 are wider than any int key, so the root itself is unconstrained.
    checkSubtree(tree.root(), -1L << 40, 1L << 40, nodes);
    // Every reachable node is counted once, so Count must equal the number of distinct keys, not
    // the number of adds.
    EXPECT_EQ(nodes, tree.Count());
}

std::map<int, int> counts(const TBinTree& tree)
{
    std::map<int, int> out;
    std::vector<const TBinTreeItem*> stack{tree.root()};
    while (!stack.empty()) {
        const TBinTreeItem* p = stack.back();
        stack.pop_back();
        if (!p)
            continue;
        // Records each key's duplicate count for comparison with a model.
        out[static_cast<const IntItem*>(p)->Key] = p->count;
        stack.push_back(p->left);
        stack.push_back(p->right);
    }
    return out;
}

TEST(BinTree, DuplicateRaisesCountAndLeavesTheItemWithTheCaller)
{
    TBinTree tree;
    EXPECT_FALSE(add(tree, 5));
    std::unique_ptr<TBinTreeItem> again = std::make_unique<IntItem>(5);
    EXPECT_TRUE(tree.add(again));
    ASSERT_NE(again, nullptr);  // not taken over
    // The duplicate left the node count at 1 and raised the root's count to 2.
    EXPECT_EQ(tree.Count(), 1);
    EXPECT_EQ(tree.root()->count, 2);

    // Removal takes the node out whatever its count.
    EXPECT_TRUE(tree.remove(IntItem(5)));
    EXPECT_FALSE(tree.search(IntItem(5)));
    EXPECT_EQ(tree.Count(), 0);
    EXPECT_FALSE(tree.remove(IntItem(5)));
}

TEST(BinTree, RemovingANodeWithTwoChildrenCarriesThePredecessorsCount)
{
    TBinTree tree;
    for (int k : {20, 10, 30, 5, 15, 25, 35})
        add(tree, k);
    // 15 is the greatest key left of 20 (among 10, 5 and 15), so it is the node that replaces 20
    // on removal.
    add(tree, 15);
    add(tree, 15);  // the greatest node left of 20 now counts 3
    // 20 has two children, so its in-order predecessor 15 moves into its place; 15's count of 3
    // must move with it.
    EXPECT_TRUE(tree.remove(IntItem(20)));
    const auto c = counts(tree);
    EXPECT_EQ(c.count(20), 0u);
    EXPECT_EQ(c.at(15), 3);
    EXPECT_EQ(c.at(10), 1);
    // The tree must still be a valid AVL tree after the two-child removal.
    expectValidAvl(tree);
}

TEST(BinTree, ListWalksInAscendingOrder)
{
    std::vector<int> seen;
    TBinTree tree;
    for (int k : {9, 2, 5, 7, 1})
        add(tree, k, &seen);
    tree.list();
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 5, 7, 9}));
}

TEST(BinTree, RemovingAscendingKeysKeepsTheRestFindable)
{
    TBinTree tree;
    // Ascending inserts would give an unbalanced tree a single long chain, so they exercise the
    // rotations.
    for (int k = 0; k < 1000; ++k)
        add(tree, k);
    expectValidAvl(tree);
    for (int k = 0; k < 1000; ++k) {
        ASSERT_TRUE(tree.remove(IntItem(k)));
        // The full check is costly, so it runs after every 97th removal (k = 0, 97, 194, …) and
        // confirms that every remaining key is still found.
        if (k % 97 == 0) {
            for (int rest = k + 1; rest < 1000; ++rest)
                ASSERT_TRUE(tree.search(IntItem(rest))) << rest;
            expectValidAvl(tree);
        }
    }
    EXPECT_EQ(tree.Count(), 0);
    // Removing all keys leaves an empty root.
    EXPECT_EQ(tree.root(), nullptr);
}

// Random adds and removes against a model, with the balance checked after
// every operation.
TEST(BinTree, RandomOperationsMatchAModelAndStayBalanced)
{
    // Fixed seed, so a failure repeats at the same step.
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> key(0, 300);
    // Values 0 and 1 add and 2 removes, so adds are twice as likely and the tree grows while keys
    // still churn.
    std::uniform_int_distribution<int> op(0, 2);
    TBinTree tree;
    std::map<int, int> model;
    for (int step = 0; step < 10000; ++step) {
        const int k = key(rng);
        if (op(rng) < 2) {
            const bool existed = model.count(k) > 0;
            // add reports true exactly when the model already held the key.
            EXPECT_EQ(add(tree, k), existed);
            ++model[k];
        } else {
            // remove succeeds exactly when the model had the key; the model drops the key
            // entirely, just as the tree drops the node whatever its count.
            EXPECT_EQ(tree.remove(IntItem(k)), model.erase(k) > 0);
        }
        ASSERT_EQ(tree.Count(), static_cast<int>(model.size()));
        expectValidAvl(tree);
        // Stops at the first failing step and names it instead of repeating thousands of failures.
        if (::testing::Test::HasFailure())
            FAIL() << "after step " << step;
    }
    // The duplicate counts must match the model's, so counts survive every rotation and removal.
    EXPECT_EQ(counts(tree), model);
}

}  // namespace
}  // namespace qv
