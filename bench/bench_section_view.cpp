// Pseudosection view benchmarks.
//
// Open: a dipole-dipole task of about 10^4 and 10^5 data points (read from
// its project database before timing, as the view finds it) opened as the
// view opens it: points gathered, statistics, colour levels, axis limits,
// the diagram's Execute and the picture at 1800 x 1000. In the same
// iteration the plotting engine draws the same points on its own (a new
// diagram, the view's levels and limits set by hand, Execute, picture):
// `engine_ms` is that, `ratio` the view's time over the engine's (goal: at
// most 1.3); `elements` and `engine_elements` show both drew the same.
//
// ColourScale: a change of colour scale on the open 10^4-point view (linear
// and logarithmic in turn), with its redraw and picture (goal: under 100 ms).
// Resize: the picture refitted and drawn again at a new size, without a
// rebuild; `ratio` is against the engine's picture alone at the same size.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <chrono>
#include <filesystem>
#include <stdlib.h>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "OffscreenBenchmarkMain.h"
#include "model/InternalProject.h"
#include "plotting/ui/CadImageRenderer.h"
#include "plotting/ui/QtTextMeasurer.h"
#include "plotting/ui/SectionPicture.h"
#include "support/fixtures/ProjectDbBuilder.h"
#include "views/logic/PseudoSectionLogic.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

constexpr int kWidth = 1800;
constexpr int kHeight = 1000;
constexpr double kSpacing = 2.5;

// A project with one resistivity-only dipole-dipole task of `points` points,
// its dataset already read.
struct BenchProject {
    std::unique_ptr<qv::TInternalProject> project;
    qv::TInternalTask* task = nullptr;

    explicit BenchProject(int points)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "bench_section_XXXXXX").string();
        const std::filesystem::path folder = ::mkdtemp(pattern.data());
        {
            qv::test::ProjectDbBuilder b(folder / "project.db");
            qv::test::SurveyWriter w(b);
            qv::test::SurveyOptions o;
            o.electrodes = points / 17 + 20;
            o.spacing = kSpacing;
            o.ipWindows = 0;
            o.points = points;
            w.Add(qv::test::SurveyKind::DipoleDipole, "Long line", o);
        }
        project = std::make_unique<qv::TInternalProject>(folder, folder / "project.db");
        project->SetName("Bench");
        project->InitTasks();
        task = project->Tasks().front().get();
        task->Dataset();
        task->hasIP();
        task->ElectrodeSpacing();
        task->ArrayCode();
    }
};

BenchProject& Project(int points)
{
    static std::map<int, std::unique_ptr<BenchProject>> projects;
    auto& p = projects[points];
    if (!p)
        p = std::make_unique<BenchProject>(points);
    return *p;
}

// The view with its picture, as the frame keeps them.
struct View {
    qv::QtTextMeasurer measurer;
    QImage image{kWidth, kHeight, QImage::Format_ARGB32_Premultiplied};
    std::unique_ptr<qv::TPseudoSectionLogic> logic;

    explicit View(BenchProject& p)
    {
        logic = std::make_unique<qv::TPseudoSectionLogic>(*p.task, p.project->FullPath(), &measurer);
        logic->SetOnPicture([this] { qv::RenderCanvas(logic->Device(), image); });
        logic->Resized(kWidth, kHeight);
    }
};

std::vector<qv::test::SectionPoint> PointsOf(const qv::TCadSurfaceDiagram2D& diagram)
{
    std::vector<qv::test::SectionPoint> out;
    for (const qv::TTrianglePoint& p : diagram.PointList().List())
        out.push_back({p.X, p.Y, p.Value});
    return out;
}

int Elements(const qv::TCadCanvas& canvas)
{
    int n = 0;
    for (int i = 0; i < canvas.LayerCount(); ++i)
        n += canvas.Layers(i)->Count();
    return n;
}

// The view's levels, so that both draw the same bands.
std::vector<double> LevelsOf(const qv::TCadSurfaceDiagram2D& diagram)
{
    std::vector<double> out;
    for (int k = 0; k < diagram.IsoLines().Size(); ++k)
        out.push_back(diagram.IsoLines().Values(k));
    return out;
}

void SetLevels(qv::test::SectionPicture& picture, const std::vector<double>& levels)
{
    for (std::size_t k = 0; k < levels.size(); ++k)
        picture.diagram.IsoLines().SetValues(static_cast<int>(k), levels[k]);
}

void BM_OpenView(benchmark::State& state)
{
    BenchProject& p = Project(static_cast<int>(state.range(0)));
    std::vector<qv::test::SectionPoint> points;
    std::vector<double> levels;
    {
        View warm(p);
        points = PointsOf(warm.logic->CurrentDiagram());
        levels = LevelsOf(warm.logic->CurrentDiagram());
    }
    double view = 0, own = 0;
    int triangles = 0, viewElements = 0, engineElements = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        View v(p);
        const auto t1 = Clock::now();
        // A new picture, as the view is new: limits set on a fresh diagram
        // draw no axes before the first Execute.
        qv::test::SectionPicture engine(points, kSpacing, kWidth, kHeight);
        SetLevels(engine, levels);
        engine.build();
        engine.render();
        const auto t2 = Clock::now();
        view += Seconds(t0, t1);
        own += Seconds(t1, t2);
        triangles = v.logic->CurrentDiagram().Triangle().ElementCount();
        // Both must have drawn the same picture.
        viewElements = Elements(v.logic->Canvas());
        engineElements = Elements(engine.canvas);
        state.SetIterationTime(Seconds(t0, t1));
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["points"] = static_cast<double>(points.size());
    state.counters["triangles"] = triangles;
    state.counters["elements"] = viewElements;
    state.counters["engine_elements"] = engineElements;
    state.counters["engine_ms"] = 1000 * own / n;
    state.counters["ratio"] = view / own;
}

void BM_ColourScale(benchmark::State& state)
{
    BenchProject& p = Project(10000);
    View v(p);
    std::vector<qv::test::SectionPoint> points = PointsOf(v.logic->CurrentDiagram());
    qv::test::SectionPicture engine(points, kSpacing, kWidth, kHeight);
    SetLevels(engine, LevelsOf(v.logic->CurrentDiagram()));
    double change = 0, own = 0;
    int scaling = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        v.logic->Panel().ValueScaling = scaling;
        v.logic->ColorScaleChanged();
        const auto t1 = Clock::now();
        engine.build();
        engine.render();
        const auto t2 = Clock::now();
        scaling = 1 - scaling;
        change += Seconds(t0, t1);
        own += Seconds(t1, t2);
        state.SetIterationTime(Seconds(t0, t1));
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["redraw_ms"] = 1000 * change / n;
    state.counters["engine_ms"] = 1000 * own / n;
    state.counters["ratio"] = change / own;
}

void BM_Resize(benchmark::State& state)
{
    BenchProject& p = Project(10000);
    View v(p);
    std::vector<qv::test::SectionPoint> points = PointsOf(v.logic->CurrentDiagram());
    qv::test::SectionPicture engine(points, kSpacing, 1920, 1080);
    SetLevels(engine, LevelsOf(v.logic->CurrentDiagram()));
    engine.build();
    const int executed = v.logic->ExecuteCount();
    double resize = 0, own = 0;
    bool wide = true;
    for (auto _ : state) {
        const int w = wide ? 1920 : 1800, h = wide ? 1080 : 1000;
        v.image = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
        const auto t0 = Clock::now();
        v.logic->Resized(w, h);
        const auto t1 = Clock::now();
        engine.render();
        const auto t2 = Clock::now();
        wide = !wide;
        resize += Seconds(t0, t1);
        own += Seconds(t1, t2);
        state.SetIterationTime(Seconds(t0, t1));
    }
    state.counters["rebuilds"] = v.logic->ExecuteCount() - executed;
    state.counters["ratio"] = resize / own;
}

BENCHMARK(BM_OpenView)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColourScale)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Resize)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

// The picture font needs a GUI application; no display is used.
int main(int argc, char** argv)
{
    return RunOffscreenBenchmarks<QGuiApplication>(argc, argv);
}
