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
    EXPECT_EQ(PopupFor(eNode), TExplorerPopup::None);
}

TEST(ExplorerMenus, TaskItemsFollowWhatTheTaskHas)
{
    struct Case {
        const char* what;
        TTaskFacts facts;
        TTaskMenuState expected;
    };
    //                              data  ip  raw    ect    gps    edit
    const TTaskFacts none{false, -1, false, false, false, false};
    const TTaskFacts resistivity{true, -1, false, false, false, true};
    const TTaskFacts oneWindow{true, 1, true, true, true, false};
    const TTaskFacts ipWithRaw{true, 20, true, true, true, true};
    // Raw data, contact test and GPS without any data points.
    const TTaskFacts onlyExtras{false, 20, true, true, true, true};
    const Case cases[] = {
        {"no data", none, {true, false, false, false, false, false, false, false, false}},
        {"resistivity", resistivity, {true, true, false, false, false, true, false, true, true}},
        {"a single IP window", oneWindow, {true, true, false, true, true, true, true, false, true}},
        {"IP with raw data", ipWithRaw, {true, true, true, true, true, true, true, true, true}},
        {"extras without data", onlyExtras, {true, false, false, false, true, false, true, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TTaskMenuState s = TaskMenuState(c.facts);
        const TTaskMenuState& e = c.expected;
        EXPECT_EQ(s.Summary, e.Summary);
        EXPECT_EQ(s.Pseudosection, e.Pseudosection);
        EXPECT_EQ(s.IPDecayCurves, e.IPDecayCurves);
        EXPECT_EQ(s.FullWaveform, e.FullWaveform);
        EXPECT_EQ(s.ContactTest, e.ContactTest);
        EXPECT_EQ(s.Table, e.Table);
        EXPECT_EQ(s.ShowOnMap, e.ShowOnMap);
        EXPECT_EQ(s.EditCoordinates, e.EditCoordinates);
        EXPECT_EQ(s.Export, e.Export);
    }
}

TEST(ExplorerMenus, InstrumentItemsFollowTheConnection)
{
    const TMenuItemState on{true, true}, off{true, false}, gone{false, false};
    struct Case {
        bool connected, uploadMenus, uploadFile;
        TMenuItemState configure, deactivate;
    };
    const Case cases[] = {
        {true, false, true, gone, gone},  {false, false, true, gone, gone}, {true, true, true, on, on},
        {true, true, false, on, off},     {false, true, true, off, off},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.connected << c.uploadMenus << c.uploadFile);
        const TInstrumentMenuState s = InstrumentMenuState(c.connected, c.uploadMenus, c.uploadFile);
        EXPECT_EQ(s.Summary, gone);
        // A connected instrument offers Disconnect but not Remove; an
        // unconnected one the reverse.
        EXPECT_EQ(s.Connect, c.connected ? off : on);
        EXPECT_EQ(s.Disconnect, c.connected ? on : off);
        EXPECT_EQ(s.Remove, c.connected ? off : on);
        for (const TMenuItemState& item :
             {s.ManageProjects, s.SetTimezone, s.ImportExportSpreadProtocol, s.Update, s.EnableTXUpdate})
            EXPECT_EQ(item, c.connected ? on : off);
        EXPECT_EQ(s.ConfigureDataUpload, c.configure);
        EXPECT_EQ(s.DeactivateDataUpload, c.deactivate);
    }
}

}  // namespace
}  // namespace qv

#include "app/logic/ExplorerFixtures.h"

namespace qv {
namespace {

TEST(ExplorerMenus, EditingAndProjectItemsOverAStorage)
{
    test::ExplorerServices services;
    test::ExplorerStorage storage;
    TInternalProjectGroup& north = storage.Group(0);
    TInternalProject& unlinked = *north.Item(0);
    TInternalProject& linked = *north.Item(1);
    TInternalProject& dormant = *north.Item(3);
    ASSERT_FALSE(unlinked.isLinked());
    ASSERT_TRUE(linked.isLinked());
    ASSERT_EQ(north.UnavailableProjects().size(), 1u);
    TUnavailableProject* gone = north.UnavailableProjects()[0].get();

    EXPECT_TRUE(CanEditNode(TNodeItem(eNodeProjectGroup, 0, &north)));
    EXPECT_TRUE(CanEditNode(TNodeItem(eNodeProject, 0, &unlinked)));
    EXPECT_FALSE(CanEditNode(TNodeItem(eNodeProject, 1, &linked)));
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
    EXPECT_GT(first.IPValues, 1);
    EXPECT_TRUE(first.HasContactTest);
    const TTaskFacts empty = TaskFacts(unlinked, *unlinked.Tasks().back());
    ASSERT_EQ(unlinked.Tasks().back()->TaskId(), test::ExplorerStorage::kNoDataTaskId);
    EXPECT_FALSE(empty.HasData);
    EXPECT_FALSE(TaskMenuState(empty).Table);
}

}  // namespace
}  // namespace qv
