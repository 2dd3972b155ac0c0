#pragma once
// Orderings used to sort positions and depths. Both are total orders in which
// NaN sorts last, so std::sort and friends stay well defined on bad data.
// `Compare` gives -1, 0 or 1; the call operator is the matching "less".

#include <cmath>

#include "model/Records.h"

namespace qv {

namespace detail {
// Ascending, NaN after every number and equal to another NaN.
inline int CompareAscendingNaNLast(double a, double b)
{
    const bool na = std::isnan(a), nb = std::isnan(b);
    if (na || nb)
        return na == nb ? 0 : (na ? 1 : -1);
    return a < b ? -1 : (a > b ? 1 : 0);
}
}  // namespace detail

// Positions by X, then Y, then Z, each ascending.
struct TPositionComparer {
    static int Compare(const TPosition& Left, const TPosition& Right)
    {
        if (int c = detail::CompareAscendingNaNLast(Left.X, Right.X))
            return c;
        if (int c = detail::CompareAscendingNaNLast(Left.Y, Right.Y))
            return c;
        return detail::CompareAscendingNaNLast(Left.Z, Right.Z);
    }
    bool operator()(const TPosition& Left, const TPosition& Right) const
    {
        return Compare(Left, Right) < 0;
    }
};

// Numbers in descending order (the deepest first), NaN still last.
struct TDoubleComparer {
    static int Compare(double Left, double Right)
    {
        const int ascending = detail::CompareAscendingNaNLast(Left, Right);
        return std::isnan(Left) || std::isnan(Right) ? ascending : -ascending;
    }
    bool operator()(double Left, double Right) const { return Compare(Left, Right) < 0; }
};

}  // namespace qv
