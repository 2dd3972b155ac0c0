#pragma once
// Small floating-point geometry helpers of the plotting engine: tolerant
// comparison, segment crossing, and point and triangle tests against an
// axis-parallel rectangle.

#include <array>

namespace qv {

struct TPoint2D {
    double x = 0;
    double y = 0;
};

struct TSegment2D {
    TPoint2D P1;
    TPoint2D P2;
};

// An axis-parallel rectangle given by two opposite corners.
struct TRectangle2D {
    TPoint2D P1;
    TPoint2D P2;
};

using TTriangle2D = std::array<TPoint2D, 3>;

inline constexpr double DefaultEpsilon = 1e-12;

// |a - b| <= epsilon, both bounds included.
bool IsEqual(double a, double b, double epsilon = DefaultEpsilon);
// |a - b| > epsilon.
bool NotEqual(double a, double b, double epsilon = DefaultEpsilon);

// Do segment (x1, y1)-(x2, y2) and segment (x3, y3)-(x4, y4) meet? Touching at
// an end counts. On a hit, (ix, iy) is the crossing; for parallel segments it
// is (x3, y3) when they are collinear, else (x4, y4). On a miss ix and iy are
// left as they are.
bool SegmentCrossing(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                     double y4, double& ix, double& iy);
bool SegmentCrossing(const TSegment2D& s1, const TSegment2D& s2, TPoint2D& crossing);

// Borders count as inside. Either corner may come first, but both axes must
// run the same way: a rectangle with x1 < x2 and y1 > y2 holds no point.
bool PointWithinRect(double px, double py, double x1, double y1, double x2, double y2);
bool PointWithinRect(const TPoint2D& p, const TRectangle2D& rect);

// All three corners inside (or on the border).
bool TriangleWithinRect(const TTriangle2D& triangle, const TRectangle2D& rect);
// No corner inside; the triangle may still overlap the rectangle.
bool TriangleOutsideRect(const TTriangle2D& triangle, const TRectangle2D& rect);

}  // namespace qv
