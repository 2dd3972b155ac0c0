// Starting the program.
//
// BM_StartToExplorerDrawn: the main window created, shown and its explorer
// drawn (offscreen) over a storage of 20 projects of 10 tasks, against the
// core's own load of the same storage (projects and instruments files) in the
// same iteration: `ratio` = window / core. Goal: ratio <= 1.5 and the whole
// start under 1.5 s (`window_ms`).
//
// BM_SecondStartRefused: a second start of the real program while one runs,
// from launching it until it has ended and the running window has logged that
// it was asked to come forward; against launching /bin/true, the cost of any
// process start (`ratio`). Goal: under 300 ms (`ms`).
//
// BM_ErrorLogAppend: 10,000 entries written to an error log that already
// holds 50 MB, against the same entries written to an empty log: `ratio` near
// 1 means the cost does not grow with the log. Goal: under 0.5 s (`ms`).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "app/MainForm.h"
#include "app/RunningInstance.h"
#include "app/ProjectExplorer.h"
#include "app/logic/ErrorLogWriter.h"
#include "controllers/ProjectHandler.h"
#include "instrument/InstrumentHandler.h"
#include "model/AppIni.h"
#include "model/Errors.h"
#include "model/Folders.h"
#include "model/TextFile.h"
#include "model/UserNotifier.h"
#include "support/fixtures/ProjectDbBuilder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// 200 tasks in all, read both by the core load and by the window.
constexpr int kProjects = 20;
constexpr int kTasksPerProject = 10;

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Questions and messages are not for this run.
class SilentNotifier : public qv::UserNotifier {
public:
    // Messages go to stderr, so a failing load still shows in the run's output.
    void Show(qv::TMessageKind, std::string_view text, std::string_view) override
    {
        std::cerr << "message: " << text << '\n';
    }
    // Every question is answered no, so no dialog waits for a user during timing.
    qv::TAnswer Ask(std::string_view, bool, std::string_view) override { return qv::TAnswer::aNo; }
};

// mkdtemp replaces the XXXXXX in place and creates the folder for the owner only; the filled-in
// path is returned, and a failure throws.
fs::path MakeFolder(const char* prefix)
{
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    return pattern;
}

// A scratch folder with a storage of sample projects and settings that point at it.
class Scratch {
public:
    Scratch() : m_root(MakeFolder("bench-startup"))
    {
        const fs::path storage = Storage();
        qv::TProjectHandler handler;
        handler.SetProjectsDir(storage);
        auto& group = *handler.ProjectGroups().emplace_back(std::make_unique<qv::TInternalProjectGroup>("Bench", storage));
        for (int p = 0; p < kProjects; ++p) {
            qv::test::SampleProjectOptions options;
            options.tasks = kTasksPerProject;
            options.projectName = "Survey " + std::to_string(p + 1);
            const fs::path folder = storage / ("P" + std::to_string(p + 1));
            qv::test::WriteSampleProject(folder, options);
            handler.LinkDatabaseToProjectGroup(folder / "project.db", group);
        }
        // A projects file that fails to save throws, so no benchmark runs on a storage without
        // one.
        if (!handler.Save())
            throw std::runtime_error("cannot write the projects file");
        // An instruments file is written beside the projects file, since both the core load below
        // and the program read it.
        qv::TInstrumentHandler instruments;
        instruments.SetProjectsDir(storage);
        instruments.Save();

        std::vector<std::string> lines;
        // Every default line is kept except three, found by prefix: rfind from position 0 matches
        // only at the start of a line.
        for (std::string line : qv::TAppIni::DefaultIniLines()) {
            if (line.rfind("ProjTreeBaseLocation=", 0) == 0)
                line = "ProjTreeBaseLocation=2";
            else if (line.rfind("ProjTreeDir=", 0) == 0)
                line = "ProjTreeDir=" + storage.string();
            else if (line.rfind("DebugLog=", 0) == 0)
                line = "DebugLog=1";
            lines.push_back(line);
        }
        // The settings go under data/QuendalineKQ. BM_SecondStartRefused points XDG_DATA_HOME at
        // data and reads the program's ErrLog.txt from this same folder.
        fs::create_directories(AppData());
        qv::WriteTextLinesAtomic(AppData() / "VantrelApp.ini", lines);
    }
    ~Scratch()
    {
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    fs::path Root() const { return m_root; }
    fs::path Storage() const { return m_root / "storage"; }
    fs::path AppData() const { return m_root / "data/QuendalineKQ"; }

private:
    fs::path m_root;
};

// Made on first use and shared by the first two benchmarks; its destructor removes the whole
// scratch folder at exit.
const Scratch& SharedScratch()
{
    static const Scratch scratch;
    return scratch;
}

void BM_StartToExplorerDrawn(benchmark::State& state)
{
    SilentNotifier notifier;
    qv::ScopedNotifier scoped(notifier);
    const Scratch& scratch = SharedScratch();
    double windowMs = 0;
    double coreMs = 0;
    for (auto _ : state) {
        // The core alone: both files of the storage.
        auto start = Clock::now();
        {
            qv::TProjectHandler projects;
            projects.SetProjectsDir(scratch.Storage());
            if (!projects.LoadProjectGroups())
                state.SkipWithError("the projects file did not load");
            qv::TInstrumentHandler instruments;
            instruments.SetProjectsDir(scratch.Storage());
            instruments.Load();
        }
        coreMs += MsSince(start);

        qv::ScopedAppErrors errors;
        // The folders are set up before the clock restarts, so only creating, showing and drawing
        // the window are timed.
        qv::AppFolders folders = qv::FoldersFromEnvironment();
        folders.CommonAppData = scratch.AppData();
        folders.TempFolder = scratch.Root() / "olma";
        fs::create_directories(folders.TempFolder);
        qv::ScopedFolders scopedFolders(folders);
        start = Clock::now();
        auto window = std::make_unique<qv::TfQuendalineUtilitySoftwareMain>();
        window->show();
        // Events are processed in slices of at most 5 ms until the window reports that it has
        // started.
        while (!window->Started())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Drawn: the explorer has painted once.
        window->Explorer()->repaint();
        windowMs += MsSince(start);
        // Checked after the clock is read, so the check adds nothing to window_ms.
        if (!window->StorageReady())
            state.SkipWithError("the storage did not load");
        // The window is closed and destroyed, so each iteration starts with none.
        window->close();
        window.reset();
    }
    const double n = double(state.iterations());
    state.counters["window_ms"] = windowMs / n;
    state.counters["core_ms"] = coreMs / n;
    // Both sums cover the same iterations; 900 ms for the window against 700 ms for the core gives
    // a ratio of about 1.29.
    state.counters["ratio"] = windowMs / coreMs;
}
BENCHMARK(BM_StartToExplorerDrawn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_SecondStartRefused(benchmark::State& state)
{
    const Scratch& scratch = SharedScratch();
    const fs::path runtime = scratch.Root() / "run";
    fs::create_directories(runtime);
    // The runtime folder is made owner-only, as XDG_RUNTIME_DIR requires.
    fs::permissions(runtime, fs::perms::owner_all);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child reads the scratch settings through XDG_DATA_HOME, is looked for by
    // InstanceListening in the runtime folder, and draws offscreen without a display.
    env.insert("XDG_DATA_HOME", QString::fromStdString((scratch.Root() / "data").string()));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.string()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    auto launch = [&](QProcess& p, const QString& program) {
        p.setProcessEnvironment(env);
        p.start(program, {});
        p.waitForStarted(5000);
    };
    const fs::path log = scratch.AppData() / "ErrLog.txt";
    // Counts the log lines that name an activation by a second instance; this is 0 while the log
    // does not exist.
    auto activations = [&] {
        int n = 0;
        if (fs::exists(log))
            for (const auto& line : qv::ReadTextLines(log))
                n += line.find("activated by second instance") != std::string::npos;
        return n;
    };

    QProcess first;
    launch(first, QStringLiteral(QV_PROGRAM));
    // Up once its socket answers.
    auto listening = [&] { return qv::test::InstanceListening(runtime); };
    QElapsedTimer up;
    up.start();
    // Polls every 20 ms, for up to 30 s, until the first instance answers.
    while (!listening() && up.elapsed() < 30000)
        QThread::msleep(20);
    if (!listening()) {
        state.SkipWithError("the first instance never listened");
        // A first instance that never listened is killed, so it does not outlive the run.
        first.kill();
        first.waitForFinished();
        return;
    }

    double refusedMs = 0;
    double trueMs = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        QProcess baseline;
        // Launching /bin/true and waiting for it to end gives the cost of starting any process,
        // the ratio's denominator.
        launch(baseline, QStringLiteral("/bin/true"));
        baseline.waitForFinished(5000);
        trueMs += MsSince(start);

        // The count before the launch, so the new activation shows as a rise in the count.
        const int before = activations();
        start = Clock::now();
        QProcess second;
        launch(second, QStringLiteral(QV_PROGRAM));
        second.waitForFinished(5000);
        // Once the second process has ended, this polls every 0.5 ms for the running window's log
        // line and gives up 5 s after launch; a timeout is included in the time.
        while (activations() == before && MsSince(start) < 5000)
            QThread::usleep(500);
        refusedMs += MsSince(start);
        if (second.exitCode() != 0)
            state.SkipWithError("the second start did not end quietly");
    }
    // terminate asks the first instance to end; kill follows only if it has not ended within 5 s.
    first.terminate();
    if (!first.waitForFinished(5000))
        first.kill();
    const double n = double(state.iterations());
    state.counters["ms"] = refusedMs / n;
    state.counters["process_start_ms"] = trueMs / n;
    state.counters["ratio"] = refusedMs / trueMs;
}
BENCHMARK(BM_SecondStartRefused)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_ErrorLogAppend(benchmark::State& state)
{
    constexpr int kEntries = 10000;
    const fs::path folder = MakeFolder("bench-errlog");
    const fs::path big = folder / "big" / "ErrLog.txt";
    const fs::path empty = folder / "empty" / "ErrLog.txt";
    fs::create_directories(big.parent_path());
    fs::create_directories(empty.parent_path());
    // One formatted entry with its CRLF ending, repeated to fill the big log.
    const std::string line = qv::TError(qv::eErrorLog, qv::eErrSevInfo, "A line of the size the log usually holds",
                                        "Mainform", "FormCreate")
                                 .AsStringDebug() +
                             "\r\n";
    // Each call uses a new TErrors and TErrorLogWriter on the file and times only the 10,000 Add
    // calls; the writer gets every entry through the OnNewError hook.
    auto write = [&](const fs::path& file) {
        qv::TErrors errors;
        qv::TErrorLogWriter writer(file);
        errors.SetOnNewError([&](qv::TErrors& sender, const qv::TError& e) { writer.OnNewError(sender, e); });
        const auto start = Clock::now();
        for (int i = 0; i < kEntries; ++i)
            errors.Add(qv::eErrorLog, qv::eErrSevInfo, "Entry number " + std::to_string(i), "Bench", "Append");
        return MsSince(start);
    };
    double bigMs = 0;
    double emptyMs = 0;
    for (auto _ : state) {
        // Untimed: the big log is rebuilt each iteration, since the previous iteration's writes
        // made it grow.
        state.PauseTiming();
        {
            std::ofstream out(big, std::ios::binary | std::ios::trunc);
            std::string block;
            // The block grows by whole lines until it holds 1 MiB, and blocks are written until at
            // least 50 MiB are out: with a 1,048,600-byte block that takes 50 blocks, 52,430,000
            // bytes.
            while (block.size() < (1u << 20))
                block += line;
            for (std::size_t written = 0; written < 50u * 1024 * 1024; written += block.size())
                out << block;
        }
        // Removed so the second write starts from an empty log in every iteration.
        fs::remove(empty);
        state.ResumeTiming();
        bigMs += write(big);
        emptyMs += write(empty);
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    const double n = double(state.iterations());
    // Both sums come from write's own clock, so they leave out the log rebuild as well as the
    // library's paused time.
    state.counters["ms"] = bigMs / n;
    state.counters["empty_log_ms"] = emptyMs / n;
    state.counters["ratio"] = bigMs / emptyMs;
}
BENCHMARK(BM_ErrorLogAppend)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    // The offscreen platform is used only when no platform was chosen.
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QApplication must exist before any window is made, and it removes its own options from argc
    // and argv before the benchmark library reads the rest.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
