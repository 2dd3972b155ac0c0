// Cost of the general number format against a bare std::to_chars, on 10^7
// values like those in a survey's dataset: measured and derived quantities
// over many decades with full double precision, some exact values among them.
//
// Each benchmark formats all 10^7 values once per iteration; the counter
// "per_value" is the time per value.

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <random>
#include <vector>

#include "model/NumberFormat.h"

namespace {

constexpr size_t kCount = 10'000'000;

const std::vector<double>& Values()
{
    static const std::vector<double> values = [] {
        std::mt19937_64 rng(20240601);
        std::uniform_real_distribution<double> decade(-6.0, 9.0);
        std::uniform_int_distribution<int> kind(0, 9);
        std::vector<double> v(kCount);
        for (double& x : v) {
            const double magnitude = std::pow(10.0, decade(rng));
            switch (kind(rng)) {
            case 0: x = std::round(magnitude); break;                  // counts, ids
            case 1: x = std::round(magnitude * 1000) / 1000; break;   // three decimals
            case 2: x = -magnitude; break;
            default: x = magnitude; break;
            }
        }
        return v;
    }();
    return values;
}

void SetCounters(benchmark::State& state)
{
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(kCount));
    state.counters["per_value"] = benchmark::Counter(
        double(kCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void PlainToChars(benchmark::State& state)
{
    const auto& values = Values();
    char buffer[64];
    for (auto _ : state) {
        size_t total = 0;
        for (const double v : values) {
            const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
            total += size_t(r.ptr - buffer);
            benchmark::DoNotOptimize(buffer);
        }
        benchmark::DoNotOptimize(total);
    }
    SetCounters(state);
}

template <int Digits>
void GeneralFormat(benchmark::State& state)
{
    const auto& values = Values();
    for (auto _ : state) {
        size_t total = 0;
        for (const double v : values) {
            const std::string text = qv::FormatGeneral(v, Digits);
            total += text.size();
            benchmark::DoNotOptimize(text.data());
        }
        benchmark::DoNotOptimize(total);
    }
    SetCounters(state);
}

// Into a caller's buffer, as the dataset cells and the exporters use it.
template <int Digits>
void GeneralFormatTo(benchmark::State& state)
{
    const auto& values = Values();
    char buffer[qv::kGeneralFormatMaxChars];
    for (auto _ : state) {
        size_t total = 0;
        for (const double v : values) {
            const char* end = qv::FormatGeneralTo(buffer, v, Digits);
            total += size_t(end - buffer);
            benchmark::DoNotOptimize(buffer);
        }
        benchmark::DoNotOptimize(total);
    }
    SetCounters(state);
}

}  // namespace

BENCHMARK(PlainToChars)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(GeneralFormat<15>)->Name("FormatGeneral15")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(GeneralFormat<6>)->Name("FormatGeneral6")->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK(GeneralFormatTo<15>)->Name("FormatGeneralTo15")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(GeneralFormatTo<6>)->Name("FormatGeneralTo6")->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
