/*
 * Tests the IP curve logic on a TTaskDataset whose rows carry a measure, a channel and three IP
 * window values. BuildIPCurves turns one measurement's rows into a series of (time, value) points
 * per channel, taking the time from a list of window timings and noting the value range.
 * IPMeasureList gives the dataset's measurements as sorted, padded text, and ReadTypedMeasure
 * parses a typed id and finds it in such a list.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "controllers/TaskDataset.h"
#include "views/logic/IPCurvePoints.h"

namespace qv {
namespace {

// Rows: (measure, channel, three IP windows).
std::unique_ptr<TTaskDataset> Dataset(const std::vector<std::tuple<int, int, std::array<double, 3>>>& rows)
{
    auto ds = std::make_unique<TTaskDataset>(int(rows.size()));
    ds->setNumberOfIPValues(3);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& [measure, channel, ip] = rows[i];
        ds->MeasID[i] = measure;
        ds->Channel[i] = channel;
        // Every row gets a distinct data point id.
        ds->DPID[i] = 100 + int(i);
        for (int w = 1; w <= 3; ++w)
            ds->IP[int(i)].IP(w) = ip[std::size_t(w - 1)];
    }
    return ds;
}

TEST(IPCurvePoints, ValuesSitAtTheCentreOfTheirWindows)
{
    const auto ds = Dataset({{7, 1, {30, 20, 10}}, {7, 3, {-5, -8, -9}}, {7, 5, {1, 2, 3}}, {8, 2, {9, 9, 9}},
                             {7, 3, {15, 10, 5}}, {7, 13, {1, 1, 1}}, {7, 0, {4, 4, 4}}});
    // The first entry is a start and the rest are widths in seconds, so the windows run 20–60,
    // 60–100 and 100–180 ms, with centres at 40, 80 and 140 and an end at 180.
    const std::vector<double> windows = {0.02, 0.04, 0.04, 0.08};
    const TIPCurves curves = BuildIPCurves(*ds, 7, windows);
    // Channels count from 1, so channel 1 is Series[0].
    EXPECT_EQ(curves.Series[0], (std::vector<TXYPoint>{{40, 30}, {80, 20}, {140, 10}}));
    EXPECT_DOUBLE_EQ(curves.TimeEnd, 180);
    // Channels 1, 3 and 5 are drawn; on channel 3 the later data point wins.
    const std::array<bool, 12> used = {true, false, true, false, true};
    EXPECT_EQ(curves.Used, used);
    EXPECT_EQ(curves.Series[2].front().Y, 15);
    EXPECT_EQ(curves.SkippedChannels, 1);
    // The value range always takes in 0, so the lowest value, 1, still gives a minimum of 0.
    EXPECT_DOUBLE_EQ(curves.ValueMin, 0);
    EXPECT_DOUBLE_EQ(curves.ValueMax, 30);
    EXPECT_FALSE(curves.WindowsWithoutTime);

    // One data point alone.
    const TIPCurves one = BuildIPCurves(*ds, 7, windows, 1);
    EXPECT_EQ(one.Series[2].front().Y, -5);
    EXPECT_FALSE(one.Used[0]);
    EXPECT_DOUBLE_EQ(one.ValueMin, -9);
    EXPECT_DOUBLE_EQ(one.ValueMax, 0);  // the axis keeps 0

    // A short window list: only the windows with a width; none at all: nothing drawn.
    const TIPCurves shortList = BuildIPCurves(*ds, 7, {0.02, 0.04}, -1);
    EXPECT_TRUE(shortList.WindowsWithoutTime);
    EXPECT_EQ(shortList.Series[0], (std::vector<TXYPoint>{{40, 30}}));
    EXPECT_TRUE(BuildIPCurves(*ds, 7, {}, -1).Series[0].empty());

    // Values that are not numbers are left out.
    ds->IP[0].IP(2) = NAN;
    EXPECT_EQ(BuildIPCurves(*ds, 7, windows).Series[0], (std::vector<TXYPoint>{{40, 30}, {140, 10}}));
}

TEST(IPCurvePoints, MeasureListIsSortedByNumber)
{
    const auto ds = Dataset({{12, 1, {}}, {3, 1, {}}, {12, 2, {}}, {1234567, 1, {}}, {999999, 1, {}}});
    // Each measure appears once, sorted by number and padded to six digits; 1234567 keeps all
    // seven.
    EXPECT_EQ(IPMeasureList(*ds), (std::vector<std::string>{"000003", "000012", "999999", "1234567"}));
    EXPECT_TRUE(IPMeasureList(TTaskDataset(0)).empty());
}

TEST(IPCurvePoints, TypedMeasureIdsNameTheirListEntry)
{
    const std::vector<std::string> list{"000003", "000012", "1234567"};
    struct Case {
        const char* text;
        std::optional<int> id;
        int index;
    };
    // Leading zeros, surrounding blanks and a plus sign are accepted; an id not in the list gives
    // index -1, and -12 and 0 still parse.
    const Case cases[] = {
        {"12", 12, 1},           {"000012", 12, 1}, {" 3\t", 3, 0}, {"+3", 3, 0}, {"1234567", 1234567, 2},
        {"7", 7, -1},            {"-12", -12, -1},  {"0", 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TTypedMeasure typed = ReadTypedMeasure(c.text, list);
        EXPECT_FALSE(typed.Empty);
        EXPECT_EQ(typed.Id, c.id);
        EXPECT_EQ(typed.ListIndex, c.index);
        EXPECT_EQ(typed.Problem, "");
    }
    for (const char* blank : {"", "  "}) {
        const TTypedMeasure typed = ReadTypedMeasure(blank, list);
        EXPECT_TRUE(typed.Empty);
        EXPECT_FALSE(typed.Id);
    }
    // Not a whole number that an id can be: refused with the text as typed.
    for (const char* wrong : {"12a", "1.5", "1e3", "abc", "-", "99999999999"}) {
        SCOPED_TRACE(wrong);
        const TTypedMeasure typed = ReadTypedMeasure(wrong, list);
        EXPECT_FALSE(typed.Empty);
        EXPECT_FALSE(typed.Id);
        EXPECT_EQ(typed.Problem, "\"" + std::string(wrong) + "\" is not a measurement ID.");
    }
    // The message quotes the text with its surrounding blanks trimmed.
    EXPECT_EQ(ReadTypedMeasure(" x1 ", list).Problem, "\"x1\" is not a measurement ID.");
}

}  // namespace
}  // namespace qv
