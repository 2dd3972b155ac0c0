/*
 * Tests the numeric helpers behind the pseudo-section view. SectionStatistics summarises finite
 * values, and ComputeColorScale turns those statistics and a TColorScaleRequest into thirteen
 * contour levels plus the bounds shown in the edits. AutoXLimits, AutoAxisLimits and DialogYLimits
 * choose axis frames and ticks. The property and settings-file helpers move diagram values between
 * text fields, the axes and diagram records, and INI text. The records these helpers use are first
 * set up by SetSectionViewValues, and Levels and StrictlyAscending inspect a scale's levels.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <vector>

#include "model/IniFile.h"
#include "model/UserNotifier.h"
#include "plotting/CadSurfaceDiagram2D.h"
#include "support/isolated_environment.h"
#include "views/logic/PseudoSectionCalc.h"

namespace qv {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

std::vector<double> Levels(const TColorScale& s)
{
    return {s.Levels.begin(), s.Levels.end()};
}

bool StrictlyAscending(const TColorScale& s)
{
    // Written with ! and <, so equal neighbours or a NaN level both fail the check.
    for (std::size_t k = 1; k < s.Levels.size(); ++k)
        if (!(s.Levels[k - 1] < s.Levels[k]))
            return false;
    return true;
}

TEST(PseudoSectionStatistics, SkipsValuesThatAreNotFinite)
{
    // Four finite values, mean 2.5. Squared deviations 2.25 + 0.25 + 0.25 + 2.25 = 5, divided by n
    // - 1 = 3.
    const std::vector<double> values{1, 2, 3, 4, NaN, Inf, -Inf};
    const TDiagramData d = SectionStatistics(values);
    EXPECT_EQ(d.Count, 4);
    EXPECT_EQ(d.Skipped, 3);
    EXPECT_DOUBLE_EQ(d.Mean, 2.5);
    EXPECT_NEAR(d.Variance, 5.0 / 3.0, 1e-12);  // sample variance
    EXPECT_NEAR(d.StdDev, std::sqrt(5.0 / 3.0), 1e-12);
    EXPECT_EQ(d.Min, 1);
    EXPECT_EQ(d.Max, 4);
    // Values below 1 count as 1 in the geometric statistics.
    const TDiagramData g = SectionStatistics(std::vector<double>{0.01, 100});
    // 0.01 counts as 1, so the geometric mean is the square root of 1 * 100 = 10.
    EXPECT_NEAR(g.GeometricMean, 10, 1e-9);
    EXPECT_NEAR(g.GeometricStdDev, 10, 1e-9);
    // The extents are the points' business.
    EXPECT_EQ(d.xMin, 1e300);
    EXPECT_EQ(d.yMax, -1e300);
}

TEST(PseudoSectionStatistics, SmallSamplesGiveNumbersNotNaN)
{
    const TDiagramData one = SectionStatistics(std::vector<double>{7});
    // One value has no n - 1 spread, yet the variance reads 0 rather than NaN.
    EXPECT_EQ(one.Variance, 0);
    EXPECT_EQ(one.Min, 7);
    EXPECT_EQ(one.Max, 7);
    const TDiagramData none = SectionStatistics(std::vector<double>{NaN});
    EXPECT_EQ(none.Count, 0);
    EXPECT_EQ(none.Mean, 0);
    EXPECT_EQ(none.GeometricMean, 1);
    EXPECT_EQ(none.GeometricStdDev, 1);
    // Even then the levels are numbers and ascend.
    TColorScaleRequest r;
    r.ValueScalingOption = 0;
    // A scale built from statistics of no values must still give finite, strictly ascending
    // levels.
    const TColorScale s = ComputeColorScale(none, r);
    for (double v : s.Levels)
        EXPECT_TRUE(std::isfinite(v));
    EXPECT_TRUE(StrictlyAscending(s));
}

// The geometric defaults of 1 are neutral values, so cases that ignore them need not set them.
TDiagramData Stats(double min, double max, double mean = 0, double sd = 0, double gm = 1, double gsd = 1)
{
    TDiagramData d;
    d.Min = min;
    d.Max = max;
    d.Mean = mean;
    d.StdDev = sd;
    d.GeometricMean = gm;
    d.GeometricStdDev = gsd;
    return d;
}

struct ScaleCase {
    const char* name;
    TDiagramData stats;
    TSectionKind kind;
    int scaling;  // 0 linear, 1 log
    // 0 uses the data's minimum and maximum, 1 uses a band of NoOfStdDev deviations, and 2 reads
    // the user's bounds (see the UserBounds test).
    int bounds;
    int nStd;
    double lowest, highest;  // expected first and last level
    double min, max;         // expected bounds shown in the edits
};

TEST(PseudoSectionColorScale, BoundsAndEndLevels)
{
    const TSectionKind R = TSectionKind::Resistivity, C = TSectionKind::Chargeability;
    // Linear std dev: 50 - 2 * 10 = 30 to 50 + 2 * 10 = 70. Log max/min: the levels start no lower
    // than 0.1 and end no lower than 0.2, while the shown bounds keep 0.01 and 0.15. Chargeability
    // max/min starts at 0 (0.1 when log).
    const ScaleCase cases[] = {
        {"linear max/min", Stats(1, 13), R, 0, 0, 1, 1, 13, 1, 13},
        {"log floors at 0.1 and 0.2", Stats(0.01, 0.15), R, 1, 0, 1, 0.1, 0.2, 0.01, 0.15},
        {"chargeability max/min starts at 0 (linear)", Stats(3, 40), C, 0, 0, 1, 0, 40, 0, 40},
        {"chargeability max/min starts at 0.1 (log)", Stats(3, 40), C, 1, 0, 1, 0.1, 40, 0, 40},
        {"linear std dev", Stats(0, 100, 50, 10), R, 0, 1, 2, 30, 70, 30, 70},
        // The geometric band: 100 / 2^2 .. 100 * 2^2.
        {"log std dev is geometric", Stats(1, 1000, 0, 0, 100, 2), R, 1, 1, 2, 25, 400, 25, 400},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(c.name);
        TColorScaleRequest r;
        r.Kind = c.kind;
        r.ValueScalingOption = c.scaling;
        r.BoundsOption = c.bounds;
        r.NoOfStdDev = c.nStd;
        const TColorScale s = ComputeColorScale(c.stats, r);
        EXPECT_DOUBLE_EQ(s.Levels.front(), c.lowest);
        EXPECT_DOUBLE_EQ(s.Levels.back(), c.highest);
        EXPECT_DOUBLE_EQ(s.Min, c.min);
        EXPECT_DOUBLE_EQ(s.Max, c.max);
        EXPECT_TRUE(StrictlyAscending(s));
        EXPECT_FALSE(s.UserBoundsInvalid);
    }
}

TEST(PseudoSectionColorScale, LinearLevelsAreRoundedSteps)
{
    TColorScaleRequest r;
    r.ValueScalingOption = 0;
    // 1 to 13 in twelve steps of 1.
    EXPECT_EQ(Levels(ComputeColorScale(Stats(1, 13), r)),
              (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
    // Two significant digits.
    const TColorScale s = ComputeColorScale(Stats(0, 1000), r);
    EXPECT_EQ(s.Levels[1], 83);
    EXPECT_EQ(s.Levels[5], 420);
    EXPECT_EQ(s.Levels[12], 1000);
}

TEST(PseudoSectionColorScale, LogLevelsAreEvenInTheExponent)
{
    TColorScaleRequest r;
    r.ValueScalingOption = 1;
    r.SignificantDigits = 3;
    // Log scaling divides the exponents 0 to 12 evenly, so level k is 10^k.
    const TColorScale s = ComputeColorScale(Stats(1, 1e12), r);
    for (int k = 0; k < 13; ++k)
        EXPECT_DOUBLE_EQ(s.Levels[static_cast<std::size_t>(k)], std::pow(10.0, k)) << k;
}

TEST(PseudoSectionColorScale, NarrowRangesKeepDistinctLevels)
{
    // With 2 digits 100.0 .. 100.6 would round to a few equal levels.
    TColorScaleRequest r;
    r.ValueScalingOption = 0;
    const TColorScale lin = ComputeColorScale(Stats(100, 100.6), r);
    EXPECT_TRUE(StrictlyAscending(lin));
    // Steps of 0.05 above 100 need more than two significant digits, so the digit count is raised.
    EXPECT_GT(lin.Digits, 2);
    EXPECT_EQ(lin.Levels.front(), 100);
    EXPECT_NEAR(lin.Levels.back(), 100.6, 1e-12);
    r.ValueScalingOption = 1;
    const TColorScale log = ComputeColorScale(Stats(150, 152), r);
    EXPECT_TRUE(StrictlyAscending(log));
    // A wide range keeps the digits asked for.
    EXPECT_EQ(ComputeColorScale(Stats(1, 1000), r).Digits, 2);
}

TEST(PseudoSectionColorScale, ConstantDataGivesEqualLevels)
{
    TColorScaleRequest r;
    r.ValueScalingOption = 0;
    // The one case where levels repeat: all thirteen equal the constant.
    const TColorScale s = ComputeColorScale(Stats(42, 42), r);
    for (double v : s.Levels)
        EXPECT_EQ(v, 42);
}

TEST(PseudoSectionColorScale, LevelsNearTheEndsOfTheDoublesStayFiniteAndInOrder)
{
    constexpr double Max = std::numeric_limits<double>::max();
    const double one = 1;
    struct Case {
        const char* name;
        double min, max;
        int scaling;
        bool strictly;  // the range holds 13 distinct levels
    } cases[] = {
        {"linear, most of the range", -Max, 5.8e299, 0, true},
        {"linear, the whole range", -Max, Max, 0, true},
        {"linear, the top end", Max / 2, Max, 0, true},
        {"linear, from zero", 0, Max, 0, true},
        {"log, to the largest", 0.1, Max, 1, true},
        {"log, the top end", 1e300, Max, 1, true},
        // Steps of seven twelfths of an ulp each round up a whole one.
        {"linear, seven ulps", one, one + 7 * std::numeric_limits<double>::epsilon(), 0, false},
        {"linear, subnormal", 0, 5e-323, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TColorScaleRequest r;
        r.ValueScalingOption = c.scaling;
        const TColorScale s = ComputeColorScale(Stats(c.min, c.max), r);
        for (double v : s.Levels)
            EXPECT_TRUE(std::isfinite(v)) << testing::PrintToString(Levels(s));
        EXPECT_TRUE(std::is_sorted(s.Levels.begin(), s.Levels.end())) << testing::PrintToString(Levels(s));
        if (c.strictly) {
            EXPECT_TRUE(StrictlyAscending(s)) << testing::PrintToString(Levels(s));
        }
        // No level may pass the data's maximum.
        EXPECT_LE(s.Levels.back(), c.max);
    }
}

TEST(PseudoSectionColorScale, UserBounds)
{
    TColorScaleRequest r;
    r.ValueScalingOption = 0;
    r.BoundsOption = 2;
    r.UserMin = "10";
    r.UserMax = "130";
    TColorScale s = ComputeColorScale(Stats(1, 13), r);
    EXPECT_FALSE(s.UserBoundsInvalid);
    EXPECT_EQ(s.Levels.front(), 10);
    EXPECT_EQ(s.Levels.back(), 130);

    // Not a number: the data's bounds, except a minimum that did read.
    r.UserMax = "abc";
    s = ComputeColorScale(Stats(1, 13), r);
    EXPECT_TRUE(s.UserBoundsInvalid);
    EXPECT_EQ(s.Min, 10);
    EXPECT_EQ(s.Max, 13);
    // A comma is not read as a decimal point.
    r.UserMin = "1,5";
    s = ComputeColorScale(Stats(1, 13), r);
    EXPECT_TRUE(s.UserBoundsInvalid);
    EXPECT_EQ(s.Min, 1);
    // A minimum that does not read leaves both bounds at the data's, even
    // when the maximum would read: the maximum is not looked at.
    r.UserMax = "130";
    s = ComputeColorScale(Stats(1, 13), r);
    EXPECT_TRUE(s.UserBoundsInvalid);
    EXPECT_EQ(s.Min, 1);
    EXPECT_EQ(s.Max, 13);

    // Given the wrong way round, the bounds are swapped.
    r.UserMin = "50";
    r.UserMax = "5";
    s = ComputeColorScale(Stats(1, 13), r);
    EXPECT_EQ(s.Min, 5);
    EXPECT_EQ(s.Max, 50);
    EXPECT_TRUE(StrictlyAscending(s));
}

TEST(PseudoSectionAxisLimits, SnapToTwentySpacings)
{
    struct Case {
        double spacing, xMin, xMax;
        double minX, maxX, tick;
    } cases[] = {
        {2.5, 3.7, 121.2, 0, 150, 50},
        {0.25, -7.3, 12.0, -10, 15, 5},
        {5, 0, 100, 0, 100, 100},
        {1, -20, -3.5, -20, 0, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.spacing << " " << c.xMin << " " << c.xMax);
        const TAxisLimits l = AutoXLimits(c.xMin, c.xMax, c.spacing);
        ASSERT_TRUE(l.HasX);
        EXPECT_EQ(l.MinX, c.minX);
        EXPECT_EQ(l.MaxX, c.maxX);
        EXPECT_EQ(l.TickDistanceX, c.tick);
    }
}

TEST(PseudoSectionAxisLimits, SpacingBelowFiveCentimetresUsesRoundTicks)
{
    // 20 spacings below 1 m left the whole-metre rule dividing by zero.
    for (double spacing : {0.0, 0.01, -1.0, NaN}) {
        SCOPED_TRACE(spacing);
        const TAxisLimits l = AutoXLimits(3.7, 121.2, spacing);
        ASSERT_TRUE(l.HasX);
        EXPECT_EQ(l.TickDistanceX, 20);
        EXPECT_EQ(l.MinX, 0);
        EXPECT_EQ(l.MaxX, 140);
    }
    // A single distance still gets a frame.
    const TAxisLimits one = AutoXLimits(50, 50, 0);
    EXPECT_GT(one.MaxX, one.MinX);
    EXPECT_LE(one.MinX, 50);
    EXPECT_GE(one.MaxX, 50);
}

TEST(PseudoSectionAxisLimits, DepthRule)
{
    struct Case {
        double yMin, minY, tick;
    } cases[] = {{-12.4, -13, 3}, {-3.0, -3, 1}, {-4.0, -4, 1}, {-40, -40, 10}, {0, -1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.yMin);
        TDiagramData d;
        d.xMin = 0;
        d.xMax = 10;
        d.yMin = c.yMin;
        d.yMax = 0;
        const TAxisLimits l = AutoAxisLimits(d, 2.5);
        ASSERT_TRUE(l.HasY);
        EXPECT_EQ(l.MaxY, 0);
        EXPECT_EQ(l.MinY, c.minY);
        EXPECT_EQ(l.TickDistanceY, c.tick);
    }
}

TEST(PseudoSectionAxisLimits, EmptyOrAbsurdExtentsLeaveTheLimitsAlone)
{
    // A default TDiagramData sets neither limit.
    const TAxisLimits empty = AutoAxisLimits(TDiagramData{}, 2.5);
    EXPECT_FALSE(empty.HasX);
    EXPECT_FALSE(empty.HasY);
    TDiagramData huge;
    huge.xMin = -1e19;
    huge.xMax = 5;
    huge.yMin = -1e19;
    huge.yMax = 0;
    EXPECT_FALSE(AutoAxisLimits(huge, 2.5).HasX);
    EXPECT_FALSE(AutoAxisLimits(huge, 2.5).HasY);
}

TEST(PseudoSectionAxisLimits, DialogDepthRuleNeverGivesAZeroTick)
{
    // Unlike AutoAxisLimits, the tick here is the unrounded quarter: 13/4 = 3.25.
    TAxisLimits l = DialogYLimits(-12.4);
    EXPECT_EQ(l.MinY, -13);
    EXPECT_EQ(l.MaxY, 0);
    EXPECT_EQ(l.TickDistanceY, 3.25);
    // At the surface the frame reaches a metre below it.
    l = DialogYLimits(0);
    EXPECT_EQ(l.MinY, -1);
    EXPECT_EQ(l.TickDistanceY, 0.25);
    EXPECT_FALSE(DialogYLimits(1e300).HasY);
}

TEST(PseudoSectionAxisLimits, XLimitsSpanARangeAtAnyMagnitude)
{
    // At 2^53 a tick of 0.1 is lost: the tick comes from the magnitude.
    const double big = 9007199254740992.0;
    struct Case {
        double xMin, xMax, spacing;
    } cases[] = {
        {big, big, 0},        {big, big + 2, 0},   {-big, -big, 0},  {big, big, 1},     {big, big, 2.5},
        {8.9e18, 8.9e18, 1},  {-8.9e18, 8.9e18, 0}, {1e15, 1e15, 0.25}, {0.1, 0.1, 0},  {-5e-324, 5e-324, 0},
        {3.7, 121.2, 2.5},    {50, 50, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.xMin << " " << c.xMax << " " << c.spacing);
        const TAxisLimits l = AutoXLimits(c.xMin, c.xMax, c.spacing);
        ASSERT_TRUE(l.HasX);
        EXPECT_TRUE(std::isfinite(l.MinX) && std::isfinite(l.MaxX));
        EXPECT_LT(l.MinX, l.MaxX);
        EXPECT_GT(l.TickDistanceX, 0);
        // A tick that moves off the lower limit.
        EXPECT_GT(l.MinX + l.TickDistanceX, l.MinX);
    }
}

TEST(PseudoSectionAxisLimits, DialogDepthLimitsAreAlwaysInOrder)
{
    struct Case {
        double minY, expectMinY, expectTick;
    } cases[] = {{-12.4, -13, 3.25}, {-3, -3, 0.75}, {0, -1, 0.25}, {0.5, -1, 0.25}, {51, -1, 0.25}, {50.5, -1, 0.25},
                 {8.9e18, -1, 0.25}, {-8.9e18, -8.9e18, 2.225e18}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minY);
        const TAxisLimits l = DialogYLimits(c.minY);
        ASSERT_TRUE(l.HasY);
        EXPECT_EQ(l.MaxY, 0);
        EXPECT_EQ(l.MinY, c.expectMinY);
        EXPECT_LT(l.MinY, l.MaxY);
        EXPECT_EQ(l.TickDistanceY, c.expectTick);
    }
}

// A diagram's records with the view's settings and known limits.
struct Records {
    TCadAxesRecord axes;
    TCadDiagramRecord diagram;
    TCadMeshRecord mesh;
    Records()
    {
        // Known limits and a known title after the view's defaults, so tests can tell whether a
        // refused apply changed anything.
        SetSectionViewValues(axes, diagram, mesh);
        axes.SetMinX(0);
        axes.SetMaxX(150);
        axes.SetMinY(-13);
        axes.SetMaxY(0);
        diagram.SetTitle("Line 7");
    }
};

TEST(PseudoSectionProperties, AppliesEveryFieldOrNone)
{
    Records r;
    TSectionPropertyFields f = ReadSectionProperties(r.axes, r.diagram);
    EXPECT_EQ(f.XMax, "150");
    EXPECT_EQ(f.YMin, "-13");
    EXPECT_EQ(f.LabelIntervalX, "10");
    EXPECT_EQ(f.VerticalExaggeration, "1");

    struct Case {
        const char* name;
        void (*edit)(TSectionPropertyFields&);
        TPropertyProblem::TKind kind;
    } refused[] = {
        {"last field not a number", [](TSectionPropertyFields& x) { x.LabelSize = "3,5"; }, TPropertyProblem::TKind::NotANumber},
        {"tick 0", [](TSectionPropertyFields& x) { x.LabelIntervalX = "0"; }, TPropertyProblem::TKind::NotPositive},
        {"negative tick", [](TSectionPropertyFields& x) { x.LabelIntervalY = "-2"; }, TPropertyProblem::TKind::NotPositive},
        {"exaggeration 0", [](TSectionPropertyFields& x) { x.VerticalExaggeration = "0"; }, TPropertyProblem::TKind::NotPositive},
        {"min above max", [](TSectionPropertyFields& x) { x.XMin = "400"; }, TPropertyProblem::TKind::EmptyRange},
        {"infinite", [](TSectionPropertyFields& x) { x.YMin = "inf"; }, TPropertyProblem::TKind::NotANumber},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        TSectionPropertyFields g = f;
        g.Title = "Changed";
        g.XMax = "300";
        c.edit(g);
        // The snapshot taken before the apply is compared after it, proving that a refusal writes
        // nothing.
        const auto before = r.axes.Values();
        const auto problem = ApplySectionProperties(g, r.axes, r.diagram, false);
        ASSERT_TRUE(problem.has_value());
        EXPECT_EQ(problem->Kind, c.kind);
        EXPECT_EQ(r.diagram.Title(), "Line 7");
        EXPECT_TRUE(r.axes.Values() == before);
    }
    f.XMax = "300";
    f.Title = "Two\r\nlines";
    f.LabelUnitX = "not applied";
    EXPECT_FALSE(ApplySectionProperties(f, r.axes, r.diagram, false).has_value());
    EXPECT_EQ(r.axes.MaxX(), 300);
    // CR and LF each become a space.
    EXPECT_EQ(r.diagram.Title(), "Two  lines");
    EXPECT_EQ(r.axes.LabelUnitX(), "Distance [m]");
    // The unit labels are applied only when the last argument is true.
    EXPECT_FALSE(ApplySectionProperties(f, r.axes, r.diagram, true).has_value());
    EXPECT_EQ(r.axes.LabelUnitX(), "not applied");
}

TEST(PseudoSectionSettingsFiles, NamesKeepWhatAFileNameCanHold)
{
    const std::filesystem::path folder = "/data/Project";
    struct Case {
        const char* task;
        const char* file;
    } cases[] = {
        {"Line 1", "Line 1_Resistivity.ini"},
        {"L.1; north", "L.1; north_Resistivity.ini"},
        {"a/b", "a_b_Resistivity.ini"},
        {"../../etc", ".._.._etc_Resistivity.ini"},
        {"x\\y:z*?\"<>|", "x_y_z_______Resistivity.ini"},
        {"tab\there\n", "tab_here__Resistivity.ini"},
        {"", "_Resistivity.ini"},
    };
    for (const Case& c : cases) {
        const std::filesystem::path p = SectionSettingsFile(folder, c.task, TSectionKind::Resistivity);
        EXPECT_EQ(p.parent_path(), folder) << c.task;
        EXPECT_EQ(p.filename().string(), c.file);
    }
    EXPECT_EQ(SectionSettingsFile(folder, "L", TSectionKind::Chargeability).filename(), "L_Chargeability.ini");
}

TEST(PseudoSectionSettingsFiles, OptionsRoundTripAndAreClamped)
{
    TLocalDiagramSettings o{true, 3, 1, 2, 4, -1.5, 250.25, 3};
    TIniText ini;
    WriteLocalOptions(ini, TSectionKind::Chargeability, o);
    const std::string text = ini.ToText();
    // The section is named after the kind, starts with SettingsVersion=1.0, and uses CRLF line
    // ends.
    EXPECT_NE(text.find("[LocalProperties_Chargeability]\r\nSettingsVersion=1.0\r\nScalingOption=1\r\n"
                        "IPWindowIndex=3\r\nBoundsOption=2\r\nNoOfStdDev=4\r\nSignificantDigits=3\r\n"
                        "DoSumIP=1\r\nUserDefMin=-1.5\r\nUserDefMax=250.25\r\n"),
              std::string::npos)
        << text;
    TLocalDiagramSettings back;
    ASSERT_TRUE(ReadLocalOptions(ini, TSectionKind::Chargeability, back, 10));
    EXPECT_EQ(back, o);
    // The other kind's section is not there.
    EXPECT_FALSE(ReadLocalOptions(ini, TSectionKind::Resistivity, back, 10));

    // Bare LF line ends still read. The last argument of ReadLocalOptions, 10, caps NoOfStdDev,
    // IPWindowIndex and SignificantDigits. SignificantDigits rises to at least 1, BoundsOption
    // falls to 2 and ScalingOption rises to 0.
    TIniText wild("[LocalProperties_Resistivity]\nSettingsVersion=1.0\nNoOfStdDev=999\nSignificantDigits=0\n"
                  "IPWindowIndex=40\nBoundsOption=7\nScalingOption=-3\n");
    TLocalDiagramSettings c;
    ASSERT_TRUE(ReadLocalOptions(wild, TSectionKind::Resistivity, c, 10));
    EXPECT_EQ(c.NoOfStdDev, 10);
    EXPECT_EQ(c.SignificantDigits, 1);
    EXPECT_EQ(c.IPWindowIndex, 10);
    EXPECT_EQ(c.BoundsOption, 2);
    EXPECT_EQ(c.ValueScalingOption, 0);
    TIniText big("[LocalProperties_Resistivity]\nSettingsVersion=1.0\nSignificantDigits=50\n");
    ASSERT_TRUE(ReadLocalOptions(big, TSectionKind::Resistivity, c, 10));
    EXPECT_EQ(c.SignificantDigits, 10);
}

TEST(PseudoSectionSettingsFiles, FileRoundTripAndOtherVersionsAreIgnored)
{
    const std::filesystem::path file = test::makeTempFolder("section_ini") / "Line 1_Resistivity.ini";
    {
        std::ofstream out(file);
        // The comment line and the foreign section must survive the save.
        out << "; kept\r\n[Other]\r\nKey=Value\r\n";
    }
    TCadSurfaceDiagram2D saved;
    SetSectionViewValues(saved.Axes(), saved.Diagram(), saved.Mesh());
    saved.Axes().SetMinX(-10);
    saved.Axes().SetMaxX(150);
    saved.Axes().SetTickDistanceX(25);
    saved.Diagram().SetTitle("North line");
    saved.Diagram().SetVerticalExaggeration(2);
    const TLocalDiagramSettings options{false, 1, 0, 1, 3, 0, 0, 4};
    SaveSectionSettings(file, TSectionKind::Resistivity, saved, options);

    TCadSurfaceDiagram2D loaded;
    SetSectionViewValues(loaded.Axes(), loaded.Diagram(), loaded.Mesh());
    TLocalDiagramSettings back;
    ASSERT_TRUE(LoadSectionSettings(file, TSectionKind::Resistivity, loaded, back, 0));
    EXPECT_EQ(back, options);
    EXPECT_TRUE(loaded.Axes().Values() == saved.Axes().Values());
    EXPECT_TRUE(loaded.Diagram().Values() == saved.Diagram().Values());
    const TIniText text = TIniFile(file).Load();
    EXPECT_EQ(text.Lines().front(), "; kept");
    EXPECT_EQ(text.ReadString("Other", "Key", ""), "Value");

    // Another version: nothing is read, not even the diagram's sections.
    TIniFile(file).WriteString("LocalProperties_Resistivity", "SettingsVersion", "0.9");
    TCadSurfaceDiagram2D fresh;
    SetSectionViewValues(fresh.Axes(), fresh.Diagram(), fresh.Mesh());
    const auto before = fresh.Axes().Values();
    TLocalDiagramSettings untouched;
    EXPECT_FALSE(LoadSectionSettings(file, TSectionKind::Resistivity, fresh, untouched, 0));
    EXPECT_TRUE(fresh.Axes().Values() == before);
    EXPECT_EQ(fresh.Diagram().Title(), "Title");
    EXPECT_EQ(untouched, TLocalDiagramSettings{});
    // A missing file also returns false.
    EXPECT_FALSE(LoadSectionSettings(file.parent_path() / "missing.ini", TSectionKind::Resistivity, fresh, untouched, 0));
}

}  // namespace
}  // namespace qv
