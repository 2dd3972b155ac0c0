#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "plotting/Delaunay.h"
#include "plotting/PointSets.h"
#include "plotting/Predicates.h"
#include "plotting/QhullDelaunay.h"
#include "plotting/SweepReference.h"
#include "plotting/TriangulationChecks.h"

namespace qv {
namespace {

using test::CheckDelaunay;
using test::TriangleSet;

struct Triangulated {
    std::vector<dVertex> vertices;
    std::vector<dTriangle> triangles;
};

Triangulated Triangulate(const std::vector<dVertex>& points)
{
    TDelaunay d;
    for (const dVertex& p : points) d.AddPoint(p.x, p.y, p.v);
    d.Execute();
    return {d.VertexList(), d.TriangleList()};
}

// Predicates against rational arithmetic on inputs where a plain double
// evaluation gets the sign wrong or cannot tell zero.
TEST(Predicates, AgreeWithRationalArithmeticOnNearDegenerateInput)
{
    std::mt19937_64 random(7);
    std::uniform_int_distribution<int> ulps(-3, 3);
    std::uniform_real_distribution<double> unit(0, 1);
    auto nudge = [&](double v) {
        for (int k = ulps(random); k != 0; k += (k > 0 ? -1 : 1))
            v = std::nextafter(v, k > 0 ? INFINITY : -INFINITY);
        return v;
    };
    int zeros = 0;
    for (int i = 0; i < 20000; ++i) {
        dVertex p[4];
        if (i % 2 == 0) {
            // Points on one circle, each coordinate moved by a few ulps.
            const double cx = 1000 * unit(random), cy = -50 * unit(random), r = 0.1 + unit(random);
            for (dVertex& q : p) {
                const double a = 2 * M_PI * unit(random);
                q = {nudge(cx + r * std::cos(a)), nudge(cy + r * std::sin(a)), 0};
            }
        } else {
            // A lattice of 0.1 steps far from the origin: many exact zeros and
            // differences that are not exact in binary.
            std::uniform_int_distribution<int> step(0, 3);
            for (dVertex& q : p) q = {1e4 + 0.1 * step(random), -7.3 + 0.1 * step(random), 0};
        }
        ASSERT_EQ(Orient2dSign(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y),
                  test::ExactOrient(p[0], p[1], p[2]));
        const int exact = test::ExactInCircle(p[0], p[1], p[2], p[3]);
        ASSERT_EQ(InCircleSign(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, p[3].x, p[3].y),
                  exact);
        zeros += exact == 0;
    }
    EXPECT_GT(zeros, 100);  // the exact stage was really exercised
}

// Points a few ulps off a line: the plain evaluation often gets the
// orientation wrong, so the exact stage decides, both where the coordinate
// differences are exact (points near each other, as on a lattice) and where
// they are not.
TEST(Predicates, OrientationOfNearlyCollinearPointsIsExact)
{
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> unit(0, 1);
    std::uniform_int_distribution<int> ulps(-2, 2);
    int plainWrong = 0;
    for (int i = 0; i < 20000; ++i) {
        const double x0 = i % 2 ? 1000 * unit(random) : 1 + unit(random);
        const double y0 = -50 * unit(random), dx = unit(random), dy = unit(random) - 0.5;
        dVertex p[3];
        for (int k = 0; k < 3; ++k) {
            const double t = (i % 2 ? 100 : 0.3) * unit(random);
            p[k] = {x0 + t * dx, y0 + t * dy, 0};
        }
        for (int k = ulps(random); k != 0; k += (k > 0 ? -1 : 1))
            p[2].y = std::nextafter(p[2].y, k > 0 ? INFINITY : -INFINITY);
        const int exact = test::ExactOrient(p[0], p[1], p[2]);
        ASSERT_EQ(Orient2dSign(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y), exact) << i;
        const double plain = (p[0].x - p[2].x) * (p[1].y - p[2].y) - (p[0].y - p[2].y) * (p[1].x - p[2].x);
        plainWrong += (plain > 0) - (plain < 0) != exact;
    }
    EXPECT_GT(plainWrong, 100);  // the hard cases were really met
}

TEST(Delaunay, SmallAndDegenerateInputs)
{
    struct Case {
        const char* name;
        std::vector<dVertex> points;
        int triangles;
    };
    const Case cases[] = {
        {"no point", {}, 0},
        {"one point", {{1, 1, 0}}, 0},
        {"two points", {{1, 1, 0}, {2, 3, 0}}, 0},
        {"collinear", {{0, 0, 0}, {1, 1, 0}, {3, 3, 0}, {2, 2, 0}}, 0},
        {"vertical line", {{5, 0, 0}, {5, -1, 0}, {5, -3, 0}}, 0},
        {"square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 2},
        {"duplicates", {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, 1},
        {"signed zeros", {{0, 0, 0}, {-0.0, -0.0, 0}, {1, 0, 0}, {0, 1, 0}}, 1},
        {"collinear then off the line",
         {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {1.5, 1, 0}}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Triangulated t = Triangulate(c.points);
        EXPECT_EQ(static_cast<int>(t.triangles.size()), c.triangles);
        EXPECT_EQ(CheckDelaunay(t.vertices, t.triangles), "");
    }
}

TEST(Delaunay, ThreePointsGiveOneClockwiseTriangleInXOrder)
{
    TDelaunay d;
    d.AddPoint(5, 0, 50);
    d.AddPoint(1, 0, 10);
    d.AddPoint(3, 2, 30);
    d.Execute();
    ASSERT_EQ(d.TriangleCount(), 1);
    EXPECT_EQ(d.VertexCount(), 4);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(d.Vertices(i).Value, 10.0 * (2 * i - 1));
    const TDelaunayTriangle t = d.Triangles(1);
    const dVertex a = d.VertexList()[t.VertexIndex(0) - 1];
    const dVertex b = d.VertexList()[t.VertexIndex(1) - 1];
    const dVertex c = d.VertexList()[t.VertexIndex(2) - 1];
    EXPECT_LT(test::ExactOrient(a, b, c), 0);
}

TEST(Delaunay, AccessorsAndExtents)
{
    TDelaunay d;
    EXPECT_EQ(d.MinX(), 1e300);
    EXPECT_EQ(d.MaxY(), -1e300);
    EXPECT_EQ(d.VertexCount(), 1);
    d.AddPoint(2, -1, 7);
    d.AddPoint(-3, 4, 8);
    EXPECT_EQ(d.MinX(), -3);
    EXPECT_EQ(d.MaxX(), 2);
    EXPECT_EQ(d.MinY(), -1);
    EXPECT_EQ(d.MaxY(), 4);
    d.Execute();
    EXPECT_EQ(d.TriangleCount(), 0);
    EXPECT_EQ(d.Vertices(1).X, -3);
    // Out of range: the vertex read last comes back unchanged.
    EXPECT_EQ(d.Vertices(0).X, -3);
    EXPECT_EQ(d.Vertices(3).Value, 8);
    d.Clear();
    EXPECT_EQ(d.VertexCount(), 1);
    EXPECT_EQ(d.MaxX(), -1e300);
}

TEST(Delaunay, RefusesPointsThatAreNotPlaces)
{
    TDelaunay d;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    d.AddPoint(nan, 0, 0);
    d.AddPoint(0, INFINITY, 0);
    d.AddPoint(1e15, 0, 0);
    d.AddPoint(0, -1e30, 0);
    d.AddPoint(0, 0, 1);
    d.AddPoint(1, 0, 1);
    d.AddPoint(0, 1, 1);
    EXPECT_EQ(d.RefusedCount(), 4);
    EXPECT_EQ(d.VertexCount(), 4);
    EXPECT_EQ(d.MaxY(), 1);
    d.Execute();
    EXPECT_EQ(d.TriangleCount(), 1);
}

TEST(Delaunay, SortsLikeTheSweepAndKeepsVerticesInThatOrder)
{
    std::vector<dVertex> points = test::Shuffled(test::WennerLattice(40, 5, 8), 3);
    std::vector<dVertex> sorted = points;
    SortVertices(sorted);
    const Triangulated t = Triangulate(points);
    ASSERT_EQ(t.vertices.size(), sorted.size());
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        EXPECT_EQ(t.vertices[i].x, sorted[i].x);
        EXPECT_EQ(t.vertices[i].y, sorted[i].y);
        if (i > 0) {
            EXPECT_LE(sorted[i - 1].x, sorted[i].x);
        }
    }
}

// The checker itself must see a flipped edge and a missing triangle.
TEST(Delaunay, CheckerRejectsBrokenTriangulations)
{
    const Triangulated good = Triangulate(test::UniformPoints(50, 41));
    ASSERT_EQ(CheckDelaunay(good.vertices, good.triangles), "");

    std::vector<dTriangle> missing = good.triangles;
    missing.pop_back();
    EXPECT_NE(CheckDelaunay(good.vertices, missing), "");

    // Flip the diagonal shared by the first two triangles that share one.
    for (std::size_t i = 0; i < good.triangles.size(); ++i)
        for (std::size_t j = i + 1; j < good.triangles.size(); ++j) {
            const auto ti = good.triangles[i], tj = good.triangles[j];
            const int a[3] = {ti.vv0, ti.vv1, ti.vv2}, b[3] = {tj.vv0, tj.vv1, tj.vv2};
            for (int k = 0; k < 3; ++k)
                for (int m = 0; m < 3; ++m) {
                    if (a[k] != b[(m + 1) % 3] || a[(k + 1) % 3] != b[m]) continue;
                    // Edge a[k]->a[k+1] is shared; apexes a[k+2] and b[m+2].
                    std::vector<dTriangle> flipped = good.triangles;
                    flipped[i] = {a[(k + 2) % 3], a[k], b[(m + 2) % 3]};
                    flipped[j] = {b[(m + 2) % 3], b[m], a[(k + 2) % 3]};
                    EXPECT_NE(CheckDelaunay(good.vertices, flipped), "");
                    return;
                }
        }
    FAIL() << "no shared edge found";
}

// The fixtures section plots are made of, and the shapes that break
// triangulators: every one must give a Delaunay triangulation of its hull.
TEST(Delaunay, PropertiesOnSectionShapedAndDegenerateInputs)
{
    struct Case {
        const char* name;
        std::vector<dVertex> points;
    };
    std::vector<dVertex> rows;  // near-horizontal rows, |dy| < 1e-6 within a row
    for (int r = 0; r < 6; ++r)
        for (int k = 0; k < 50; ++k) rows.push_back({k * 2.0, -r * 3.0 + k * 1e-8, double(k)});
    std::vector<dVertex> strip;  // a borehole-like strip 0.7 wide, 40 high
    for (const dVertex& p : test::UniformPoints(300, 11, 0.7, 40)) strip.push_back({p.x + 0.2, p.y, p.v});
    std::vector<dVertex> box;  // all within [0.2, 0.9] on both axes
    for (const dVertex& p : test::UniformPoints(202, 12, 0.7, 0.7)) box.push_back({p.x + 0.2, p.y + 0.9, p.v});
    std::vector<dVertex> huge, tiny;
    for (const dVertex& p : test::UniformPoints(300, 13)) {
        huge.push_back({p.x * 1e9, p.y * 1e9, p.v});
        tiny.push_back({1 + p.x * 1e-9, p.y * 1e-9, p.v});
    }
    std::vector<dVertex> circle;  // cocircular, with the centre
    for (int k = 0; k < 24; ++k)
        circle.push_back({std::cos(k * M_PI / 12) * 8, std::sin(k * M_PI / 12) * 8, 0});
    circle.push_back({0, 0, 0});
    // A mistyped coordinate far away lumps the real points together.
    std::vector<dVertex> outlier = test::WennerLattice(96, 5, 30);
    outlier.push_back({1e9, -10, 0});
    std::vector<dVertex> clusters = test::UniformPoints(3000, 14);
    for (std::size_t i = 0; i < clusters.size(); i += 2) clusters[i].x += 1e12;
    std::vector<dVertex> withDuplicates = test::WennerLattice(30, 2, 6);
    const std::size_t half = withDuplicates.size() / 2;
    for (std::size_t i = 0; i < half; ++i) withDuplicates.push_back(withDuplicates[i]);

    const Case cases[] = {
        {"uniform", test::UniformPoints(2000, 1)},
        {"Wenner lattice", test::WennerLattice(96, 5, 30)},
        {"dipole-dipole lattice", test::DipoleDipoleLattice(64, 2.5, 12)},
        {"integer grid", test::IntegerGrid(40, 25)},
        {"lattice tilted 0.1 degree", test::Tilted(test::WennerLattice(64, 5, 20), 0.1)},
        {"lattice tilted 1 degree", test::Tilted(test::IntegerGrid(30, 20), 1)},
        {"lattice tilted 5 degrees", test::Tilted(test::WennerLattice(64, 5, 20), 5)},
        {"jittered lattice", test::Jittered(test::IntegerGrid(30, 20), 1e-9, 5)},
        {"shuffled lattice", test::Shuffled(test::WennerLattice(64, 1, 15), 9)},
        {"near-horizontal rows", rows},
        {"thin strip", strip},
        {"small box", box},
        {"huge extent", huge},
        {"tiny extent", tiny},
        {"cocircular with centre", circle},
        {"exact duplicates", withDuplicates},
        {"far outlier", outlier},
        {"two far clusters", clusters},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Triangulated t = Triangulate(c.points);
        EXPECT_FALSE(t.triangles.empty());
        EXPECT_EQ(CheckDelaunay(t.vertices, t.triangles), "");
    }
}

// Among cocircular points the last in x order decides: the last corner of
// this square is fanned to the whole square.
TEST(Delaunay, CocircularTiesGoToTheLastInsertedPoint)
{
    const Triangulated t = Triangulate({{2, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, -1, 0}});
    const std::set<test::TriangleKey> expected{{0, 1, 3}, {0, 2, 3}};
    EXPECT_EQ(TriangleSet(t.triangles), expected);
}

// Brute-force Delaunay triangles of points with small integer coordinates,
// each lifted onto the paraboloid and then lowered by 2^(-64 (N - rank)), rank
// being its place in x order: every triangle whose lifted circle holds no
// other point. Exact duplicates after the first are left out.
std::set<test::TriangleKey> LiftedOrderReference(const std::vector<dVertex>& v)
{
    const int n = static_cast<int>(v.size());
    std::vector<int> points;
    for (int i = 0; i < n; ++i) {
        bool repeat = false;
        for (int j : points) repeat |= v[j].x == v[i].x && v[j].y == v[i].y;
        if (!repeat) points.push_back(i);
    }
    // Lifts scaled by 2^(64 n) to stay integral.
    std::vector<mpz_class> lift(v.size());
    for (int i = 0; i < n; ++i) {
        mpz_class whole = static_cast<long>(v[i].x * v[i].x + v[i].y * v[i].y), low = 1;
        mpz_mul_2exp(whole.get_mpz_t(), whole.get_mpz_t(), 64 * n);
        mpz_mul_2exp(low.get_mpz_t(), low.get_mpz_t(), 64 * i);
        lift[i] = whole - low;
    }
    // > 0 when d's lifted point lies below the plane of a, b, c's
    // (counter-clockwise): d inside their circle.
    const auto inside = [&](int a, int b, int c, int d) {
        const auto row = [&](int q, mpz_class r[3]) {
            r[0] = static_cast<long>(v[q].x - v[d].x);
            r[1] = static_cast<long>(v[q].y - v[d].y);
            r[2] = lift[q] - lift[d];
        };
        mpz_class ra[3], rb[3], rc[3];
        row(a, ra);
        row(b, rb);
        row(c, rc);
        const mpz_class det = ra[0] * (rb[1] * rc[2] - rb[2] * rc[1]) -
                              ra[1] * (rb[0] * rc[2] - rb[2] * rc[0]) +
                              ra[2] * (rb[0] * rc[1] - rb[1] * rc[0]);
        EXPECT_NE(sgn(det), 0);
        return sgn(det) > 0;
    };
    std::set<test::TriangleKey> triangles;
    for (std::size_t i = 0; i < points.size(); ++i)
        for (std::size_t j = i + 1; j < points.size(); ++j)
            for (std::size_t k = j + 1; k < points.size(); ++k) {
                int a = points[i], b = points[j], c = points[k];
                const int turn = test::ExactOrient(v[a], v[b], v[c]);
                if (turn == 0) continue;
                if (turn < 0) std::swap(b, c);
                bool empty = true;
                for (int d : points)
                    if (d != a && d != b && d != c && inside(a, b, c, d)) {
                        empty = false;
                        break;
                    }
                if (empty) triangles.insert({points[i], points[j], points[k]});
            }
    return triangles;
}

// Points on small integer grids are full of cocircular, collinear and repeated
// points. Whatever order the triangulator inserts them in, a tie must go the
// way the lifted order of the points says: the triangles are those of the
// brute-force reference.
TEST(Delaunay, TiesOnIntegerGridsFollowTheXOrderOfThePoints)
{
    std::vector<std::vector<dVertex>> sets = {test::IntegerGrid(4, 4), test::IntegerGrid(5, 3),
                                              test::Shuffled(test::IntegerGrid(4, 3), 8)};
    std::mt19937_64 random(17);
    std::uniform_int_distribution<int> size(4, 12), side(1, 4);
    for (int round = 0; round < 600; ++round) {
        std::uniform_int_distribution<int> coordinate(0, side(random));
        std::vector<dVertex> points;
        for (int i = size(random); i > 0; --i)
            points.push_back({double(coordinate(random)), double(coordinate(random)), double(i)});
        sets.push_back(points);
    }
    for (const auto& points : sets) {
        const Triangulated t = Triangulate(points);
        ASSERT_EQ(TriangleSet(t.triangles), LiftedOrderReference(t.vertices))
            << "set " << (&points - sets.data());
    }
}

// On points in general position the sweep and the fast triangulator agree on
// every triangle the sweep finds; the only others are thin hull triangles the
// sweep loses because their circles reach a corner of its enclosing triangle.
TEST(Delaunay, AgreesWithTheSweepOnGeneralPosition)
{
    for (int n : {200, 1000, 3000}) {
        SCOPED_TRACE(n);
        const Triangulated t = Triangulate(test::UniformPoints(n, 100 + n));
        const test::SweepResult sweep = test::SweepTriangulate(t.vertices);
        EXPECT_EQ(sweep.CoincidentCircles, 0);
        const auto ours = TriangleSet(t.triangles);
        const auto theirs = TriangleSet(sweep.Triangles);
        EXPECT_GE(ours.size(), theirs.size());
        for (const auto& key : theirs) EXPECT_TRUE(ours.count(key)) << key[0] << " " << key[1];
        for (const auto& key : ours) {
            if (theirs.count(key)) continue;
            const dVertex& a = t.vertices[key[0]];
            dVertex b = t.vertices[key[1]];
            dVertex c = t.vertices[key[2]];
            if (test::ExactOrient(a, b, c) < 0) std::swap(b, c);
            bool reachesCorner = false;
            for (const dVertex& corner : sweep.Enclosing)
                reachesCorner |= test::ExactInCircle(a, b, c, corner) >= 0;
            EXPECT_TRUE(reachesCorner) << key[0] << " " << key[1] << " " << key[2];
        }
    }
}

TEST(Delaunay, SameTrianglesAsQhullOnGeneralPosition)
{
    const std::vector<dVertex> sets[] = {
        test::UniformPoints(5000, 21),
        test::Jittered(test::WennerLattice(80, 5, 20), 0.01, 22),
        test::UniformPoints(2000, 23, 0.7, 40),  // borehole-like strip: hull slivers
    };
    for (const auto& points : sets) {
        const Triangulated t = Triangulate(points);
        const auto qhull = test::QhullTriangles(t.vertices);
        ASSERT_FALSE(qhull.empty());
        const auto ours = TriangleSet(t.triangles);
        EXPECT_EQ(ours, std::set<test::TriangleKey>(qhull.begin(), qhull.end()));
    }
}

// Coordinates so close to zero that products of them underflow once broke the
// predicates and with them the triangulator's arrays (a heap corruption).
// They are taken as zero, which keeps every decision exact.
TEST(Delaunay, TinyCoordinatesAreTakenAsZeroAndNeverBreakTheTriangulation)
{
    const std::vector<dVertex> found = {{1, 4.9e-324, 1},       {9, 9, 2},
                                        {4.9e-324, 2.2e-308, 3}, {4.9e-324, 9, 4},
                                        {2.2e-308, -1e-300, 5},  {0, 0, 6}};
    TDelaunay d;
    for (const dVertex& p : found) d.AddPoint(p.x, p.y, p.v);
    EXPECT_EQ(d.FlushedCount(), 6);
    EXPECT_EQ(d.MinY(), 0);
    d.Execute();
    EXPECT_EQ(CheckDelaunay(d.VertexList(), d.TriangleList()), "");
    EXPECT_EQ(d.TriangleCount(), 2);  // (0, 0) three times, (1, 0), (0, 9), (9, 9)
    // Small but harmless coordinates stay as they are.
    d.Clear();
    d.AddPoint(1e-40, -2e-45, 0);
    EXPECT_EQ(d.FlushedCount(), 0);
    EXPECT_EQ(d.MinX(), 1e-40);
}

// Random small sets mixing the magnitudes that hurt: subnormal, tiny, zero of
// both signs, huge, repeated and nearly collinear coordinates.
TEST(Delaunay, RandomSetsOfExtremeCoordinatesGiveDelaunayTriangulations)
{
    const double pool[] = {0.0,      -0.0,    4.9e-324, -4.9e-324, 2.2e-308, -1e-300, 1e-200, 1e-60,
                           1e-45,    -3e-30,  1,        -1,        9,        1 + 0x1p-52, 1 - 0x1p-53,
                           2,        3,       0.1,      -7.3,      9.99e14,  -9.99e14, 1e13 + 0.5, 123456.789};
    std::mt19937_64 random(21);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pool) - 1);
    std::uniform_int_distribution<int> size(3, 24);
    std::uniform_int_distribution<int> shape(0, 3);
    for (int round = 0; round < 3000; ++round) {
        std::vector<dVertex> points;
        const int n = size(random);
        const int kind = shape(random);
        for (int i = 0; i < n; ++i) {
            double x = pool[pick(random)], y = pool[pick(random)];
            if (kind == 1) y = x * 3 + (i % 5 == 0 ? pool[pick(random)] * 1e-16 : 0);  // nearly one line
            if (kind == 2 && i > 0 && i % 3 == 0) {  // repeats
                x = points[static_cast<std::size_t>(i / 2)].x;
                y = points[static_cast<std::size_t>(i / 2)].y;
            }
            points.push_back({x, y, double(i)});
        }
        SCOPED_TRACE(round);
        const Triangulated t = Triangulate(points);
        ASSERT_EQ(CheckDelaunay(t.vertices, t.triangles), "");
    }
}

// Far beyond the old fixed capacity of half a million points.
TEST(Delaunay, GrowsPastHalfAMillionPoints)
{
    const Triangulated t = Triangulate(test::UniformPoints(600000, 31, 3000, 300));
    // A triangulation of n points with h on the hull has 2n - 2 - h triangles.
    EXPECT_GT(t.triangles.size(), 2 * 600000u - 200);
    EXPECT_LT(t.triangles.size(), 2 * 600000u);
}

}  // namespace
}  // namespace qv
