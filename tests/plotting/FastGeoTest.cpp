/*
 * Pins down FastGeo's plane-geometry helpers with concrete cases: tolerant comparison of doubles,
 * segment intersection in its scalar and point-struct forms, and tests of points and triangles
 * against axis-aligned rectangles. Each expectation fixes a boundary behaviour that callers depend
 * on, such as inclusive tolerances and outputs left alone on a miss.
 */
#include <gtest/gtest.h>

#include "plotting/FastGeo.h"

namespace qv {
namespace {

TEST(FastGeo, TolerantComparisonIncludesItsBounds)
{
    // Half of 1e-12 falls inside the default tolerance, while 2e-12 further down falls outside it.
    EXPECT_TRUE(IsEqual(1, 1 + 1e-12 / 2));
    // A difference of exactly the tolerance still counts as equal, since 0.75 - 0.5 = 0.25 is
    // exact in binary; a hair more does not.
    EXPECT_TRUE(IsEqual(0.5, 0.75, 0.25));
    EXPECT_FALSE(IsEqual(0.5, 0.7500001, 0.25));
    EXPECT_FALSE(NotEqual(0.5, 0.75, 0.25));
    EXPECT_TRUE(NotEqual(0, 2e-12));
}

TEST(FastGeo, SegmentCrossing)
{
    struct Case {
        const char* name;
        double s[8];  // x1 y1 x2 y2 x3 y3 x4 y4
        bool meet;
        double ix, iy;
    };
    const Case cases[] = {
        {"crossing", {0, 0, 2, 2, 0, 2, 2, 0}, true, 1, 1},
        {"touching at an end", {0, 0, 2, 0, 2, 0, 3, 5}, true, 2, 0},
        {"T at the middle", {0, 0, 4, 0, 2, 0, 2, 3}, true, 2, 0},
        {"apart", {0, 0, 1, 1, 2, 0, 3, -1}, false, 0, 0},
        {"ranges overlap but no meeting", {0, 0, 4, 4, 1, 0, 4, 2}, false, 0, 0},
        {"collinear overlap gives the second's start", {0, 0, 4, 0, 1, 0, 6, 0}, true, 1, 0},
        {"parallel apart", {0, 0, 4, 0, 0, 1, 4, 1}, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Preset to -7 so that a miss can be shown to leave both outputs untouched.
        double ix = -7, iy = -7;
        const auto& s = c.s;
        ASSERT_EQ(SegmentCrossing(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], ix, iy), c.meet);
        EXPECT_DOUBLE_EQ(ix, c.meet ? c.ix : -7);
        EXPECT_DOUBLE_EQ(iy, c.meet ? c.iy : -7);
        TPoint2D p{-7, -7};
        // The point-struct overload must agree with the scalar one on whether the segments meet.
        EXPECT_EQ(SegmentCrossing({{s[0], s[1]}, {s[2], s[3]}}, {{s[4], s[5]}, {s[6], s[7]}}, p), c.meet);
    }
}

TEST(FastGeo, PointsAndTrianglesAgainstARectangle)
{
    const TRectangle2D rect{{0, 0}, {10, 5}};
    const TRectangle2D flipped{{10, 5}, {0, 0}};
    const TRectangle2D mixed{{0, 5}, {10, 0}};  // axes running opposite ways: holds nothing
    for (const TPoint2D p : {TPoint2D{0, 0}, TPoint2D{10, 5}, TPoint2D{3, 2}}) {
        EXPECT_TRUE(PointWithinRect(p, rect));
        EXPECT_TRUE(PointWithinRect(p, flipped));
        EXPECT_FALSE(PointWithinRect(p, mixed));
    }
    EXPECT_FALSE(PointWithinRect(TPoint2D{10.5, 2}, rect));

    const TTriangle2D inside{{{0, 0}, {10, 0}, {5, 5}}};
    const TTriangle2D across{{{5, 2}, {20, 2}, {5, 20}}};
    const TTriangle2D around{{{-10, -10}, {30, -10}, {-10, 30}}};  // covers it, no corner inside
    EXPECT_TRUE(TriangleWithinRect(inside, rect));
    EXPECT_FALSE(TriangleOutsideRect(inside, rect));
    EXPECT_FALSE(TriangleWithinRect(across, rect));
    EXPECT_FALSE(TriangleOutsideRect(across, rect));
    // Only the corners decide here: a triangle that covers the whole rectangle but has no corner
    // inside it is reported as outside.
    EXPECT_TRUE(TriangleOutsideRect(around, rect));
}

}  // namespace
}  // namespace qv
