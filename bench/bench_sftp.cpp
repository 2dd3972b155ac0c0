// File transfers from a stand-in instrument on the loopback: one 256 MiB file
// and a tree of 2,000 files of 256 KiB, each fetched by the program's SFTP
// client and, in the same run, by OpenSSH's own sftp client. The bytes are
// checked by hash; `ratio` is our throughput over OpenSSH's. The time to the
// first byte of a remote command (connect, key exchange, login, exec) is
// measured apart, since every remote command opens a connection of its own.
//
// Needs root (the stand-in runs an sshd with a chroot); elsewhere each
// benchmark is skipped with the reason.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "instrument/KQComm.h"
#include "instrument/SftpClient.h"
#include "instrument/SshClient.h"
#include "support/fixtures/StandInInstrument.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// 256 << 20 is 268,435,456 bytes, so the large file is 256 MiB and fills exactly 256 of
// FillPseudoRandom's 1 MiB blocks.
constexpr std::uint64_t kLargeBytes = 256ull << 20;
constexpr int kTreeFiles = 2000;
// 256 << 10 is 262,144 bytes, so the 2,000 tree files hold 524,288,000 bytes, 500 MiB in all.
constexpr std::size_t kTreeFileBytes = 256 << 10;

// Measured on the steady clock, so changes to the wall clock during a run do not bend the timings.
double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Each byte is XOR-ed into the state, which is then multiplied by the prime, reading 1 MiB at a
// time. A file that cannot be opened gives 0, and a read error ends the loop with the hash of the
// bytes read so far.
std::uint64_t Fnv1a(const fs::path& file)
{
    std::uint64_t hash = 1469598103934665603ull;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    std::vector<unsigned char> buffer(1 << 20);
    for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;)
        for (ssize_t i = 0; i < n; ++i)
            hash = (hash ^ buffer[std::size_t(i)]) * 1099511628211ull;
    ::close(fd);
    return hash;
}

void FillPseudoRandom(const fs::path& file, std::uint64_t size, std::uint64_t seed)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    std::vector<std::uint64_t> block(1 << 17);
    // The +1 keeps seed 0 from starting the xorshift state at zero, where it would stay zero; the
    // large file uses seed 1 and tree file i uses i + 2.
    std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (std::uint64_t written = 0; written < size;) {
        for (auto& v : block) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            v = x;
        }
        // The last block is cut to what remains: for a 262,144-byte tree file the single pass
        // writes 262,144 of the block's 1,048,576 bytes (131,072 words × 8).
        const std::uint64_t n = std::min<std::uint64_t>(size - written, block.size() * sizeof(std::uint64_t));
        out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(n));
        written += n;
    }
}

// One stand-in for the whole run, with the files to fetch.
struct Bench {
    // Stays null when StandInUnavailable gives a reason to skip; every benchmark checks Skip
    // before touching it.
    std::unique_ptr<qv::test::StandInInstrument> StandIn;
    fs::path Work;
    fs::path AskPass;
    std::uint64_t LargeHash = 0;
    std::vector<std::uint64_t> TreeHashes;
    std::string Skip;

    Bench()
    {
        Skip = qv::test::StandInUnavailable();
        if (!Skip.empty())
            return;
        StandIn = std::make_unique<qv::test::StandInInstrument>();
        // A private folder of its own: the askpass program written there holds a password.
        std::string templ = (fs::temp_directory_path() / "bench-sftp-XXXXXX").string();
        if (!::mkdtemp(templ.data())) {
            Skip = "cannot create a private working folder";
            return;
        }
        Work = templ;
        StandIn->MakeDir("/home/root/bench/tree");
        FillPseudoRandom(StandIn->HostPath("/home/root/bench/large.bin"), kLargeBytes, 1);
        // The large file's hash is taken once, through HostPath, and every download of either
        // client is compared with it; the tree hashes are taken later, in TheBench.
        LargeHash = Fnv1a(StandIn->HostPath("/home/root/bench/large.bin"));
        for (int i = 0; i < kTreeFiles; ++i) {
            const fs::path file = StandIn->HostPath("/home/root/bench/tree/f" + std::to_string(i) + ".raw");
            FillPseudoRandom(file, kTreeFileBytes, std::uint64_t(i) + 2);
        }
        // OpenSSH's client reads the password from an askpass program.
        AskPass = Work / "askpass";
        // The script prints the password. With SSH_ASKPASS_REQUIRE=force OpenSSH runs it even
        // though standard input is /dev/null, and DISPLAY is set only when it is absent.
        std::ofstream(AskPass) << "#!/bin/sh\necho '" << qv::test::StandInInstrument::Password() << "'\n";
        // owner_all replaces every permission bit with read, write and execute for the owner, so
        // the script can run and others cannot read it.
        fs::permissions(AskPass, fs::perms::owner_all);
        ::setenv("SSH_ASKPASS", AskPass.c_str(), 1);
        ::setenv("SSH_ASKPASS_REQUIRE", "force", 1);
        ::setenv("DISPLAY", ":0", 0);
    }
    ~Bench()
    {
        std::error_code ec;
        // Removal is skipped when Work was never made or VANTREL_KEEP_TEST_FILES is set; as
        // TheBench's static, this runs at program exit.
        if (!Work.empty() && !std::getenv("VANTREL_KEEP_TEST_FILES"))
            fs::remove_all(Work, ec);
    }

    qv::TSshEndpoint Endpoint() const
    {
        qv::TSshEndpoint e;
        e.Host = StandIn->Host();
        e.Port = StandIn->Port();
        e.User = qv::test::StandInInstrument::User();
        e.Password = qv::test::StandInInstrument::Password();
        e.KnownHostsFile = Work / "known_hosts";
        e.ConnectTimeoutMs = 10000;
        e.IdleTimeoutMs = 30000;
        return e;
    }

    // Options that make OpenSSH's clients log in with the password and keep
    // no trace of the stand-in.
    std::string OpenSshOptions(const char* portFlag) const
    {
        // sftp takes the port by -P and ssh by -p, hence the parameter. -F /dev/null keeps the
        // user's configuration out, and the known-hosts options accept the key without storing it.
        return std::string(" -F /dev/null -o BatchMode=no ") + portFlag + " " + std::to_string(StandIn->Port()) +
               " -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR"
               " -o PubkeyAuthentication=no -o PreferredAuthentications=password"
               // A stalled server ends the client instead of the run.
               " -o ConnectTimeout=30 -o ServerAliveInterval=10 -o ServerAliveCountMax=3";
    }
    std::string Destination() const { return " " + qv::test::StandInInstrument::User() + "@" + StandIn->Host(); }
    // Output is dropped and errors go to sftp.err for OpenSshError; stdin is /dev/null, so neither
    // client waits on the terminal.
    std::string Quietly() const { return " >/dev/null 2>" + (Work / "sftp.err").string() + " </dev/null"; }

    // OpenSSH's sftp with one batch command; true when it succeeded. (Its
    // option -b turns password logins off unless told otherwise first.)
    bool OpenSsh(const std::string& command) const
    {
        // The batch file is rewritten on each call, so only the latest command runs; std::system
        // gives 0 only when the shell reports a zero exit status.
        const fs::path batch = Work / "batch";
        std::ofstream(batch) << command << "\n";
        const std::string line = "sftp -q" + OpenSshOptions("-P") + " -b " + batch.string() + Destination() + Quietly();
        return std::system(line.c_str()) == 0;
    }
    std::string OpenSshError() const
    {
        std::ifstream in(Work / "sftp.err");
        // The whole of sftp.err, which holds the stderr of the latest OpenSSH run.
        return "OpenSSH's sftp failed: " + std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Needs TreeHashes filled by TheBench. It stops at the first file whose hash differs, and a
    // missing file hashes to 0.
    bool TreeIntact(const fs::path& folder) const
    {
        for (int i = 0; i < kTreeFiles; ++i)
            if (Fnv1a(folder / ("f" + std::to_string(i) + ".raw")) != TreeHashes[std::size_t(i)])
                return false;
        return true;
    }
};

// The Bench is built on the first call and lives until exit. TreeHashes is empty only on that
// first call, so the 2,000 tree hashes are taken once, and only when no skip was asked for.
Bench& TheBench()
{
    static Bench bench;
    if (bench.TreeHashes.empty() && bench.Skip.empty())
        for (int i = 0; i < kTreeFiles; ++i)
            bench.TreeHashes.push_back(
                Fnv1a(bench.StandIn->HostPath("/home/root/bench/tree/f" + std::to_string(i) + ".raw")));
    return bench;
}

// Our client: connect, log in, start SFTP, then `fetch`.
template <class Fetch>
bool Ours(const Bench& bench, Fetch&& fetch)
{
    // Each step runs only after the one before it succeeded, and a new client per call makes every
    // timed fetch include connect and login.
    qv::TSftpClient client;
    return client.Connect(bench.Endpoint()) && client.AuthenticatePw() && client.InitializeSftp() && fetch(client);
}

void Report(benchmark::State& state, double bytes, double ours, double openssh)
{
    // MiB/s is bytes over seconds over 1,048,576. The ratio is OpenSSH's time over ours, which
    // equals our throughput over theirs: 768 MiB in 6 s by ours and 4.8 s by OpenSSH gives 128 and
    // 160 MiB/s and a ratio of 0.8.
    state.counters["ours_MiBps"] = bytes / ours / (1 << 20);
    state.counters["openssh_MiBps"] = bytes / openssh / (1 << 20);
    state.counters["ratio"] = openssh / ours;
}

void BM_LargeFile(benchmark::State& state)
{
    Bench& bench = TheBench();
    if (!bench.Skip.empty()) {
        state.SkipWithError(bench.Skip.c_str());
        return;
    }
    const fs::path target = bench.Work / "large.bin";
    double ours = 0, openssh = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        const bool ok = Ours(bench, [&](qv::TSftpClient& c) { return c.DownloadFile("/home/root/bench/large.bin", target); });
        const double t = Seconds(start);
        // Only our download sets the iteration time; OpenSSH's time is summed apart for Report.
        state.SetIterationTime(t);
        ours += t;
        // A failed download or wrong bytes ends the benchmark instead of reporting a speed for a
        // bad transfer.
        if (!ok || Fnv1a(target) != bench.LargeHash) {
            state.SkipWithError("our download differs");
            return;
        }
        // Removed so OpenSSH's get must write the file anew and its check cannot pass on our copy.
        fs::remove(target);
        start = Clock::now();
        const bool theirs = bench.OpenSsh("get /home/root/bench/large.bin " + target.string());
        openssh += Seconds(start);
        if (!theirs || Fnv1a(target) != bench.LargeHash) {
            state.SkipWithError(bench.OpenSshError().c_str());
            return;
        }
        fs::remove(target);
    }
    // With 3 iterations each client is credited with 3 × 256 MiB = 768 MiB.
    Report(state, double(kLargeBytes) * double(state.iterations()), ours, openssh);
}
BENCHMARK(BM_LargeFile)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Tree(benchmark::State& state)
{
    Bench& bench = TheBench();
    if (!bench.Skip.empty()) {
        state.SkipWithError(bench.Skip.c_str());
        return;
    }
    const fs::path target = bench.Work / "tree";
    double ours = 0, openssh = 0;
    for (auto _ : state) {
        // DownloadFile writes to target / name, so the folder is made before the clock starts.
        fs::create_directories(target);
        auto start = Clock::now();
        const bool ok = Ours(bench, [&](qv::TSftpClient& c) {
            const auto entries = c.ReadDir("/home/root/bench/tree");
            if (!entries)
                return false;
            // Only regular files are fetched; other entries in the listing are passed over.
            for (const auto& e : *entries)
                if (e.IsRegular && !c.DownloadFile("/home/root/bench/tree/" + e.Name, target / e.Name))
                    return false;
            return true;
        });
        const double t = Seconds(start);
        state.SetIterationTime(t);
        ours += t;
        if (!ok || !bench.TreeIntact(target)) {
            state.SkipWithError("our tree differs");
            return;
        }
        // Emptied so that the check after OpenSSH's recursive get can pass only on files that
        // OpenSSH wrote.
        fs::remove_all(target);
        start = Clock::now();
        const bool theirs = bench.OpenSsh("get -r /home/root/bench/tree " + target.string());
        openssh += Seconds(start);
        if (!theirs || !bench.TreeIntact(target)) {
            state.SkipWithError(bench.OpenSshError().c_str());
            return;
        }
        fs::remove_all(target);
    }
    // Each iteration moves 2,000 × 262,144 bytes = 500 MiB, so 3 iterations count 1,500 MiB.
    Report(state, double(kTreeFiles) * double(kTreeFileBytes) * double(state.iterations()), ours, openssh);
    // Files per second over our time only: 6,000 files in 12 s gives 500.
    state.counters["ours_files_per_s"] = double(kTreeFiles) * double(state.iterations()) / ours;
}
BENCHMARK(BM_Tree)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// Connect, key exchange, login and the first byte of a command's output.
void BM_CommandFirstByte(benchmark::State& state)
{
    Bench& bench = TheBench();
    if (!bench.Skip.empty()) {
        state.SkipWithError(bench.Skip.c_str());
        return;
    }
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = Clock::now();
        // RunSshCommand opens its own connection, so each of the 50 samples pays the whole
        // connect, key exchange and login.
        const qv::TExecResult r = qv::RunSshCommand(bench.Endpoint(), "echo x");
        const double t = Seconds(start);
        state.SetIterationTime(t);
        times.push_back(t);
        if (!r.Succeeded() || r.Output != "x\n") {
            state.SkipWithError("the command failed");
            return;
        }
    }
    // After sorting, the median is element size/2 and p95 is element size×95/100, capped at the
    // last; with 50 samples these are indices 25 and 47.
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2] * 1000;
    state.counters["p95_ms"] = times[std::min(times.size() - 1, times.size() * 95 / 100)] * 1000;
}
BENCHMARK(BM_CommandFirstByte)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same with OpenSSH's ssh client, for comparison.
void BM_CommandFirstByteOpenSsh(benchmark::State& state)
{
    Bench& bench = TheBench();
    if (!bench.Skip.empty()) {
        state.SkipWithError(bench.Skip.c_str());
        return;
    }
    // The line is built once. echo's output is dropped, so only ssh's exit status shows success.
    const std::string line = "ssh" + bench.OpenSshOptions("-p") + bench.Destination() + " echo x" + bench.Quietly();
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = Clock::now();
        const bool ok = std::system(line.c_str()) == 0;
        const double t = Seconds(start);
        state.SetIterationTime(t);
        times.push_back(t);
        if (!ok) {
            state.SkipWithError(bench.OpenSshError().c_str());
            return;
        }
    }
    std::sort(times.begin(), times.end());
    // With 20 samples the median is index 10.
    state.counters["median_ms"] = times[times.size() / 2] * 1000;
}
BENCHMARK(BM_CommandFirstByteOpenSsh)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// Listing an instrument with 100 projects of 20 full-waveform folders with
// 10 files each, without and with the data files.
void BM_ReadProjects(benchmark::State& state)
{
    Bench& bench = TheBench();
    if (!bench.Skip.empty()) {
        state.SkipWithError(bench.Skip.c_str());
        return;
    }
    const bool withDataFiles = state.range(0) != 0;
    const std::string projects = bench.StandIn->ProjectsPath();
    // Function-static, so the 100 projects are written by whichever of the two runs comes first
    // and are reused by the other.
    static bool made = false;
    if (!made) {
        for (int p = 0; p < 100; ++p) {
            const std::string project = projects + "P" + std::to_string(p) + "/";
            bench.StandIn->WriteFile(project + "project_name.txt", "Project " + std::to_string(p));
            bench.StandIn->WriteFile(project + "project.db", std::string(4096, 'd'));
            // 20 folders × 10 files in each of 100 projects make the 20,000 .raw files that the
            // listing must count when data files are included.
            for (int f = 0; f < 20; ++f)
                for (int n = 0; n < 10; ++n)
                    bench.StandIn->WriteFile(project + "RawData/FW" + std::to_string(f) + "/0001-00000" +
                                                 std::to_string(n) + ".raw",
                                             "r");
        }
        made = true;
    }
    qv::TInstrumentAccess access;
    access.Port = bench.StandIn->Port();
    access.User = qv::test::StandInInstrument::User();
    access.LinkPassword = qv::test::StandInInstrument::Password();
    access.KnownHostsFile = bench.Work / "known_hosts";
    qv::ScopedInstrumentAccess scoped(access);
    qv::TKQComm link;
    link.SetHostname(bench.StandIn->Host() + ":" + std::to_string(bench.StandIn->Port()));
    // The link is set up once, before the loop, so its setup is not part of the timed listings.
    if (!link.InitComm()) {
        state.SkipWithError("cannot connect");
        return;
    }
    std::uint64_t requests = 0;
    for (auto _ : state) {
        qv::TKQProjects list;
        // The SFTP requests of one listing are the difference in the count around ReadProjects;
        // the last iteration's value is reported.
        const std::uint64_t before = link.RequestCount();
        if (!link.ReadProjects(projects, withDataFiles, list) || list.Count() != 100 ||
            list.TotalNoOfFiles() != (withDataFiles ? 20000 : 0)) {
            state.SkipWithError("wrong listing");
            return;
        }
        requests = link.RequestCount() - before;
    }
    state.counters["sftp_requests"] = double(requests);
}
// Argument 0 lists without data files and 1 with them; there is no manual time, so the library
// times the whole loop body.
BENCHMARK(BM_ReadProjects)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
