// Cost of exporting a large task to every format. The tasks come from the
// project builder: a dipole-dipole line of 50,000 data points with 20 IP
// windows (text, Res2dinv, Res3dinv, BERT, AGS ini), a Schlumberger sounding
// of 50,000 points (USF) and a borehole log of 50,000 measures (XOLLOG).
//
// Each iteration writes the whole file as the program does (built in memory,
// written to a temporary file, flushed to disk, renamed into place). The
// counters: "ms" the time per export, "MB" the file size, and "ratio" that
// time over the time a plain buffered write (fwrite, 64 KiB buffer) of the
// same number of bytes takes, and "ratio_synced" over the same plain write
// followed by fsync, which the export also does. "ratio_formatted" compares
// with the floor of any writer that turns numbers into text: the numbers the
// file holds (read back from it) formatted with std::to_chars into one buffer,
// tab-separated, and written with the same plain buffered write.
//
//     bench_export [--out DIR] [benchmark options]
//
// With --out the files are kept in DIR, one per format, named after it
// ("txt.txt", "res2dinv.dat", ...).

#include <benchmark/benchmark.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "controllers/DataExporter.h"
#include "controllers/DatabaseHandler.h"
#include "model/Errors.h"
#include "model/InternalTask.h"
#include "model/UserNotifier.h"
#include "support/fixtures/ProjectDbBuilder.h"

namespace fs = std::filesystem;
using namespace qv;

namespace {

constexpr int kPoints = 50'000;
constexpr int kIPWindows = 20;

fs::path g_outDir;  // --out, empty: a temporary folder
bool g_projectBuilt = false;

// Messages go nowhere: a benchmark has no user.
class SilentNotifier : public UserNotifier {
public:
    void Show(TMessageKind, std::string_view, std::string_view) override {}
    TAnswer Ask(std::string_view, bool, std::string_view) override { return TAnswer::aYes; }
};

struct Project {
    fs::path folder;
    std::unique_ptr<TDatabaseHandler> db;
    std::unique_ptr<TInternalTask> line, sounding, borehole;
};

Project& TheProject()
{
    static Project p = [] {
        Project project;
        g_projectBuilt = true;
        project.folder = fs::temp_directory_path() / ("bench_export_" + std::to_string(::getpid()));
        fs::create_directories(project.folder);
        const fs::path file = project.folder / "project.db";
        std::vector<test::SurveyTask> tasks;
        {
            test::ProjectDbBuilder b(file, true);
            test::SurveyWriter writer(b);
            test::SurveyOptions o;
            o.electrodes = 256;
            o.points = kPoints;
            o.ipWindows = kIPWindows;
            tasks.push_back(writer.Add(test::SurveyKind::DipoleDipole, "Line 1", o));
            tasks.push_back(writer.Add(test::SurveyKind::Schlumberger, "Sounding 1", o));
            tasks.push_back(writer.Add(test::SurveyKind::Borehole, "BH1", o));
            b.Close();
        }
        project.db = std::make_unique<TDatabaseHandler>(file);
        auto load = [&](const test::SurveyTask& t) {
            auto task = std::make_unique<TInternalTask>(*project.db, t.id, t.borehole);
            task->SetParent("Bench survey");
            task->Dataset();
            return task;
        };
        project.line = load(tasks[0]);
        project.sounding = load(tasks[1]);
        project.borehole = load(tasks[2]);
        return project;
    }();
    return p;
}

fs::path OutputFile(TExportFormats format)
{
    const fs::path dir = g_outDir.empty() ? TheProject().folder : g_outDir;
    return dir / (std::string(ExportFormatName(format)) + "." + std::string(ExportFormatExtension(format)));
}

// The fastest of a few plain buffered writes of `bytes` bytes, optionally
// flushed to disk, in seconds.
double PlainWriteSeconds(std::uintmax_t bytes, bool sync)
{
    static const std::vector<char> block(64 * 1024, 'x');
    const fs::path file = TheProject().folder / "plain.bin";
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        FILE* f = std::fopen(file.c_str(), "wb");
        std::setvbuf(f, nullptr, _IOFBF, block.size());
        for (std::uintmax_t left = bytes; left > 0;) {
            const std::size_t n = std::size_t(std::min<std::uintmax_t>(left, block.size()));
            std::fwrite(block.data(), 1, n, f);
            left -= n;
        }
        std::fflush(f);
        if (sync)
            ::fsync(::fileno(f));
        std::fclose(f);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    fs::remove(file);
    return best;
}

// The numbers of a written file: every field between separators that reads
// whole as a number.
std::vector<double> NumbersOf(const fs::path& file)
{
    std::string text(fs::file_size(file), '\0');
    FILE* f = std::fopen(file.c_str(), "rb");
    const std::size_t read = std::fread(text.data(), 1, text.size(), f);
    std::fclose(f);
    text.resize(read);
    std::vector<double> numbers;
    const char* p = text.data();
    const char* const end = p + text.size();
    auto separator = [](char c) { return c == '\t' || c == ' ' || c == ',' || c == '\r' || c == '\n'; };
    while (p < end) {
        while (p < end && separator(*p))
            ++p;
        const char* field = p;
        while (p < end && !separator(*p))
            ++p;
        double value = 0;
        const auto r = std::from_chars(field, p, value);
        if (field != p && r.ec == std::errc() && r.ptr == p)
            numbers.push_back(value);
    }
    return numbers;
}

// The fastest of a few runs of formatting `numbers` with std::to_chars into
// one buffer and writing it with a plain buffered write, in seconds.
double FormattedWriteSeconds(const std::vector<double>& numbers)
{
    const fs::path file = TheProject().folder / "formatted.txt";
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(numbers.size() * 26 + 1);
        char* out = buffer.get();
        for (const double v : numbers) {
            out = std::to_chars(out, out + 25, v).ptr;
            *out++ = '\t';
        }
        FILE* f = std::fopen(file.c_str(), "wb");
        std::setvbuf(f, nullptr, _IOFBF, 64 * 1024);
        std::fwrite(buffer.get(), 1, std::size_t(out - buffer.get()), f);
        std::fflush(f);
        std::fclose(f);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    fs::remove(file);
    return best;
}

void Export(benchmark::State& state, TExportFormats format)
{
    Project& project = TheProject();
    TInternalTask& task = format == TExportFormats::USF      ? *project.sounding
                          : format == TExportFormats::XOLLOG ? *project.borehole
                                                             : *project.line;
    TDatasetFilter& f = *task.Dataset().Filter;
    f.initializeFilter(0);
    f.DoIncludeIPData = task.hasIP();
    f.DoIncludeSettingsAndMeasurementData = true;
    f.DoSumIpData = format == TExportFormats::USF || format == TExportFormats::XOLLOG;
    f.StartIPSumWindow = 1;
    f.EndIPSumWindow = kIPWindows;
    SilentNotifier silent;
    ScopedNotifier scoped(silent);
    ScopedAppErrors errors;
    const fs::path file = OutputFile(format);
    TDataExporter exporter;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = exporter.ExportToFile(task, file, "Bench survey", format);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!ok) {
            state.SkipWithError("the export failed");
            return;
        }
    }
    const double perExport = seconds / double(state.iterations());
    const std::uintmax_t bytes = fs::file_size(file);
    state.counters["ms"] = perExport * 1000;
    state.counters["MB"] = double(bytes) / 1e6;
    state.counters["ratio"] = perExport / PlainWriteSeconds(bytes, false);
    state.counters["ratio_synced"] = perExport / PlainWriteSeconds(bytes, true);
    const std::vector<double> numbers = NumbersOf(file);
    state.counters["numbers"] = double(numbers.size());
    state.counters["ratio_formatted"] = perExport / FormattedWriteSeconds(numbers);
    state.SetBytesProcessed(std::int64_t(bytes) * std::int64_t(state.iterations()));
    if (g_outDir.empty())
        fs::remove(file);
}

// The task-mode query the inversion and text exports make once each: for an
// IP task it stops at the first IP value; a resistivity task has none, so
// the whole values table is searched.
void TaskModeQuery(benchmark::State& state)
{
    TInternalTask& task = *TheProject().line;
    for (auto _ : state)
        benchmark::DoNotOptimize(task.Mode());
}

void TaskModeQueryResistivity(benchmark::State& state)
{
    TInternalTask& task = *TheProject().sounding;
    for (auto _ : state)
        benchmark::DoNotOptimize(task.Mode());
}

void Text(benchmark::State& s) { Export(s, TExportFormats::TXT); }
void USF(benchmark::State& s) { Export(s, TExportFormats::USF); }
void Res2dinv(benchmark::State& s) { Export(s, TExportFormats::RES2DINV); }
void Res3dinv(benchmark::State& s) { Export(s, TExportFormats::RES3DINV); }
void XOLLOG(benchmark::State& s) { Export(s, TExportFormats::XOLLOG); }
void BERT(benchmark::State& s) { Export(s, TExportFormats::BERT); }
void AGSIni(benchmark::State& s) { Export(s, TExportFormats::AGSINI); }

BENCHMARK(TaskModeQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(TaskModeQueryResistivity)->Unit(benchmark::kMillisecond);
BENCHMARK(Text)->Unit(benchmark::kMillisecond);
BENCHMARK(USF)->Unit(benchmark::kMillisecond);
BENCHMARK(Res2dinv)->Unit(benchmark::kMillisecond);
BENCHMARK(Res3dinv)->Unit(benchmark::kMillisecond);
BENCHMARK(XOLLOG)->Unit(benchmark::kMillisecond);
BENCHMARK(BERT)->Unit(benchmark::kMillisecond);
BENCHMARK(AGSIni)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            g_outDir = argv[++i];
            fs::create_directories(g_outDir);
        } else {
            args.push_back(argv[i]);
        }
    }
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    if (g_projectBuilt)
        fs::remove_all(TheProject().folder, ignored);
    return 0;
}
