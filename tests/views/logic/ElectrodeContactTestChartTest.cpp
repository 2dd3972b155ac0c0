/*
 * Checks the logic behind the electrode contact-test chart: which position axes the axis choice
 * offers, how the title rounds the resistance mean and variation, and which points are plotted and
 * marked. It also covers the log-axis floor and the export lines. Test data come from Data, which
 * sets an axis flag when any electrode's coordinate on that axis differs from the first
 * electrode's.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "model/ContactTestData.h"
#include "views/logic/ElectrodeContactTestChart.h"

namespace qv {
namespace {

TElectrodeContactTestData Data(TPositionArray positions, std::vector<double> r, std::vector<double> current = {})
{
    TElectrodeContactTestData d(static_cast<int>(positions.size()));
    d.setHasXValues(false);
    for (std::size_t i = 1; i < positions.size(); ++i) {
        d.setHasXValues(d.hasXValues() || positions[i].X != positions[0].X);
        d.setHasYValues(d.hasYValues() || positions[i].Y != positions[0].Y);
        d.setHasZValues(d.hasZValues() || positions[i].Z != positions[0].Z);
    }
    // Without given currents, every electrode gets 0.005 A.
    if (current.empty())
        current.assign(positions.size(), 0.005);
    d.setElectrodePositions(std::move(positions));
    d.setResistanceValues(std::move(r));
    d.setCurrentValues(std::move(current));
    return d;
}

TEST(ContactAxisChoice, EntriesFollowTheAxesThePositionsSpan)
{
    struct Case {
        TPositionArray positions;
        std::vector<std::string> entries;
        bool enabled;
        TPosition active;
    };
    // One case per span: a single axis or a pair gives one disabled entry, all three axes give the
    // three pairs with X + Y active, and no span gives nothing.
    const Case cases[] = {
        {{{0, 0, 0}, {1, 0, 0}}, {"X"}, false, {1, 0, 0}},
        {{{0, 5, 0}, {0, 6, 0}}, {"Y"}, false, {0, 1, 0}},
        {{{0, 0, 1}, {1, 0, 2}}, {"X + Z"}, false, {1, 0, 1}},
        {{{0, 0, 1}, {0, 1, 2}}, {"Y + Z"}, false, {0, 1, 1}},
        {{{0, 0, 0}, {1, 1, 1}}, {"X + Y", "X + Z", "Y + Z"}, true, {1, 1, 0}},
        {{{3, 3, 3}, {3, 3, 3}}, {}, false, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const auto d = Data(c.positions, std::vector<double>(c.positions.size(), 100));
        const TContactAxisChoice choice = ContactAxisChoice(d);
        EXPECT_EQ(choice.Entries, c.entries);
        EXPECT_EQ(choice.Enabled, c.enabled);
        EXPECT_EQ(choice.Active, c.active);
    }
    EXPECT_EQ(ContactAxesOfEntry("Y + Z"), (TPosition{0, 1, 1}));
    EXPECT_EQ(ContactShownAxes({0, 1, 1}), (std::vector<int>{1, 2}));
    EXPECT_EQ(ContactAxesOfEntry("Q"), (TPosition{}));
    EXPECT_EQ(ContactAxisTitle(2), "Electrode Position Z [m]");
}

TEST(ContactTestTitle, RoundsToThreeDigits)
{
    // Three significant digits: 1234.5 gives 1230, and 99.96 rounds up to 100.
    EXPECT_EQ(ContactTitleNumber(1234.5), "1230");
    EXPECT_EQ(ContactTitleNumber(0.012345), "0.0123");
    EXPECT_EQ(ContactTitleNumber(99.96), "100");
    EXPECT_EQ(ContactTitleNumber(0), "0");
    const auto d = Data({{0, 0, 0}, {1, 0, 0}}, {1000, 1469});
    // The mean of 1000 and 1469 is 1234.5, shown as 1230; the sample deviation 469 / sqrt 2 =
    // 331.6, divided by the mean, gives 26.9%.
    EXPECT_EQ(ContactTestTitle("Survey", "Line 1", d), "Survey - Line 1  (mean = 1230ohm, var.coef. = 26.9%)");
}

TEST(ContactPoints, FailedContactsAreMarkedAndNaNLeftOut)
{
    const auto d = Data({{0, 0, 0}, {2, 0, 0}, {4, 0, 0}, {6, 0, 0}, {8, 0, 0}}, {900, 0, -1, std::nan(""), 50});
    // NaN is dropped, leaving four points, and 0 and -1 are marked as failed contacts. The last
    // point is electrode 5, numbered from 1, and U is its X position 8, since only axis 0 is
    // shown.
    const auto points = ContactPoints(d, {0});
    ASSERT_EQ(points.size(), 4u);
    EXPECT_FALSE(points[0].Marked);
    EXPECT_TRUE(points[1].Marked);
    EXPECT_TRUE(points[2].Marked);
    EXPECT_EQ(points[3].Electrode, 5);
    EXPECT_EQ(points[3].U, 8);
    // The floor is the smallest positive resistance, here 50, or 1 when no point has a positive
    // one.
    EXPECT_EQ(ContactLogFloor(points), 50);
    EXPECT_EQ(ContactLogFloor({points[1]}), 1);
}

TEST(ContactTestExport, LinesWithFiveDigitResistances)
{
    const auto d = Data({{0, 0, 0}, {2.5, 0.125, -1}, {5, 0, 0}}, {1234.567, 0.000123456789, std::nan("")},
                        {0.005, 0.0041234567891234, 0});
    // Resistances get five significant digits and NaN is written as NAN, while coordinates and
    // currents keep all their digits.
    EXPECT_EQ(ContactTestExportLines(d), (std::vector<std::string>{
                                             "X[m]\tY[m]\tZ[m]\tRc[ohm]\tItest[A]",
                                             "0\t0\t0\t1234.6\t0.005",
                                             "2.5\t0.125\t-1\t0.00012346\t0.0041234567891234",
                                             "5\t0\t0\tNAN\t0",
                                         }));
}

}  // namespace
}  // namespace qv
