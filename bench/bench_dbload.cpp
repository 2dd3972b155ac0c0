// Reading an instrument project: the dataset of a task of 50,000 data points
// with 20 IP windows (about 2.3 million value rows), without and with indexes
// on the values table, and opening a project of 20 tasks as the project list
// does at start.
//
// Goals: the load at most 3 times a plain scan of the same value rows through
// SQLite (the `ratio` counter, both measured in the same run); reading the
// switch-address table a small part of the load (`switch_table_pct`). The
// project opened at start holds 20 tasks of 5,000 points each (4.5 million
// value rows): 20 tasks of 50,000 points would be a 1.5 GB file.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "controllers/DatabaseHandler.h"
#include "controllers/Sqlite.h"
#include "model/Errors.h"
#include "support/fixtures/ProjectDbBuilder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPoints = 50000;
constexpr int kWindows = 20;
constexpr int kProjectTasks = 20;
constexpr int kProjectTaskPoints = 5000;

// Benchmark files live in a folder of their own, removed at exit.
struct Files {
    fs::path folder = fs::temp_directory_path() / ("vantrel-bench-dbload-" + std::to_string(getpid()));
    Files() { fs::create_directories(folder); }
    ~Files()
    {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

Files& BenchFiles()
{
    static Files files;
    return files;
}

qv::test::SurveyOptions BigTask(int points)
{
    qv::test::SurveyOptions o;
    o.electrodes = 128;
    o.ipWindows = kWindows;
    o.points = points;
    return o;
}

// The single-task project, without (0) or with (1) indexes.
const fs::path& TaskFile(bool withIndexes)
{
    static fs::path files[2];
    fs::path& file = files[withIndexes];
    if (file.empty()) {
        file = BenchFiles().folder / (withIndexes ? "indexed.db" : "plain.db");
        qv::test::ProjectDbBuilder b(file, withIndexes);
        b.schemaVersion(3);
        qv::test::SurveyWriter(b).Add(qv::test::SurveyKind::DipoleDipole, "Big line", BigTask(kPoints));
    }
    return file;
}

const fs::path& ProjectFile()
{
    static fs::path file;
    if (file.empty()) {
        file = BenchFiles().folder / "project.db";
        qv::test::ProjectDbBuilder b(file);
        b.schemaVersion(3);
        qv::test::SurveyWriter w(b);
        for (int t = 0; t < kProjectTasks; ++t)
            w.Add(t % 2 ? qv::test::SurveyKind::MultipleGradient : qv::test::SurveyKind::DipoleDipole,
                  "Line " + std::to_string(t + 1), BigTask(kProjectTaskPoints));
    }
    return file;
}

// Every value row read through SQLite, each column touched once.
double ScanSeconds(const fs::path& file)
{
    const auto start = Clock::now();
    qv::TSQLiteConnection db(file);
    qv::TSQLiteStatement stmt = db.Prepare("SELECT * FROM DPV");
    double sum = 0;
    const int columns = stmt.ColumnCount();
    while (stmt.Step())
        for (int c = 0; c < columns; ++c)
            sum += stmt.ColumnDouble(c);
    benchmark::DoNotOptimize(sum);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_ScanValues(benchmark::State& state)
{
    const fs::path& file = TaskFile(state.range(0) != 0);
    for (auto _ : state)
        state.SetIterationTime(ScanSeconds(file));
}
BENCHMARK(BM_ScanValues)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LoadTask(benchmark::State& state)
{
    const fs::path& file = TaskFile(state.range(0) != 0);
    qv::ScopedAppErrors errors;
    qv::TDatabaseHandler db(file);
    double scan = 1e300;
    for (int i = 0; i < 3; ++i)
        scan = std::min(scan, ScanSeconds(file));
    double total = 0;
    int rows = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto ds = db.getTaskValues(1, false);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
        rows = ds->number_of_datapoints();
    }
    // The switch-address pass alone: the look-up table it builds and the
    // four look-ups per row, measured as the same statement and hash map.
    const auto start = Clock::now();
    {
        qv::TSQLiteConnection c(file);
        qv::TSQLiteStatement stmt =
            c.Prepare("SELECT StationId, PosX, PosY, PosZ, SwitchAddress FROM ElectrodeTestData ORDER BY rowid");
        int n = 0;
        while (stmt.Step())
            n += stmt.ColumnInt(4);
        benchmark::DoNotOptimize(n);
    }
    const double switchSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double load = total / double(state.iterations());
    state.counters["rows"] = rows;
    state.counters["scan_ms"] = scan * 1000;
    state.counters["ratio"] = load / scan;
    state.counters["switch_table_pct"] = switchSeconds / load * 100;
    state.counters["notices"] = errors.Errors().Count();
}
BENCHMARK(BM_LoadTask)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// What the project list reads of every task at start: borehole or not, the
// point count, name, time, spacing and array code, and the task's electrode
// layouts.
void BM_OpenProject(benchmark::State& state)
{
    const fs::path& file = ProjectFile();
    qv::ScopedAppErrors errors;
    long long points = 0;
    for (auto _ : state) {
        qv::TDatabaseHandler db(file);
        points = 0;
        const bool layouts = db.verifyECTables();
        for (int id : db.getTaskIDs()) {
            const bool borehole = db.isBHTask(id);
            points += db.getNumberOfDataPoints(id, borehole);
            std::string name;
            qv::DateTime time;
            qv::TPosition spacing;
            int code = 0;
            db.TaskBasics(id, name, time, spacing, code);
            if (layouts) {
                db.initializeECTables();
                benchmark::DoNotOptimize(db.readECData(id));
            }
        }
    }
    state.counters["tasks"] = kProjectTasks;
    state.counters["points"] = double(points);
}
BENCHMARK(BM_OpenProject)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
