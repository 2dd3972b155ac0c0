/*
 * Checks the explorer's menu rules: which popup each node kind gets, which nodes may be renamed,
 * what a project's menu offers, and which task commands are switched on by the facts read from a
 * task's database. The second test runs over the fixture storage, so its projects, tasks and
 * unavailable entry come from databases on disk.
 */
#include <gtest/gtest.h>

#include "app/logic/ExplorerMenus.h"

namespace qv {
namespace {

TEST(ExplorerMenus, PopupPerNodeKind)
{
    EXPECT_EQ(PopupFor(eNodeRoot), TExplorerPopup::Root);
    EXPECT_EQ(PopupFor(eNodeProjectGroupsRoot), TExplorerPopup::GroupsRoot);
    EXPECT_EQ(PopupFor(eNodeProjectGroup), TExplorerPopup::Group);
    EXPECT_EQ(PopupFor(eNodeProject), TExplorerPopup::Project);
    EXPECT_EQ(PopupFor(eNodeTask), TExplorerPopup::Task);
    EXPECT_EQ(PopupFor(eNodeInstrumentsRoot), TExplorerPopup::InstrumentsRoot);
    EXPECT_EQ(PopupFor(eNodeInstrument), TExplorerPopup::Instrument);
    EXPECT_EQ(PopupFor(eNodeEmpty), TExplorerPopup::None);
    // The default kind and the empty help node get no popup.
    EXPECT_EQ(PopupFor(eNode), TExplorerPopup::None);
}

}  // namespace
}  // namespace qv

#include "app/logic/ExplorerFixtures.h"

namespace qv {
namespace {

TEST(ExplorerMenus, EditingAndProjectItemsOverAStorage)
{
    test::ExplorerServices services;
    // The storage is built after the services, so its loading runs with the recorded notifier,
    // errors and settings already in place, and it is destroyed before them.
    test::ExplorerStorage storage;
    TInternalProjectGroup& north = storage.Group(0);
    TInternalProject& unlinked = *north.Item(0);
    TInternalProject& linked = *north.Item(1);
    // The writer saved five projects, but the "Gone" folder is removed before the reload, so that
    // project lands among the unavailable ones and "Resting" moves from index 4 to index 3.
    TInternalProject& dormant = *north.Item(3);
    ASSERT_FALSE(unlinked.isLinked());
    ASSERT_TRUE(linked.isLinked());
    ASSERT_EQ(north.UnavailableProjects().size(), 1u);
    TUnavailableProject* gone = north.UnavailableProjects()[0].get();

    EXPECT_TRUE(CanEditNode(TNodeItem(eNodeProjectGroup, 0, &north)));
    EXPECT_TRUE(CanEditNode(TNodeItem(eNodeProject, 0, &unlinked)));
    EXPECT_FALSE(CanEditNode(TNodeItem(eNodeProject, 1, &linked)));
    // An unavailable project cannot be renamed, though it sits in the same group as the editable
    // one.
    EXPECT_FALSE(CanEditNode(TNodeItem(eNodeProject, 0, gone)));
    EXPECT_FALSE(CanEditNode(TNodeItem(eNodeTask, 0, unlinked.Tasks()[0].get())));
    EXPECT_FALSE(CanEditNode(TNodeItem(eNodeProjectGroupsRoot, 1)));
    EXPECT_FALSE(CanEditNode(TNodeItem(eNodeRoot, 0)));
    EXPECT_FALSE(CanEditNode(TNodeItem()));

    EXPECT_TRUE(ProjectMenuState(&unlinked).Rename);
    EXPECT_FALSE(ProjectMenuState(&unlinked).DormantChecked);
    EXPECT_FALSE(ProjectMenuState(&linked).Rename);
    EXPECT_TRUE(ProjectMenuState(&dormant).DormantChecked);
    // A project whose database is gone can only be removed.
    const TProjectMenuState unavailable = ProjectMenuState(nullptr);
    EXPECT_FALSE(unavailable.Summary || unavailable.Rename || unavailable.Dormant || unavailable.Locate);

    // Read from the database: the first task has IP windows and a contact
    // test; the task without data enables nothing that needs data.
    const TTaskFacts first = TaskFacts(unlinked, *unlinked.Tasks()[0]);
    EXPECT_TRUE(first.HasData);
    EXPECT_TRUE(first.ProjectHasRawData);
    // The fixture writes three IP windows per survey, and the decay-curve command needs more than
    // one value.
    EXPECT_GT(first.IPValues, 1);
    EXPECT_TRUE(first.HasContactTest);
    // The task without data was inserted after the nine survey tasks, so it comes last.
    const TTaskFacts empty = TaskFacts(unlinked, *unlinked.Tasks().back());
    ASSERT_EQ(unlinked.Tasks().back()->TaskId(), test::ExplorerStorage::kNoDataTaskId);
    EXPECT_FALSE(empty.HasData);
    EXPECT_FALSE(TaskCommandsEnabled(empty)[tcTable]);
}

}  // namespace
}  // namespace qv
