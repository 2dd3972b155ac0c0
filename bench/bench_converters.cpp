// The protocol tools on large inputs.
//
// ORG conversion: a generated seven-channel file of 50,000 lines (350,000
// receiver pairs, each with its golden-section depth search) into about
// 25 MB of protocol XML; `ratio` is the conversion's time over the time a
// plain std::ofstream needs to write the same bytes, both in the same run.
//
// Manager: an instrument's protocols folder of 200 files of about 50 KB on a
// stand-in over the loopback, read into the manager's tree; `ratio` is that
// time over the time the same link needs merely to fetch the same files, and
// `requests` is the SFTP requests of one build, from which the time on a
// LAN (1 to 5 ms per round trip) can be estimated. Needs root (the stand-in
// runs an sshd with a chroot); elsewhere it is skipped with the reason.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <string>

#include "instrument/InternalInstrument.h"
#include "instrument/SshClient.h"
#include "model/Errors.h"
#include "protocols/ORGConverter.h"
#include "protocols/ProtocolHandlingLogic.h"
#include "support/fixtures/StandInInstrument.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A private folder, removed at the end of the run.
struct TWork {
    fs::path Folder;
    TWork()
    {
        std::string templ = (fs::temp_directory_path() / "bench-converters-XXXXXX").string();
        if (::mkdtemp(templ.data()))
            Folder = templ;
    }
    ~TWork()
    {
        std::error_code ec;
        if (!Folder.empty())
            fs::remove_all(Folder, ec);
    }
};

fs::path WorkFolder()
{
    static const TWork work;
    return work.Folder;
}

void BM_ConvertSevenChannelOrg(benchmark::State& state)
{
    const fs::path folder = WorkFolder();
    {
        std::ofstream adr(folder / "line.adr", std::ios::binary);
        adr << "2 50 {bench}\n1 100\n100\n";
        for (int i = 1; i <= 100; ++i)
            adr << i << ' ' << i << ' ' << (i - 1) / 50 + 1 << '-' << (i - 1) % 50 + 1 << '\n';
        std::ofstream org(folder / "large.org", std::ios::binary);
        org << "1 7 7\nline Generated seven-channel protocol\n";
        for (int line = 0; line < 50000; ++line) {
            const int a = line % 80 + 1;
            org << a << ' ' << a + 1;
            for (int p = 0; p < 8; ++p)
                org << ' ' << a + 2 + p;
            org << (line % 100 == 0 ? " checked\n" : "\n");
        }
    }
    double convert = 0;
    double plain = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        qv::TORGConversion options;
        options.OrgFile = folder / "large.org";
        options.ProtocolFile = folder / "large.xml";
        auto start = Clock::now();
        const qv::TORGConversionResult result = qv::ConvertORGtoXML(options);
        convert += Seconds(start);
        if (!result.Written || result.Measurements != 350000) {
            state.SkipWithError("the conversion failed");
            return;
        }
        std::ifstream in(folder / "large.xml", std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        bytes = text.size();
        start = Clock::now();
        {
            std::ofstream out(folder / "plain.xml", std::ios::binary | std::ios::trunc);
            out.write(text.data(), std::streamsize(text.size()));
        }
        plain += Seconds(start);
    }
    state.counters["MB"] = double(bytes) / 1e6;
    state.counters["convert_s"] = convert / double(state.iterations());
    state.counters["plain_write_s"] = plain / double(state.iterations());
    state.counters["ratio"] = convert / plain;
}
BENCHMARK(BM_ConvertSevenChannelOrg)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ManagerTreeFromInstrument(benchmark::State& state)
{
    if (const std::string why = qv::test::StandInUnavailable(); !why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    qv::test::StandInInstrument standIn;
    qv::TInstrumentAccess access;
    access.Port = standIn.Port();
    access.User = qv::test::StandInInstrument::User();
    access.LinkPassword = qv::test::StandInInstrument::Password();
    access.KnownHostsFile = WorkFolder() / "known_hosts";
    qv::ScopedInstrumentAccess scopedAccess(access);
    qv::ScopedAppErrors errors;
    constexpr int kFiles = 200;
    std::string spread = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<Spread>\r\n<Name> s </Name>\r\n"
                         "<Description> bench </Description>\r\n<Cable>\r\n<Name> 1 </Name>\r\n";
    for (int e = 1; spread.size() < 50000; ++e)
        spread += "\r\n<Electrode>\r\n<Id> " + std::to_string(e) + " </Id>\r\n<X> " + std::to_string(e) +
                  " </X>\r\n<Name> 1-" + std::to_string(e) + " </Name>\r\n<SwitchAddress> 1 </SwitchAddress>\r\n"
                  "</Electrode>\r\n";
    spread += "</Cable>\r\n</Spread>\r\n";
    for (int i = 0; i < kFiles; ++i)
        standIn.WriteFile("/home/root/protocols/s" + std::to_string(i) + ".xml", spread);

    qv::TInternalInstrument instrument;
    if (!instrument.Connect(standIn.Host() + ":" + std::to_string(standIn.Port()))) {
        state.SkipWithError("cannot connect to the stand-in");
        return;
    }
    qv::TProtocolHandlingLogic logic(&instrument);
    qv::TKQComm& link = instrument.Connector();
    double tree = 0;
    double fetch = 0;
    std::uint64_t requests = 0;
    for (auto _ : state) {
        const std::uint64_t before = link.RequestCount();
        auto start = Clock::now();
        logic.LoadFromInstrument();
        tree += Seconds(start);
        requests = link.RequestCount() - before;
        if (logic.InstrumentTree().Children.size() != kFiles + 1) {
            state.SkipWithError("the tree does not show every spread");
            return;
        }
        start = Clock::now();
        for (int i = 0; i < kFiles; ++i)
            if (link.ReadTextFile("/home/root/protocols/s" + std::to_string(i) + ".xml").size() != spread.size()) {
                state.SkipWithError("a plain fetch failed");
                return;
            }
        fetch += Seconds(start);
    }
    state.counters["tree_s"] = tree / double(state.iterations());
    state.counters["fetch_s"] = fetch / double(state.iterations());
    state.counters["requests"] = double(requests);
    state.counters["ratio"] = tree / fetch;
}
BENCHMARK(BM_ManagerTreeFromInstrument)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
