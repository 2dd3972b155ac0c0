/*
 * Finds the samples inside the visible X range, by arithmetic for evenly spaced samples or by
 * binary search otherwise. It then returns either every sample in that range or up to four samples
 * per pixel column, in sample order. SeriesExtent scans the finite Y values for the axis ranges.
 * Emit writes every output point and drops any whose X or Y is not finite.
 */
#include "views/logic/SeriesEnvelope.h"

#include <algorithm>
#include <cmath>

namespace qv {
namespace {

// Index of the first sample whose X is at least x (size() when none).
std::size_t FirstAtOrAfter(const TSeriesSamples& s, double x, std::size_t from)
{
    const std::size_t n = s.size();
    if (s.Evenly()) {
        // For example, X0 = 0, DX = 0.5 and x = 1.2 give ceil(2.4) = 3, which is the sample at X
        // 1.5.
        const double at = std::ceil((x - s.X0) / s.DX);
        // An index at or below zero means every sample qualifies, so the search start, capped at
        // n, is the answer.
        if (!(at > 0))  // also NaN
            return std::min<std::size_t>(from, n);
        if (at >= static_cast<double>(n))
            return n;
        return std::max(from, static_cast<std::size_t>(at));
    }
    return static_cast<std::size_t>(std::lower_bound(s.X.begin() + static_cast<std::ptrdiff_t>(std::min(from, n)),
                                                     s.X.begin() + static_cast<std::ptrdiff_t>(n), x)
                                    - s.X.begin());
}

void Emit(const TSeriesSamples& s, std::size_t i, std::vector<TXYPoint>& out)
{
    const double y = s.Y[i];
    const double x = s.XAt(i);
    if (std::isfinite(y) && std::isfinite(x))
        out.push_back({x, y});
}

}  // namespace

bool SeriesExtent(const TSeriesSamples& samples, TSeriesExtent& extent)
{
    bool any = false;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double y = samples.Y[i];
        if (!std::isfinite(y))
            continue;
        const double x = samples.XAt(i);
        // The first finite sample seeds all four bounds, so no sentinel values are needed.
        if (!any) {
            extent = {x, x, y, y};
            any = true;
            continue;
        }
        extent.XMin = std::min(extent.XMin, x);
        extent.XMax = std::max(extent.XMax, x);
        extent.YMin = std::min(extent.YMin, y);
        extent.YMax = std::max(extent.YMax, y);
    }
    return any;
}

std::vector<TXYPoint> ReduceToEnvelope(const TSeriesSamples& samples, double xMin, double xMax, int columns)
{
    std::vector<TXYPoint> out;
    const std::size_t n = samples.size();
    // This also returns empty when DX is zero, negative or NaN.
    if (n == 0 || (samples.Evenly() && !(samples.DX > 0)))
        return out;
    // A NaN bound fails this test as well and is swapped.
    if (!(xMax >= xMin))
        std::swap(xMin, xMax);
    columns = std::max(columns, 1);

    const std::size_t first = FirstAtOrAfter(samples, xMin, 0);
    // Searching for the next double above xMax keeps samples lying exactly on xMax inside the
    // range. The max keeps end at or after first.
    const std::size_t end = std::max(first, FirstAtOrAfter(samples, std::nextafter(xMax, HUGE_VAL), first));
    // The neighbours outside the range carry the line to the plot's edges.
    const std::size_t from = first > 0 ? first - 1 : 0;
    const std::size_t to = end < n ? end + 1 : n;

    // For example, 100 columns and 350 samples in range is at most 400, so all of them plus the
    // neighbours are emitted. A zero-width range also takes this path.
    if (end - first <= 4 * static_cast<std::size_t>(columns) || !(xMax > xMin)) {
        out.reserve(to - from);
        for (std::size_t i = from; i < to; ++i)
            Emit(samples, i, out);
        return out;
    }

    out.reserve(4 * static_cast<std::size_t>(columns) + 2);
    if (from < first)
        Emit(samples, from, out);
    const double width = (xMax - xMin) / columns;
    std::size_t b = first;
    const double* y = samples.Y.data();
    for (int c = 0; c < columns && b < end; ++c) {
        // The last column ends at end, so rounding in the boundary sum cannot drop the final
        // samples.
        const std::size_t e = c + 1 == columns ? end : std::min(end, FirstAtOrAfter(samples, xMin + (c + 1) * width, b));
        if (e <= b)
            continue;
        // The first and last finite samples of the column, and its extremes.
        std::size_t lo = e, hi = e, head = e, tail = e;
        for (std::size_t i = b; i < e; ++i)
            if (std::isfinite(y[i])) {
                head = i;
                break;
            }
        // A column holding only non-finite values adds nothing.
        if (head == e) {
            b = e;
            continue;
        }
        for (std::size_t i = e; i-- > head;)
            if (std::isfinite(y[i])) {
                tail = i;
                break;
            }
        lo = hi = head;
        double vLo = y[head], vHi = y[head];
        // NaN fails both comparisons and is skipped. Ties keep the earliest index.
        for (std::size_t i = head + 1; i <= tail; ++i) {
            const double v = y[i];
            if (v < vLo) {
                vLo = v;
                lo = i;
            }
            else if (v > vHi) {
                vHi = v;
                hi = i;
            }
        }
        // The indexes are ascending (head ≤ min ≤ max ≤ tail), so equal indexes can only be
        // neighbours. Skipping a repeat of the previous index therefore emits each point at most
        // once; for example, a head that is also the lowest point appears once.
        std::size_t picks[4] = {head, std::min(lo, hi), std::max(lo, hi), tail};
        for (int k = 0; k < 4; ++k)
            if (k == 0 || picks[k] != picks[k - 1])
                Emit(samples, picks[k], out);
        b = e;
    }
    if (end < to)
        Emit(samples, end, out);
    return out;
}

}  // namespace qv
