#include <gtest/gtest.h>

#include <vector>

#include "model/ContactTestData.h"

namespace qv {
namespace {

TEST(ElectrodeContactTestData, ResistanceStatistics)
{
    struct Case {
        std::vector<double> values;
        double mean, sd, coefficient;
    };
    const Case cases[] = {
        {{100, 200, 300}, 200, 100, 50},
        // One electrode has no spread (not a deviation equal to its value).
        {{150}, 150, 0, 0},
        {{}, 0, 0, 0},
        // A mean of 0 gives no coefficient rather than a division by zero.
        {{-10, 10}, 0, 14.142135623730951, 0},
        // Close large values: a one-pass sum of squares would lose them.
        {{1e9 + 1, 1e9 + 2, 1e9 + 3}, 1e9 + 2, 1, 1e-7},
    };
    for (const Case& c : cases) {
        TElectrodeContactTestData data(int(c.values.size()));
        data.setResistanceValues(c.values);
        SCOPED_TRACE(c.values.size());
        EXPECT_DOUBLE_EQ(data.averageResistance(), c.mean);
        EXPECT_NEAR(data.standardDeviation(), c.sd, 1e-9);
        EXPECT_NEAR(data.variationCoefficient(), c.coefficient, 1e-12);
    }
}

TEST(ElectrodeContactTestData, NewValuesReplaceTheStatistics)
{
    TElectrodeContactTestData data(3);
    data.setResistanceValues({100, 200, 300});
    data.setResistanceValues({});
    EXPECT_EQ(data.averageResistance(), 0);
    EXPECT_EQ(data.standardDeviation(), 0);
    EXPECT_EQ(data.variationCoefficient(), 0);
    EXPECT_EQ(data.nDataValues(), 3);
}

TEST(ElectrodeContactTestData, GettersCheckEachArrayOwnLength)
{
    // The count from the database and the stored arrays need not agree.
    TElectrodeContactTestData data(5);
    data.setResistanceValues({10, 20});
    data.setCurrentValues({0.5});
    data.setElectrodePositions({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});

    EXPECT_EQ(data.getResistanceValue(1), 20);
    EXPECT_EQ(data.getCurrentValue(0), 0.5);
    EXPECT_EQ(data.getElectrodePosition(2), (TPosition{7, 8, 9}));
    for (int i : {-1, 3, 4, 5}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(data.getElectrodePosition(i), (TPosition{-1, -1, -1}));
        EXPECT_EQ(data.getResistanceValue(i), -1);
        EXPECT_EQ(data.getCurrentValue(i), -1);
    }
    EXPECT_EQ(data.getResistanceValue(2), -1);
    EXPECT_EQ(data.getCurrentValue(1), -1);
}

TEST(ElectrodeContactTestData, Dimensions)
{
    TElectrodeContactTestData data(0);
    EXPECT_EQ(data.getDimensions(), (TPosition{0, 0, 0}));
    EXPECT_EQ(data.getNumberDimension(), 0);
    data.setHasXValues(true);
    data.setHasZValues(true);
    EXPECT_TRUE(data.hasXValues() && !data.hasYValues() && data.hasZValues());
    EXPECT_EQ(data.getDimensions(), (TPosition{1, 0, 1}));
    EXPECT_EQ(data.getNumberDimension(), 2);
}

}  // namespace
}  // namespace qv
