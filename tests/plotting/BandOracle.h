#pragma once
// Independent measures of a banded picture: the area of a solid, and the area
// of a linear triangle that falls into a band, in closed form.

#include <algorithm>
#include <cmath>

#include "plotting/CadCanvas.h"

namespace qv::test {

inline double SolidArea(const TCadElement& e)
{
    const auto& p = e.Points;
    const double twice = (p[1].X - p[0].X) * (p[2].Y - p[0].Y) - (p[1].Y - p[0].Y) * (p[2].X - p[0].X);
    return e.IsSolid3() ? std::fabs(twice) / 2 : NAN;
}

// The area of a linear triangle with values v (at corners of area A) whose
// value lies in [lo, hi], in closed form: with sorted values a <= b <= c the
// share below t is (t-a)^2 / ((b-a)(c-a)) up to b and 1 - (c-t)^2 / ((c-a)(c-b))
// from b on. A flat triangle belongs to every band holding its value.
inline double OracleBandArea(double area, double a, double b, double c, double lo, double hi)
{
    double v[3] = {a, b, c};
    std::sort(v, v + 3);
    a = v[0], b = v[1], c = v[2];
    if (a == c) return lo <= a && a <= hi ? area : 0;
    auto below = [&](double t) {
        if (t <= a) return 0.0;
        if (t >= c) return 1.0;
        if (t <= b) return (t - a) * (t - a) / ((b - a) * (c - a));
        return 1 - (c - t) * (c - t) / ((c - a) * (c - b));
    };
    return area * (below(hi) - below(lo));
}

}  // namespace qv::test
