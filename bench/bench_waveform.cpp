// Full-waveform recordings: decoding and calibrating 100 MB of raw words
// against reading the same file into memory ("ratio"), with the peak memory
// the decoding takes next to the series it produces; and zooming a chart of
// 10^7 samples, drawn through its per-column envelope, against handing the
// chart every sample ("ratio").

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineSeries>
#include <QPixmap>
#include <QValueAxis>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "support/fixtures/FullWaveformFixtures.h"
#include "views/ChartPanel.h"
#include "views/logic/FullWaveformData.h"
#include "views/logic/FullWaveformReader.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Each row holds 14 channel words and one mark word, tagged 0 to 14 in the top byte.
constexpr std::size_t kRowWords = 15;  // 12 receivers, transmitter voltage and current, mark
constexpr std::size_t kFileBytes = 100u << 20;

// A recording of all 12 receivers with noise-like counts, page-cached after the first read.
const fs::path& RawFile()
{
    // Written once per process to TMPDIR, or to /tmp when TMPDIR is unset or empty.
    static const fs::path file = [] {
        const char* tmp = std::getenv("TMPDIR");
        fs::path path = fs::path(tmp && *tmp ? tmp : "/tmp") / "bench_waveform.raw";
        std::vector<std::uint32_t> words;
        words.reserve(kFileBytes / 4);
        std::uint32_t x = 2024;
        // Rows are added while a whole row still fits: 104,857,600 bytes are 26,214,400 words,
        // which gives 1,747,626 rows and leaves 10 words unwritten.
        for (std::size_t row = 0; words.size() + kRowWords <= kFileBytes / 4; ++row) {
            for (std::uint32_t c = 0; c < 14; ++c) {
                // A 32-bit linear congruential step. The state shifted right by 9 and masked to 24
                // bits becomes the channel's count, under its tag in the top byte.
                x = x * 1664525u + 1013904223u;
                words.push_back(c << 24 | ((x >> 9) & 0xFFFFFFu));
            }
            // The mark word carries tag 14 and, from bit 16, a value stepping 1, 2, 3, 4 every 500
            // rows. Rows 0 to 499 give 1, and rows 2000 to 2499 give 1 again.
            words.push_back(14u << 24 | std::uint32_t(row / 500 % 4 + 1) << 16);
        }
        qv::test::WriteBytes(path, qv::test::WordBytes(words));
        return path;
    }();
    return file;
}

// Scans /proc/self/status for the line that starts with key and a colon, and returns its number as
// parsed by atol up to the " kB" unit. Returns 0 when no line matches.
long StatusKb(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::atol(line.c_str() + prefix.size());
    return 0;
}

// Starts a new peak of the resident memory (Linux: writing 5 to clear_refs).
void ResetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

std::size_t ReadWhole(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes(std::size_t(fs::file_size(file)));
    in.read(bytes.data(), std::streamsize(bytes.size()));
    benchmark::DoNotOptimize(bytes.data());
    return std::size_t(in.gcount());
}

void BM_DecodeAndCalibrate(benchmark::State& state)
{
    const fs::path& file = RawFile();
    ReadWhole(file);  // into the page cache
    qv::TADCalibration calibration;
    std::array<bool, 12> all{};
    all.fill(true);
    double decode = 0, read = 0, peakOverSeries = 0, peakMb = 0, readerOnly = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(ReadWhole(file));
        const auto t1 = Clock::now();
        // Resident size is taken first and the peak is then reset, so VmHWM afterwards minus this
        // value is the most the decoding added.
        const long before = StatusKb("VmRSS");
        ResetPeakMemory();
        std::size_t seriesBytes = 0;
        {
            const auto t2 = Clock::now();
            qv::KQBin reader;
            reader.SetFileName(file);
            const auto tr = Clock::now();
            readerOnly += std::chrono::duration<double>(tr - t2).count();
            const qv::TWaveformPlot plot = qv::BuildWaveformPlot(reader, calibration, qv::kPlotReceivers, all, 1, 1000);
            const auto t3 = Clock::now();
            for (const auto& s : plot.Receivers)
                seriesBytes += s.Y.size() * sizeof(double);
            seriesBytes += plot.Current.Y.size() * sizeof(double);
            benchmark::DoNotOptimize(plot.Current.Y.data());
            decode += std::chrono::duration<double>(t3 - t2).count();
            state.SetIterationTime(std::chrono::duration<double>(t3 - t2).count());
        }
        read += std::chrono::duration<double>(t1 - t0).count();
        // The peak and its share over the series come from the last iteration only.
        const double peak = double(StatusKb("VmHWM") - before) * 1024;
        peakMb = peak / (1 << 20);
        peakOverSeries = peak / double(seriesBytes);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(fs::file_size(file)));
    state.counters["read_ms"] = read / double(state.iterations()) * 1e3;
    // decode_ms averages only the span of constructing the reader and calling SetFileName, not the
    // building of the plot.
    state.counters["decode_ms"] = readerOnly / double(state.iterations()) * 1e3;
    // Decode-and-calibrate time over plain read time of the same cached file; for example, 400 ms
    // against 40 ms gives 10.
    state.counters["ratio"] = decode / read;
    state.counters["peak_MB"] = peakMb;
    state.counters["peak_over_series"] = peakOverSeries;
}
BENCHMARK(BM_DecodeAndCalibrate)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- zooming a long series

constexpr std::size_t kSamples = 10'000'000;

QApplication& App()
{
    // QApplication keeps references to argc and argv, so they are static to outlive it. The
    // platform is set to offscreen before the first construction unless the environment already
    // names one.
    static int argc = 1;
    static char name[] = "bench_waveform";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(argc, argv);
    return app;
}

qv::TSeriesSamples LongSeries()
{
    qv::TSeriesSamples s;
    s.DX = 1;
    s.Y.resize(kSamples);
    std::uint32_t x = 7;
    for (std::size_t i = 0; i < kSamples; ++i) {
        x = x * 1664525u + 1013904223u;
        // A slow sine of amplitude 50 plus a noise term from 0 to 255/64, just under 4.
        s.Y[i] = 50 * std::sin(double(i) / 2000.0) + double(x >> 24) / 64.0;
    }
    return s;
}

// One zoom step and the repaint it causes; the range moves each time like a pan.
double ZoomAndPaint(qv::TChartPanel& panel, int step)
{
    // The span ranges from a half to a ninth of the samples, and the start steps by a tenth. For
    // example, step 7 shows about 1,111,111 samples starting at 2,000,000.
    const double span = kSamples / double(2 + step % 8);
    const double from = double(step % 5) * kSamples / 10.0;
    const auto t0 = Clock::now();
    panel.axisX()->setRange(from, from + span);
    QPixmap picture = panel.grab();
    benchmark::DoNotOptimize(picture);
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

void BM_ZoomLongSeries(benchmark::State& state)
{
    App();
    qv::TChartPanel panel;
    panel.resize(1200, 600);
    QLineSeries* series = panel.addLineSeries("Channel 1");
    panel.setSamples(series, LongSeries());
    panel.axisY()->setRange(-60, 60);
    double total = 0, worst = 0;
    int steps = 0;
    for (auto _ : state) {
        const double ms = ZoomAndPaint(panel, steps++);
        total += ms;
        worst = std::max(worst, ms);
        state.SetIterationTime(ms / 1e3);
    }
    // The same zoom with every sample handed to the chart.
    qv::TChartPanel plain;
    plain.resize(1200, 600);
    QLineSeries* all = plain.addLineSeries("Channel 1");
    {
        const qv::TSeriesSamples s = LongSeries();
        QList<QPointF> points;
        points.reserve(qsizetype(kSamples));
        // Each sample becomes a point at x equal to its index, matching the DX of 1 in the
        // enveloped series.
        for (std::size_t i = 0; i < kSamples; ++i)
            points.append(QPointF(double(i), s.Y[i]));
        all->replace(points);
    }
    plain.axisY()->setRange(-60, 60);
    const double baseline = ZoomAndPaint(plain, 0);
    state.counters["redraw_ms"] = total / steps;
    state.counters["worst_ms"] = worst;
    state.counters["every_sample_ms"] = baseline;
    // Mean enveloped redraw time over the single every-sample redraw.
    state.counters["ratio"] = (total / steps) / baseline;
}
BENCHMARK(BM_ZoomLongSeries)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
