// A whole project downloaded from a stand-in instrument on the loopback into a
// project group: a 50 MB project database and 2,000 raw-data files in eight
// full-waveform folders, about 500 MB in all. The program connects, lists
// the projects, reads the folder sizes, fetches every file, adds the project
// to the group, saves the projects file and reloads the groups; in the same
// run OpenSSH's sftp fetches the same tree from the same server. The bytes
// are checked by hash; `ratio` is OpenSSH's time over ours.
//
// Needs root (the stand-in runs an sshd with a chroot); elsewhere the
// benchmark is skipped with the reason.

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "controllers/ProjectHandler.h"
#include "controllers/StatusBarController.h"
#include "instrument/InternalInstrument.h"
#include "instrument/ProjectDownload.h"
#include "instrument/SshClient.h"
#include "instrument/DownloadTestSupport.h"
#include "model/Errors.h"
#include "support/fixtures/ProjectDbBuilder.h"
#include "support/fixtures/StandInInstrument.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRawFiles = 2000;
constexpr int kFolders = 8;
constexpr std::size_t kRawBytes = 225 * 1000;
constexpr std::size_t kPadBytes = 50'000'000;

// What the download logs and asks: nothing is asked in a clean run.
class QuietUi : public qv::TDownloadUi {
public:
    qv::TAnswer Ask(qv::TDownloadQuestion, std::string_view) override { return qv::TAnswer::aNo; }
    void Show(qv::TMessageKind, std::string_view text) override { Shown += std::string(text) + "\n"; }
    std::optional<std::string> ChooseFolder(std::string_view, std::string_view) override { return std::nullopt; }
    void ClearLog() override {}
    int AddLine(std::string_view) override { return 0; }
    void ExtendLine(int, std::string_view) override {}
    void Progress(const qv::TDownloadProgress&) override {}
    std::string Shown;
};

class SilentNotifier : public qv::UserNotifier, public qv::DebugTrace {
public:
    void Show(qv::TMessageKind, std::string_view, std::string_view) override {}
    qv::TAnswer Ask(std::string_view, bool, std::string_view) override { return qv::TAnswer::aNo; }
    void Trace(std::string_view) override {}
};

struct Fixture {
    std::unique_ptr<qv::test::StandInInstrument> StandIn;
    fs::path Work;
    std::map<std::string, std::uint64_t> Hashes;  // relative path below the project folder
    std::uint64_t Bytes = 0;
    std::string Skip;

    Fixture()
    {
        Skip = qv::test::StandInUnavailable();
        if (!Skip.empty())
            return;
        StandIn = std::make_unique<qv::test::StandInInstrument>();
        std::string templ = (fs::temp_directory_path() / "bench-download-XXXXXX").string();
        if (!::mkdtemp(templ.data())) {
            Skip = "cannot create a private working folder";
            return;
        }
        Work = templ;
        const std::string project = StandIn->ProjectsPath() + "P1/";
        const fs::path host = StandIn->HostPath(project);
        StandIn->MakeDir(project + "RawData");
        // A real project database, padded to the size of a long field day.
        qv::test::SampleProjectOptions options;
        options.tasks = 2;
        qv::test::WriteSampleProject(host, options);
        qv::test::ExecSql(host / "project.db", "CREATE TABLE Padding(b BLOB); INSERT INTO Padding VALUES(randomblob(" +
                                                   std::to_string(kPadBytes) + "));");
        std::string bytes(kRawBytes, '\0');
        for (int i = 0; i < kRawFiles; ++i) {
            const std::string folder = "RawData/FW" + std::to_string(i % kFolders + 1);
            fs::create_directories(host / folder);
            std::uint64_t x = std::uint64_t(i) * 0x9E3779B97F4A7C15ull + 1;
            for (std::size_t k = 0; k + 8 <= bytes.size(); k += 8) {
                x ^= x << 13;
                x ^= x >> 7;
                x ^= x << 17;
                std::memcpy(&bytes[k], &x, 8);
            }
            std::ofstream(host / folder / ("m" + std::to_string(i) + (i % 2 ? ".txt" : ".raw")), std::ios::binary)
                .write(bytes.data(), std::streamsize(bytes.size()));
        }
        for (const auto& e : fs::recursive_directory_iterator(host)) {
            if (!e.is_regular_file())
                continue;
            Hashes[fs::relative(e.path(), host).generic_string()] = qv::test::FileHash(e.path());
            Bytes += e.file_size();
        }
        const fs::path askPass = Work / "askpass";
        std::ofstream(askPass) << "#!/bin/sh\necho '" << qv::test::StandInInstrument::Password() << "'\n";
        fs::permissions(askPass, fs::perms::owner_all);
        ::setenv("SSH_ASKPASS", askPass.c_str(), 1);
        ::setenv("SSH_ASKPASS_REQUIRE", "force", 1);
        ::setenv("DISPLAY", ":0", 0);
    }
    ~Fixture()
    {
        std::error_code ec;
        if (!Work.empty())
            fs::remove_all(Work, ec);
    }

    // The files of a downloaded project: the raw data is flat in "Rawdata".
    bool Intact(const fs::path& folder, bool flat) const
    {
        for (const auto& [path, hash] : Hashes) {
            fs::path local = folder / path;
            if (flat && path.starts_with("RawData/"))
                local = folder / "Rawdata" / fs::path(path).filename();
            // The program adds tables of its own to a database once a group opens it.
            if (path == "project.db" && flat)
                continue;
            if (qv::test::FileHash(local) != hash)
                return false;
        }
        return true;
    }

    bool OpenSshGet(const fs::path& target) const
    {
        const fs::path batch = Work / "batch";
        std::ofstream(batch) << "get -r " << StandIn->ProjectsPath() << "P1 " << target.string() << "\n";
        const std::string line =
            "sftp -q -F /dev/null -o BatchMode=no -P " + std::to_string(StandIn->Port()) +
            " -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR"
            " -o PubkeyAuthentication=no -o PreferredAuthentications=password -b " +
            batch.string() + " " + qv::test::StandInInstrument::User() + "@" + StandIn->Host() + " >/dev/null 2>&1 </dev/null";
        return std::system(line.c_str()) == 0;
    }
};

Fixture& TheFixture()
{
    static Fixture fixture;
    return fixture;
}

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void BM_ProjectDownload(benchmark::State& state)
{
    Fixture& f = TheFixture();
    if (!f.Skip.empty()) {
        state.SkipWithError(f.Skip.c_str());
        return;
    }
    SilentNotifier notifier;
    qv::ScopedNotifier scopedNotifier(notifier, notifier);
    qv::ScopedAppErrors errors;
    qv::TInstrumentAccess access;
    access.Port = f.StandIn->Port();
    access.User = qv::test::StandInInstrument::User();
    access.LinkPassword = qv::test::StandInInstrument::Password();
    access.ShellPassword = access.LinkPassword;
    access.KnownHostsFile = f.Work / "known_hosts";
    qv::ScopedInstrumentAccess scopedAccess(access);
    const std::string address = f.StandIn->Host() + ":" + std::to_string(f.StandIn->Port());

    double ours = 0, openssh = 0;
    for (auto _ : state) {
        const fs::path store = f.Work / "store";
        const fs::path start = f.Work / "start";
        fs::create_directories(store);
        qv::TProjectHandler handler;
        handler.SetProjectsDir(store);
        handler.ProjectGroups().push_back(std::make_unique<qv::TInternalProjectGroup>("Field", store));
        handler.Save();

        auto begin = Clock::now();
        qv::TInternalInstrument instrument;
        bool ok = instrument.Connect(address) && instrument.ReadProjects(false) && instrument.KQProjects().Count() == 1;
        QuietUi ui;
        qv::TDownloadResult result;
        if (ok) {
            qv::TInstrumentDownloadLink link(instrument);
            qv::TDownloadOptions options;
            options.StartFolder = start.string();
            options.IncludeFullWaveform = true;
            options.AddToProjectGroup = true;
            options.GroupIndex = 0;
            options.BackupRoot = f.Work / "backup";
            qv::TProjectDownload download(link, handler, ui, options);
            result = download.Run({instrument.KQProjects().Item(0)});
        }
        const double t = Since(begin);
        state.SetIterationTime(t);
        ours += t;
        const fs::path dest = ok ? instrument.KQProjects().Item(0)->DestPath : fs::path();
        if (!ok || result.ProjectsComplete != 1 || !result.Reloaded || !f.Intact(dest, true)) {
            state.SkipWithError(("our download is incomplete: " + ui.Shown).c_str());
            return;
        }
        instrument.DisConnect();
        fs::remove_all(start);
        fs::remove_all(store);

        const fs::path target = f.Work / "openssh";
        begin = Clock::now();
        const bool theirs = f.OpenSshGet(target);
        openssh += Since(begin);
        if (!theirs || !f.Intact(target, false)) {
            state.SkipWithError("OpenSSH's sftp failed");
            return;
        }
        fs::remove_all(target);
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const double bytes = double(f.Bytes) * double(state.iterations());
    state.counters["ours_MBps"] = bytes / ours / 1e6;
    state.counters["openssh_MBps"] = bytes / openssh / 1e6;
    state.counters["ours_files_per_s"] = double(f.Hashes.size()) * double(state.iterations()) / ours;
    // Files stream to disk: the peak stays far below the project's size
    // (the fixture's own 50 MB database blob sets most of it).
    state.counters["peak_rss_MB"] = double(usage.ru_maxrss) / 1024.0;
    state.counters["ratio"] = openssh / ours;
}
BENCHMARK(BM_ProjectDownload)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
