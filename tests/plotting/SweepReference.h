#pragma once
// The plain x-sweep Bowyer-Watson triangulation: every triangle slot is
// visited for every point, circles come from slopes in floating point, and a
// finite enclosing triangle (centred on the extent's midpoint truncated to a
// whole number) is removed at the end. Quadratic and not robust, but simple
// enough to read line by line; the tests compare the real triangulator with it
// on points in general position.

#include <vector>

#include "plotting/Delaunay.h"

namespace qv::test {

struct SweepResult {
    std::vector<dTriangle> Triangles;  // 1-based into the sorted points
    dVertex Enclosing[3];              // the enclosing triangle's corners
    int CoincidentCircles = 0;         // circles that could not be computed
};

// `sorted` must already be in the triangulator's x order.
SweepResult SweepTriangulate(const std::vector<dVertex>& sorted);

}  // namespace qv::test
