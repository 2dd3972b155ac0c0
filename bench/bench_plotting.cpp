// Plotting engine benchmarks.
//
// Triangulation: 10^5 points, uniform scatter and a section-shaped lattice,
// triangulated by the program's triangulator and, in the same iteration on the
// same points, by qhull. The reported time is ours; `qhull_ms` is qhull's and
// `ratio` is ours / qhull's (goal: at most 0.33).

#include <benchmark/benchmark.h>

#include <chrono>

#include "plotting/Delaunay.h"
#include "plotting/PointSets.h"
#include "plotting/QhullDelaunay.h"

namespace {

using Clock = std::chrono::steady_clock;

void TriangulateBesideQhull(benchmark::State& state, const std::vector<qv::dVertex>& points)
{
    double ours = 0, theirs = 0;
    std::size_t triangles = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        qv::TDelaunay d;
        for (const qv::dVertex& p : points) d.AddPoint(p.x, p.y, p.v);
        d.Execute();
        const auto t1 = Clock::now();
        const auto reference = qv::test::QhullTriangles(points);
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(reference.data());
        const double oursSeconds = std::chrono::duration<double>(t1 - t0).count();
        ours += oursSeconds;
        theirs += std::chrono::duration<double>(t2 - t1).count();
        triangles = static_cast<std::size_t>(d.TriangleCount());
        state.SetIterationTime(oursSeconds);
    }
    state.counters["points"] = static_cast<double>(points.size());
    state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["qhull_ms"] = 1000 * theirs / static_cast<double>(state.iterations());
    state.counters["ratio"] = ours / theirs;
}

void BM_TriangulateUniform(benchmark::State& state)
{
    static const auto points = qv::test::UniformPoints(100000, 1);
    TriangulateBesideQhull(state, points);
}

void BM_TriangulateLattice(benchmark::State& state)
{
    // A Wenner-type line of 3380 electrodes with 30 levels: 100 005 points.
    static const auto points = qv::test::WennerLattice(3380, 5, 30);
    TriangulateBesideQhull(state, points);
}

}  // namespace

BENCHMARK(BM_TriangulateUniform)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_TriangulateLattice)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

BENCHMARK_MAIN();
