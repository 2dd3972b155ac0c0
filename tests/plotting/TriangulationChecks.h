#pragma once
// Checks a triangulation with exact rational arithmetic, independent of the
// triangulator's own predicates.

#include <array>
#include <set>
#include <string>
#include <vector>

#include "plotting/Delaunay.h"

namespace qv::test {

using TriangleKey = std::array<int, 3>;  // sorted 0-based vertex indices

// 0-based sorted index triples of a triangle list.
std::set<TriangleKey> TriangleSet(const std::vector<dTriangle>& triangles);

// Sign of the exact orientation of a, b, c (> 0 counter-clockwise).
int ExactOrient(const dVertex& a, const dVertex& b, const dVertex& c);
// Sign of the exact in-circle determinant (> 0: d inside the circle of the
// counter-clockwise triangle a, b, c).
int ExactInCircle(const dVertex& a, const dVertex& b, const dVertex& c, const dVertex& d);

// Empty when the triangles form a Delaunay triangulation of the convex hull of
// `vertices`; otherwise the first problem found:
// - every triangle clockwise with positive area;
// - every directed edge used once, every edge by at most two triangles;
// - every edge used once lies on the convex hull;
// - the areas add up to the hull's area exactly;
// - every interior edge locally Delaunay (the opposite corner is not strictly
//   inside the other triangle's circle);
// - every distinct point is a corner of some triangle.
std::string CheckDelaunay(const std::vector<dVertex>& vertices,
                          const std::vector<dTriangle>& triangles);

}  // namespace qv::test
