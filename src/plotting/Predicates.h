#pragma once
// Robust orientation and in-circle tests for the triangulator.
//
// Both answer with the exact sign of their determinant for any finite double
// input: a fast floating-point evaluation is trusted only when it is farther
// from zero than its rounding-error bound, otherwise the determinant is
// evaluated exactly with floating-point expansions. Section points on a
// lattice are full of exactly collinear and cocircular points, and a wrong
// sign there breaks the triangulation, not just a digit.
//
// Exactness holds as long as no intermediate product overflows or underflows:
// the triangulator only sees coordinates of magnitude below 1e15.

namespace qv {

// > 0 when a, b, c turn counter-clockwise (Y upwards), < 0 when clockwise,
// 0 when they lie on one line.
int Orient2dSign(double ax, double ay, double bx, double by, double cx, double cy);

// For a counter-clockwise triangle a, b, c: > 0 when d lies inside its
// circumcircle, 0 on it, < 0 outside. The sign flips for a clockwise triangle.
int InCircleSign(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                 double dy);

}  // namespace qv
