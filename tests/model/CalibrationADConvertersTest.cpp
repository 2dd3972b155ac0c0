/*
 * Checks the A/D calibration tables. It covers the default offset and gain for each channel and
 * range, conversion of raw counts through the process-wide tables, rejection of indexes outside
 * the tables, and how ScopedADCalibration swaps the process tables. ConvertADCount reads whatever
 * ADCalibration() currently returns. Tests that edit tables therefore open a ScopedADCalibration
 * first, and their edits end with that scope.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "model/CalibrationADConverters.h"

namespace qv {
namespace {

TEST(ADCalibration, DefaultGainsPerChannelGroupAndRange)
{
    // Expected gains for one channel, indexed by range. A 0 means the gain must be exactly zero,
    // as channel 13 has in ranges 1 and 2.
    struct Case {
        int channel;
        double gains[ADRangeCount];
    };
    const Case cases[] = {
        {0, {5.96046e-07, 1.80082e-06, 0.000121673}},
        {11, {5.96046e-07, 1.80082e-06, 0.000121673}},
        {12, {5.96046e-06, 5.96046e-05, 0.000596046}},
        {13, {5.96046e-06, 0, 0}},
    };
    // A freshly built TADCalibration must match DefaultADCalibrationTable entry by entry, and each
    // tested channel starts in range 0.
    const TADCalibration tables;
    for (const Case& c : cases) {
        for (int range = 0; range < ADRangeCount; ++range) {
            const TADCalibrationEntry* entry = tables.ADCalibrationTable(c.channel, range);
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->Offset, 0) << c.channel << "/" << range;
            // Exact equality: the literals must be the very same doubles the defaults hold, not
            // merely close to them.
            EXPECT_EQ(entry->Gain, c.gains[range]) << c.channel << "/" << range;
            EXPECT_EQ(DefaultADCalibrationTable()[c.channel][range].Gain, c.gains[range]);
        }
        EXPECT_EQ(tables.ADChannelRange(c.channel), 0);
    }
}

TEST(ADCalibration, ConvertsCountsWithOffsetAndGain)
{
    // The table edit below lives only as long as this scope, so later tests still see the
    // defaults.
    ScopedADCalibration scope;
    // 2^23 on a receiver channel in range 0 is just under 5 V.
    EXPECT_DOUBLE_EQ(ConvertADCount(1 << 23, 0, 0), 8388608 * 5.96046e-07);
    // 8388608 × 5.96046e-07 is about 4.9999962, which is within 1e-6 of the value given.
    EXPECT_NEAR(ConvertADCount(1 << 23, 0, 0), 4.999996, 1e-6);
    // Negative counts convert linearly too, using the transmitter-current channel's own range-0
    // gain.
    EXPECT_DOUBLE_EQ(ConvertADCount(-1000, ADTransmitterCurrentChannel, 0), -1000 * 5.96046e-06);

    // With offset 100 and gain 0.5, 300 counts give (300 − 100) × 0.5 = 100, so the offset is
    // taken off before the gain is applied.
    ASSERT_TRUE(scope.Tables().SetADCalibrationTable(3, 2, {100, 0.5}));
    EXPECT_DOUBLE_EQ(ConvertADCount(300, 3, 2), 100);
    EXPECT_DOUBLE_EQ(ConvertADCount(300, 4, 2), 300 * 0.000121673);  // the neighbour keeps its default
}

TEST(ADCalibration, IndexesOutsideTheTablesNeverReachThem)
{
    ScopedADCalibration scope;
    TADCalibration& tables = scope.Tables();
    // Snapshot of the table, so the checks below can show that no rejected call wrote anything.
    const TADCalibrationTable before = tables.Table();
    // -1, the first indexes past the highest channel and range used as valid above (13 and 2), and
    // one very large index.
    const int badChannels[] = {-1, 14, 15, 1 << 30};
    const int badRanges[] = {-1, 3, 1 << 30};

    for (int channel : badChannels) {
        // A bad index converts to NaN instead of reading outside the table; the getters give
        // nullptr or -1 and the setters give false.
        EXPECT_TRUE(std::isnan(ConvertADCount(1, channel, 0))) << channel;
        EXPECT_EQ(tables.ADCalibrationTable(channel, 0), nullptr);
        EXPECT_FALSE(tables.SetADCalibrationTable(channel, 0, {1, 1}));
        EXPECT_EQ(tables.ADChannelRange(channel), -1);
        EXPECT_FALSE(tables.SetADChannelRange(channel, 1));
    }
    for (int range : badRanges) {
        EXPECT_TRUE(std::isnan(ConvertADCount(1, 0, range))) << range;
        EXPECT_FALSE(tables.SetADCalibrationTable(0, range, {1, 1}));
        EXPECT_FALSE(tables.SetADChannelRange(0, range));
    }
    // A channel range read back from a bad code converts to NaN, not garbage.
    EXPECT_TRUE(std::isnan(ConvertADCount(1, 20, tables.ADChannelRange(20))));

    // No rejected call changed any channel's range or any gain.
    for (int channel = 0; channel < ADChannelCount; ++channel) {
        EXPECT_EQ(tables.ADChannelRange(channel), 0);
        for (int range = 0; range < ADRangeCount; ++range)
            EXPECT_EQ(tables.Table()[channel][range].Gain, before[channel][range].Gain);
    }
}

TEST(ADCalibration, ChannelRangesAndScopedTablesAreSeparateFromTheProcessTables)
{
    // Keeps the process tables' address, to check that leaving the scope brings them back.
    TADCalibration& process = ADCalibration();
    {
        ScopedADCalibration scope;
        // Inside the scope ADCalibration() returns the scope's own tables, so the edits below land
        // there.
        EXPECT_EQ(&ADCalibration(), &scope.Tables());
        ASSERT_TRUE(ADCalibration().SetADChannelRange(13, 2));
        ASSERT_TRUE(ADCalibration().SetADCalibrationTable(0, 0, {5, 5}));
        EXPECT_EQ(ADCalibration().ADChannelRange(13), 2);
    }
    // Once the scope closes, the process tables are current again and show none of the scope's
    // edits.
    EXPECT_EQ(&ADCalibration(), &process);
    EXPECT_EQ(process.ADChannelRange(13), 0);
    EXPECT_EQ(process.ADCalibrationTable(0, 0)->Gain, 5.96046e-07);

    // A scope can also start from given tables; the range set on custom is then visible through
    // ADCalibration().
    TADCalibration custom;
    custom.SetADChannelRange(2, 1);
    ScopedADCalibration fromCustom(custom);
    EXPECT_EQ(ADCalibration().ADChannelRange(2), 1);
}

}  // namespace
}  // namespace qv
