/*
 * Checks a triangulation exactly with GMP rationals, into which every finite double converts
 * without loss. Cross and ExactOrient give the orientation sign, and ExactInCircle gives the
 * in-circle sign. TriangleSet turns triangles into sorted 0-based index triples, so two results
 * can be compared regardless of corner order. CheckDelaunay returns an empty string for a valid
 * Delaunay triangulation of the points, and otherwise a sentence naming the first rule that
 * failed.
 */
#include "plotting/TriangulationChecks.h"

#include <gmpxx.h>

#include <algorithm>
#include <map>
#include <utility>

namespace qv::test {

namespace {

// Twice the signed area of a, b, c, which is positive when c lies left of the line from a to b.
mpq_class Cross(const dVertex& a, const dVertex& b, const dVertex& c)
{
    const mpq_class abx = mpq_class(b.x) - a.x, aby = mpq_class(b.y) - a.y;
    const mpq_class acx = mpq_class(c.x) - a.x, acy = mpq_class(c.y) - a.y;
    return abx * acy - aby * acx;
}

// A monotone chain over indices: sort by x then y, keep one index per distinct point, and pop any
// corner that does not turn strictly left, so collinear points are left out. Fewer than three
// distinct points come back unchanged.
std::vector<int> ConvexHull(const std::vector<dVertex>& v)
{
    std::vector<int> order(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) order[i] = static_cast<int>(i);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return v[a].x < v[b].x || (v[a].x == v[b].x && v[a].y < v[b].y);
    });
    order.erase(std::unique(order.begin(), order.end(),
                            [&](int a, int b) { return v[a].x == v[b].x && v[a].y == v[b].y; }),
                order.end());
    if (order.size() < 3) return order;
    std::vector<int> hull(2 * order.size());
    std::size_t k = 0;
    for (int i : order) {  // lower chain, counter-clockwise
        while (k >= 2 && sgn(Cross(v[hull[k - 2]], v[hull[k - 1]], v[i])) <= 0) --k;
        hull[k++] = i;
    }
    // lower keeps the finished lower chain from being popped by the upper one.
    for (std::size_t j = order.size() - 1, lower = k + 1; j-- > 0;) {
        const int i = order[j];
        while (k >= lower && sgn(Cross(v[hull[k - 2]], v[hull[k - 1]], v[i])) <= 0) --k;
        hull[k++] = i;
    }
    // The last entry repeats the first point, so it is cut off.
    hull.resize(k - 1);
    return hull;
}

}  // namespace

// Converts 1-based corners to 0-based and sorts each triple, so every corner order of one triangle
// gives the same key.
std::set<TriangleKey> TriangleSet(const std::vector<dTriangle>& triangles)
{
    std::set<TriangleKey> set;
    for (const dTriangle& t : triangles) {
        TriangleKey key{t.vv0 - 1, t.vv1 - 1, t.vv2 - 1};
        std::sort(key.begin(), key.end());
        set.insert(key);
    }
    return set;
}

int ExactOrient(const dVertex& a, const dVertex& b, const dVertex& c)
{
    return sgn(Cross(a, b, c));
}

// Positive when d lies strictly inside the circle through a, b, c taken counter-clockwise, and
// zero when d is on it.
int ExactInCircle(const dVertex& a, const dVertex& b, const dVertex& c, const dVertex& d)
{
    const mpq_class adx = mpq_class(a.x) - d.x, ady = mpq_class(a.y) - d.y;
    const mpq_class bdx = mpq_class(b.x) - d.x, bdy = mpq_class(b.y) - d.y;
    const mpq_class cdx = mpq_class(c.x) - d.x, cdy = mpq_class(c.y) - d.y;
    const mpq_class det = (adx * adx + ady * ady) * (bdx * cdy - cdx * bdy) +
                          (bdx * bdx + bdy * bdy) * (cdx * ady - adx * cdy) +
                          (cdx * cdx + cdy * cdy) * (adx * bdy - bdx * ady);
    return sgn(det);
}

std::string CheckDelaunay(const std::vector<dVertex>& v, const std::vector<dTriangle>& triangles)
{
    const int n = static_cast<int>(v.size());
    // Directed edge (a, b) -> the corner opposite it.
    std::map<std::pair<int, int>, int> opposite;
    mpq_class area2 = 0;
    std::vector<bool> used(v.size(), false);
    for (const dTriangle& t : triangles) {
        const int c[3] = {t.vv0 - 1, t.vv1 - 1, t.vv2 - 1};
        for (int k : c)
            if (k < 0 || k >= n) return "a corner index is out of range";
        const mpq_class cross = Cross(v[c[0]], v[c[1]], v[c[2]]);
        // Clockwise triangles give a negative cross product, and zero-area triangles are refused
        // as well.
        if (sgn(cross) >= 0) return "a triangle is not clockwise with positive area";
        area2 -= cross;
        for (int k = 0; k < 3; ++k) {
            used[c[k]] = true;
            // A directed edge seen twice means the triangles overlap or repeat.
            if (!opposite.emplace(std::make_pair(c[k], c[(k + 1) % 3]), c[(k + 2) % 3]).second)
                return "a directed edge is used twice";
        }
    }

    const std::vector<int> hull = ConvexHull(v);
    mpq_class hullArea2 = 0;
    // A fan from hull[0]. The last step wraps back to hull[0] and adds zero.
    for (std::size_t i = 0; hull.size() >= 3 && i < hull.size(); ++i)
        hullArea2 += Cross(v[hull[0]], v[hull[i]], v[hull[(i + 1) % hull.size()]]);
    if (area2 != hullArea2) return "the triangles do not cover the convex hull exactly";

    for (const auto& [edge, apex] : opposite) {
        const auto [a, b] = edge;
        // For an interior edge, the neighbour's far corner must not lie strictly inside this
        // triangle's circle. Cocircular points pass.
        const auto twin = opposite.find({b, a});
        // An edge with no reverse lies on the border. Its triangle is to its right, so no hull
        // point may lie strictly left of it.
        if (twin == opposite.end()) {
            for (int h : hull)
                if (ExactOrient(v[a], v[b], v[h]) > 0) return "a border edge is not on the hull";
            continue;
        }
        // Counter-clockwise order of the triangle (a, b, apex) is (a, apex, b).
        if (ExactInCircle(v[a], v[apex], v[b], v[twin->second]) > 0)
            return "an interior edge is not locally Delaunay";
    }

    if (hullArea2 > 0) {
        std::map<std::pair<double, double>, bool> covered;
        // 0.0 + turns -0.0 into 0.0, so both zeros share a key. A place counts as covered if any
        // of its copies is a corner.
        for (int i = 0; i < n; ++i) covered[{0.0 + v[i].x, 0.0 + v[i].y}] |= used[i];
        for (const auto& [point, isUsed] : covered)
            if (!isUsed) return "a point is not a corner of any triangle";
    }
    return {};
}

}  // namespace qv::test
