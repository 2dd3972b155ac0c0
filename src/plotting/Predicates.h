#pragma once
// Robust orientation and in-circle tests for the triangulator.
//
// Both answer with the exact sign of their determinant for any finite double
// input: a fast floating-point evaluation, inline here, is trusted only when it
// is farther from zero than its rounding-error bound; otherwise the sign comes
// from an exact evaluation out of line (Predicates.cpp). Section points on a
// lattice are full of exactly collinear and cocircular points, and a wrong
// sign there breaks the triangulation, not just a digit.
//
// Exactness holds as long as no intermediate product overflows or underflows:
// the triangulator only sees coordinates of magnitude below 1e15.

#include <cmath>

namespace qv {

namespace predicates {

inline constexpr double kEpsilon = 0x1p-53;  // half an ulp of 1
// Error bounds of the fast evaluations, relative to the sum of the absolute
// values of their terms.
inline constexpr double kOrientBound = (3.0 + 16.0 * kEpsilon) * kEpsilon;
inline constexpr double kInCircleBound = (10.0 + 96.0 * kEpsilon) * kEpsilon;

// The exact signs, for when the fast evaluation cannot decide.
int Orient2dExactSign(double ax, double ay, double bx, double by, double cx, double cy);
int InCircleExactSign(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                      double dy);

inline int SignOf(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

}  // namespace predicates

// > 0 when a, b, c turn counter-clockwise (Y upwards), < 0 when clockwise,
// 0 when they lie on one line.
inline int Orient2dSign(double ax, double ay, double bx, double by, double cx, double cy)
{
    const double left = (ax - cx) * (by - cy);
    const double right = (ay - cy) * (bx - cx);
    const double det = left - right;
    // Terms of opposite signs (or a zero one) cannot cancel: the rounded
    // difference has the true sign.
    double sum;
    if (left > 0) {
        if (right <= 0) return predicates::SignOf(det);
        sum = left + right;
    } else if (left < 0) {
        if (right >= 0) return predicates::SignOf(det);
        sum = -left - right;
    } else {
        return predicates::SignOf(det);
    }
    const double bound = predicates::kOrientBound * sum;
    if (det >= bound || -det >= bound) return predicates::SignOf(det);
    return predicates::Orient2dExactSign(ax, ay, bx, by, cx, cy);
}

// For a counter-clockwise triangle a, b, c: > 0 when d lies inside its
// circumcircle, 0 on it, < 0 outside. The sign flips for a clockwise triangle.
inline int InCircleSign(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                        double dy)
{
    const double adx = ax - dx, ady = ay - dy;
    const double bdx = bx - dx, bdy = by - dy;
    const double cdx = cx - dx, cdy = cy - dy;

    const double bdxcdy = bdx * cdy, cdxbdy = cdx * bdy;
    const double cdxady = cdx * ady, adxcdy = adx * cdy;
    const double adxbdy = adx * bdy, bdxady = bdx * ady;
    const double aLift = adx * adx + ady * ady;
    const double bLift = bdx * bdx + bdy * bdy;
    const double cLift = cdx * cdx + cdy * cdy;

    const double det =
        aLift * (bdxcdy - cdxbdy) + bLift * (cdxady - adxcdy) + cLift * (adxbdy - bdxady);
    const double permanent = (std::fabs(bdxcdy) + std::fabs(cdxbdy)) * aLift +
                             (std::fabs(cdxady) + std::fabs(adxcdy)) * bLift +
                             (std::fabs(adxbdy) + std::fabs(bdxady)) * cLift;
    const double bound = predicates::kInCircleBound * permanent;
    if (det > bound || -det > bound) return det > 0 ? 1 : -1;
    return predicates::InCircleExactSign(ax, ay, bx, by, cx, cy, dx, dy);
}

}  // namespace qv
