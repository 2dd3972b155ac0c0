/*
 * Implements tolerant comparisons and segment and rectangle tests. SegmentCrossing rejects
 * segments whose x or y ranges miss, checks both crossing parameters against [0, 1] by comparing
 * numerators with the shared determinant, and divides only once to place a hit.
 */
#include "plotting/FastGeo.h"

namespace qv {

// The tolerance is absolute, not scaled to a and b; a NaN operand makes both IsEqual and NotEqual
// false.
bool IsEqual(double a, double b, double epsilon)
{
    const double d = a - b;
    return -epsilon <= d && d <= epsilon;
}

bool NotEqual(double a, double b, double epsilon)
{
    const double d = a - b;
    return d < -epsilon || d > epsilon;
}

namespace {

// Does the range of segment 1 along one axis (ends p1, p2; a = p2 - p1)
// overlap the range of segment 2 (ends p3, p4; b = p3 - p4)?
bool RangesOverlap(double p1, double p2, double a, double p3, double p4, double b)
{
    const double lo = a >= 0 ? p1 : p2;
    const double hi = a >= 0 ? p2 : p1;
    // Since b is p3 - p4, b <= 0 means p3 is the lower end of segment 2.
    if (b <= 0) return !(hi < p3 || p4 < lo);
    return !(hi < p4 || p3 < lo);
}

// Is the crossing parameter num / f within [0, 1], without dividing?
bool WithinUnit(double num, double f)
{
    // With f = 0 both bounds force num = 0, so parallel segments pass only when collinear.
    if (f > 0) return !(num < 0 || num > f);
    return !(num > 0 || num < f);
}

}  // namespace

bool SegmentCrossing(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                     double y4, double& ix, double& iy)
{
    const double ax = x2 - x1;
    const double bx = x3 - x4;
    if (!RangesOverlap(x1, x2, ax, x3, x4, bx)) return false;
    const double ay = y2 - y1;
    const double by = y3 - y4;
    if (!RangesOverlap(y1, y2, ay, y3, y4, by)) return false;

    const double cx = x1 - x3;
    const double cy = y1 - y3;
    // Example: (0,0)-(2,2) against (0,2)-(2,0) gives f = -8 and numerators -4 and -4, both within
    // [f, 0]; ratio equals f, so t = 0.5 and the crossing is (1, 1).
    const double f = ay * bx - ax * by;
    if (!WithinUnit(by * cx - bx * cy, f)) return false;
    if (!WithinUnit(ax * cy - ay * cx, f)) return false;

    const double ratio = ax * (-by) - ay * (-bx);
    // For |ratio| up to 1e-12 the crossing becomes P3 when A is parallel to P1 - P3 within that
    // tolerance, otherwise P4.
    if (NotEqual(ratio, 0)) {
        const double t = (cy * (-bx) - cx * (-by)) / ratio;
        ix = x1 + ax * t;
        iy = y1 + ay * t;
    } else if (IsEqual(ax * cy, ay * cx)) {
        ix = x3;
        iy = y3;
    } else {
        ix = x4;
        iy = y4;
    }
    return true;
}

bool SegmentCrossing(const TSegment2D& s1, const TSegment2D& s2, TPoint2D& crossing)
{
    return SegmentCrossing(s1.P1.x, s1.P1.y, s1.P2.x, s1.P2.y, s2.P1.x, s2.P1.y, s2.P2.x,
                           s2.P2.y, crossing.x, crossing.y);
}

bool PointWithinRect(double px, double py, double x1, double y1, double x2, double y2)
{
    return (x1 <= px && px <= x2 && y1 <= py && py <= y2) ||
           (x2 <= px && px <= x1 && y2 <= py && py <= y1);
}

bool PointWithinRect(const TPoint2D& p, const TRectangle2D& rect)
{
    return PointWithinRect(p.x, p.y, rect.P1.x, rect.P1.y, rect.P2.x, rect.P2.y);
}

bool TriangleWithinRect(const TTriangle2D& triangle, const TRectangle2D& rect)
{
    for (const TPoint2D& p : triangle)
        if (!PointWithinRect(p, rect)) return false;
    return true;
}

bool TriangleOutsideRect(const TTriangle2D& triangle, const TRectangle2D& rect)
{
    for (const TPoint2D& p : triangle)
        if (PointWithinRect(p, rect)) return false;
    return true;
}

}  // namespace qv
