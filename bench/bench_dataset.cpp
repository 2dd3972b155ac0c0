// The task dataset on a large survey: 100,000 data points with 20 IP windows.
//
// Goals: the unique electrode list under 30 ms; every cell rendered as text at
// no more than twice the cost of a plain std::to_chars loop over the same
// values (the `ratio` counter, both measured in the same run); the dataset
// under 80 MB (`dataset_MB`, and `peak_MB` while it is filled).
//
// Also the A/D conversion of the full-waveform files: 25 million raw words
// (100 MB) converted in under 150 ms.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "controllers/TaskDataset.h"
#include "model/CalibrationADConverters.h"
#include "support/fixtures/DatasetFixtures.h"

// Counts the heap in use while `g_counting` is set, so the dataset's memory
// can be reported without slowing down the other measurements.
namespace {
// Only allocations and frees made while this is set change the counters, so the dataset's own
// memory is measured without charging the counting to the other benchmarks.
bool g_counting = false;
// Counts usable block sizes, so allocator rounding is included: a 20-byte request usually adds 24
// bytes on glibc.
long long g_heapBytes = 0;
long long g_heapPeak = 0;

void* CountedAlloc(std::size_t size)
{
    // A zero-byte request still gets a distinct non-null block, as operator new must return one.
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    if (g_counting) {
        // Usable size is used here and in CountedFree, so each block adds and later removes the
        // same amount.
        g_heapBytes += (long long)malloc_usable_size(p);
        // The peak is the highest running total since the counters were last reset.
        g_heapPeak = std::max(g_heapPeak, g_heapBytes);
    }
    return p;
}

void CountedFree(void* p)
{
    if (p && g_counting)
        g_heapBytes -= (long long)malloc_usable_size(p);
    std::free(p);
}
}  // namespace

// These replacements send every heap allocation in the program through CountedAlloc, library
// allocations included. The sized deletes ignore the size they are given so they agree with the
// usable-size counting.
void* operator new(std::size_t size) { return CountedAlloc(size); }
void* operator new[](std::size_t size) { return CountedAlloc(size); }
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, std::size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { CountedFree(p); }

namespace {

using qv::TTaskDataset;

constexpr int kRows = 100000;
constexpr int kWindows = 20;
// Reported megabytes are binary: 1,048,576 bytes each.
constexpr double kMB = 1024.0 * 1024.0;

const TTaskDataset& Survey()
{
    // Built once on first use and shared by the later benchmarks, so its construction is timed in
    // none of them.
    static const auto ds = qv::test::MakeSurveyDataset(kRows, kWindows);
    return *ds;
}

void BM_CreateAndFill(benchmark::State& state)
{
    double resident = 0, peak = 0;
    for (auto _ : state) {
        // Reset on each pass, so the counters report the last iteration alone.
        g_heapBytes = g_heapPeak = 0;
        g_counting = true;
        auto ds = qv::test::MakeSurveyDataset(kRows, kWindows);
        // Counting stops before the reset below, so freeing the dataset never lowers the reported
        // figures. The reset is paused so destruction is not timed.
        g_counting = false;
        resident = double(g_heapBytes) / kMB;
        peak = double(g_heapPeak) / kMB;
        state.PauseTiming();
        ds.reset();
        state.ResumeTiming();
    }
    state.counters["dataset_MB"] = resident;
    state.counters["peak_MB"] = peak;
}
BENCHMARK(BM_CreateAndFill)->Unit(benchmark::kMillisecond);

void BM_Clone(benchmark::State& state)
{
    const TTaskDataset& ds = Survey();
    for (auto _ : state) {
        auto copy = ds.Clone();
        benchmark::DoNotOptimize(copy.get());
        // The copy is destroyed outside the timed region, so only Clone is measured.
        state.PauseTiming();
        copy.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Clone)->Unit(benchmark::kMillisecond);

// What a plain formatter does with the same cells: the values as they are
// stored, numbers through std::to_chars with six significant digits, texts
// copied.
size_t PlainCells(const TTaskDataset& ds)
{
    char buffer[64];
    size_t total = 0;
    auto real = [&](double v) {
        // Only the length of each formatted number is kept. Six significant digits turn 1890.0
        // into "1890" (4 chars) and 0.000012345 into "1.2345e-05" (10 chars); 64 bytes is ample.
        total += size_t(std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 6).ptr - buffer);
    };
    auto integer = [&](int v) { total += size_t(std::to_chars(buffer, buffer + sizeof buffer, v).ptr - buffer); };
    auto text = [&](std::string_view s) {
        // A text longer than the buffer is copied only partly, but its full length is still
        // counted.
        std::memcpy(buffer, s.data(), std::min(s.size(), sizeof buffer));
        total += s.size();
    };
    for (int i = 0; i < ds.number_of_datapoints(); ++i) {
        const size_t r = size_t(i);
        text(ds.MeasTime[r]);
        integer(ds.MeasID[r]);
        integer(ds.DPID[r]);
        integer(ds.Channel[r]);
        for (const auto* column : {&ds.ElectrodeArrayA, &ds.ElectrodeArrayB, &ds.ElectrodeArrayM, &ds.ElectrodeArrayN})
            real((*column)[r].X), real((*column)[r].Y), real((*column)[r].Z);
        for (const auto* column : {&ds.SwAddressesA, &ds.SwAddressesB, &ds.SwAddressesM, &ds.SwAddressesN})
            integer((*column)[r]);
        real(ds.FocusPoint[r].X), real(ds.FocusPoint[r].Y), real(ds.FocusPoint[r].Z);
        text(ds.Note[r]);
        for (const auto* column : {&ds.I, &ds.Vout, &ds.Vr, &ds.SP, &ds.R, &ds.VarCoef, &ds.Rho})
            real((*column)[r]);
        real(ds.Cycles[r]);
        real(ds.IPDelayWindow[r]);
        // Only window 1 of the IP and Vip windows is formatted here.
        real(ds.IP.Window(i, 1));
        real(ds.Vip.Window(i, 1));
        for (const auto* column : {&ds.Pint, &ds.Pext, &ds.Temp, &ds.LTemp, &ds.Latitude, &ds.Longitude})
            real((*column)[r]);
    }
    return total;
}

size_t RenderedCells(const TTaskDataset& ds)
{
    size_t total = 0;
    for (int i = 0; i < ds.number_of_datapoints(); ++i) {
        for (int c = 0; c < qv::DataColumnCount; ++c)
            total += ds.DataValueAsString(c, i).size();
    }
    return total;
}

void BM_RenderAllCells(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const TTaskDataset& ds = Survey();
    double cells = 0, plain = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(RenderedCells(ds));
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(PlainCells(ds));
        const auto t2 = Clock::now();
        cells += std::chrono::duration<double>(t1 - t0).count();
        plain += std::chrono::duration<double>(t2 - t1).count();
        // Only the rendered time is reported as iteration time, so the benchmark's own time
        // excludes the to_chars pass; both totals feed the counters.
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    // Cells per run: iterations times 100,000 rows times DataColumnCount. With 30 columns and one
    // iteration of 0.3 s, that is 3,000,000 cells at 100 ns each.
    const double count = double(state.iterations()) * kRows * qv::DataColumnCount;
    state.counters["ns_per_cell"] = cells / count * 1e9;
    state.counters["to_chars_ns_per_cell"] = plain / count * 1e9;
    state.counters["ratio"] = cells / plain;
}
BENCHMARK(BM_RenderAllCells)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DisableEveryRow(benchmark::State& state)
{
    for (auto _ : state) {
        // A fresh filter each pass, so every pass starts with no row disabled; its destruction is
        // paused out of the timing.
        auto filter = std::make_unique<qv::TDatasetFilter>();
        for (int i = 0; i < kRows; ++i)
            filter->setPointIsActive(i, false);
        state.PauseTiming();
        filter.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DisableEveryRow)->Unit(benchmark::kMillisecond);

// A filter as a user leaves it: every third row disabled, gamma excluded.
std::unique_ptr<TTaskDataset> FilteredSurvey()
{
    auto ds = Survey().Clone();
    // The filter is sized to all rows before any is disabled. The loop then disables rows 0, 3, 6
    // and onward: 33,334 of the 100,000.
    ds->Filter->initializeFilter(kRows);
    for (int i = 0; i < kRows; i += 3)
        ds->Filter->setPointIsActive(i, false);
    ds->Filter->DoIncludeGammaArrays = false;
    ds->Filter->IsOnlyPositiveDataEnabled = true;
    return ds;
}

void BM_UnfilteredCount(benchmark::State& state)
{
    // The filtered copy is built before the loop, so only the count itself is timed.
    const auto ds = FilteredSurvey();
    for (auto _ : state)
        benchmark::DoNotOptimize(ds->getNumberOfUnfilteredDataPoints());
}
BENCHMARK(BM_UnfilteredCount)->Unit(benchmark::kMillisecond);

void BM_AllFilteredDataPoints(benchmark::State& state)
{
    const auto ds = FilteredSurvey();
    for (auto _ : state)
        benchmark::DoNotOptimize(ds->Filter->getAllFilteredDataPoints());
}
BENCHMARK(BM_AllFilteredDataPoints)->Unit(benchmark::kMillisecond);

void BM_UniqueElectrodeList(benchmark::State& state)
{
    const TTaskDataset& ds = Survey();
    size_t size = 0;
    for (auto _ : state) {
        const auto list = ds.createUniqueElectrodePositionList({1, 1, 1});
        size = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    // Reports the list size from the last pass.
    state.counters["positions"] = double(size);
}
BENCHMARK(BM_UniqueElectrodeList)->Unit(benchmark::kMillisecond);

// Samples of the 14 channels interleaved as the raw files hold them, each
// channel in the range the measure used.
void BM_ConvertADCount(benchmark::State& state)
{
    // 25,000,000 words of 4 bytes each: 100 MB of samples.
    constexpr size_t kWords = 25'000'000;
    std::vector<std::int32_t> raw(kWords);
    std::uint32_t x = 12345;
    for (std::int32_t& w : raw) {
        // A linear congruential generator with a fixed seed, so every run converts the same
        // samples.
        x = x * 1664525u + 1013904223u;
        // The top 24 bits, 0 to 16,777,215, shifted down by 8,388,608 give signed values from
        // -8,388,608 to 8,388,607.
        w = std::int32_t(x >> 8) - (1 << 23);
    }
    qv::ScopedADCalibration scoped;
    qv::TADCalibration& tables = scoped.Tables();
    for (int c = 0; c < qv::ADChannelCount; ++c)
        tables.SetADChannelRange(c, c % qv::ADRangeCount);
    for (auto _ : state) {
        std::array<double, qv::ADChannelCount> sums{};
        for (size_t i = 0; i < kWords; ++i) {
            // Word i belongs to channel i % ADChannelCount, matching the interleaving described
            // above.
            const int channel = int(i % qv::ADChannelCount);
            sums[size_t(channel)] += tables.ConvertADCount(raw[i], channel, tables.ADChannelRange(channel));
        }
        benchmark::DoNotOptimize(sums.data());
    }
    // 100 MB per iteration, so the library reports throughput next to the time.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kWords * sizeof(std::int32_t)));
}
BENCHMARK(BM_ConvertADCount)->Unit(benchmark::kMillisecond);

}  // namespace

// No Qt application is created here: this file's code needs none.
BENCHMARK_MAIN();
