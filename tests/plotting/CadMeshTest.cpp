/*
 * Tests a level scale (TIsoLines) and the mesh that turns a triangulation into filled bands, level
 * lines or triangle outlines on a CAD canvas. The scale tests pin its sizes, colours, out-of-range
 * answers and the even spacing between a minimum and a maximum. The mesh tests build a TTriangle
 * and attach it, with a canvas and a diagnostics sink, to a TCadMesh. They then run Execute and
 * read the layers back: band areas are compared with a closed-form oracle, and lines and outlines
 * with exact points. The last tests cover which layers the mesh's Clear removes and what Execute
 * does without a canvas or triangles.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "plotting/BandOracle.h"
#include "plotting/CadMesh.h"
#include "support/RecordingDiagnostics.h"

namespace qv {
namespace {

using test::OracleBandArea;
using test::SolidArea;

TEST(IsoLines, SizeColoursAndEvenSpacing)
{
    TIsoLines scale;
    EXPECT_EQ(scale.Size(), 0);
    // An empty scale answers 256, the out-of-range colour, even for band 0.
    EXPECT_EQ(scale.IntervalColors(0), 256);
    scale.SetSize(12);
    // Twelve levels split the value axis into thirteen bands; levels and bands are coloured from 1
    // upwards, and every level holds 0 until it is spaced.
    EXPECT_EQ(scale.IntervalSize(), 13);
    for (int k = 0; k < 12; ++k) {
        EXPECT_EQ(scale.Colors(k), k + 1);
        EXPECT_EQ(scale.Values(k), 0);
    }
    for (int i = 0; i < 13; ++i) EXPECT_EQ(scale.IntervalColors(i), i + 1);
    // Out of range: 0, 256, 256, and writes are ignored.
    EXPECT_EQ(scale.Values(12), 0);
    EXPECT_EQ(scale.Values(-1), 0);
    EXPECT_EQ(scale.Colors(12), 256);
    EXPECT_EQ(scale.IntervalColors(13), 256);
    EXPECT_EQ(scale.IntervalColors(-1), 256);
    scale.SetValues(12, 99);
    scale.SetValues(-1, 99);

    // Setting both bounds spaces the levels evenly: (11 - 0) / (12 - 1) = 1 per step, so level k
    // gets value k.
    scale.SetMin(0);
    scale.SetMax(11);
    for (int k = 0; k < 12; ++k) EXPECT_EQ(scale.Values(k), k);
    // With automatic update off, a new maximum leaves the spaced values as they were.
    scale.SetAutoUpdate(false);
    scale.SetMax(22);
    EXPECT_EQ(scale.Values(11), 11);
}

TEST(IsoLines, BoundsThatCannotBeSpacedNeverBreakTheScale)
{
    struct Case {
        const char* name;
        int size;
        double min, max;
        int expectedSize;
        double first, last;  // levels 0 and size-1 after spacing
    };
    // Sizes are clamped to 0..MaxSize, and a single level is not moved to either bound but keeps
    // 0. Bounds given the wrong way round come out swapped. A span of -1e308..1e308, whose width
    // overflows a double, must still give finite, ordered ends.
    const Case cases[] = {
        {"one level keeps its value", 1, 3, 9, 1, 0, 0},
        {"no level", 0, 3, 9, 0, 0, 0},
        {"negative size", -4, 3, 9, 0, 0, 0},
        {"too many levels", 100000, 0, 1, TIsoLines::MaxSize, 0, 1},
        {"bounds the wrong way round", 3, 10, 0, 3, 0, 10},
        {"equal bounds", 4, 7, 7, 4, 7, 7},
        {"range beyond the doubles", 3, -1e308, 1e308, 3, -1e308, 1e308},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TIsoLines scale;
        scale.SetSize(c.size);
        scale.SetMin(c.min);
        scale.SetMax(c.max);
        ASSERT_EQ(scale.Size(), c.expectedSize);
        // An empty scale has no level 0 to read, so only its size is checked.
        if (c.expectedSize == 0) continue;
        EXPECT_DOUBLE_EQ(scale.Values(0), c.first);
        // The tolerance scales with the expected last value, so a last level of 0 must match
        // exactly.
        EXPECT_NEAR(scale.Values(c.expectedSize - 1), c.last, std::fabs(c.last) * 1e-12);
        // Whatever the bounds, the levels must never decrease.
        for (int k = 1; k < c.expectedSize; ++k) EXPECT_LE(scale.Values(k - 1), scale.Values(k));
    }
}

TEST(IsoLines, BandColoursStayClearOfTheNotationColour)
{
    TIsoLines scale;
    // MaxSize levels give the most bands, and even then no band colour may reach 255, the colour
    // the test's name calls the notation colour.
    scale.SetSize(100000);
    EXPECT_EQ(scale.IntervalColors(0), 1);
    EXPECT_LT(scale.IntervalColors(scale.Size()), 255);
}

TEST(IsoLines, BandsAreClosedAtBothEnds)
{
    TIsoLines scale;
    scale.SetSize(2);
    scale.SetMin(5);
    scale.SetMax(20);
    // Levels 5 and 20 make three bands; a value exactly on a level counts as inside both bands
    // that meet there.
    const struct {
        double value;
        bool inBand[3];
    } table[] = {
        {-1e9, {true, false, false}}, {5, {true, true, false}},   {12, {false, true, false}},
        {20, {false, true, true}},    {1e9, {false, false, true}},
    };
    for (const auto& row : table)
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(scale.InsideInterval(i, {0, 0, row.value}), row.inBand[i]) << row.value << " band " << i;
    // Band 3 equals IntervalSize and -1 is below zero; both lie outside the scale and answer
    // false.
    EXPECT_FALSE(scale.InsideInterval(3, {0, 0, 30}));
    EXPECT_FALSE(scale.InsideInterval(-1, {0, 0, 0}));
}

// --- the mesh ---------------------------------------------------------------

struct BandPicture {
    std::vector<double> areas;
    std::vector<int> solids;
};

// Sums the area and counts the solids of each band layer in the order of IntervalLayers, expecting
// every element to be a solid coloured by its layer.
BandPicture Bands(const TCadCanvas& canvas, const TCadMesh& mesh)
{
    BandPicture picture;
    for (TCadLayerId id : mesh.IntervalLayers()) {
        const TCadLayer* layer = canvas.Layer(id);
        double area = 0;
        for (const TCadElement& e : layer->ElementList()) {
            EXPECT_EQ(e.Kind, TCadElementKind::ekSolid);
            EXPECT_EQ(e.Color, ColorByLayer);
            area += SolidArea(e);
        }
        picture.areas.push_back(area);
        picture.solids.push_back(layer->Count());
    }
    return picture;
}

class Mesh : public ::testing::Test {
protected:
    // Wires the mesh to this fixture's canvas, triangulation and diagnostics before each test.
    void SetUp() override
    {
        mesh.CadCavnas = &canvas;
        mesh.Triangle = &triangle;
        mesh.Diagnostics = &diagnostics;
        triangle.Clear();
    }
    // Sets the level count before writing values, since SetValues ignores indices beyond the size.
    void Levels(std::initializer_list<double> levels)
    {
        mesh.IsoLines().SetSize(static_cast<int>(levels.size()));
        int k = 0;
        for (double l : levels) mesh.IsoLines().SetValues(k++, l);
    }
    // Replaces the triangulation with the three given corners; a failing ASSERT here ends only
    // this helper, not the calling test.
    void OneTriangle(const TTrianglePoint& p1, const TTrianglePoint& p2, const TTrianglePoint& p3)
    {
        triangle.Clear();
        for (const auto& p : {p1, p2, p3}) triangle.AddPoint(p.X, p.Y, p.Value);
        triangle.Execute();
        ASSERT_EQ(triangle.ElementCount(), 1);
    }

    // Declared before the mesh, so the canvas and triangulation are built before it and destroyed
    // after it.
    TCadCanvas canvas;
    TTriangle triangle;
    TCadMesh mesh;
    test::RecordingDiagnostics diagnostics;
};

TEST_F(Mesh, BandsOfOneTriangleMatchTheClosedForm)
{
    struct Case {
        const char* name;
        TTrianglePoint corners[3];
        std::vector<double> levels;
        std::vector<int> solids;  // per band
    };
    // Corner values 0, 10, 10 with levels 5 and 20 cut two edges at their midpoints. Band 0 is
    // then one small triangle of a quarter of the area, band 1 the rest as two solids, and band 2
    // nothing.
    const Case cases[] = {
        {"corner values 0, 10, 10", {{0, 0, 0}, {2, 0, 10}, {0, 2, 10}}, {5, 20}, {1, 2, 0}},
        {"a corner on the lower level", {{0, 0, 5}, {1, -1, 0}, {1, 1, 30}}, {5, 20}, {1, 2, 1}},
        {"all inside one band", {{0, 0, 11}, {3, 0, 12}, {0, 3, 13}}, {5, 10, 15, 20}, {0, 0, 1, 0, 0}},
        {"flat on a level: both bands", {{0, 0, 5}, {2, 0, 5}, {0, 2, 5}}, {5, 20}, {1, 1, 0}},
        {"flat between levels", {{0, 0, 7}, {2, 0, 7}, {0, 2, 7}}, {5, 20}, {0, 1, 0}},
        {"two corners on two levels", {{0, 0, 5}, {4, 0, 20}, {0, 4, 12}}, {5, 20}, {0, 1, 0}},
        {"edge on a level", {{0, 0, 5}, {4, 0, 5}, {0, 4, 30}}, {5, 20}, {0, 2, 1}},
        {"across every level", {{0, 0, -10}, {10, 1, 50}, {3, 8, 17}}, {0, 5, 10, 15, 20}, {1, 2, 2, 2, 3, 1}},
    };
    mesh.MeshType = TMeshType::mtFilled;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OneTriangle(c.corners[0], c.corners[1], c.corners[2]);
        // Drops the previous case's levels before this case's are set.
        Levels({});
        mesh.IsoLines().SetSize(static_cast<int>(c.levels.size()));
        for (std::size_t k = 0; k < c.levels.size(); ++k) mesh.IsoLines().SetValues(static_cast<int>(k), c.levels[k]);
        // Each case starts on an empty canvas, so Bands sees only this run's solids.
        canvas.Clear();
        mesh.Execute();
        const BandPicture picture = Bands(canvas, mesh);
        const auto& p = c.corners;
        // Half the absolute cross product of two edges; for corners (0,0), (2,0), (0,2) that is
        // |2*2 - 0*0| / 2 = 2.
        const double area = std::fabs((p[1].X - p[0].X) * (p[2].Y - p[0].Y) - (p[1].Y - p[0].Y) * (p[2].X - p[0].X)) / 2;
        ASSERT_EQ(picture.areas.size(), c.levels.size() + 1);
        for (std::size_t i = 0; i < picture.areas.size(); ++i) {
            // Band i lies between level i-1 and level i; the first band is open below and the last
            // open above.
            const double lo = i > 0 ? c.levels[i - 1] : -INFINITY;
            const double hi = i < c.levels.size() ? c.levels[i] : INFINITY;
            EXPECT_NEAR(picture.areas[i], OracleBandArea(area, p[0].Value, p[1].Value, p[2].Value, lo, hi), 1e-12)
                << "band " << i;
        }
        EXPECT_EQ(picture.solids, c.solids);
    }
    // Every case has ascending levels, so nothing may be reported.
    EXPECT_TRUE(diagnostics.Reports.empty());
}

// Values quantised so that many corners lie exactly on a level, the case the
// cut into bands must get right; every band's area must match the closed form
// summed over the triangles.
TEST_F(Mesh, BandAreasOfAQuantisedSectionMatchTheClosedForm)
{
    // A fixed seed keeps the section the same on every run.
    std::mt19937_64 random(17);
    std::uniform_real_distribution<double> jitter(-0.3, 0.3), value(-0.5, 6.5);
    const double levels[] = {0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4, 4.5, 5, 5.5, 6};
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 30; ++j) {
            double v = value(random);
            // About half the values snap to the nearest multiple of 0.5, which in 0..6 is a level;
            // for example 2.27 becomes round(4.54) / 2 = 2.5.
            if (random() % 2) v = std::round(v * 2) / 2;  // onto a level
            // A jitter of at most 0.3 breaks the regular lattice while keeping neighbouring points
            // at least 0.4 apart.
            triangle.AddPoint(i + jitter(random), -j + jitter(random), v);
        }
    triangle.Execute();
    mesh.IsoLines().SetSize(13);
    for (int k = 0; k < 13; ++k) mesh.IsoLines().SetValues(k, levels[k]);
    mesh.MeshType = TMeshType::mtFilled;
    mesh.Execute();
    const BandPicture picture = Bands(canvas, mesh);

    // Thirteen levels give fourteen bands.
    std::vector<double> expected(14, 0.0);
    for (int t = 0; t < triangle.ElementCount(); ++t) {
        const auto p = triangle.Elements(t)->TriPoints;
        const double area = std::fabs((p[1].X - p[0].X) * (p[2].Y - p[0].Y) - (p[1].Y - p[0].Y) * (p[2].X - p[0].X)) / 2;
        for (int i = 0; i < 14; ++i)
            expected[i] += OracleBandArea(area, p[0].Value, p[1].Value, p[2].Value, mesh.IsoLines().IntervalLower(i),
                                          mesh.IsoLines().IntervalUpper(i));
    }
    // The tolerance is relative to the expected area, with a floor of 1e-9 for empty bands.
    for (int i = 0; i < 14; ++i) EXPECT_NEAR(picture.areas[i], expected[i], 1e-9 * (1 + expected[i])) << "band " << i;
}

// Compares a two-point line with a segment in either direction, by exact point equality.
bool SameSegment(const TCadElement& line, TCadPoint a, TCadPoint b)
{
    return (line.Points[0] == a && line.Points[1] == b) || (line.Points[0] == b && line.Points[1] == a);
}

TEST_F(Mesh, IsoLinesFollowLevelsAndEdgesOnThem)
{
    mesh.MeshType = TMeshType::mtIsolines;
    Levels({5, 20});
    // Level 5 passes through corner (0,0) and meets the edge from value 0 to value 10 halfway, at
    // (1,1); level 20 lies above every corner.
    OneTriangle({0, 0, 5}, {2, 0, 0}, {0, 2, 10});
    mesh.Execute();
    // The level-line layers are the last ones on the canvas, one per level, named by level index.
    const TCadLayer* five = canvas.Layers(canvas.LayerCount() - 2);
    ASSERT_EQ(five->Name(), "ZMISO_0");
    // Level 0's layer takes colour 1, the scale's colour for level 0.
    EXPECT_EQ(five->Color(), 1);
    EXPECT_EQ(canvas.Layers(canvas.LayerCount() - 1)->Name(), "ZMISO_1");
    EXPECT_EQ(canvas.Layers(canvas.LayerCount() - 1)->Count(), 0);
    // From the corner on the level to the middle of the opposite edge.
    ASSERT_EQ(five->Count(), 1);
    const TCadElement& line = five->ElementList()[0];
    EXPECT_EQ(line.Kind, TCadElementKind::ekSimpleLine);
    EXPECT_EQ(line.Color, ColorByLayer);
    EXPECT_TRUE(SameSegment(line, {0, 0}, {1, 1}));

    // An edge lying on a level is drawn.
    canvas.Clear();
    // Two corners on level 20 put a whole edge on it, drawn as one line from (0,0) to (4,0).
    OneTriangle({0, 0, 20}, {4, 0, 20}, {0, 4, 0});
    mesh.Execute();
    const TCadLayer* twenty = canvas.Layers(canvas.LayerCount() - 1);
    ASSERT_EQ(twenty->Count(), 1);
    EXPECT_TRUE(SameSegment(twenty->ElementList()[0], {0, 0}, {4, 0}));
}

TEST_F(Mesh, OutlinesAreClosedPolylines)
{
    // Nine points on a unit grid form four squares, which triangulate into eight triangles.
    for (int i = 0; i < 9; ++i) triangle.AddPoint(i % 3, i / 3, i);
    triangle.Execute();
    mesh.MeshType = TMeshType::mtTriangles;
    mesh.Execute();
    const TCadLayer* layer = canvas.Layer(mesh.TriangleLayer());
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->Name(), "ZMTRIANGLES");
    ASSERT_EQ(layer->Count(), 8);
    for (const TCadElement& e : layer->ElementList()) {
        ASSERT_EQ(e.Kind, TCadElementKind::ekPolyLine);
        const auto points = layer->PolyPoints(e);
        ASSERT_EQ(points.size(), 4u);
        // The first point is repeated at the end, closing each outline.
        EXPECT_EQ(points[0], points[3]);
    }
    // The outline layer survives the mesh's Clear, not the canvas's.
    mesh.Clear();
    EXPECT_NE(canvas.Layer(mesh.TriangleLayer()), nullptr);
    canvas.Clear();
    // After the canvas is cleared, the mesh reports NoLayer for its outline layer rather than a
    // stale id.
    EXPECT_EQ(mesh.TriangleLayer(), NoLayer);
}

TEST_F(Mesh, ClearDeletesOnlyItsOwnLayersEvenAfterTheCanvasWasCleared)
{
    Levels({1, 2});
    OneTriangle({0, 0, 0}, {1, 0, 3}, {0, 1, 1.5});
    mesh.MeshType = TMeshType::mtFilled;
    mesh.Execute();
    // Two levels give three band layers on top of the canvas's one layer.
    EXPECT_EQ(canvas.LayerCount(), 4);
    mesh.Clear();
    EXPECT_EQ(canvas.LayerCount(), 1);

    // A second diagram clears the shared canvas and builds its own layers;
    // this mesh's stale layers must not take any of them along.
    mesh.Execute();
    canvas.Clear();
    // These layers carry the mesh's band names but were made after the canvas was cleared;
    // matching names must not make mesh.Clear remove them.
    for (const char* name : {"NOTATION", "TITLES", "ZMINTERVAL_0", "ZMINTERVAL_1"}) canvas.AddLayer(name);
    mesh.Clear();
    EXPECT_EQ(canvas.LayerCount(), 5);
}

TEST_F(Mesh, NothingWithoutCanvasOrTriangles_AndDescendingLevelsAreReported)
{
    OneTriangle({0, 0, 0}, {1, 0, 3}, {0, 1, 1.5});
    Levels({2, 1});
    mesh.MeshType = TMeshType::mtFilled;
    // Without triangles, Execute adds no layer.
    mesh.Triangle = nullptr;
    mesh.Execute();
    EXPECT_EQ(canvas.LayerCount(), 1);
    mesh.Triangle = &triangle;
    // Without a canvas, Execute adds no layer either.
    mesh.CadCavnas = nullptr;
    mesh.Execute();
    EXPECT_EQ(canvas.LayerCount(), 1);
    mesh.CadCavnas = &canvas;
    // With both attached, the descending levels 2, 1 still yield three band layers, and the three
    // runs together leave exactly one report, from the mesh.
    mesh.Execute();
    EXPECT_EQ(canvas.LayerCount(), 4);
    ASSERT_EQ(diagnostics.Reports.size(), 1u);
    EXPECT_EQ(diagnostics.Reports[0].Module, "CadMesh");
}

}  // namespace
}  // namespace qv
