/*
 * Tests ReduceToEnvelope, which thins a sampled series to the points a chart needs for an x range
 * drawn on a number of pixel columns. It is checked against the full series column by column: the
 * same columns hold points, with the same lowest, highest, first and last point. Samples run from
 * X0 in steps of DX unless X lists each position, and non-finite values never appear in the
 * output. SeriesExtent and degenerate inputs, such as empty series, a step of 0, empty or inverted
 * ranges and no columns, are tested too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "views/logic/SeriesEnvelope.h"

namespace qv {
namespace {

// X starts at 2 in steps of 0.5. Y is a slow sine of amplitude 10 plus unit normal noise, seeded
// so every run sees the same data.
TSeriesSamples Noisy(std::size_t n, unsigned seed)
{
    TSeriesSamples s;
    s.X0 = 2.0;
    s.DX = 0.5;
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0, 1);
    for (std::size_t i = 0; i < n; ++i)
        s.Y.push_back(10 * std::sin(static_cast<double>(i) / 300.0) + noise(rng));
    return s;
}

// What each pixel column of the full series shows: the lowest and highest value
// and the first and last point that falls in it.
struct TColumn {
    double Lo = HUGE_VAL, Hi = -HUGE_VAL;
    TXYPoint First{NAN, NAN}, Last{NAN, NAN};
    int Count = 0;
};
// Splits [xMin, xMax] into equal columns; points outside are skipped. The index is clamped so that
// x == xMax falls in the last column: with xMin 0, xMax 10 and 5 columns, x = 10 gives floor(5) =
// 5, clamped to 4.
std::vector<TColumn> Columns(const std::vector<TXYPoint>& pts, double xMin, double xMax, int columns)
{
    std::vector<TColumn> out(columns);
    const double w = (xMax - xMin) / columns;
    for (const TXYPoint& p : pts) {
        if (p.X < xMin || p.X > xMax)
            continue;
        int c = std::min(columns - 1, static_cast<int>(std::floor((p.X - xMin) / w)));
        TColumn& col = out[c];
        if (col.Count++ == 0)
            col.First = p;
        col.Last = p;
        col.Lo = std::min(col.Lo, p.Y);
        col.Hi = std::max(col.Hi, p.Y);
    }
    return out;
}

// Leaves non-finite values out, as the reduced series does, so the two can be compared column by
// column.
std::vector<TXYPoint> All(const TSeriesSamples& s)
{
    std::vector<TXYPoint> out;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (std::isfinite(s.Y[i]))
            out.push_back({s.XAt(i), s.Y[i]});
    return out;
}

TEST(SeriesEnvelope, EveryColumnShowsWhatTheWholeSeriesShowsThere)
{
    const TSeriesSamples s = Noisy(200000, 1);
    const std::vector<TXYPoint> full = All(s);
    struct Case {
        double XMin, XMax;
        int Columns;
    };
    // The whole series, a zoom that starts between samples, a range beyond the
    // last sample, and an odd width.
    for (const Case c : {Case{2.0, 2.0 + 0.5 * 199999, 800}, Case{1000.25, 31000.75, 613},
                         Case{90000, 120000, 400}, Case{-50, 5000, 7}}) {
        SCOPED_TRACE(c.XMin);
        const std::vector<TXYPoint> reduced = ReduceToEnvelope(s, c.XMin, c.XMax, c.Columns);
        // A column needs at most four points (first, last, lowest, highest), plus one neighbour
        // outside the range at each end.
        EXPECT_LE(reduced.size(), 4u * c.Columns + 2);
        for (std::size_t i = 1; i < reduced.size(); ++i)
            ASSERT_LT(reduced[i - 1].X, reduced[i].X) << "points stay in sample order";
        const auto want = Columns(full, c.XMin, c.XMax, c.Columns);
        const auto got = Columns(reduced, c.XMin, c.XMax, c.Columns);
        for (int k = 0; k < c.Columns; ++k) {
            // A column that is empty in the full series must be empty in the reduced one, and the
            // reverse.
            ASSERT_EQ(want[k].Count > 0, got[k].Count > 0) << k;
            if (!want[k].Count)
                continue;
            EXPECT_EQ(want[k].Lo, got[k].Lo) << k;
            EXPECT_EQ(want[k].Hi, got[k].Hi) << k;
            EXPECT_EQ(want[k].First, got[k].First) << k;
            EXPECT_EQ(want[k].Last, got[k].Last) << k;
        }
        // The line reaches the edges: the neighbours outside the range are kept.
        if (c.XMin > s.X0) {
            EXPECT_LT(reduced.front().X, c.XMin);
        }
        if (c.XMax < s.XAt(s.size() - 1)) {
            EXPECT_GT(reduced.back().X, c.XMax);
        }
    }
}

TEST(SeriesEnvelope, ANarrowRangeGivesEverySampleAndItsNeighbours)
{
    const TSeriesSamples s = Noisy(100000, 2);
    // 40 samples in view on 800 columns: nothing is left out.
    const std::vector<TXYPoint> got = ReduceToEnvelope(s, s.XAt(5000), s.XAt(5039), 800);
    ASSERT_EQ(got.size(), 42u);
    EXPECT_EQ(got.front(), (TXYPoint{s.XAt(4999), s.Y[4999]}));
    EXPECT_EQ(got.back(), (TXYPoint{s.XAt(5040), s.Y[5040]}));
}

TEST(SeriesEnvelope, ExplicitXGivesTheSameAsEvenSpacing)
{
    TSeriesSamples even = Noisy(50000, 3);
    TSeriesSamples explicitX = even;
    // Explicit positions equal to X0 + i * DX must give the same points as the even spacing.
    for (std::size_t i = 0; i < even.size(); ++i)
        explicitX.X.push_back(even.XAt(i));
    for (auto [lo, hi] : {std::pair{0.0, 30000.0}, std::pair{123.3, 4567.8}}) {
        const auto a = ReduceToEnvelope(even, lo, hi, 500);
        const auto b = ReduceToEnvelope(explicitX, lo, hi, 500);
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i)
            EXPECT_NEAR(a[i].X, b[i].X, 1e-9);
    }
}

TEST(SeriesEnvelope, NonFiniteValuesAndDegenerateInputsAreHarmless)
{
    TSeriesSamples s = Noisy(10000, 4);
    // Every seventh sample is NaN when its index is odd and infinite when it is even.
    for (std::size_t i = 0; i < s.size(); i += 7)
        s.Y[i] = i % 2 ? std::numeric_limits<double>::quiet_NaN() : HUGE_VAL;
    for (const auto& p : ReduceToEnvelope(s, 0, 1e9, 100))
        ASSERT_TRUE(std::isfinite(p.Y));
    for (const auto& p : ReduceToEnvelope(s, 2, 40, 1000))
        ASSERT_TRUE(std::isfinite(p.Y));

    EXPECT_TRUE(ReduceToEnvelope(TSeriesSamples{}, 0, 1, 100).empty());
    TSeriesSamples noStep = s;
    noStep.DX = 0;
    // A step of 0 gives no positions to map, so the result is empty.
    EXPECT_TRUE(ReduceToEnvelope(noStep, 0, 1, 100).empty());
    // An empty or inverted range or no columns never fails.
    EXPECT_LE(ReduceToEnvelope(s, 100, 100, 100).size(), 3u);
    EXPECT_FALSE(ReduceToEnvelope(s, 500, 100, 0).empty());

    TSeriesExtent e;
    // Sample 0 is infinite (index 0 is even), so the first finite sample is at 2 + 0.5 = 2.5.
    EXPECT_FALSE(SeriesExtent(TSeriesSamples{}, e));
    ASSERT_TRUE(SeriesExtent(s, e));
    EXPECT_TRUE(std::isfinite(e.YMax));
    EXPECT_DOUBLE_EQ(e.XMin, 2.5);  // the first sample is not finite
}

}  // namespace
}  // namespace qv
