#include "plotting/Delaunay.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <unordered_set>
#include <utility>

#include "plotting/Predicates.h"

namespace qv {

namespace {

// Sorts vertices[lo..hi] (inclusive). Recurses into the smaller part only, so
// the depth stays logarithmic; the result is the same as sorting both parts
// recursively, since they are disjoint.
void QuickSort(std::vector<dVertex>& v, std::ptrdiff_t lo, std::ptrdiff_t hi)
{
    while (lo < hi) {
        const double pivot = v[static_cast<std::size_t>((lo + hi) / 2)].x;
        std::ptrdiff_t i = lo;
        std::ptrdiff_t j = hi;
        do {
            while (v[static_cast<std::size_t>(i)].x < pivot) ++i;
            while (pivot < v[static_cast<std::size_t>(j)].x) --j;
            if (i <= j) {
                std::swap(v[static_cast<std::size_t>(i)], v[static_cast<std::size_t>(j)]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (j - lo < hi - i) {
            if (lo < j) QuickSort(v, lo, j);
            lo = i;
        } else {
            if (i < hi) QuickSort(v, i, hi);
            hi = j;
        }
    }
}

// A triangle of the working triangulation: corners counter-clockwise, n[k] the
// neighbour across the edge opposite corner k. Triangles outside the hull have
// the vertex at infinity as corner 2; corners 0 and 1 are then a hull edge
// seen from outside.
struct Tri {
    int v[3];
    int n[3];
};

constexpr int kDead = -1;

class Triangulator {
public:
    explicit Triangulator(const std::vector<dVertex>& points);
    void Run();
    void Collect(std::vector<dTriangle>& out) const;

private:
    struct BoundaryEdge {
        int a, b, outside;
    };

    bool IsGhost(const Tri& t) const { return t.v[2] == m_infinite; }
    int Orient(int a, int b, int p) const
    {
        return Orient2dSign(m_x[a], m_y[a], m_x[b], m_y[b], m_x[p], m_y[p]);
    }
    bool OnSegment(int a, int b, int p) const;
    bool Same(int a, int b) const { return m_x[a] == m_x[b] && m_y[a] == m_y[b]; }
    bool InDisk(int t, int p) const;
    int Band(int p) const;

    void Begin(int p);
    int Locate(int start, int p);
    int LocateByScan(int p) const;
    void Insert(int p);
    int NewSlot(std::size_t cavityIndex);
    void Remember(int t);
    std::uint32_t Random()
    {
        m_random ^= m_random << 13;
        m_random ^= m_random >> 17;
        m_random ^= m_random << 5;
        return m_random;
    }

    int m_count;
    int m_infinite;
    std::vector<double> m_x, m_y;
    std::vector<Tri> m_tris;
    std::vector<int> m_free;
    std::vector<int> m_vertexTri;
    std::vector<std::uint32_t> m_mark;
    std::uint32_t m_stamp = 0;
    std::vector<int> m_cavity;
    std::vector<BoundaryEdge> m_boundary;
    std::vector<int> m_startsAt, m_endsAt;
    std::vector<int> m_bandLast;
    double m_minY = 0, m_bandScale = 0;
    int m_last = -1;
    bool m_started = false;
    std::vector<int> m_chain;
    std::uint32_t m_random = 2463534242u;
};

Triangulator::Triangulator(const std::vector<dVertex>& points)
    : m_count(static_cast<int>(points.size())), m_infinite(m_count)
{
    m_x.reserve(points.size());
    m_y.reserve(points.size());
    double minY = points.empty() ? 0 : points[0].y;
    double maxY = minY;
    for (const dVertex& p : points) {
        m_x.push_back(p.x);
        m_y.push_back(p.y);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    m_vertexTri.assign(points.size(), kDead);
    m_startsAt.assign(points.size() + 1, kDead);
    m_endsAt.assign(points.size() + 1, kDead);
    m_tris.reserve(2 * points.size() + 8);
    m_mark.reserve(2 * points.size() + 8);

    // Height bands remember the latest point inserted in them: with points in
    // x order, that point is a near neighbour of the next one in its band.
    const int bands = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(m_count) / 2)));
    m_bandLast.assign(static_cast<std::size_t>(bands), kDead);
    m_minY = minY;
    m_bandScale = maxY > minY ? bands / (maxY - minY) : 0;
}

int Triangulator::Band(int p) const
{
    const double f = (m_y[p] - m_minY) * m_bandScale;
    const int last = static_cast<int>(m_bandLast.size()) - 1;
    if (!(f > 0)) return 0;
    return f >= last ? last : static_cast<int>(f);
}

bool Triangulator::OnSegment(int a, int b, int p) const
{
    return std::min(m_x[a], m_x[b]) <= m_x[p] && m_x[p] <= std::max(m_x[a], m_x[b]) &&
           std::min(m_y[a], m_y[b]) <= m_y[p] && m_y[p] <= std::max(m_y[a], m_y[b]);
}

// Does the closed circumdisk of triangle t hold point p? For a triangle on the
// vertex at infinity the disk is the open half-plane beyond its hull edge plus
// the closed edge itself: the limit of the circle through the edge and a point
// moving away to infinity.
bool Triangulator::InDisk(int t, int p) const
{
    const Tri& tri = m_tris[static_cast<std::size_t>(t)];
    const int a = tri.v[0], b = tri.v[1], c = tri.v[2];
    if (c == m_infinite) {
        const int o = Orient(a, b, p);
        return o > 0 || (o == 0 && OnSegment(a, b, p));
    }
    return InCircleSign(m_x[a], m_y[a], m_x[b], m_y[b], m_x[c], m_y[c], m_x[p], m_y[p]) >= 0;
}

void Triangulator::Remember(int t)
{
    const Tri& tri = m_tris[static_cast<std::size_t>(t)];
    for (int v : tri.v)
        if (v != m_infinite) m_vertexTri[static_cast<std::size_t>(v)] = t;
}

void Triangulator::Run()
{
    // Until a point leaves the line of the first two, the points are kept in
    // a chain; duplicates are found by their exact coordinates.
    struct PairHash {
        std::size_t operator()(const std::pair<double, double>& k) const
        {
            return std::hash<double>()(k.first) * 0x9E3779B97F4A7C15ull ^
                   std::hash<double>()(k.second);
        }
    };
    std::unordered_set<std::pair<double, double>, PairHash> seen;
    for (int p = 0; p < m_count; ++p) {
        if (m_started) {
            Insert(p);
            continue;
        }
        // 0.0 + v turns -0.0 into 0.0, so both zeros are one coordinate.
        if (!seen.insert({0.0 + m_x[p], 0.0 + m_y[p]}).second) continue;
        if (m_chain.size() < 2 || Orient(m_chain[0], m_chain[1], p) == 0) {
            m_chain.push_back(p);
            continue;
        }
        Begin(p);
    }
}

// The first triangles: the collinear points so far, in order along their line,
// fanned to the first point off that line, and closed outside by triangles on
// the vertex at infinity.
void Triangulator::Begin(int p)
{
    std::sort(m_chain.begin(), m_chain.end(), [this](int a, int b) {
        return m_x[a] < m_x[b] || (m_x[a] == m_x[b] && m_y[a] < m_y[b]);
    });
    if (Orient(m_chain[0], m_chain[1], p) < 0) std::reverse(m_chain.begin(), m_chain.end());

    const std::size_t k = m_chain.size();
    for (std::size_t j = 0; j + 1 < k; ++j)
        m_tris.push_back({{m_chain[j], m_chain[j + 1], p}, {kDead, kDead, kDead}});
    // Hull counter-clockwise: the chain, then p; each hull edge u->w gets the
    // outside triangle (w, u, infinity).
    std::vector<int> hull(m_chain);
    hull.push_back(p);
    for (std::size_t j = 0; j < hull.size(); ++j) {
        const int u = hull[j];
        const int w = hull[(j + 1) % hull.size()];
        m_tris.push_back({{w, u, m_infinite}, {kDead, kDead, kDead}});
    }
    std::map<std::pair<int, int>, std::pair<int, int>> edges;
    for (int t = 0; t < static_cast<int>(m_tris.size()); ++t)
        for (int e = 0; e < 3; ++e) {
            const Tri& tri = m_tris[static_cast<std::size_t>(t)];
            edges[{tri.v[(e + 1) % 3], tri.v[(e + 2) % 3]}] = {t, e};
        }
    for (auto& [edge, place] : edges) {
        const auto& other = edges.at({edge.second, edge.first});
        m_tris[static_cast<std::size_t>(place.first)].n[place.second] = other.first;
    }
    m_mark.assign(m_tris.size(), 0);
    for (int t = 0; t < static_cast<int>(m_tris.size()); ++t) Remember(t);
    for (int c : m_chain) m_bandLast[static_cast<std::size_t>(Band(c))] = c;
    m_bandLast[static_cast<std::size_t>(Band(p))] = p;
    m_last = p;
    m_started = true;
}

// Walks from triangle `start` towards p, crossing any edge that has p strictly
// on its far side, and answers a triangle whose closed circumdisk holds p: the
// real triangle that contains p, or an outside triangle whose hull edge p sees.
int Triangulator::Locate(int start, int p)
{
    int t = start;
    const std::size_t limit = 4 * m_tris.size() + 64;
    for (std::size_t steps = 0; steps < limit; ++steps) {
        const Tri& tri = m_tris[static_cast<std::size_t>(t)];
        if (IsGhost(tri)) {
            const int o = Orient(tri.v[0], tri.v[1], p);
            if (o > 0 || (o == 0 && OnSegment(tri.v[0], tri.v[1], p))) return t;
            t = tri.n[2];
            if (t < 0) return LocateByScan(p);
            continue;
        }
        const int first = static_cast<int>(Random() % 3);
        int next = kDead;
        for (int k = 0; k < 3; ++k) {
            const int e = (first + k) % 3;
            if (Orient(tri.v[(e + 1) % 3], tri.v[(e + 2) % 3], p) < 0) {
                next = tri.n[e];
                break;
            }
        }
        if (next == kDead) return t;
        t = next;
        if (t < 0) return LocateByScan(p);  // a broken link: never index with it
    }
    // A walk in a Delaunay triangulation always ends; this is only a guard.
    return LocateByScan(p);
}

int Triangulator::LocateByScan(int p) const
{
    int outside = kDead;
    for (int t = 0; t < static_cast<int>(m_tris.size()); ++t) {
        const Tri& tri = m_tris[static_cast<std::size_t>(t)];
        if (tri.v[0] == kDead) continue;
        if (IsGhost(tri)) {
            if (outside == kDead && InDisk(t, p)) outside = t;
            continue;
        }
        if (Orient(tri.v[0], tri.v[1], p) >= 0 && Orient(tri.v[1], tri.v[2], p) >= 0 &&
            Orient(tri.v[2], tri.v[0], p) >= 0)
            return t;
    }
    return outside;
}

int Triangulator::NewSlot(std::size_t cavityIndex)
{
    if (cavityIndex < m_cavity.size()) return m_cavity[cavityIndex];
    if (!m_free.empty()) {
        const int t = m_free.back();
        m_free.pop_back();
        return t;
    }
    m_tris.push_back({});
    m_mark.push_back(0);
    return static_cast<int>(m_tris.size()) - 1;
}

void Triangulator::Insert(int p)
{
    int hint = m_bandLast[static_cast<std::size_t>(Band(p))];
    if (hint == kDead) hint = m_last;
    const int start = m_vertexTri[static_cast<std::size_t>(hint)];
    const int located = start < 0 ? LocateByScan(p) : Locate(start, p);
    if (located == kDead) return;
    const Tri& home = m_tris[static_cast<std::size_t>(located)];
    for (int v : home.v)
        if (v != m_infinite && Same(v, p)) return;  // an exact duplicate

    // The hole: every triangle whose closed circumdisk holds p. It is
    // connected, so growing it over neighbours finds all of it.
    m_stamp += 1;
    const std::uint32_t inside = 2 * m_stamp;
    const std::uint32_t outside = inside + 1;
    m_cavity.clear();
    m_boundary.clear();
    m_cavity.push_back(located);
    m_mark[static_cast<std::size_t>(located)] = inside;
    for (std::size_t k = 0; k < m_cavity.size(); ++k) {
        const int c = m_cavity[k];
        for (int e = 0; e < 3; ++e) {
            const Tri& tri = m_tris[static_cast<std::size_t>(c)];
            const int nb = tri.n[e];
            if (nb < 0) return;  // a broken link: leave the point out rather than corrupt the mesh
            std::uint32_t& mark = m_mark[static_cast<std::size_t>(nb)];
            if (mark == inside) continue;
            if (mark != outside) {
                if (InDisk(nb, p)) {
                    mark = inside;
                    m_cavity.push_back(nb);
                    continue;
                }
                mark = outside;
            }
            m_boundary.push_back({tri.v[(e + 1) % 3], tri.v[(e + 2) % 3], nb});
        }
    }

    // A proper hole has two border edges more than it has triangles; anything
    // else means the decisions were not consistent, and fanning it would
    // corrupt the mesh. Nothing has been changed yet, so the point is left out.
    if (m_boundary.size() != m_cavity.size() + 2) return;

    // Fan the hole's border to p, reusing the hole's slots first.
    std::size_t used = 0;
    for (const BoundaryEdge& edge : m_boundary) {
        const int t = NewSlot(used++);
        m_tris[static_cast<std::size_t>(t)] = {{edge.a, edge.b, p}, {kDead, kDead, edge.outside}};
        Tri& out = m_tris[static_cast<std::size_t>(edge.outside)];
        for (int k = 0; k < 3; ++k)
            if (out.v[(k + 1) % 3] == edge.b && out.v[(k + 2) % 3] == edge.a) out.n[k] = t;
        m_startsAt[static_cast<std::size_t>(edge.a)] = t;
        m_endsAt[static_cast<std::size_t>(edge.b)] = t;
    }
    for (; used < m_cavity.size(); ++used) {
        // Cannot happen for a proper hole (it has two triangles fewer than
        // its border has edges); kept so a slot is never left half-linked.
        const int t = m_cavity[used];
        m_tris[static_cast<std::size_t>(t)].v[0] = kDead;
        m_free.push_back(t);
    }
    for (const BoundaryEdge& edge : m_boundary) {
        const int t = m_startsAt[static_cast<std::size_t>(edge.a)];
        Tri& tri = m_tris[static_cast<std::size_t>(t)];
        tri.n[0] = m_startsAt[static_cast<std::size_t>(edge.b)];
        tri.n[1] = m_endsAt[static_cast<std::size_t>(edge.a)];
        // Keep the vertex at infinity in corner 2.
        if (edge.a == m_infinite) {
            tri = {{tri.v[1], tri.v[2], tri.v[0]}, {tri.n[1], tri.n[2], tri.n[0]}};
        } else if (edge.b == m_infinite) {
            tri = {{tri.v[2], tri.v[0], tri.v[1]}, {tri.n[2], tri.n[0], tri.n[1]}};
        }
        Remember(t);
    }
    m_bandLast[static_cast<std::size_t>(Band(p))] = p;
    m_last = p;
}

void Triangulator::Collect(std::vector<dTriangle>& out) const
{
    out.clear();
    if (!m_started) return;
    out.reserve(m_tris.size());
    for (const Tri& tri : m_tris) {
        if (tri.v[0] == kDead || IsGhost(tri)) continue;
        // Clockwise, 1-based.
        out.push_back({tri.v[0] + 1, tri.v[2] + 1, tri.v[1] + 1});
    }
}

}  // namespace

void SortVertices(std::vector<dVertex>& vertices)
{
    if (vertices.size() > 1) QuickSort(vertices, 0, static_cast<std::ptrdiff_t>(vertices.size()) - 1);
}

TDelaunay::TDelaunay() { Clear(); }

void TDelaunay::Clear()
{
    m_vertices.clear();
    m_triangles.clear();
    FMaxX = FMaxY = -1e300;
    FMinX = FMinY = 1e300;
    HowMany = 0;
    m_refused = 0;
    m_flushed = 0;
}

void TDelaunay::AddPoint(double x, double y, double value)
{
    if (!(std::fabs(x) < MaxTriangulationCoordinate) ||
        !(std::fabs(y) < MaxTriangulationCoordinate)) {
        ++m_refused;
        return;
    }
    const double flushedX = TriangulationCoordinate(x), flushedY = TriangulationCoordinate(y);
    m_flushed += (flushedX != x) + (flushedY != y);
    x = flushedX;
    y = flushedY;
    if (x > FMaxX) FMaxX = x;
    if (x < FMinX) FMinX = x;
    if (y > FMaxY) FMaxY = y;
    if (y < FMinY) FMinY = y;
    m_vertices.push_back({x, y, value});
}

void TDelaunay::Execute()
{
    SortVertices(m_vertices);
    if (m_vertices.size() < 3) return;
    Triangulator triangulator(m_vertices);
    triangulator.Run();
    triangulator.Collect(m_triangles);
    HowMany = static_cast<int>(m_triangles.size());
}

TDelaunayVertex TDelaunay::Vertices(int i)
{
    if (i >= 1 && i <= static_cast<int>(m_vertices.size())) {
        const dVertex& v = m_vertices[static_cast<std::size_t>(i - 1)];
        FVertex = {v.x, v.y, v.v};
    }
    return FVertex;
}

TDelaunayTriangle TDelaunay::Triangles(int i)
{
    if (i >= 1 && i <= HowMany) {
        const dTriangle& t = m_triangles[static_cast<std::size_t>(i - 1)];
        FTriangle.SetVertexIndex(0, t.vv0);
        FTriangle.SetVertexIndex(1, t.vv1);
        FTriangle.SetVertexIndex(2, t.vv2);
    }
    return FTriangle;
}

}  // namespace qv
