/*
 * Checks TTableLayout and TTableColumnChoice. TTableLayout maps each data-column kind and its
 * numbered window to a table column for a given IP-window count, and maps columns back;
 * TableColumnTitle names the columns it produces. TTableColumnChoice is the check-box state that
 * decides which kinds are hidden. The layout tests run three window counts through the forward
 * lookups (FirstColumn, ColumnsOf) and the reverse lookup (At). The choice tests drive single
 * boxes, group boxes, select-all, disabling and profiles, then read back HiddenKinds, Checked,
 * GroupChecked and ProfileColumns.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "controllers/DatasetFilter.h"
#include "views/logic/TableLayout.h"

namespace qv {
namespace {

TEST(TableLayoutTest, KindsAndWindowsMapToColumnsAndBack)
{
    // Expected layout for one IP-window count; ipFirst and vipFirst are -1 when there are no IP
    // windows.
    struct Case {
        int nIP;
        int columns;  // the closing column included
        int ipFirst, vipFirst, pintColumn, longitudeColumn;
    };
    // Each IP window adds one IP and one VIP column: 40 columns with no windows, 40 + 2·3 = 46
    // with three, 40 + 2·20 = 80 with twenty. With three windows, IP takes 33–35, VIP 36–38 and
    // PInt 39; with none, PInt moves up to 33.
    for (const Case& c : {Case{0, 40, -1, -1, 33, 38}, Case{3, 46, 33, 36, 39, 44}, Case{20, 80, 33, 53, 73, 78}}) {
        SCOPED_TRACE(c.nIP);
        const TTableLayout layout(c.nIP);
        EXPECT_EQ(layout.ColumnCount(), c.columns);
        EXPECT_EQ(layout.FirstColumn(eDataColRHO), eDataColRHO);
        EXPECT_EQ(layout.FirstColumn(eDataColIPDelayWindow), 32);
        EXPECT_EQ(layout.FirstColumn(eDataColIP), c.ipFirst);
        EXPECT_EQ(layout.FirstColumn(eDataColVIP), c.vipFirst);
        EXPECT_EQ(layout.FirstColumn(eDataColPInt), c.pintColumn);
        EXPECT_EQ(layout.FirstColumn(eDataColLongitude), c.longitudeColumn);
        EXPECT_EQ(layout.ColumnsOf(eDataColIP), c.nIP);
        // At answers Kind -1 for the closing column, one past it and a negative index, so callers
        // can tell "no data kind" apart from a real column.
        EXPECT_EQ(layout.At(c.columns - 1).Kind, -1);  // the closing column
        EXPECT_EQ(layout.At(c.columns).Kind, -1);
        EXPECT_EQ(layout.At(-1).Kind, -1);
        // Every column is the place of its own kind and window, exactly once.
        std::vector<int> seen;
        // The closing column is left out because it has no kind. For every other column,
        // FirstColumn(kind) + window - 1 must land back on that same column.
        for (int col = 0; col < c.columns - 1; ++col) {
            const auto at = layout.At(col);
            ASSERT_GE(at.Kind, 0) << col;
            // A Window below 1 is counted as the first window, so unwindowed kinds check against
            // their single column.
            const int window = std::max(at.Window, 1);
            EXPECT_EQ(layout.FirstColumn(at.Kind) + window - 1, col);
            // Kind·1000 + window is a unique key only while windows stay below 1000; sorting and
            // then finding no adjacent equal keys proves no place repeats.
            seen.push_back(at.Kind * 1000 + window);
        }
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
    }
}

TEST(TableLayoutTest, TitlesNameTheWindow)
{
    const TTableLayout layout(3);
    EXPECT_EQ(TableColumnTitle(layout, 0), "Time");
    EXPECT_EQ(TableColumnTitle(layout, 33), "IP #1(mV/V)");
    EXPECT_EQ(TableColumnTitle(layout, 35), "IP #3(mV/V)");
    // The first VIP column is titled as a voltage difference in mV, unlike the mV/V IP columns.
    EXPECT_EQ(TableColumnTitle(layout, 36), "IP dV #1(mV)");
    EXPECT_EQ(TableColumnTitle(layout, 39), "Pint(V)");
    // Column 45 is the closing column with three windows, so its title is empty.
    EXPECT_EQ(TableColumnTitle(layout, 45), "");
}

TEST(TableColumnChoiceTest, UncheckedBoxesHideTheirKinds)
{
    TTableColumnChoice choice;
    // Only the IP delay window, which has no values, starts hidden.
    EXPECT_EQ(choice.HiddenKinds(), TIntegerArray{eDataColIPDelayWindow});
    choice.ClickCheck(tciElectrodeX, false);
    choice.ClickCheck(tciIP, false);
    // One box can hold several kinds: box 27 hides both latitude and longitude.
    choice.ClickCheck(27, false);  // longitude / latitude
    EXPECT_EQ(choice.HiddenKinds(), (TIntegerArray{eDataColAX, eDataColBX, eDataColMX, eDataColNX,
                                                   eDataColIPDelayWindow, eDataColIP, eDataColLatitude,
                                                   eDataColLongitude}));
}

TEST(TableColumnChoiceTest, GroupBoxesFollowTheirMembersOneWay)
{
    TTableColumnChoice choice;
    const auto electrodes = TTableCheckGroup::ElectrodeCoords;
    for (int i : {tciElectrodeX, tciElectrodeY, tciElectrodeZ}) {
        choice.ClickCheck(i, false);
        // The electrode group stays checked while any member, here the switch address, is still
        // checked.
        EXPECT_TRUE(choice.GroupChecked(electrodes)) << "the switch address is still shown";
    }
    choice.ClickCheck(tciSwitchAddress, false);
    EXPECT_FALSE(choice.GroupChecked(electrodes));
    // Checking a member again does not check the group box.
    choice.ClickCheck(tciElectrodeY, true);
    EXPECT_FALSE(choice.GroupChecked(electrodes));
    // The group box sets all its members, and only them.
    choice.ClickGroup(electrodes, true);
    for (int i : {tciElectrodeX, tciElectrodeY, tciElectrodeZ, tciSwitchAddress})
        EXPECT_TRUE(choice.Checked(i));
    choice.ClickGroup(TTableCheckGroup::FocusCoords, false);
    for (int i : {tciFocusX, tciFocusY, tciFocusZ})
        EXPECT_FALSE(choice.Checked(i));
    EXPECT_TRUE(choice.Checked(tciElectrodeX));
    // Box 0 is outside both groups, so neither group click touches it.
    EXPECT_TRUE(choice.Checked(0));
}

TEST(TableColumnChoiceTest, SelectAllAndProfilesLeaveDisabledBoxesAlone)
{
    TTableColumnChoice choice;
    choice.SetAll(false);
    // SetAll(false) hides every kind, the IP delay window included.
    EXPECT_EQ(choice.HiddenKinds().size(), size_t(DataColumnCount));
    EXPECT_FALSE(choice.GroupChecked(TTableCheckGroup::FocusCoords));
    choice.SetAll(true);
    EXPECT_EQ(choice.HiddenKinds(), TIntegerArray{eDataColIPDelayWindow});

    // A profile that shows everything still cannot show the IP delay window;
    // with the IP box disabled, the IP boxes keep their state.
    TTableProfile::TProfileColumns all;
    all.fill(true);
    TTableProfile::TProfileColumns none{};
    // Disabling the IP box also shields the IP delta box, which keeps its state through a profile
    // that clears everything.
    choice.SetEnabled(tciIP, false);
    choice.ApplyProfile(none);
    EXPECT_TRUE(choice.Checked(tciIP));
    EXPECT_TRUE(choice.Checked(tciIPdelta));
    EXPECT_FALSE(choice.Checked(tciLTemp));
    // Group boxes are checked by a profile, never unchecked.
    EXPECT_TRUE(choice.GroupChecked(TTableCheckGroup::ElectrodeCoords));
    choice.ClickGroup(TTableCheckGroup::ElectrodeCoords, false);
    choice.ApplyProfile(all);
    EXPECT_TRUE(choice.GroupChecked(TTableCheckGroup::ElectrodeCoords));
    EXPECT_FALSE(choice.Checked(tciIpDelayWindow));
    // Even after an all-true profile, ProfileColumns reports the delay window as unshown.
    EXPECT_EQ(choice.ProfileColumns()[tciIpDelayWindow], false);
    EXPECT_EQ(choice.ProfileColumns()[0], true);
}

TEST(TableColumnChoiceTest, CheckBoxesCoverEveryKindOnce)
{
    std::vector<int> kinds;
    for (const auto& check : TableColumnChecks())
        kinds.insert(kinds.end(), check.Kinds.begin(), check.Kinds.begin() + check.KindCount);
    std::sort(kinds.begin(), kinds.end());
    // After sorting, the union must be exactly 0…DataColumnCount-1, so each kind belongs to
    // exactly one box.
    ASSERT_EQ(kinds.size(), size_t(DataColumnCount));
    for (int k = 0; k < DataColumnCount; ++k)
        EXPECT_EQ(kinds[size_t(k)], k);
    EXPECT_STREQ(TableColumnChecks()[16].Caption, "R (\u03A9)");
    EXPECT_STREQ(TableColumnChecks()[22].Caption, "IP \u0394 U (V)");
}

}  // namespace
}  // namespace qv
