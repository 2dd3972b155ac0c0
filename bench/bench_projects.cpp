// Opening the storage folder at start: a projects file listing 20 projects of
// 10 tasks each (the sample surveys: 64 electrodes, every combination of the
// array, 20 IP windows on the IP tasks; 10,000 to 11,000 data points per
// project), loaded the way the main window does, by LoadProjectGroups on a
// new handler. Argument 0: databases as the instrument writes them, without
// indexes on the values table; 1: with them.
//
// Goal: the whole folder under 2 s. `per_task_ms` is the cost of one task.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "controllers/ProjectHandler.h"
#include "model/UserNotifier.h"
#include "support/fixtures/ProjectDbBuilder.h"

namespace {

namespace fs = std::filesystem;

constexpr int kProjects = 20;
constexpr int kTasksPerProject = 10;

// Questions and messages of the load are not for this run.
class SilentNotifier : public qv::UserNotifier {
public:
    void Show(qv::TMessageKind, std::string_view text, std::string_view) override
    {
        std::cerr << "message: " << text << '\n';
    }
    qv::TAnswer Ask(std::string_view, bool, std::string_view) override { return qv::TAnswer::aNo; }
};

// A storage folder written once per run and removed at exit.
class StorageFolder {
public:
    explicit StorageFolder(bool withIndexes)
    {
        std::string pattern = (fs::temp_directory_path() / "bench-projects-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a temporary folder");
        m_folder = pattern;
        qv::TProjectHandler handler;
        handler.SetProjectsDir(m_folder);
        auto& group = *handler.ProjectGroups().emplace_back(std::make_unique<qv::TInternalProjectGroup>("Bench", m_folder));
        for (int p = 0; p < kProjects; ++p) {
            qv::test::SampleProjectOptions options;
            options.tasks = kTasksPerProject;
            options.withIndexes = withIndexes;
            options.projectName = "Survey " + std::to_string(p + 1);
            const fs::path folder = m_folder / ("P" + std::to_string(p + 1));
            qv::test::WriteSampleProject(folder, options);
            handler.LinkDatabaseToProjectGroup(folder / "project.db", group);
        }
        if (!handler.Save())
            throw std::runtime_error("cannot write the projects file");
    }
    ~StorageFolder()
    {
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }
    const fs::path& Folder() const { return m_folder; }

private:
    fs::path m_folder;
};

const StorageFolder& Storage(bool withIndexes)
{
    if (withIndexes) {
        static const StorageFolder indexed(true);
        return indexed;
    }
    static const StorageFolder plain(false);
    return plain;
}

void BM_OpenStorageFolder(benchmark::State& state)
{
    SilentNotifier notifier;
    qv::ScopedNotifier scoped(notifier);
    const fs::path folder = Storage(state.range(0) != 0).Folder();
    int tasks = 0;
    double totalMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        qv::TProjectHandler handler;
        handler.SetProjectsDir(folder);
        if (!handler.LoadProjectGroups())
            state.SkipWithError("the projects file did not load");
        tasks = 0;
        for (const auto& group : handler.ProjectGroups()) {
            for (const auto& project : group->Projects())
                tasks += static_cast<int>(project->Tasks().size());
        }
        benchmark::DoNotOptimize(tasks);
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    if (tasks != kProjects * kTasksPerProject)
        state.SkipWithError("not every task was loaded");
    state.counters["tasks"] = tasks;
    state.counters["per_task_ms"] = totalMs / double(state.iterations()) / tasks;
}
BENCHMARK(BM_OpenStorageFolder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
