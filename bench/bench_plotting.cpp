// Plotting engine benchmarks.
//
// Triangulation: uniform scatter (10^5 and 10^6 points), a section-shaped
// lattice and a square one (about 10^5 points each), triangulated by the
// program's triangulator and, in the same iteration on the same points, by
// qhull. The reported time is ours; `qhull_ms` is qhull's and `ratio` is
// ours / qhull's (goal: at most 0.11).
//
// Section: a dipole-dipole line on a regular lattice (about 10^4 points, and
// 10^5 for comparison) drawn as the section view draws it, into an image of
// 1800 x 1000: merging, triangulation, clipping, 14 colour bands, axes,
// titles and legend, then the picture (goal for 10^4 points: under 100 ms in
// all); `execute_ms` is the diagram's part, `render_ms` the image's. Stages:
// triangulation, clip and bands timed one by one. Render:
// the picture alone, as after every resize of the view, with and without
// anti-aliasing.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <chrono>
#include <cstdlib>
#include <map>

#include "OffscreenBenchmarkMain.h"
#include "plotting/Delaunay.h"
#include "plotting/PointSets.h"
#include "plotting/QhullDelaunay.h"
#include "plotting/ui/SectionPicture.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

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
        ours += Seconds(t0, t1);
        theirs += Seconds(t1, t2);
        triangles = static_cast<std::size_t>(d.TriangleCount());
        state.SetIterationTime(Seconds(t0, t1));
    }
    state.counters["points"] = static_cast<double>(points.size());
    state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["qhull_ms"] = 1000 * theirs / static_cast<double>(state.iterations());
    state.counters["ratio"] = ours / theirs;
}

void BM_TriangulateUniform(benchmark::State& state)
{
    static std::map<int, std::vector<qv::dVertex>> sets;
    auto& points = sets[static_cast<int>(state.range(0))];
    if (points.empty()) points = qv::test::UniformPoints(static_cast<int>(state.range(0)), 1);
    TriangulateBesideQhull(state, points);
}

void BM_TriangulateLattice(benchmark::State& state)
{
    // A Wenner-type line of 3380 electrodes with 30 levels: 100 005 points.
    static const auto points = qv::test::WennerLattice(3380, 5, 30);
    TriangulateBesideQhull(state, points);
}

void BM_TriangulateSquareLattice(benchmark::State& state)
{
    // 300 x 300 points 1 apart: every cell's corners are cocircular.
    static const auto points = qv::test::IntegerGrid(300, 300);
    TriangulateBesideQhull(state, points);
}

// A roll-along dipole-dipole line with n = 1 .. 25: 420 electrodes give
// 10 100 points, 4020 electrodes 100 100.
const std::vector<qv::test::SectionPoint>& LatticeSection(int electrodes)
{
    static std::map<int, std::vector<qv::test::SectionPoint>> sections;
    auto& points = sections[electrodes];
    if (points.empty()) {
        qv::test::DipoleDipoleSurvey survey = qv::test::LongLatticeSurvey();
        survey.electrodes = electrodes;
        points = qv::test::DipoleDipolePoints(survey);
    }
    return points;
}

void Describe(benchmark::State& state, const qv::test::SectionPicture& picture, std::size_t points)
{
    int solids = 0;
    for (qv::TCadLayerId id : picture.diagram.CadMesh().IntervalLayers())
        solids += picture.canvas.Layer(id)->Count();
    state.counters["points"] = static_cast<double>(points);
    state.counters["triangles"] = picture.diagram.Triangle().ElementCount();
    state.counters["solids"] = solids;
}

void BM_SectionBuildAndRender(benchmark::State& state)
{
    const auto& points = LatticeSection(static_cast<int>(state.range(0)));
    qv::test::SectionPicture picture(points, 5, 1800, 1000);
    double execute = 0, render = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        picture.SetPoints(points, 5);
        picture.build();
        const auto t1 = Clock::now();
        picture.render();
        const auto t2 = Clock::now();
        execute += Seconds(t0, t1);
        render += Seconds(t1, t2);
        state.SetIterationTime(Seconds(t0, t2));
    }
    Describe(state, picture, points.size());
    state.counters["execute_ms"] = 1000 * execute / static_cast<double>(state.iterations());
    state.counters["render_ms"] = 1000 * render / static_cast<double>(state.iterations());
}

// The stages of a diagram's Execute on their own, on the same points and
// settings: merging and triangulating, clipping to the frame, cutting the 14
// bands.
void BM_SectionStages(benchmark::State& state)
{
    const auto& points = LatticeSection(static_cast<int>(state.range(0)));
    qv::test::SectionPicture picture(points, 5, 1800, 1000);
    picture.build();
    const qv::TTriangleClipRect frame = picture.diagram.Triangle().TriangleClipRect;
    // Canvas and mesh live on, as the diagram's do from one redraw to the next.
    qv::TCadCanvas canvas;
    qv::TCadMesh mesh;
    mesh.CadCavnas = &canvas;
    mesh.MeshType = qv::TMeshType::mtFilled;
    mesh.IsoLines().SetSize(13);
    for (int k = 0; k < 13; ++k) mesh.IsoLines().SetValues(k, picture.diagram.IsoLines().Values(k));
    double triangulate = 0, clip = 0, bands = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        qv::TTriangle triangle;
        for (const qv::test::SectionPoint& p : points) triangle.AddPoint(p.x, p.y, p.value);
        triangle.Execute();
        const auto t1 = Clock::now();
        triangle.TriangleClipRect = frame;
        triangle.Clip();
        const auto t2 = Clock::now();
        canvas.Clear();
        mesh.Triangle = &triangle;
        mesh.Execute();
        const auto t3 = Clock::now();
        triangulate += Seconds(t0, t1);
        clip += Seconds(t1, t2);
        bands += Seconds(t2, t3);
        state.SetIterationTime(Seconds(t0, t3));
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["triangulate_ms"] = 1000 * triangulate / n;
    state.counters["clip_ms"] = 1000 * clip / n;
    state.counters["bands_ms"] = 1000 * bands / n;
}

void BM_SectionRender(benchmark::State& state)
{
    const auto& points = LatticeSection(static_cast<int>(state.range(0)));
    qv::test::SectionPicture picture(points, 5, 1800, 1000);
    picture.device.SetAntialias(state.range(1) != 0);
    picture.build();
    for (auto _ : state) {
        const auto t0 = Clock::now();
        picture.render();
        state.SetIterationTime(Seconds(t0, Clock::now()));
    }
    Describe(state, picture, points.size());
}

}  // namespace

BENCHMARK(BM_TriangulateUniform)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
// qhull takes seconds here: a few iterations are enough.
BENCHMARK(BM_TriangulateUniform)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TriangulateLattice)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_TriangulateSquareLattice)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_SectionBuildAndRender)->Arg(420)->Arg(4020)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SectionStages)->Arg(420)->Arg(4020)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SectionRender)
    ->ArgNames({"electrodes", "antialias"})
    ->Args({420, 1})
    ->Args({420, 0})
    ->Args({4020, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The picture font needs a GUI application; no display is used.
int main(int argc, char** argv)
{
    return RunOffscreenBenchmarks<QGuiApplication>(argc, argv);
}
