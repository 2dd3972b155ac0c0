#pragma once
// The Delaunay triangles of a point set as computed by qhull: a second,
// independent triangulation for tests and benchmarks. Header-only so the
// benchmarks can include it; link qhull_r.

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include <libqhull_r/qhull_ra.h>

#include "plotting/Delaunay.h"

namespace qv::test {

// Sorted 0-based index triples of the triangles, or nothing when qhull fails.
inline std::vector<std::array<int, 3>> QhullTriangles(const std::vector<dVertex>& points)
{
    std::vector<coordT> coords;
    coords.reserve(2 * points.size());
    for (const dVertex& p : points) {
        coords.push_back(p.x);
        coords.push_back(p.y);
    }
    std::vector<std::array<int, 3>> triangles;
    qhT qhStorage;
    qhT* qh = &qhStorage;
    qh_zero(qh, stderr);
    char options[] = "qhull d Qbb Qt";
    const int failed = qh_new_qhull(qh, 2, static_cast<int>(points.size()), coords.data(), False,
                                    options, nullptr, stderr);
    if (!failed) {
        triangles.reserve(2 * points.size());
        facetT* facet;
        FORALLfacets {
            if (facet->upperdelaunay) continue;
            std::array<int, 3> t{};
            int k = 0;
            vertexT *vertex, **vertexp;
            FOREACHvertex_(facet->vertices) {
                if (k < 3) t[k] = qh_pointid(qh, vertex->point);
                ++k;
            }
            std::sort(t.begin(), t.end());
            triangles.push_back(t);
        }
    }
    qh_freeqhull(qh, !qh_ALL);
    int curlong, totlong;
    qh_memfreeshort(qh, &curlong, &totlong);
    return triangles;
}

}  // namespace qv::test
