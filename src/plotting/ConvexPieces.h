#pragma once
// Cutting a triangle to a half-plane (or to a half-range of its values) and
// fanning the convex piece that is left into triangles. Shared by the clip to
// the axes rectangle and the cut into colour bands.

#include "plotting/Predicates.h"
#include "plotting/Triangle.h"

namespace qv {

// The point on edge p-q at fraction t(a, b) from a, where a and b are p and q
// ordered by (x, y): neighbouring triangles, which run along a shared edge in
// opposite directions, then get exactly the same point. Values are
// interpolated linearly.
template <class Fraction>
TTrianglePoint EdgePoint(const TTrianglePoint& p, const TTrianglePoint& q, Fraction fraction)
{
    const bool pFirst = p.X < q.X || (p.X == q.X && p.Y < q.Y);
    const TTrianglePoint& a = pFirst ? p : q;
    const TTrianglePoint& b = pFirst ? q : p;
    const double t = fraction(a, b);
    return {a.X + t * (b.X - a.X), a.Y + t * (b.Y - a.Y), a.Value + t * (b.Value - a.Value)};
}

// One pass of polygon clipping: keeps the corners of `in` for which `inside`
// holds and puts `cross(p, q)` where an edge p-q leaves or enters; `out`
// receives at most n + 1 corners for a convex polygon.
template <class Inside, class Cross>
int ClipPolygon(const TTrianglePoint* in, int n, TTrianglePoint* out, Inside inside, Cross cross)
{
    int m = 0;
    for (int i = 0; i < n; ++i) {
        const TTrianglePoint& p = in[i];
        const TTrianglePoint& q = in[(i + 1) % n];
        const bool pIn = inside(p), qIn = inside(q);
        if (pIn != qIn) out[m++] = cross(p, q);
        if (qIn) out[m++] = q;
    }
    return m;
}

// Drops repeated corners of the convex polygon p[0..n) (in place) and calls
// emit(p0, pk, pk+1) for every triangle of its fan from p0 with an area.
template <class Emit>
void FanConvexPolygon(TTrianglePoint* p, int n, Emit emit)
{
    int m = 0;
    for (int k = 0; k < n; ++k) {
        if (m > 0 && p[k].X == p[m - 1].X && p[k].Y == p[m - 1].Y) continue;
        p[m++] = p[k];
    }
    while (m > 1 && p[m - 1].X == p[0].X && p[m - 1].Y == p[0].Y) --m;
    for (int k = 1; k + 1 < m; ++k) {
        if (Orient2dSign(p[0].X, p[0].Y, p[k].X, p[k].Y, p[k + 1].X, p[k + 1].Y) == 0) continue;
        emit(p[0], p[k], p[k + 1]);
    }
}

}  // namespace qv
