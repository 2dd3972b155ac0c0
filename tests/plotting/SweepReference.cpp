/*
 * Builds a Delaunay triangulation of x-sorted points by incremental Bowyer-Watson insertion, as a
 * reference result. Sweep keeps 1-based vertex and triangle arrays and lazily caches each
 * triangle's circumcircle in its slot. SweepTriangulate appends three enclosing corners after the
 * n points. For each point in order it removes every triangle whose circle holds the point,
 * cancels the edges those triangles share, and joins each remaining edge to the point. Triangles
 * whose circle lies wholly left of the current point are flagged complete and skipped, and at the
 * end every triangle touching an enclosing corner is dropped.
 */
#include "plotting/SweepReference.h"

#include <cmath>
#include <utility>

namespace qv::test {

namespace {

// The corners index Sweep::vertex, and preCalc says that xc, yc and r hold this slot's
// circumcircle.
struct SweepTriangle {
    int vv0 = 0, vv1 = 0, vv2 = 0;
    bool preCalc = false;
    double xc = 0, yc = 0, r = 0;
};

struct Sweep {
    std::vector<dVertex> vertex;  // 1-based
    std::vector<SweepTriangle> tri;  // 1-based
    // Counts the InCircle calls that found all three corners at nearly the same y. Such triangles
    // are never cached, so one triangle is counted again on each visit.
    int coincident = 0;

    // Is (xp, yp) inside or on the circumcircle of triangle j? `known` tells
    // whether xc and r were produced.
    bool InCircle(double xp, double yp, int j, double& xc, double& r, bool& known)
    {
        SweepTriangle& t = tri[j];
        known = true;
        if (t.preCalc) {
            xc = t.xc;
            r = t.r;
            const double dx = xp - t.xc, dy = yp - t.yc;
            return dx * dx + dy * dy <= t.r * t.r;
        }
        const double x1 = vertex[t.vv0].x, y1 = vertex[t.vv0].y;
        const double x2 = vertex[t.vv1].x, y2 = vertex[t.vv1].y;
        const double x3 = vertex[t.vv2].x, y3 = vertex[t.vv2].y;
        // With every y within 1e-6 of the others, both bisector slopes would blow up. The triangle
        // is reported as neither inside nor known, so the caller neither completes it nor removes
        // it.
        if (std::fabs(y1 - y2) < 1e-6 && std::fabs(y2 - y3) < 1e-6) {
            ++coincident;
            known = false;
            return false;
        }
        double yc;
        // m1 and m2 are the slopes of the perpendicular bisectors of edges 1-2 and 2-3. A
        // horizontal edge gives an infinite slope, which the branches below avoid using.
        const double m1 = -(x2 - x1) / (y2 - y1), m2 = -(x3 - x2) / (y3 - y2);
        const double mx1 = (x1 + x2) / 2, my1 = (y1 + y2) / 2;
        const double mx2 = (x2 + x3) / 2, my2 = (y2 + y3) / 2;
        // Example: corners (0,0), (2,0), (0,2) take this branch, with xc = 1 and m2 = 1 through
        // midpoint (1,1). That gives yc = 1 and r = sqrt(2).
        if (std::fabs(y2 - y1) < 1e-6) {
            xc = (x1 + x2) / 2;
            yc = m2 * (xc - mx2) + my2;
        } else if (std::fabs(y3 - y2) < 1e-6) {
            xc = (x2 + x3) / 2;
            yc = m1 * (xc - mx1) + my1;
        } else if (m1 - m2 == 0) {
            xc = (x1 + x2 + x3) / 3;
            yc = (y1 + y2 + y3) / 3;
        } else {
            // This is where the two bisector lines meet, found by solving m1(x - mx1) + my1 = m2(x
            // - mx2) + my2 for x.
            xc = (m1 * mx1 - m2 * mx2 + my2 - my1) / (m1 - m2);
            yc = m1 * (xc - mx1) + my1;
        }
        const double rsqr = (x2 - xc) * (x2 - xc) + (y2 - yc) * (y2 - yc);
        r = std::sqrt(rsqr);
        // The cache stays with the slot's contents. Removals copy whole triangles, so a moved
        // triangle keeps its circle.
        t.preCalc = true;
        t.xc = xc;
        t.yc = yc;
        t.r = r;
        const double dx = xp - xc, dy = yp - yc;
        return dx * dx + dy * dy <= rsqr;
    }
};

}  // namespace

// Returns an empty result for fewer than three points. Output corners are 1-based indices into
// sorted.
SweepResult SweepTriangulate(const std::vector<dVertex>& sorted)
{
    SweepResult result;
    const int n = static_cast<int>(sorted.size());
    if (n < 3) return result;
    Sweep s;
    // Slot 0 is unused, 1..n hold the points and n+1..n+3 hold the enclosing corners.
    s.vertex.resize(static_cast<std::size_t>(n) + 4);
    for (int i = 1; i <= n; ++i) s.vertex[i] = sorted[i - 1];

    double xmin = s.vertex[1].x, xmax = xmin, ymin = s.vertex[1].y, ymax = ymin;
    for (int i = 2; i <= n; ++i) {
        xmin = std::min(xmin, s.vertex[i].x);
        xmax = std::max(xmax, s.vertex[i].x);
        ymin = std::min(ymin, s.vertex[i].y);
        ymax = std::max(ymax, s.vertex[i].y);
    }
    const double dmax = (xmax - xmin) > (ymax - ymin) ? xmax - xmin : ymax - ymin;
    // Example: x over 0..10 and y over 0..5 give dmax 10, xmid 5 and ymid trunc(2.5) = 2, so the
    // corners are (-15,-8), (5,22) and (25,-8).
    const double xmid = std::trunc((xmax + xmin) / 2), ymid = std::trunc((ymax + ymin) / 2);
    s.vertex[n + 1] = {xmid - 2 * dmax, ymid - dmax, 0};
    s.vertex[n + 2] = {xmid, ymid + 2 * dmax, 0};
    s.vertex[n + 3] = {xmid + 2 * dmax, ymid - dmax, 0};
    for (int k = 0; k < 3; ++k) result.Enclosing[k] = s.vertex[n + 1 + k];

    s.tri.resize(2);
    s.tri[1] = {n + 1, n + 2, n + 3};
    std::vector<bool> complete(2, false);
    int ntri = 1;
    std::vector<std::pair<int, int>> edges;
    for (int i = 1; i <= n; ++i) {
        const double xp = s.vertex[i].x, yp = s.vertex[i].y;
        edges.clear();
        // j visits slots 1..ntri. A removed triangle is replaced by the last one, and j and ntri
        // both step back so the moved triangle is examined too.
        int j = 0;
        do {
            ++j;
            if (complete[j]) continue;
            double xc = 0, r = 0;
            bool known;
            const bool inside = s.InCircle(xp, yp, j, xc, r, known);
            // Points arrive in rising x, so a circle whose rightmost x is left of this point can
            // hold no later point either.
            if (known && xc + r < xp) {
                complete[j] = true;
            } else if (inside) {
                // This is a copy, because slot j is overwritten next.
                const SweepTriangle t = s.tri[j];
                edges.push_back({t.vv0, t.vv1});
                edges.push_back({t.vv1, t.vv2});
                edges.push_back({t.vv2, t.vv0});
                s.tri[j] = s.tri[ntri];
                complete[j] = complete[ntri];
                s.tri[ntri].preCalc = false;
                --j;
                --ntri;
            }
        } while (j < ntri);

        // An edge shared by two removed triangles appears once in each direction, and both copies
        // are zeroed. 0 is free as a marker because vertices are 1-based.
        for (std::size_t a = 0; a + 1 < edges.size(); ++a) {
            if (edges[a].first == 0 || edges[a].second == 0) continue;
            for (std::size_t b = a + 1; b < edges.size(); ++b) {
                if (edges[b].first == 0 || edges[b].second == 0) continue;
                if (edges[b].first == edges[a].second && edges[b].second == edges[a].first) {
                    edges[a] = {0, 0};
                    edges[b] = {0, 0};
                    break;
                }
            }
        }
        // Each edge left over bounds the cavity and forms a new triangle with point i. tri and
        // complete grow together when slots run out.
        for (const auto& [first, second] : edges) {
            if (first == 0 || second == 0) continue;
            ++ntri;
            if (static_cast<int>(s.tri.size()) <= ntri) {
                s.tri.resize(static_cast<std::size_t>(ntri) + 1);
                complete.resize(static_cast<std::size_t>(ntri) + 1);
            }
            s.tri[ntri] = {first, second, i};
            complete[ntri] = false;
        }
    }

    // Drops triangles that use any enclosing corner by moving the last triangle into the slot and
    // checking that slot again.
    int i = 0;
    do {
        ++i;
        const SweepTriangle& t = s.tri[i];
        if (t.vv0 > n || t.vv1 > n || t.vv2 > n) {
            s.tri[i].vv0 = s.tri[ntri].vv0;
            s.tri[i].vv1 = s.tri[ntri].vv1;
            s.tri[i].vv2 = s.tri[ntri].vv2;
            --i;
            --ntri;
        }
    } while (i < ntri);

    for (int k = 1; k <= ntri; ++k) result.Triangles.push_back({s.tri[k].vv0, s.tri[k].vv1, s.tri[k].vv2});
    result.CoincidentCircles = s.coincident;
    return result;
}

}  // namespace qv::test
