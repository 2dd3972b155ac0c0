#include "plotting/Delaunay.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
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

// A triangle of the working triangulation: its corners counter-clockwise, and
// n[k] the link to the neighbour across the edge opposite corner k. A link
// names a triangle and the edge of it that is shared: 4 * triangle + edge, so
// crossing an edge needs no search. Triangles outside the hull have the vertex
// at infinity as corner 2; corners 0 and 1 are then a hull edge seen from
// outside. Corners and links are kept apart so the corners can become the
// result in place. There are about twice as many triangles as points, so links
// fit an int up to some 2^28 points, far more than memory holds.
using Corners = std::array<int, 3>;
struct Links {
    int n[3];
};
static_assert(sizeof(Corners) == sizeof(dTriangle));

constexpr int kDead = -1;
constexpr int kNext[3] = {1, 2, 0};
constexpr int kPrev[3] = {2, 0, 1};

inline int Link(int t, int e) { return t << 2 | e; }
inline int LinkTri(int link) { return link >> 2; }
inline int LinkEdge(int link) { return link & 3; }

// Position on a Hilbert curve through a 2^bits x 2^bits grid: cells near in
// this order are near in the plane.
std::uint32_t HilbertIndex(std::uint32_t x, std::uint32_t y, int bits)
{
    std::uint32_t d = 0;
    for (std::uint32_t s = 1u << (bits - 1); s > 0; s >>= 1) {
        const std::uint32_t rx = (x & s) ? 1 : 0;
        const std::uint32_t ry = (y & s) ? 1 : 0;
        d += s * s * ((3 * rx) ^ ry);
        if (ry == 0) {
            if (rx == 1) {
                x ^= s - 1;
                y ^= s - 1;
            }
            std::swap(x, y);
        }
    }
    return d;
}

// A well-mixed 32-bit hash of an index, fixed so every run picks the same rounds.
std::uint32_t Mix(std::uint32_t h)
{
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h;
}

// Sorts keys[0, n) by their bits [from, to), least significant digit first;
// `buffer` has room for n keys.
void RadixSort(std::uint64_t* keys, std::size_t n, int from, int to, std::uint64_t* buffer)
{
    std::uint64_t* in = keys;
    std::uint64_t* out = buffer;
    for (int shift = from; shift < to; shift += 8) {
        std::size_t count[257] = {};
        for (std::size_t i = 0; i < n; ++i) ++count[((in[i] >> shift) & 0xFF) + 1];
        for (int d = 0; d < 256; ++d) count[d + 1] += count[d];
        for (std::size_t i = 0; i < n; ++i) out[count[(in[i] >> shift) & 0xFF]++] = in[i];
        std::swap(in, out);
    }
    if (in != keys) std::copy(in, in + n, keys);
}

class Triangulator {
public:
    explicit Triangulator(const std::vector<dVertex>& points);
    void Run();
    // Hands over the triangles: clockwise, 1-based.
    void Collect(std::vector<dTriangle>& out);

private:
    using Point = dVertex;
    // A border edge a->b of the hole (counter-clockwise around it) and the
    // link to the triangle beyond, seen from that triangle.
    struct BoundaryEdge {
        int a, b, outside;
        int turn;  // how far the fan triangle on it turns to put infinity at corner 2
    };

    Corners CornersOf(int t) const { return std::bit_cast<Corners>(m_corners[static_cast<std::size_t>(t)]); }
    void SetCorners(int t, const Corners& c) { m_corners[static_cast<std::size_t>(t)] = std::bit_cast<dTriangle>(c); }
    Links& LinksOf(int t) { return m_links[static_cast<std::size_t>(t)]; }
    const Links& LinksOf(int t) const { return m_links[static_cast<std::size_t>(t)]; }
    bool IsGhost(int t) const { return m_corners[static_cast<std::size_t>(t)].vv2 == m_infinite; }
    int NewTriangle(const Corners& c)
    {
        m_corners.push_back(std::bit_cast<dTriangle>(c));
        m_links.push_back({{kDead, kDead, kDead}});
        return static_cast<int>(m_corners.size()) - 1;
    }
    int Orient(int a, int b, int p) const
    {
        const Point& pa = m_p[static_cast<std::size_t>(a)];
        const Point& pb = m_p[static_cast<std::size_t>(b)];
        const Point& pp = m_p[static_cast<std::size_t>(p)];
        return Orient2dSign(pa.x, pa.y, pb.x, pb.y, pp.x, pp.y);
    }
    bool OnSegment(int a, int b, int p) const;
    bool Same(int a, int b) const
    {
        const Point& pa = m_p[static_cast<std::size_t>(a)];
        const Point& pb = m_p[static_cast<std::size_t>(b)];
        return pa.x == pb.x && pa.y == pb.y;
    }
    inline bool InDisk(int t, int p) const;

    std::vector<std::uint64_t> InsertionOrder() const;
    void AlongCurve(std::uint64_t* keys, std::size_t n, std::uint64_t* buffer, int depth) const;
    void Begin(std::vector<int>& chain, int p);
    int Locate(int start, int p);
    int LocateByScan(int p) const;
    void Insert(int p);
    std::uint32_t Random()
    {
        m_random ^= m_random << 13;
        m_random ^= m_random >> 17;
        m_random ^= m_random << 5;
        return m_random;
    }

    int m_count;
    int m_infinite;
    const std::vector<dVertex>& m_p;
    std::vector<dTriangle> m_corners;
    std::vector<Links> m_links;
    std::vector<int> m_stack;
    std::vector<int> m_cavity;
    std::vector<BoundaryEdge> m_boundary;
    std::vector<int> m_slots;
    int m_lastTri = kDead;
    bool m_started = false;
    std::uint32_t m_random = 2463534242u;
};

Triangulator::Triangulator(const std::vector<dVertex>& points)
    : m_count(static_cast<int>(points.size())), m_infinite(m_count), m_p(points)
{
}

bool Triangulator::OnSegment(int a, int b, int p) const
{
    const Point& pa = m_p[static_cast<std::size_t>(a)];
    const Point& pb = m_p[static_cast<std::size_t>(b)];
    const Point& pp = m_p[static_cast<std::size_t>(p)];
    return std::min(pa.x, pb.x) <= pp.x && pp.x <= std::max(pa.x, pb.x) &&
           std::min(pa.y, pb.y) <= pp.y && pp.y <= std::max(pa.y, pb.y);
}

// Does the circumdisk of triangle t hold point p? For a triangle on the
// vertex at infinity the disk is the open half-plane beyond its hull edge plus
// the closed edge itself: the limit of the circle through the edge and a point
// moving away to infinity.
//
// A point exactly on a circle is decided as if every point were lifted onto
// the paraboloid a little lower the later it comes in x order, the latest of
// the four dominating. That is what inserting in x order and counting the
// circle as inside gives, but it does not depend on the order of insertion,
// so the points can go in in any order and give the same triangles.
inline bool Triangulator::InDisk(int t, int p) const
{
    const Corners tri = CornersOf(t);
    const int a = tri[0], b = tri[1], c = tri[2];
    if (c == m_infinite) {
        const int o = Orient(a, b, p);
        return o > 0 || (o == 0 && OnSegment(a, b, p));
    }
    const Point& pa = m_p[static_cast<std::size_t>(a)];
    const Point& pb = m_p[static_cast<std::size_t>(b)];
    const Point& pc = m_p[static_cast<std::size_t>(c)];
    const Point& pp = m_p[static_cast<std::size_t>(p)];
    const int sign = InCircleSign(pa.x, pa.y, pb.x, pb.y, pc.x, pc.y, pp.x, pp.y);
    if (sign != 0) return sign > 0;
    // Lowering p puts it inside. Lowering corner k instead pulls the circle in
    // on k's side of the opposite edge and pushes it out on the other, where p
    // then lies inside. Four cocircular points have no three on a line, so
    // that orientation is never zero.
    if (p > a && p > b && p > c) return true;
    const int k = a > b ? (a > c ? 0 : 2) : (b > c ? 1 : 2);
    return Orient(tri[kNext[k]], tri[kPrev[k]], p) < 0;
}

// The points in the order they go in, as keys whose low 32 bits are the
// point: exact duplicates of an earlier point (in x order) left out, the rest
// in rounds of growing size, each round along a Hilbert curve. Every round
// falls into a triangulation that already spans the points, so holes stay
// small, and along the curve each point is near the one before, so the walk
// that finds it is short.
std::vector<std::uint64_t> Triangulator::InsertionOrder() const
{
    const std::size_t n = m_p.size();
    // Round r (0 first) takes the points whose hash has `levels` - r trailing
    // zeros, round 0 those with more too: rounds double in size.
    int levels = 0;
    while ((n >> (levels + 1)) >= 64) ++levels;
    std::vector<std::uint64_t> keys;
    keys.reserve(n);
    const auto add = [&](int i) {
        const int zeros = std::countr_zero(Mix(static_cast<std::uint32_t>(i)) | 0x80000000u);
        const std::uint64_t round = static_cast<std::uint64_t>(levels - std::min(zeros, levels));
        keys.push_back(round << 32 | static_cast<std::uint32_t>(i));
    };

    // Equal points have equal x, so they share a run of the sorted points.
    std::vector<int> run;
    std::vector<char> keep;
    for (int i = 0; i < m_count;) {
        int j = i + 1;
        while (j < m_count && m_p[static_cast<std::size_t>(j)].x == m_p[static_cast<std::size_t>(i)].x) ++j;
        if (j == i + 1) {
            add(i);
            i = j;
            continue;
        }
        run.clear();
        for (int k = i; k < j; ++k) run.push_back(k);
        std::sort(run.begin(), run.end(), [this](int a, int b) {
            const double ya = m_p[static_cast<std::size_t>(a)].y, yb = m_p[static_cast<std::size_t>(b)].y;
            return ya < yb || (!(yb < ya) && a < b);
        });
        keep.assign(static_cast<std::size_t>(j - i), 0);
        for (std::size_t k = 0; k < run.size(); ++k)
            if (k == 0 || m_p[static_cast<std::size_t>(run[k])].y != m_p[static_cast<std::size_t>(run[k - 1])].y)
                keep[static_cast<std::size_t>(run[k] - i)] = 1;
        for (int k = i; k < j; ++k)
            if (keep[static_cast<std::size_t>(k - i)]) add(k);
        i = j;
    }

    std::vector<std::uint64_t> buffer(keys.size());
    RadixSort(keys.data(), keys.size(), 32, 40, buffer.data());
    for (std::size_t first = 0; first < keys.size();) {
        std::size_t last = first + 1;
        while (last < keys.size() && keys[last] >> 32 == keys[first] >> 32) ++last;
        AlongCurve(keys.data() + first, last - first, buffer.data(), 0);
        first = last;
    }
    return keys;
}

// Orders the points of keys[0, n) (in their low 32 bits) along a Hilbert curve
// through their bounding square, at about four cells per point. A cell that
// still holds many points (a cluster far from the rest) is ordered the same
// way on its own, so a lone outlier cannot lump the others together.
void Triangulator::AlongCurve(std::uint64_t* keys, std::size_t n, std::uint64_t* buffer, int depth) const
{
    const auto at = [&](std::size_t k) -> const Point& {
        return m_p[static_cast<std::size_t>(keys[k] & 0xFFFFFFFFu)];
    };
    double minX = at(0).x, maxX = minX, minY = at(0).y, maxY = minY;
    for (std::size_t k = 1; k < n; ++k) {
        minX = std::min(minX, at(k).x);
        maxX = std::max(maxX, at(k).x);
        minY = std::min(minY, at(k).y);
        maxY = std::max(maxY, at(k).y);
    }
    const double extent = std::max(maxX - minX, maxY - minY);
    if (!(extent > 0)) return;
    int bits = 1;
    while (bits < 16 && (std::size_t{1} << (2 * bits)) < 4 * n) ++bits;
    const double cells = static_cast<double>((1u << bits) - 1);
    const double scale = cells / extent;
    const auto cell = [&](double v) {
        return static_cast<std::uint32_t>(std::min(std::max(v * scale, 0.0), cells));
    };
    for (std::size_t k = 0; k < n; ++k) {
        const Point& q = at(k);
        const std::uint64_t h = HilbertIndex(cell(q.x - minX), cell(q.y - minY), bits);
        keys[k] = h << 32 | (keys[k] & 0xFFFFFFFFu);
    }
    if (n < 256)
        std::sort(keys, keys + n);
    else
        RadixSort(keys, n, 32, 32 + 2 * bits, buffer);
    constexpr std::size_t kCrowded = 32;
    if (depth >= 8) return;
    for (std::size_t first = 0; first < n;) {
        std::size_t last = first + 1;
        while (last < n && keys[last] >> 32 == keys[first] >> 32) ++last;
        if (last - first > kCrowded) AlongCurve(keys + first, last - first, buffer, depth + 1);
        first = last;
    }
}

void Triangulator::Run()
{
    const std::vector<std::uint64_t> order = InsertionOrder();
    m_corners.reserve(2 * order.size() + 8);
    m_links.reserve(2 * order.size() + 8);
    // Until a point leaves the line of the first two, the points are kept in
    // a chain.
    std::vector<int> chain;
    for (std::uint64_t key : order) {
        const int p = static_cast<int>(key & 0xFFFFFFFFu);
        if (m_started) {
            Insert(p);
            continue;
        }
        if (chain.size() < 2 || Orient(chain[0], chain[1], p) == 0) {
            chain.push_back(p);
            continue;
        }
        Begin(chain, p);
    }
}

// The first triangles: the collinear points so far, in order along their line,
// fanned to the first point off that line, and closed outside by triangles on
// the vertex at infinity.
void Triangulator::Begin(std::vector<int>& chain, int p)
{
    std::sort(chain.begin(), chain.end(), [this](int a, int b) {
        const Point& pa = m_p[static_cast<std::size_t>(a)];
        const Point& pb = m_p[static_cast<std::size_t>(b)];
        return pa.x < pb.x || (pa.x == pb.x && pa.y < pb.y);
    });
    if (Orient(chain[0], chain[1], p) < 0) std::reverse(chain.begin(), chain.end());

    const std::size_t k = chain.size();
    for (std::size_t j = 0; j + 1 < k; ++j) NewTriangle({chain[j], chain[j + 1], p});
    // Hull counter-clockwise: the chain, then p; each hull edge u->w gets the
    // outside triangle (w, u, infinity).
    std::vector<int> hull(chain);
    hull.push_back(p);
    for (std::size_t j = 0; j < hull.size(); ++j) NewTriangle({hull[(j + 1) % hull.size()], hull[j], m_infinite});
    // Pair every directed edge with its reverse.
    struct Edge {
        int from, to, link;
    };
    std::vector<Edge> edges;
    for (int t = 0; t < static_cast<int>(m_corners.size()); ++t)
        for (int e = 0; e < 3; ++e) {
            const Corners tri = CornersOf(t);
            edges.push_back({tri[kNext[e]], tri[kPrev[e]], Link(t, e)});
        }
    const auto before = [](const Edge& l, const Edge& r) {
        return l.from < r.from || (l.from == r.from && l.to < r.to);
    };
    std::sort(edges.begin(), edges.end(), before);
    for (const Edge& edge : edges) {
        const Edge reverse{edge.to, edge.from, 0};
        const auto other = std::lower_bound(edges.begin(), edges.end(), reverse, before);
        LinksOf(LinkTri(edge.link)).n[LinkEdge(edge.link)] = other->link;
    }
    m_lastTri = 0;
    m_started = true;
}

// Walks from triangle `start` towards p, crossing an edge that has p strictly
// on its far side (tried from a random one, so the walk cannot cycle), and
// answers a triangle whose closed circumdisk holds p: the real triangle that
// contains p, or an outside triangle whose hull edge p sees.
int Triangulator::Locate(int start, int p)
{
    int t = start;
    int entered = -1;  // the edge of t the walk came in by: p is not beyond it
    const std::size_t limit = 4 * m_corners.size() + 64;
    for (std::size_t steps = 0; steps < limit; ++steps) {
        const Corners tri = CornersOf(t);
        int next = kDead;
        if (tri[2] == m_infinite) {
            const int o = Orient(tri[0], tri[1], p);
            if (o > 0 || (o == 0 && OnSegment(tri[0], tri[1], p))) return t;
            next = LinksOf(t).n[2];
        } else {
            // Past the first triangle only the two edges other than the one
            // the walk came in by are tried, in random order.
            const std::uint32_t r = Random();
            int e = entered < 0 ? static_cast<int>(r % 3) : ((r & 1) ? kNext[entered] : kPrev[entered]);
            for (int k = entered < 0 ? 3 : 2; k > 0; --k, e = (entered < 0 ? kNext[e] : 3 - entered - e)) {
                if (Orient(tri[kNext[e]], tri[kPrev[e]], p) < 0) {
                    next = LinksOf(t).n[e];
                    break;
                }
            }
            if (next == kDead) return t;
        }
        if (next < 0) return LocateByScan(p);  // a broken link: never index with it
        t = LinkTri(next);
        entered = LinkEdge(next);
    }
    // A walk in a Delaunay triangulation always ends; this is only a guard.
    return LocateByScan(p);
}

int Triangulator::LocateByScan(int p) const
{
    int outside = kDead;
    for (int t = 0; t < static_cast<int>(m_corners.size()); ++t) {
        const Corners tri = CornersOf(t);
        if (tri[2] == m_infinite) {
            if (outside == kDead && InDisk(t, p)) outside = t;
            continue;
        }
        if (Orient(tri[0], tri[1], p) >= 0 && Orient(tri[1], tri[2], p) >= 0 &&
            Orient(tri[2], tri[0], p) >= 0)
            return t;
    }
    return outside;
}

void Triangulator::Insert(int p)
{
    const int located = Locate(m_lastTri, p);
    if (located == kDead) return;
    for (int v : CornersOf(located))
        if (v != m_infinite && Same(v, p)) return;  // an exact duplicate

    // The hole: every triangle whose circumdisk holds p. It is connected and
    // has no vertex inside, so its triangles form a tree across their shared
    // edges: a depth-first search from the located triangle meets each of
    // them once (no marks needed) and meets the border edges in
    // counter-clockwise order. A triangle outside that borders the hole on
    // two edges is only tested twice.
    m_cavity.clear();
    m_boundary.clear();
    m_stack.clear();
    m_cavity.push_back(located);
    for (int e = 2; e >= 0; --e) m_stack.push_back(Link(located, e));
    while (!m_stack.empty()) {
        const int at = m_stack.back();
        m_stack.pop_back();
        const int e = LinkEdge(at);
        const int across = LinksOf(LinkTri(at)).n[e];
        if (across < 0) return;  // a broken link: leave the point out rather than corrupt the mesh
        const int nb = LinkTri(across);
        if (InDisk(nb, p)) {
            // A hole that grows past the mesh has gone round in a circle: the
            // decisions were not consistent.
            if (m_cavity.size() >= m_corners.size()) return;
            m_cavity.push_back(nb);
            const int f = LinkEdge(across);
            m_stack.push_back(Link(nb, kPrev[f]));
            m_stack.push_back(Link(nb, kNext[f]));
            continue;
        }
        const Corners tri = CornersOf(LinkTri(at));
        const int a = tri[kNext[e]], b = tri[kPrev[e]];
        m_boundary.push_back({a, b, across, a == m_infinite ? 1 : (b == m_infinite ? 2 : 0)});
    }

    // A proper hole has two border edges more than it has triangles, and its
    // border is one closed path; anything else means the decisions were not
    // consistent, and fanning it would corrupt the mesh. Nothing has been
    // changed yet, so the point is left out.
    const std::size_t m = m_boundary.size();
    if (m != m_cavity.size() + 2) return;
    for (std::size_t i = 0; i < m; ++i)
        if (m_boundary[i].b != m_boundary[i + 1 == m ? 0 : i + 1].a) return;

    // Fan the border to p, reusing the hole's slots first. Triangle i is
    // (a_i, b_i, p), turned so that the vertex at infinity is corner 2.
    m_slots.assign(m_cavity.begin(), m_cavity.end());
    while (m_slots.size() < m) m_slots.push_back(NewTriangle({}));
    // Where corner k, counted before turning, lands in a triangle turned by r.
    static constexpr int kTurned[3][3] = {{0, 1, 2}, {2, 0, 1}, {1, 2, 0}};
    std::size_t previous = m - 1;
    for (std::size_t i = 0; i < m; ++i) {
        const std::size_t next = i + 1 == m ? 0 : i + 1;
        const BoundaryEdge& edge = m_boundary[i];
        const int* turned = kTurned[edge.turn];
        const int t = m_slots[i];
        Corners corners;
        corners[static_cast<std::size_t>(turned[0])] = edge.a;
        corners[static_cast<std::size_t>(turned[1])] = edge.b;
        corners[static_cast<std::size_t>(turned[2])] = p;
        SetCorners(t, corners);
        Links& links = LinksOf(t);
        links.n[turned[0]] = Link(m_slots[next], kTurned[m_boundary[next].turn][1]);
        links.n[turned[1]] = Link(m_slots[previous], kTurned[m_boundary[previous].turn][0]);
        links.n[turned[2]] = edge.outside;
        LinksOf(LinkTri(edge.outside)).n[LinkEdge(edge.outside)] = Link(t, turned[2]);
        previous = i;
    }
    m_lastTri = m_slots[0];
}

void Triangulator::Collect(std::vector<dTriangle>& out)
{
    out.clear();
    if (!m_started) return;
    std::size_t kept = 0;
    for (std::size_t t = 0; t < m_corners.size(); ++t) {
        const Corners tri = CornersOf(static_cast<int>(t));
        if (tri[2] == m_infinite) continue;
        m_corners[kept++] = {tri[0] + 1, tri[2] + 1, tri[1] + 1};
    }
    m_corners.resize(kept);
    out.swap(m_corners);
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
