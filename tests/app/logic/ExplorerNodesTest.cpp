/*
 * Checks the pure helpers behind the explorer tree: the text of project, task and root nodes, the
 * image index for each project state, what a default or typed node holds, and how a saved
 * selection key is scored against a candidate node once the tree is rebuilt.
 */
#include <gtest/gtest.h>

#include "app/logic/ExplorerNodes.h"
#include "app/logic/NodeItem.h"

namespace qv {
namespace {

TEST(ExplorerNodeTexts, ProjectLettersTaskIdsAndRoot)
{
    struct Case {
        int index;
        const char* name;
        const char* text;
    };
    // Letters count like spreadsheet columns with no zero: 0 is A, 25 is Z and 26 starts AA. The
    // 26 times 26 two-letter codes end at 701 with ZZ, so 702 needs AAA.
    const Case projects[] = {
        {0, "Line one", "A) Line one"},
        {25, "Z", "Z) Z"},
        {26, "Twenty-seventh", "AA) Twenty-seventh"},
        {701, "x", "ZZ) x"},
        {702, "x", "AAA) x"},
        {1, "", "B) "},
    };
    for (const auto& c : projects)
        EXPECT_EQ(ProjectNodeText(c.index, c.name), c.text) << c.index;
    EXPECT_EQ(TaskNodeText(12, "Profile 3"), "12) Profile 3");
    // The id is printed as it is, minus sign included.
    EXPECT_EQ(TaskNodeText(-1, "x"), "-1) x");
    EXPECT_EQ(RootNodeText("/data/Quendaline"), "(/data/Quendaline)");
    // The root shows its path in parentheses, even when the path is empty.
    EXPECT_EQ(RootNodeText(""), "()");
}

TEST(ExplorerNodeImages, ProjectStatesTasksAndInstruments)
{
    struct Case {
        bool needUpdate, dormant, linked;
        int image;
    };
    // Needing an update or being dormant outranks being linked, and the two together have their
    // own image; linked changes the image only when neither holds.
    const Case cases[] = {
        {false, false, true, imgProjectLinked},     {false, false, false, imgProject},
        {true, false, true, imgProjectNeedsUpdate}, {true, false, false, imgProjectNeedsUpdate},
        {false, true, true, imgProjectDormant},     {false, true, false, imgProjectDormant},
        {true, true, true, imgProjectDormantNeedsUpdate},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProjectImageIndex(c.needUpdate, c.dormant, c.linked), c.image)
            << c.needUpdate << c.dormant << c.linked;
    // The flag maps the opposite way for tasks and instruments: true gives the higher index for a
    // task and the lower one for an instrument.
    EXPECT_EQ(TaskImageIndex(false), 8);
    EXPECT_EQ(TaskImageIndex(true), 9);
    EXPECT_EQ(InstrumentImageIndex(true), 10);
    EXPECT_EQ(InstrumentImageIndex(false), 11);
}

TEST(ExplorerNodeItem, PayloadDefaultsAndObjectAccess)
{
    const TNodeItem plain;
    EXPECT_EQ(plain.NodeType(), eNode);
    EXPECT_EQ(plain.Id(), -1);
    // A default node holds no object at all.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(plain.ObjRef()));
    EXPECT_FALSE(plain.Changed());

    // The test only needs the pointer back unchanged and never follows it.
    auto* fakeTask = reinterpret_cast<TInternalTask*>(0x10);
    const TNodeItem task(eNodeTask, 3, fakeTask);
    EXPECT_EQ(task.Task(), fakeTask);
    // A node answers only for the kind of object it holds.
    EXPECT_EQ(task.Project(), nullptr);
    EXPECT_EQ(task.Group(), nullptr);
    EXPECT_EQ(task.Instrument(), nullptr);
    EXPECT_EQ(task.UnavailableProject(), nullptr);
}

TEST(ExplorerSelectionKey, MatchesByPositionOrByIdentity)
{
    auto key = [](TNodeTypes kind, int id, int group = -1, std::string project = {}, int taskId = -1) {
        return TSelectionKey{kind, id, group, std::move(project), taskId};
    };
    struct Case {
        const char* what;
        TSelectionKey wanted, candidate;
        int score;
    };
    // Scores in these cases: 0 for no match; 1 for a match by kind and position, or for the same
    // database in another group; 2 where the same database or task turns up at another position in
    // the same group.
    const Case cases[] = {
        {"root matches the root whatever its id", key(eNodeRoot, 0), key(eNodeRoot, 5), 1},
        {"group by position", key(eNodeProjectGroup, 1), key(eNodeProjectGroup, 1), 1},
        {"another group position", key(eNodeProjectGroup, 1), key(eNodeProjectGroup, 0), 0},
        {"instrument by position", key(eNodeInstrument, 2), key(eNodeInstrument, 2), 1},
        {"fixed node", key(eNodeInstrumentsRoot, 2), key(eNodeInstrumentsRoot, 2), 1},
        {"kinds differ", key(eNodeProjectGroup, 1), key(eNodeInstrument, 1), 0},
        // The first project of another group is not the selected project.
        {"project of another database", key(eNodeProject, 0, 0, "/a/project.db"),
         key(eNodeProject, 0, 1, "/b/project.db"), 0},
        {"project moved to another position", key(eNodeProject, 0, 0, "/a/project.db"),
         key(eNodeProject, 3, 0, "/a/project.db"), 2},
        {"same database in another group", key(eNodeProject, 0, 0, "/a/project.db"),
         key(eNodeProject, 0, 1, "/a/project.db"), 1},
        {"task of the same project", key(eNodeTask, 4, 0, "/a/project.db", 7),
         key(eNodeTask, 2, 0, "/a/project.db", 7), 2},
        {"task id differs", key(eNodeTask, 4, 0, "/a/project.db", 7), key(eNodeTask, 4, 0, "/a/project.db", 8), 0},
        {"task of another project", key(eNodeTask, 4, 0, "/a/project.db", 7),
         key(eNodeTask, 4, 0, "/b/project.db", 7), 0},
        {"a key without a project matches nothing", key(eNodeProject, 0, 0, ""), key(eNodeProject, 0, 0, ""), 0},
        {"the help node is not restored", key(eNodeEmpty, 1), key(eNodeEmpty, 1), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SelectionMatch(c.wanted, c.candidate), c.score) << c.what;
    EXPECT_TRUE(TSelectionKey{}.Empty());
}

}  // namespace
}  // namespace qv
