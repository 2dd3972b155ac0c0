#pragma once
// The built-in Delaunay triangulator.
//
// Points are sorted by x (a Hoare quicksort with middle pivot, so points of
// equal x come out in a fixed, reproducible order) and numbered in that order.
// Exact duplicates of an earlier point are left out; the rest are inserted
// Bowyer-Watson style: every triangle whose circumcircle holds the new point
// is removed and the hole is fanned from the point.
//
// They go in in rounds of doubling size, each round along a Hilbert curve, so
// each point is found by a short walk from the one before and its hole stays
// small, however the points are spread. Orientation and
// in-circle decisions are exact (plotting/Predicates.h), and a point exactly
// on a circumcircle is decided by its place in x order, as if each point lay
// a little lower on the lifting paraboloid the later it comes: among
// cocircular points the last in x order decides the diagonals, whatever the
// order of insertion. So the triangles depend on the points alone, and
// lattice-shaped sections, full of cocircular points, triangulate cleanly.
//
// The outside of the hull is closed with triangles on a vertex at infinity
// rather than a finite enclosing triangle, so the result covers the whole
// convex hull of the points: no thin hull triangle goes missing because its
// circle reaches a corner of an enclosing triangle.

#include <cstddef>
#include <vector>

namespace qv {

// A point with the value it carries.
struct dVertex {
    double x = 0;
    double y = 0;
    double v = 0;
};

// A triangle by 1-based indices into the sorted vertices; clockwise with Y
// upwards.
struct dTriangle {
    int vv0 = 0;
    int vv1 = 0;
    int vv2 = 0;
};

struct TDelaunayVertex {
    double X = 0;
    double Y = 0;
    double Value = 0;
};

class TDelaunayTriangle {
public:
    // k = 0, 1, 2; any other k gives 0.
    int VertexIndex(int k) const { return k >= 0 && k < 3 ? m_index[k] : 0; }
    void SetVertexIndex(int k, int index)
    {
        if (k >= 0 && k < 3) m_index[k] = index;
    }

private:
    int m_index[3] = {0, 0, 0};
};

// Coordinates at or beyond this magnitude (and NaN or infinite ones) are
// refused: they are sentinels, not places, and would swamp the real points.
inline constexpr double MaxTriangulationCoordinate = 1e15;
// Coordinates closer to zero than this are taken as zero. Between this and
// MaxTriangulationCoordinate no product in the orientation and in-circle tests
// underflows, which is what keeps their signs exact; no survey is measured in
// such units.
inline constexpr double MinTriangulationCoordinate = 1e-50;

// The coordinate the triangulator works with: v itself, or 0 when v lies
// closer to zero than MinTriangulationCoordinate.
inline double TriangulationCoordinate(double v)
{
    return v < MinTriangulationCoordinate && v > -MinTriangulationCoordinate ? 0.0 : v;
}

class TDelaunay {
public:
    TDelaunay();

    // Forgets every point and triangle; the extents start again at +-1e300.
    void Clear();

    // Appends a point and widens the extents. A point whose x or y is not a
    // finite number below MaxTriangulationCoordinate in magnitude is refused
    // and only counted (`RefusedCount`); a coordinate closer to zero than
    // MinTriangulationCoordinate is stored as 0 and counted (`FlushedCount`).
    void AddPoint(double x, double y, double value);

    // Sorts the points by x and, when there are at least three, triangulates
    // them. Exact duplicates of an earlier point are left out of the
    // triangulation (they stay in the vertex list but no triangle uses them).
    void Execute();

    // Vertex i (1-based) in sorted order after `Execute`. Out of range, the
    // vertex returned last is returned again.
    TDelaunayVertex Vertices(int i);
    // Triangle i (1-based). Out of range, the triangle returned last is
    // returned again.
    TDelaunayTriangle Triangles(int i);

    int TriangleCount() const { return HowMany; }
    // The number of points plus one.
    int VertexCount() const { return static_cast<int>(m_vertices.size()) + 1; }
    double MaxX() const { return FMaxX; }
    double MinX() const { return FMinX; }
    double MaxY() const { return FMaxY; }
    double MinY() const { return FMinY; }
    int RefusedCount() const { return m_refused; }
    int FlushedCount() const { return m_flushed; }

    // The vertices (0-based; vertex k here is vertex k + 1 of `Vertices`) and
    // the triangles, for callers that read them all.
    const std::vector<dVertex>& VertexList() const { return m_vertices; }
    const std::vector<dTriangle>& TriangleList() const { return m_triangles; }

private:
    std::vector<dVertex> m_vertices;
    std::vector<dTriangle> m_triangles;
    TDelaunayVertex FVertex;
    TDelaunayTriangle FTriangle;
    double FMaxX, FMaxY, FMinX, FMinY;
    int HowMany = 0;
    int m_refused = 0;
    int m_flushed = 0;
};

// Sorts by x with the triangulator's quicksort (Hoare partition, pivot at the
// middle position). Points of equal x end up in the order this partitioning
// gives, which the triangulator's numbering relies on.
void SortVertices(std::vector<dVertex>& vertices);

}  // namespace qv
