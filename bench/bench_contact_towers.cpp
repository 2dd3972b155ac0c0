// The contact test's tower chart rendered headless at 1600 x 900 with 1,000
// electrodes on a 40 x 25 grid.
//
// Goal: a frame under 20 ms (`frame_ms`), so turning the chart stays above
// 30 frames a second; `ratio` against painting the same number of filled
// quadrilaterals (five faces a tower) straight onto the image, the floor of
// what any painter's-algorithm chart of these towers can cost.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "OffscreenBenchmarkMain.h"
#include "views/ElectrodeContactTestTowerChart.h"

namespace {

using Clock = std::chrono::steady_clock;
const QSize kSize(1600, 900);

std::vector<qv::TContactPoint> Grid()
{
    std::vector<qv::TContactPoint> points;
    for (int i = 0; i < 1000; ++i) {
        qv::TContactPoint p;
        p.U = (i % 40) * 2.5;
        p.V = (i / 40) * 5.0;
        p.Resistance = 300 + 2500 * std::abs(std::sin(i * 0.37));
        p.Marked = i % 97 == 5;
        p.Electrode = i + 1;
        points.push_back(p);
    }
    return points;
}

void BM_TowerFrame(benchmark::State& state)
{
    qv::TElectrodeContactTestTowerChart chart;
    chart.resize(kSize);
    chart.setData(Grid(), QStringLiteral("Electrode Position X [m]"), QStringLiteral("Electrode Position Y [m]"));
    chart.setTitle(QStringLiteral("Survey - Grid  (mean = 1890ohm, var.coef. = 41.2%)"));
    QImage image(kSize, QImage::Format_RGB32);
    double towers = 0, plain = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        {
            // The same 5,000 quadrilaterals, filled with an outline, unsorted.
            QPainter p(&image);
            p.fillRect(image.rect(), Qt::white);
            p.setPen(QPen(Qt::darkBlue, 0.6));
            p.setBrush(Qt::blue);
            for (int i = 0; i < 1000; ++i) {
                const double x = 100 + (i % 40) * 34.0, y = 150 + (i / 40) * 26.0;
                for (int f = 0; f < 5; ++f) {
                    const QPointF q[4] = {{x + f, y}, {x + 20 + f, y + 4}, {x + 20 + f, y + 60}, {x + f, y + 56}};
                    p.drawPolygon(q, 4);
                }
            }
        }
        const auto t1 = Clock::now();
        chart.render(image);
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(image.bits());
        plain += std::chrono::duration<double>(t1 - t0).count();
        towers += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    }
    const double n = double(state.iterations());
    state.counters["frame_ms"] = towers / n * 1e3;
    state.counters["plain_ms"] = plain / n * 1e3;
    state.counters["ratio"] = towers / plain;
}

}  // namespace

BENCHMARK(BM_TowerFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

// Widgets need an application; no display is used.
int main(int argc, char** argv)
{
    return RunOffscreenBenchmarks<QApplication>(argc, argv);
}
