/*
 * Google Test checks of TTriangle. They cover merging of repeated coordinates, the value range,
 * leaving out points that are not finite places, flushing tiny coordinates to zero, ordering and
 * extents after Execute, clipping to a rectangle, level crossings in one triangle, draping points
 * onto a polyline, and running an outside mesh generator. The OutsideGenerator fixture copies the
 * program at QV_STAND_IN_MESH_GENERATOR into a folder with a blank in its name. It names a record
 * file through the environment, into which that program writes its arguments and input, and picks
 * failure modes through another environment variable.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

#include "plotting/Triangle.h"
#include "support/CommaLocale.h"
#include "support/RecordingDiagnostics.h"
#include "support/isolated_environment.h"

namespace qv {
namespace {

using Severity = TDiagnosticSeverity;

// Half the absolute cross product of the edges from corner 0, so the corner order does not matter.
double Area(const TTriangleElement& e)
{
    const auto& p = e.TriPoints;
    return std::fabs((p[1].X - p[0].X) * (p[2].Y - p[0].Y) - (p[1].Y - p[0].Y) * (p[2].X - p[0].X)) / 2;
}

// Sums over ElementCount, which the clip test reads with ClipActive set, so this is the area after
// clipping.
double VisibleArea(const TTriangle& t)
{
    double sum = 0;
    for (int i = 0; i < t.ElementCount(); ++i) sum += Area(*t.Elements(i));
    return sum;
}

TEST(Triangle, MergesPointsWithExactlyEqualCoordinates)
{
    struct Case {
        const char* name;
        TTriangleDuplicateProcessing rule;
        std::vector<double> values;  // added in order at one coordinate
        double merged;
    };
    using D = TTriangleDuplicateProcessing;
    // The last case tells a true mean from pairwise averaging. (1+1+1+9)/4 = 3, while averaging
    // each new value with the running one gives 1, then 1, then 5.
    const Case cases[] = {
        {"ignore keeps the first", D::tdIgnore, {2, 4}, 2},
        {"replace takes the last", D::tdReplace, {2, 4}, 4},
        {"mean of two", D::tdMean, {2, 4}, 3},
        {"mean of three is the mean of all", D::tdMean, {2, 4, 8}, 14.0 / 3},
        {"mean does not lean on late values", D::tdMean, {1, 1, 1, 9}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTriangle t;
        t.DuplicateProcessing = c.rule;
        // Every value lands on (10, -2), so each addition after the first is a duplicate.
        for (double v : c.values) t.AddPoint(10, -2, v);
        ASSERT_EQ(t.PointCount(), 1);
        EXPECT_DOUBLE_EQ(t.Points(0)->Value, c.merged);
    }

    // Points a numeric key would have merged stay apart; the two zeros merge.
    TTriangle t;
    t.AddPoint(0, 13123121232.0, 1);
    t.AddPoint(1, 0, 2);
    t.AddPoint(1000, -0.0001, 3);
    t.AddPoint(1000, -0.0002, 4);
    // -0.0 and 0.0 compare equal, so these two merge into the fifth point, index 4. The expected 6
    // is the mean of 5 and 7.
    t.AddPoint(-0.0, 5, 5);
    t.AddPoint(0.0, 5, 7);
    EXPECT_EQ(t.PointCount(), 5);
    EXPECT_EQ(t.Points(4)->Value, 6);
    // Indices outside 0..PointCount-1 give nullptr.
    EXPECT_EQ(t.Points(5), nullptr);
    EXPECT_EQ(t.Points(-1), nullptr);
}

TEST(Triangle, ValueRangeIgnoresMergesUntilExecute)
{
    TTriangle t;
    EXPECT_EQ(t.MaxValue(), 0);  // before the first Clear
    t.Clear();
    // Clear sets the maximum to the -1e300 sentinel, so the first AddPoint raises it.
    EXPECT_EQ(t.MaxValue(), -1e300);
    t.DuplicateProcessing = TTriangleDuplicateProcessing::tdReplace;
    t.AddPoint(0, 0, 4);
    t.AddPoint(0, 0, 2);
    t.AddPoint(1, 0, 3);
    t.AddPoint(0, 1, 3);
    // AddPoint raised the maximum to 4 before the replace rule overwrote that value with 2, so the
    // raw maximum lasts until Execute.
    EXPECT_EQ(t.MaxValue(), 4);
    t.Execute();
    // Execute recomputes the range from the merged values 2, 3 and 3.
    EXPECT_EQ(t.MaxValue(), 3);
    EXPECT_EQ(t.MinValue(), 2);
}

TEST(Triangle, LeavesOutPointsThatAreNotPlacesAndSaysSoOnce)
{
    test::RecordingDiagnostics diagnostics;
    TTriangle t;
    t.Diagnostics = &diagnostics;
    t.Clear();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A NaN coordinate, an infinite coordinate, a NaN value and a 1e30 coordinate are all dropped.
    // That leaves the four corners of the unit square.
    t.AddPoint(nan, 0, 1);
    t.AddPoint(0, INFINITY, 1);
    t.AddPoint(1, 1, nan);
    t.AddPoint(1e30, 0, 1);  // a remote-electrode sentinel
    for (int i = 0; i < 4; ++i) t.AddPoint(i % 2, i / 2, i);
    EXPECT_EQ(t.PointCount(), 4);
    // Dropped values do not touch the range, so the largest kept value, 3, is the maximum.
    EXPECT_EQ(t.MaxValue(), 3);
    t.Execute();
    EXPECT_EQ(t.ElementCount(), 2);
    // A single warning counts all four dropped points, and the second Execute adds no further
    // report.
    ASSERT_EQ(diagnostics.Reports.size(), 1u);
    EXPECT_EQ(diagnostics.Reports[0].Severity, Severity::dsWarning);
    EXPECT_EQ(diagnostics.Reports[0].Module, "Triangle");
    EXPECT_NE(diagnostics.Reports[0].Text.find("4 points"), std::string::npos);
    t.Execute();
    EXPECT_EQ(diagnostics.Reports.size(), 1u);
}

TEST(Triangle, TakesTinyCoordinatesAsZeroAndSaysSo)
{
    test::RecordingDiagnostics diagnostics;
    TTriangle t;
    t.Diagnostics = &diagnostics;
    t.Clear();
    t.AddPoint(1, 4.9e-324, 1);
    t.AddPoint(9, 9, 2);
    t.AddPoint(4.9e-324, 2.2e-308, 3);
    t.AddPoint(4.9e-324, 9, 4);
    t.AddPoint(2.2e-308, -1e-300, 5);
    t.AddPoint(0, 0, 6);
    // Six coordinates below 1E-50 in magnitude are flushed: one on the first point, two on the
    // third, one on the fourth and two on the fifth. The third, fifth and sixth points then all
    // sit at (0, 0) and merge.
    EXPECT_EQ(t.PointCount(), 4);  // the three points near the origin are one
    t.Execute();
    EXPECT_EQ(t.ElementCount(), 2);
    // -1e-300 was flushed to 0, so nothing lies below y = 0.
    EXPECT_EQ(t.MinPoint().Y, 0);
    ASSERT_EQ(diagnostics.Reports.size(), 1u);
    EXPECT_EQ(diagnostics.Reports[0].Text, "6 coordinates closer to 0 than 1E-50 were taken as 0.");
}

TEST(Triangle, ExecuteOrdersPointsByXAndTakesExtentsFromTriangles)
{
    TTriangle t;
    t.Clear();
    t.AddPoint(4, 0, 1);
    t.AddPoint(0, -3, 2);
    t.AddPoint(2, 5, 3);
    t.AddPoint(2, 1, 4);
    t.Execute();
    ASSERT_EQ(t.PointCount(), 4);
    // After Execute, Points reads in ascending X.
    for (int i = 1; i < 4; ++i) EXPECT_LE(t.Points(i - 1)->X, t.Points(i)->X);
    EXPECT_EQ(t.ElementCount(), 3);
    // The extents come from the triangles' corners, which here are all four points.
    EXPECT_EQ(t.MinPoint().X, 0);
    EXPECT_EQ(t.MinPoint().Y, -3);
    EXPECT_EQ(t.MaxPoint().X, 4);
    EXPECT_EQ(t.MaxPoint().Y, 5);
    // Element indices outside 0..ElementCount-1 give an empty optional.
    EXPECT_FALSE(t.Elements(3).has_value());
    EXPECT_FALSE(t.Elements(-1).has_value());

    // Too few distinct points: nothing, and the extents say so.
    t.Clear();
    t.AddPoint(0, 0, 1);
    t.AddPoint(0, 0, 1);
    t.AddPoint(1, 1, 1);
    // Two distinct points cannot form a triangle, so the extents stay at the sentinels set by
    // Clear.
    t.Execute();
    EXPECT_EQ(t.ElementCount(), 0);
    EXPECT_EQ(t.MinPoint().X, 1e300);
    EXPECT_EQ(t.MaxPoint().Y, -1e300);
}

// A mesh whose hull is exactly the rectangle [0, 300] x [-24, 0], with
// jittered inner points and the linear value 3x - 2y + 1.
TTriangle JitteredMesh()
{
    // A 61 by 13 grid spaced 5 in x and 2 downward in y. Only inner points are jittered, by up to
    // 0.9 in x and 0.36 in y, so the hull stays the exact rectangle. The fixed seed gives the same
    // mesh on every run.
    TTriangle t;
    t.Clear();
    std::mt19937_64 random(4);
    std::uniform_real_distribution<double> jitter(-0.9, 0.9);
    for (int i = 0; i <= 60; ++i)
        for (int j = 0; j <= 12; ++j) {
            const bool border = i == 0 || i == 60 || j == 0 || j == 12;
            const double x = 5.0 * i + (border ? 0 : jitter(random));
            const double y = -2.0 * j + (border ? 0 : 0.4 * jitter(random));
            // Because the value is linear, any point cut along an edge must carry 3x - 2y + 1, and
            // the clip test checks that.
            t.AddPoint(x, y, 3 * x - 2 * y + 1);
        }
    t.Execute();
    return t;
}

TEST(Triangle, ClipCutsExactlyToTheRectangle)
{
    struct Case {
        const char* name;
        TTriangleClipRect rect;  // left, right, top, bottom
    };
    const Case cases[] = {
        {"contains everything", {-10, 310, 5, -30}},
        {"left border only", {50.3, 400, 10, -40}},
        {"corner", {-5, 123.4, -7.7, -40}},
        {"zoomed, four borders", {50.3, 200.7, -3.1, -17.9}},
        {"narrow band", {12.5, 287.5, -1, -1.3}},
        {"inside one triangle", {100.2, 100.3, -6.8, -6.75}},
        {"given right to left, bottom to top", {200.7, 50.3, -17.9, -3.1}},
        {"beside the mesh", {400, 500, 0, -10}},
    };
    TTriangle t = JitteredMesh();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.TriangleClipRect = c.rect;
        t.Clip();
        ASSERT_TRUE(t.ClipActive);
        // Sides may be given in either order, as the right-to-left case does, so they are
        // normalised first.
        const double left = std::min(c.rect.Left, c.rect.Right), right = std::max(c.rect.Left, c.rect.Right);
        const double bottom = std::min(c.rect.Top, c.rect.Bottom), top = std::max(c.rect.Top, c.rect.Bottom);
        // The visible area must equal the rectangle's overlap with [0, 300] x [-24, 0]. For
        // "corner" that is 123.4 wide times 16.3 high (from -24 to -7.7), or 2011.42; "beside the
        // mesh" gives 0.
        const double overlap = std::max(0.0, std::min(right, 300.0) - std::max(left, 0.0)) *
                               std::max(0.0, std::min(top, 0.0) - std::max(bottom, -24.0));
        // The tolerance scales with the area and has a floor of 1e-9 for the empty case.
        EXPECT_NEAR(VisibleArea(t), overlap, 1e-9 * std::max(1.0, overlap));
        for (int i = 0; i < t.ElementCount(); ++i) {
            const TTriangleElement e = *t.Elements(i);
            for (const TTrianglePoint& p : e.TriPoints) {
                EXPECT_GE(p.X, left);
                EXPECT_LE(p.X, right);
                EXPECT_GE(p.Y, bottom);
                EXPECT_LE(p.Y, top);
                EXPECT_NEAR(p.Value, 3 * p.X - 2 * p.Y + 1, 1e-9);
            }
        }
    }

    // With everything inside, the triangles come through untouched.
    t.TriangleClipRect = {-10, 310, 5, -30};
    // With the all-containing rectangle, turning ClipActive off exposes the unclipped triangles.
    // Turning it back on must show the same count and the same corners in the same order.
    t.Clip();
    t.ClipActive = false;
    const int all = t.ElementCount();
    std::vector<TTriangleElement> original;
    for (int i = 0; i < all; ++i) original.push_back(*t.Elements(i));
    t.ClipActive = true;
    ASSERT_EQ(t.ElementCount(), all);
    for (int i = 0; i < all; ++i)
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(t.Elements(i)->TriPoints[k].X, original[i].TriPoints[k].X);
            EXPECT_EQ(t.Elements(i)->TriPoints[k].Y, original[i].TriPoints[k].Y);
        }
}

TEST(Triangle, LevelCrossings)
{
    struct Case {
        const char* name;
        double values[3];  // at corners (0,0), (2,0), (0,2)
        double level;
        bool crossed;
        TTrianglePoint p1, p2;
    };
    // Example for the first case: edge (0,0)-(2,0) runs from 0 to 10 and reaches 5 at x = 1, and
    // edge (0,0)-(0,2) runs from 0 to 20 and reaches 5 at y = 0.5. A level on a corner counts when
    // that corner is the lowest or the middle one. It does not count when it is the top corner or
    // when two corners sit on it above the third.
    const Case cases[] = {
        {"level between all", {0, 10, 20}, 5, true, {1, 0, 5}, {0, 0.5, 5}},
        {"crossings in edge order", {20, 10, 0}, 15, true, {1, 0, 15}, {0, 0.5, 15}},
        {"level at the lowest corner is crossed there", {5, 10, 20}, 5, true, {0, 0, 5}, {0, 0, 5}},
        {"level at the top corner is not crossed", {0, 10, 20}, 20, false, {}, {}},
        {"level at the middle corner", {0, 10, 20}, 10, true, {0, 1, 10}, {2, 0, 10}},
        {"two equal corners on the level", {5, 5, 0}, 5, false, {}, {}},
        {"two equal corners above the level", {0, 10, 10}, 5, true, {1, 0, 5}, {0, 1, 5}},
        {"three equal values", {7, 7, 7}, 7, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTriangleElement e{{{{0, 0, c.values[0]}, {2, 0, c.values[1]}, {0, 2, c.values[2]}}}};
        // -1 marks p1 and p2 so that the code can check they were left untouched.
        TTrianglePoint p1{-1, -1, -1}, p2{-1, -1, -1};
        ASSERT_EQ(e.GetIntersectionPoints(c.level, p1, p2), c.crossed);
        if (!c.crossed) {
            EXPECT_EQ(p1.X, -1);  // untouched
            continue;
        }
        EXPECT_DOUBLE_EQ(p1.X, c.p1.X);
        EXPECT_DOUBLE_EQ(p1.Y, c.p1.Y);
        EXPECT_EQ(p1.Value, c.level);
        EXPECT_DOUBLE_EQ(p2.X, c.p2.X);
        EXPECT_DOUBLE_EQ(p2.Y, c.p2.Y);
        EXPECT_EQ(p2.Value, c.level);
    }
}

TEST(Triangle, OffsetDrapesPointsOntoThePolyline)
{
    TTrianglePolyline line;
    // An empty polyline gives 0.
    EXPECT_EQ(line.Interpolate(3), 0);
    line.AddPoint(0, 10);
    line.AddPoint(10, 20);
    line.AddPoint(20, 0);
    const double table[][2] = {{-5, 10}, {0, 10}, {5, 15}, {10, 20}, {15, 10}, {20, 0}, {99, 0}};
    // Inside the range, y is interpolated linearly: 5 gives 15, halfway from (0,10) to (10,20).
    // Outside the range the end y is held, so -5 gives 10 and 99 gives 0.
    for (const auto& row : table) EXPECT_DOUBLE_EQ(line.Interpolate(row[0]), row[1]) << row[0];
    TTrianglePolyline backwards;
    backwards.AddPoint(0, 1);
    backwards.AddPoint(10, 2);
    backwards.AddPoint(5, 3);
    EXPECT_EQ(backwards.Interpolate(7), 3);  // no pair brackets 7: the last y

    TTriangle t;
    t.Clear();
    t.AddPoint(0, -1, 1);
    t.AddPoint(10, -2, 2);
    t.AddPoint(20, -1, 3);
    t.Execute();
    t.OffsetPolyline = line;
    // Offset adds the polyline's y at each point's X: -1 + 10 = 9, -2 + 20 = 18 and -1 + 0 = -1.
    // The extents follow.
    t.Offset();
    EXPECT_EQ(t.Points(0)->Y, 9);
    EXPECT_EQ(t.Points(1)->Y, 18);
    EXPECT_EQ(t.Points(2)->Y, -1);
    EXPECT_EQ(t.MaxPoint().Y, 18);
    EXPECT_EQ(t.MinPoint().Y, -1);
    // The triangle moved with its corners.
    EXPECT_EQ(t.Elements(0)->TriPoints[0].Y + t.Elements(0)->TriPoints[1].Y +
                  t.Elements(0)->TriPoints[2].Y,
              26);
}

// Steep or far-flung polylines stay finite: nothing is multiplied up before it
// is divided down.
TEST(Triangle, OffsetStaysFiniteOnExtremePolylines)
{
    struct Case {
        double x0, y0, x1, y1, at, expected;
    } const cases[] = {
        {0, -1e308, 1, 1e308, 0.5, 0},
        {0, 1.7e308, 1, -1.7e308, 0.25, 0.85e308},
        {-1e308, 0, 1e308, 1e308, 0, 0.5e308},
        {-1.7e308, -1.7e308, 1.7e308, 1.7e308, 0.85e308, 0.85e308},
        {0, 0, 1e-300, 1e300, 0.5e-300, 0.5e300},
    };
    // Example: the second case spans 1.7e308 to -1.7e308, whose difference alone would overflow to
    // infinity. The expected value at 0.25 is 0.85e308.
    for (const Case& c : cases) {
        TTrianglePolyline line;
        line.AddPoint(c.x0, c.y0);
        line.AddPoint(c.x1, c.y1);
        const double y = line.Interpolate(c.at);
        EXPECT_TRUE(std::isfinite(y)) << c.at;
        EXPECT_NEAR(y, c.expected, 1e-12 * std::max(1.0, std::fabs(c.expected))) << c.at;
    }

    TTriangle t;
    t.AddPoint(0, -1, 1);
    t.AddPoint(10, -2, 2);
    t.AddPoint(20, -1, 3);
    t.Execute();
    // A polyline from -1e308 to 1e308 across the points' x range must still give finite Y extents.
    t.OffsetPolyline.AddPoint(0, -1e308);
    t.OffsetPolyline.AddPoint(20, 1e308);
    t.Offset();
    EXPECT_TRUE(std::isfinite(t.MinPoint().Y));
    EXPECT_TRUE(std::isfinite(t.MaxPoint().Y));
}

// --- the outside mesh generator -------------------------------------------

class OutsideGenerator : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::filesystem::path standIn = QV_STAND_IN_MESH_GENERATOR;
        // A program folder with a blank in its name, holding the stand-in.
        programFolder = test::makeTempFolder("program folder");
        // The program is copied under the name mesher, with owner read, write and execute rights.
        std::filesystem::copy_file(standIn, programFolder / "mesher");
        std::filesystem::permissions(programFolder / "mesher", std::filesystem::perms::owner_all);
        record = test::makeTempFolder("record") / "record.txt";
        // The program writes its arguments and input to the file named here. Clearing the mode
        // variable gives its normal run.
        setenv("QV_STAND_IN_RECORD", record.c_str(), 1);
        unsetenv("QV_STAND_IN_MODE");
        t.Clear();
        t.Diagnostics = &diagnostics;
        t.ProgramFolder = programFolder;
        t.TriangleImplementation = TTriangleImplementation::tiExternal;
        t.TriangleExecutable = "mesher";
        // Six points with x from 0 to 7.5, y = -sqrt(i + 0.1) and values in steps of 100/3. These
        // non-terminating values show whether any digit is lost on the way out.
        for (int i = 0; i < 6; ++i) t.AddPoint(i * 1.5, -std::sqrt(i + 0.1), 100.0 / 3 * i);
    }

    // Reads the whole record file as one string.
    std::string Recorded() const
    {
        std::ifstream in(record);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::filesystem::path programFolder, record;
    test::RecordingDiagnostics diagnostics;
    TTriangle t;
};

TEST_F(OutsideGenerator, ReadsTheTrianglesItWrites)
{
    t.QualityMesh = true;
    // QualityMesh with MinAngle 28.5 must reach the program as the single argument -q28.5.
    t.MinAngle = 28.5;
    // Numbers in the exchange files never follow the process's locale.
    {
        // A comma decimal locale is active only around Execute, so numbers written or read through
        // the locale would break the exchange.
        test::CommaLocale locale;
        QV_REQUIRE_COMMA_LOCALE(locale);
        t.Execute();
    }
    EXPECT_TRUE(diagnostics.Reports.empty());
    ASSERT_EQ(t.ElementCount(), 4);
    const TTriangleElement last = *t.Elements(3);
    EXPECT_EQ(last.TriPoints[0].X, 0);
    EXPECT_EQ(last.TriPoints[2].X, 7.5);
    EXPECT_EQ(t.MaxPoint().X, 7.5);
    // The lowest point is the sixth, at y = -sqrt(5.1).
    EXPECT_EQ(t.MinPoint().Y, -std::sqrt(5.1));

    // Arguments, and the node file read back with every digit intact.
    std::istringstream lines(Recorded());
    std::string line;
    // The record holds the arguments, then the node file path, then the word points, then one line
    // per point with its 1-based number, x, y and value.
    std::getline(lines, line);
    EXPECT_EQ(line, "-q28.5");
    std::getline(lines, line);
    EXPECT_EQ(std::filesystem::path(line).filename(), "temp.node");
    std::getline(lines, line);
    EXPECT_EQ(line, "points");
    for (int i = 0; i < 6; ++i) {
        long number;
        double x, y, value;
        lines >> number >> x >> y >> value;
        EXPECT_EQ(number, i + 1);
        // Exact equality shows that every digit survived the text round trip.
        EXPECT_EQ(x, t.Points(i)->X);
        EXPECT_EQ(y, t.Points(i)->Y);
        EXPECT_EQ(value, t.Points(i)->Value);
    }
}

TEST_F(OutsideGenerator, EveryFailureGivesNoTrianglesAndOneReport)
{
    struct Case {
        const char* mode;
        const char* says;
    };
    const Case cases[] = {
        {"exit3", "exit status 3"},
        {"nothing", "was not written"},
        {"badindex", "between 1 and 6"},
        {"short", "does not hold them"},
    };
    // Left-overs of earlier runs where a careless reader might look.
    for (const auto& folder : {programFolder, std::filesystem::temp_directory_path()})
        std::ofstream(folder / "temp.1.ele") << "1 3 0\n1 1 2 3\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        setenv("QV_STAND_IN_MODE", c.mode, 1);
        diagnostics.Reports.clear();
        // The internal run first leaves triangles in place, so the external failure must be seen
        // to remove them.
        t.TriangleImplementation = TTriangleImplementation::tiInternal;
        t.Execute();
        ASSERT_GT(t.ElementCount(), 0);
        t.TriangleImplementation = TTriangleImplementation::tiExternal;
        t.Execute();
        EXPECT_EQ(t.ElementCount(), 0);
        ASSERT_EQ(diagnostics.Reports.size(), 1u);
        EXPECT_EQ(diagnostics.Reports[0].Severity, Severity::dsError);
        EXPECT_NE(diagnostics.Reports[0].Text.find(c.says), std::string::npos)
            << diagnostics.Reports[0].Text;
    }
}

TEST_F(OutsideGenerator, IsStoppedAtItsTimeLimit)
{
    setenv("QV_STAND_IN_MODE", "sleep", 1);
    // The limit is 300 ms, and the message gives it in seconds as 0.3 s.
    t.GeneratorTimeout = std::chrono::milliseconds(300);
    const auto start = std::chrono::steady_clock::now();
    t.Execute();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(t.ElementCount(), 0);
    ASSERT_EQ(diagnostics.Reports.size(), 1u);
    EXPECT_NE(diagnostics.Reports[0].Text.find("did not finish within 0.3 s"), std::string::npos);
}

TEST_F(OutsideGenerator, RefusesMissingProgramsAndHostileNames)
{
    struct Case {
        const char* executable;
        const char* model;
        const char* says;
        bool keepsTriangles;
    };
    // A program that cannot be found leaves the earlier triangles in place. That includes a
    // relative path leaving the program folder and an empty name. A model name with a path part,
    // or an empty one, is refused and clears the triangles.
    const Case cases[] = {
        {"missing", "temp", "missing could not be found.", true},
        {"../program folder/mesher", "temp", "could not be found.", true},
        {"", "temp", " could not be found.", true},
        {"mesher", "../escape", "is not a plain file name", false},
        {"mesher", "", "is not a plain file name", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.executable);
        diagnostics.Reports.clear();
        // The internal run comes first so that keepsTriangles has triangles to keep.
        t.TriangleImplementation = TTriangleImplementation::tiInternal;
        t.Execute();
        t.TriangleImplementation = TTriangleImplementation::tiExternal;
        t.TriangleExecutable = c.executable;
        t.Modelname = c.model;
        t.Execute();
        EXPECT_EQ(t.ElementCount() > 0, c.keepsTriangles);
        ASSERT_EQ(diagnostics.Reports.size(), 1u);
        EXPECT_NE(diagnostics.Reports[0].Text.find(c.says), std::string::npos)
            << diagnostics.Reports[0].Text;
    }
    // The refused model name must not have led to a node file outside the program folder.
    EXPECT_FALSE(std::filesystem::exists(programFolder.parent_path() / "escape.node"));

    // An absolute path is fine.
    diagnostics.Reports.clear();
    // An absolute path to the program is accepted even though it contains a blank.
    t.TriangleExecutable = (programFolder / "mesher").string();
    t.Modelname = "model";
    t.Execute();
    EXPECT_TRUE(diagnostics.Reports.empty());
    EXPECT_EQ(t.ElementCount(), 4);
}

}  // namespace
}  // namespace qv
