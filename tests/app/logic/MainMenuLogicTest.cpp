/*
 * Checks which main-menu commands are enabled: task commands from the facts about a task,
 * instrument commands from the connection, the menus flag and data upload, and the name given to a
 * new group.
 */
#include <gtest/gtest.h>

#include <set>

#include "app/logic/MainMenuLogic.h"

namespace qv {
namespace {

TEST(MainMenuLogic, TaskCommandsFollowWhatTheTaskHas)
{
    TTaskFacts none;
    auto on = TaskCommandsEnabled(none);
    EXPECT_TRUE(on[tcSummary]);
    // When the task has nothing, every command from tcPseudosection up to the count is off and
    // only the summary stays on.
    for (int c = tcPseudosection; c < tcTaskCommandCount; ++c)
        EXPECT_FALSE(on[c]) << c;

    // The facts are filled in by position, the second being the count of IP values.
    TTaskFacts resistivity{true, 0, false, false, false, false};
    on = TaskCommandsEnabled(resistivity);
    EXPECT_TRUE(on[tcPseudosection] && on[tcTable] && on[tcExport]);
    EXPECT_FALSE(on[tcIPDecayCurves] || on[tcFullWaveform] || on[tcEditCoordinates] || on[tcShowOnMap]);

    // One IP value is not a decay curve; raw data needs data points too.
    EXPECT_FALSE(TaskCommandsEnabled({true, 1, true, false, false, false})[tcIPDecayCurves]);
    EXPECT_TRUE(TaskCommandsEnabled({true, 2, true, false, false, false})[tcIPDecayCurves]);
    EXPECT_TRUE(TaskCommandsEnabled({true, 2, true, false, false, false})[tcFullWaveform]);
    // Without data points, the raw-data flag alone does not enable the full waveform.
    EXPECT_FALSE(TaskCommandsEnabled({false, 0, true, true, true, true})[tcFullWaveform]);
    EXPECT_TRUE(TaskCommandsEnabled({false, 0, false, true, true, true})[tcContactTest]);
    EXPECT_TRUE(TaskCommandsEnabled({false, 0, false, true, true, true})[tcShowOnMap]);
    // Without data, the last three flags switch on the contact test and the map, but editing
    // coordinates stays off.
    EXPECT_FALSE(TaskCommandsEnabled({false, 0, false, true, true, true})[tcEditCoordinates]);
}

TEST(MainMenuLogic, InstrumentCommandsByConnectionAndDataUpload)
{
    // Over all eight combinations, the first state field follows the menus flag alone; enabling
    // also needs a connection, and deactivating the upload needs the upload on as well.
    for (bool connected : {false, true})
        for (bool menus : {false, true})
            for (bool upload : {false, true}) {
                auto s = InstrumentCommandStates(connected, menus, upload);
                SCOPED_TRACE(std::to_string(connected) + std::to_string(menus) + std::to_string(upload));
                EXPECT_EQ(s[icSummary], (TItemState{false, false}));
                EXPECT_EQ(s[icConnect].Enabled, !connected);
                EXPECT_EQ(s[icRemove].Enabled, !connected);
                EXPECT_EQ(s[icDisconnect].Enabled, connected);
                EXPECT_EQ(s[icUpdate].Enabled, connected);
                EXPECT_EQ(s[icSendDataUpload], (TItemState{menus, menus && connected}));
                EXPECT_EQ(s[icDeactivateDataUpload], (TItemState{menus, menus && connected && upload}));
            }
}

TEST(MainMenuLogic, NewGroupNamesTakeTheFirstFreeNumber)
{
    // "Survey(0)" is taken, so the first free number for "Survey" is 1; "New" is free and kept
    // bare.
    std::set<std::string> names{"Survey", "Survey(0)", "Line"};
    auto exists = [&](const std::string& n) { return names.count(n) > 0; };
    EXPECT_EQ(FreeGroupName("New", exists), "New");
    EXPECT_EQ(FreeGroupName("Line", exists), "Line(0)");
    EXPECT_EQ(FreeGroupName("Survey", exists), "Survey(1)");
}

}  // namespace
}  // namespace qv
