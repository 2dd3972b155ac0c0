// Every wait of the link on a server that misbehaves ends by itself: stalled
// reads, replies that trickle in, files without a size, listings and commands
// without an end. Each call runs against the deadline of the test: a call
// that would wait for ever fails it (the server is then killed).

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <malloc.h>
#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "instrument/KQComm.h"
#include "instrument/SftpClient.h"
#include "instrument/live/LocalFiles.h"
#include "support/fixtures/MisbehavingServer.h"
#include "support/isolated_environment.h"

#if defined(__SANITIZE_ADDRESS__)
#define QV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef QV_ADDRESS_SANITIZER
#define QV_ADDRESS_SANITIZER 0
#endif
#if QV_ADDRESS_SANITIZER
// The sanitizer's own count of the blocks the program has not freed.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

constexpr int kIdleMs = 1000;
constexpr int kDeadlineMs = 1500;
// Far beyond the time-outs above, far below a hang.
constexpr auto kTestDeadline = 10s;

bool Open(TSftpClient& client, const MisbehavingServer& server)
{
    return client.Connect(server.Endpoint(kIdleMs, kDeadlineMs)) && client.AuthenticatePw() && client.InitializeSftp();
}

// Downloads "/P1/RawData/a.raw" into `local`; false when that did not end within the test's deadline.
bool DownloadWithin(MisbehavingServer& server, TSftpClient& client, const std::filesystem::path& local,
                    bool& downloaded, const TTransferControl* control = nullptr)
{
    return server.Within(kTestDeadline, [&] { downloaded = client.DownloadFile("/P1/RawData/a.raw", local / "a.raw", control); });
}

}  // namespace

TEST(LinkDeadlines, StalledOrTricklingRepliesFailTheDownloadAndCloseTheSession)
{
    QV_REQUIRE_MISBEHAVING_SERVER();
    // "drain-hang": the first read fails, the others are never answered and
    // stray statuses keep arriving; "trickle": the reply comes a byte at a time.
    for (const char* scenario : {"drain-hang", "trickle"}) {
        SCOPED_TRACE(scenario);
        MisbehavingServer server({scenario});
        TSftpClient client;
        ASSERT_TRUE(Open(client, server)) << client.LastErrorText();
        const auto local = makeTempFolder("stalled");
        bool downloaded = true;
        ASSERT_TRUE(server.Within(kTestDeadline, [&] {
            downloaded = client.DownloadFile("/projects/P1/RawData/a.raw", local / "a.raw");
        })) << "the download did not end";
        EXPECT_FALSE(downloaded);
        EXPECT_THAT(client.LastErrorText(), HasSubstr("Cannot download /projects/P1/RawData/a.raw"));
        // The conversation cannot be trusted any more: the next call connects anew.
        EXPECT_FALSE(client.IsConnected());
        EXPECT_TRUE(Listing(local).empty());
    }
}

TEST(LinkDeadlines, ASlowLinkThatKeepsSendingIsNotCutOff)
{
    QV_REQUIRE_MISBEHAVING_SERVER();
    // Each 64 KiB reply takes 1.6 s, longer than the idle time-out, but its
    // bytes keep coming.
    MisbehavingServer server({"slow-link"});
    TSftpClient client;
    ASSERT_TRUE(Open(client, server)) << client.LastErrorText();
    const auto local = makeTempFolder("slow");
    bool downloaded = false;
    ASSERT_TRUE(server.Within(kTestDeadline, [&] {
        downloaded = client.DownloadFile("/projects/P1/RawData/a.raw", local / "a.raw");
    })) << "the download did not end";
    EXPECT_TRUE(downloaded) << client.LastErrorText();
    EXPECT_EQ(std::filesystem::file_size(local / "a.raw"), 96u * 1024u);
}

TEST(LinkDeadlines, ListedSizeOrLimitBoundsTheDownloadOfAFileWithoutSize)
{
    QV_REQUIRE_MISBEHAVING_SERVER();
    MisbehavingServer fiveThousand({"unsized", 5000});
    MisbehavingServer endless({"unsized", -1});
    struct Case {
        const char* Name;
        MisbehavingServer* Server;
        std::optional<std::uint64_t> Listed;
        std::uint64_t Limit;
        bool Downloaded;
        const char* Error;
    };
    const std::uint64_t largest = TTransferControl().MaxUnsizedBytes;
    const Case cases[] = {
        {"listed size right", &fiveThousand, 5000, largest, true, ""},
        {"no size anywhere, below the limit", &fiveThousand, std::nullopt, largest, true, ""},
        {"no size anywhere, no limit", &fiveThousand, std::nullopt, UINT64_MAX, true, ""},
        {"longer than listed", &fiveThousand, 4000, largest, false, "longer than the 4000 bytes listed"},
        {"shorter than listed", &fiveThousand, 6000, largest, false, "became shorter"},
        {"endless, listed", &endless, 100000, largest, false, "longer than the 100000 bytes listed"},
        {"endless, no size", &endless, std::nullopt, 1 << 20, false, "more than 1048576 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TSftpClient client;
        ASSERT_TRUE(Open(client, *c.Server)) << client.LastErrorText();
        const auto local = makeTempFolder("unsized");
        TTransferControl control;
        control.ListedSize = c.Listed;
        control.MaxUnsizedBytes = c.Limit;
        bool downloaded = !c.Downloaded;
        ASSERT_TRUE(c.Server->Within(kTestDeadline, [&] {
            downloaded = client.DownloadFile("/projects/P1/RawData/b.raw", local / "b.raw", &control);
        })) << "the download did not end";
        EXPECT_EQ(downloaded, c.Downloaded) << client.LastErrorText();
        if (c.Downloaded) {
            EXPECT_EQ(LocalFile(local / "b.raw"), std::string(5000, 'x'));
        } else {
            EXPECT_THAT(client.LastErrorText(), HasSubstr("Cannot download /projects/P1/RawData/b.raw: "));
            EXPECT_THAT(client.LastErrorText(), HasSubstr(c.Error));
            EXPECT_TRUE(Listing(local).empty());
        }
    }
}

TEST(LinkDeadlines, EndlessListingFailsAtItsDeadline)
{
    QV_REQUIRE_MISBEHAVING_SERVER();
    MisbehavingServer server({"endless-folder"});
    {
        TSftpClient client;
        ASSERT_TRUE(Open(client, server)) << client.LastErrorText();
        std::optional<std::vector<TRemoteEntry>> entries;
        bool opened = false;
        ASSERT_TRUE(server.Within(kTestDeadline, [&] { entries = client.ReadDir("/projects/P1/RawData/FW1", &opened); }))
            << "the listing did not end";
        EXPECT_FALSE(entries);
        EXPECT_TRUE(opened);
        EXPECT_THAT(client.LastErrorText(), HasSubstr("Cannot read folder /projects/P1/RawData/FW1: "));
        EXPECT_FALSE(client.IsConnected());
    }
    {
        TSftpClient client;
        ASSERT_TRUE(Open(client, server)) << client.LastErrorText();
        std::vector<TSftpClient::TDirListing> listings;
        ASSERT_TRUE(server.Within(kTestDeadline, [&] { listings = client.ReadDirs({"/FW1", "/FW2"}); }))
            << "the listings did not end";
        ASSERT_EQ(listings.size(), 2u);
        for (const auto& listing : listings) {
            EXPECT_FALSE(listing.Entries);
            EXPECT_THAT(listing.Error, HasSubstr("did not end within"));
        }
        EXPECT_FALSE(client.IsConnected());
    }
    {
        // The link takes its listing deadline from the access values.
        ScopedInstrumentAccess access(server.Access(kIdleMs, kDeadlineMs));
        TKQComm link;
        link.SetHostname(server.Address());
        ASSERT_TRUE(link.InitComm());
        TKQFileDatas listing;
        ASSERT_TRUE(server.Within(kTestDeadline, [&] { listing = link.ListSpreadsProtocols(); }))
            << "the listing did not end";
        EXPECT_TRUE(listing.empty());
    }
}

TEST(LinkDeadlines, AFileReadPieceByPieceFailsAtItsDeadline)
{
    QV_REQUIRE_MISBEHAVING_SERVER();
    // Every read is answered at once, with one byte: no reply is ever late,
    // yet the megabytes a text may have would take hours.
    MisbehavingServer server({"dribble"});
    {
        TSftpClient client;
        ASSERT_TRUE(Open(client, server)) << client.LastErrorText();
        std::optional<std::string> text;
        ASSERT_TRUE(server.Within(kTestDeadline, [&] { text = client.ReadFile("/protocols/p.xml", 64u << 20); }))
            << "the read did not end";
        EXPECT_FALSE(text);
        EXPECT_THAT(client.LastErrorText(), HasSubstr("Cannot read /protocols/p.xml: "));
        EXPECT_THAT(client.LastErrorText(), HasSubstr("did not end within 1500 ms"));
        EXPECT_FALSE(client.IsConnected());
    }
    {
        // The link reads the instrument's texts in pieces of its own.
        ScopedInstrumentAccess access(server.Access(kIdleMs, kDeadlineMs));
        TKQComm link;
        link.SetHostname(server.Address());
        ASSERT_TRUE(link.InitComm());
        std::optional<std::string> text;
        ASSERT_TRUE(server.Within(kTestDeadline, [&] { text = link.DownloadText("/log.txt", 8u << 20); }))
            << "the read did not end";
        EXPECT_FALSE(text);
        EXPECT_THAT(link.LastErrorText(), HasSubstr("did not end within 1500 ms"));
    }
}

TEST(LinkDeadlines, CommandThatPrintsWithoutEndFailsAtItsDeadline)
{
    QV_REQUIRE_MISBEHAVING_SERVER();
    MisbehavingServer server({"trickle-command"});
    TExecResult result;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(server.Within(kTestDeadline, [&] { result = RunSshCommand(server.Endpoint(kIdleMs, kDeadlineMs), "date"); }))
        << "the command did not end";
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kDeadlineMs));
    EXPECT_TRUE(result.Started);
    EXPECT_TRUE(result.TimedOut);
    EXPECT_FALSE(result.Ran());
    EXPECT_THAT(result.Output, HasSubstr("..."));
    EXPECT_THAT(result.ErrorText, HasSubstr("did not finish within 1500 ms"));

    // The download's preparation asks the project's time this way, before a
    // stop is possible: the link's commands keep their own, shorter bound
    // however long the update shell may run.
    TInstrumentAccess values = server.Access(kIdleMs, kDeadlineMs);
    values.CommandDeadlineMs = 3600 * 1000;
    ScopedInstrumentAccess access(values);
    TKQComm link;
    link.SetHostname(server.Address());
    DateTime time;
    bool read = true;
    ASSERT_TRUE(server.Within(kTestDeadline, [&] { read = link.ProjectTimeFromKQ("/projects/P1/project.db", time); }))
        << "asking the project time did not end";
    EXPECT_FALSE(read);
}

TEST(LinkDeadlines, LinkBoundsADownloadWithoutSizeByTheSizeItListed)
{
    QV_REQUIRE_MISBEHAVING_SERVER();
    // The file has no size when opened, and no end: only its listing says how long it is.
    MisbehavingServer server({"unsized", -1, 100000});
    ScopedInstrumentAccess access(server.Access(kIdleMs, kDeadlineMs));
    TKQComm link;
    link.SetHostname(server.Address());
    ASSERT_TRUE(link.InitComm());
    TKQProject project;
    project.PathInKQ = "/P1/";
    project.FWDirs = {"/P1/RawData/FW1"};
    ASSERT_TRUE(link.ReadFullWF(project));
    ASSERT_EQ(project.DataFiles.Count(), 1);
    const std::string remote = project.DataFiles.Item(0)->PathInKQ;
    const auto local = makeTempFolder("listed");
    bool downloaded = true;
    ASSERT_TRUE(server.Within(kTestDeadline, [&] { downloaded = link.DownloadFile(remote, local / "b.raw"); }))
        << "the download did not end";
    EXPECT_FALSE(downloaded);
    EXPECT_THAT(link.LastErrorText(),
                HasSubstr("Cannot download " + remote + ": the file is longer than the 100000 bytes listed"));
    EXPECT_TRUE(Listing(local).empty());
}

namespace {

// Time-outs far beyond the test's deadline: only a stop can end the call in time.
constexpr int kLongMs = 120 * 1000;

// Marks the moment the step that stalls begins.
using Arm = std::function<void()>;

// One step of the link that waits on the server, run on a fresh client.
struct Stall {
    const char* Scenario;
    // The step that stalls, after the steps before it succeeded; false when it failed.
    std::function<bool(TSftpClient&, const TSshEndpoint&, const std::filesystem::path& local, const Arm&)> Call;
    // What a time-out of that step says.
    const char* TimeoutText;
};

bool ConnectStep(TSftpClient& client, const TSshEndpoint& endpoint, const std::filesystem::path&, const Arm& arm)
{
    arm();
    return client.Connect(endpoint);
}

bool LoginStep(TSftpClient& client, const TSshEndpoint& endpoint, const std::filesystem::path&, const Arm& arm)
{
    return client.Connect(endpoint) && (arm(), client.AuthenticatePw());
}

bool SftpStep(TSftpClient& client, const TSshEndpoint& endpoint, const std::filesystem::path&, const Arm& arm)
{
    return client.Connect(endpoint) && client.AuthenticatePw() && (arm(), client.InitializeSftp());
}

bool DownloadStep(TSftpClient& client, const TSshEndpoint& endpoint, const std::filesystem::path& local, const Arm& arm)
{
    return SftpStep(client, endpoint, local, [] {}) &&
           (arm(), client.DownloadFile("/P1/RawData/a.raw", local / "a.raw"));
}

bool UploadStep(TSftpClient& client, const TSshEndpoint& endpoint, const std::filesystem::path& local, const Arm& arm)
{
    // More than the server's window of 2 MiB, so the upload waits for it.
    WriteLocal(local / "update.tar", std::string(4u << 20, 'u'));
    const bool uploaded =
        SftpStep(client, endpoint, local, [] {}) &&
        (arm(), client.UploadFile(local / "update.tar", "/updates/update.tar", TSftpDisposition::sdCreateTruncate));
    std::filesystem::remove(local / "update.tar");
    return uploaded;
}

const Stall kStalls[] = {
    {"stall-banner", ConnectStep, "did not answer the connection within 1 s"},
    {"stall-kex", ConnectStep, "did not answer the host-key exchange within 1 s"},
    {"stall-login", LoginStep, "The instrument did not answer the login within 1 s"},
    {"stall-channel", SftpStep, "The instrument did not answer the opening of a channel within 1 s"},
    {"stall-sftp", SftpStep, "The instrument did not answer the start of SFTP within 1 s"},
    {"mute-reads", DownloadStep, "The instrument did not answer a request within 1 s"},
    // The server takes the first 2 MiB at once, then a byte now and then.
    {"stall-upload", UploadStep,
     "Cannot upload to /updates/update.tar: the instrument takes the file too slowly (less than 1 KiB/s for 2 s)"},
};

}  // namespace

TEST(LinkStops, AStopEndsEveryWaitOfTheClientAtOnce)
{
    QV_REQUIRE_MISBEHAVING_SERVER();
    for (const auto& stall : kStalls) {
        SCOPED_TRACE(stall.Scenario);
        MisbehavingServer server({stall.Scenario});
        TSshEndpoint endpoint = server.Endpoint(kLongMs, kLongMs);
        endpoint.ConnectTimeoutMs = kLongMs;
        // The user stops a moment after the step that stalls began.
        using Clock = std::chrono::steady_clock;
        std::optional<Clock::time_point> began, lastAsked, stoppedAt;
        int asked = 0;
        Clock::duration longestGap{};
        endpoint.AbortCheck = [&] {
            ++asked;
            const auto now = Clock::now();
            if (began && lastAsked && *lastAsked >= *began)
                longestGap = std::max(longestGap, now - *lastAsked);
            lastAsked = now;
            const bool stop = began && now - *began > 300ms;
            if (stop && !stoppedAt)
                stoppedAt = now;
            return stop;
        };
        TSftpClient client;
        const auto local = makeTempFolder("stopped");
        bool done = true;
        const Arm arm = [&] { began = std::chrono::steady_clock::now(); };
        ASSERT_TRUE(server.Within(kTestDeadline, [&] { done = stall.Call(client, endpoint, local, arm); }))
            << "the stop was not honoured";
        const auto returned = Clock::now();
        EXPECT_FALSE(done);
        EXPECT_GT(asked, 1);
        // Asked every heartbeat while it waits, and honoured within two seconds
        // (with room for a loaded machine, far below the time-outs).
        EXPECT_LT(longestGap, std::chrono::milliseconds(kHeartbeatMs) + 1s);
        ASSERT_TRUE(stoppedAt);
        EXPECT_LT(returned - *stoppedAt, 2s);
        EXPECT_TRUE(client.LastFailureStopped());
        EXPECT_EQ(client.LastErrorText(), "Stopped by the user");
        EXPECT_FALSE(client.IsConnected());
        // Nothing half written is left behind.
        EXPECT_TRUE(Listing(local).empty());
    }
}

TEST(LinkStops, EveryStalledStepTimesOutNamingWhatDidNotAnswer)
{
    QV_REQUIRE_MISBEHAVING_SERVER();
    for (const auto& stall : kStalls) {
        SCOPED_TRACE(stall.Scenario);
        MisbehavingServer server({stall.Scenario});
        TSshEndpoint endpoint = server.Endpoint(kIdleMs, kDeadlineMs);
        // Only the silent server's connection is cut short: the others must connect on a busy machine.
        if (std::string_view(stall.Scenario) == "stall-banner" || std::string_view(stall.Scenario) == "stall-kex")
            endpoint.ConnectTimeoutMs = kIdleMs;
        // The upload's rate fails first; elsewhere the rate's window stays out of the way.
        endpoint.MinRateWindowMs = std::string_view(stall.Scenario) == "stall-upload" ? 2000 : kLongMs;
        TSftpClient client;
        const auto local = makeTempFolder("late");
        bool done = true;
        ASSERT_TRUE(server.Within(kTestDeadline, [&] { done = stall.Call(client, endpoint, local, [] {}); }))
            << "the step did not time out";
        EXPECT_FALSE(done);
        EXPECT_FALSE(client.LastFailureStopped());
        EXPECT_THAT(client.LastErrorText(), HasSubstr(stall.TimeoutText));
        // What failed is named once, not once more in front of its own name.
        EXPECT_THAT(client.LastErrorText(), Not(HasSubstr(": Cannot ")));
        EXPECT_FALSE(client.IsConnected());
        EXPECT_TRUE(Listing(local).empty());
    }
}

TEST(LinkStops, ATransfersCancelFlagStopsItLikeTheAbortCheck)
{
    QV_REQUIRE_MISBEHAVING_SERVER();
    MisbehavingServer server({"mute-reads"});
    TSftpClient client;
    ASSERT_TRUE(client.Connect(server.Endpoint(kLongMs, kLongMs)) && client.AuthenticatePw() && client.InitializeSftp());
    const auto local = makeTempFolder("cancelled");
    std::atomic<bool> cancel = false;
    TTransferControl control;
    control.Cancel = &cancel;
    std::thread user([&] {
        std::this_thread::sleep_for(300ms);
        cancel = true;
    });
    bool downloaded = true;
    const bool inTime = server.Within(kTestDeadline, [&] {
        downloaded = client.DownloadFile("/P1/RawData/a.raw", local / "a.raw", &control);
    });
    user.join();
    ASSERT_TRUE(inTime) << "the cancel was not honoured";
    EXPECT_FALSE(downloaded);
    EXPECT_TRUE(client.LastFailureStopped());
    EXPECT_FALSE(client.IsConnected());
    EXPECT_TRUE(Listing(local).empty());
}

TEST(LinkStops, AStopEndsARemoteCommandInEveryStep)
{
    QV_REQUIRE_MISBEHAVING_SERVER();
    for (const char* scenario : {"stall-banner", "stall-login", "stall-channel", "trickle-command"}) {
        SCOPED_TRACE(scenario);
        MisbehavingServer server({scenario});
        TSshEndpoint endpoint = server.Endpoint(kLongMs, kLongMs);
        endpoint.ConnectTimeoutMs = kLongMs;
        const auto began = std::chrono::steady_clock::now();
        endpoint.AbortCheck = [&] { return std::chrono::steady_clock::now() - began > 300ms; };
        TExecResult result;
        ASSERT_TRUE(server.Within(kTestDeadline, [&] { result = RunSshCommand(endpoint, "date"); }))
            << "the stop was not honoured";
        EXPECT_TRUE(result.Stopped);
        EXPECT_FALSE(result.TimedOut);
        EXPECT_FALSE(result.Ran());
        EXPECT_EQ(result.ErrorText, "Stopped by the user");
    }
}

TEST(LinkBounds, StrayOrOversizedPacketsDoNotHoldAWait)
{
    QV_REQUIRE_MISBEHAVING_SERVER();
    // Both trickle 4 KiB every half second, well inside the idle time-out:
    // counted as progress, 1 MiB would take minutes.
    {
        MisbehavingServer server({"stray-trickle"});
        TSftpClient client;
        ASSERT_TRUE(Open(client, server)) << client.LastErrorText();
        std::optional<TRemoteEntry> entry;
        ASSERT_TRUE(server.Within(kTestDeadline, [&] { entry = client.Stat("/P1/project.db"); })) << "the stat did not end";
        EXPECT_FALSE(entry);
        EXPECT_THAT(client.LastErrorText(), HasSubstr("answered out of turn"));
        EXPECT_FALSE(client.IsConnected());
    }
    {
        // A status of 900 KiB: no status is that long.
        MisbehavingServer server({"fat-status"});
        TSftpClient client;
        ASSERT_TRUE(Open(client, server)) << client.LastErrorText();
        std::optional<TRemoteEntry> entry;
        ASSERT_TRUE(server.Within(kTestDeadline, [&] { entry = client.Stat("/P1/project.db"); })) << "the stat did not end";
        EXPECT_FALSE(entry);
        EXPECT_EQ(client.LastErrorText(), "The instrument sent an oversized reply");
        EXPECT_FALSE(client.IsConnected());
    }
    {
        MisbehavingServer server({"oversized-read"});
        TSftpClient client;
        ASSERT_TRUE(Open(client, server)) << client.LastErrorText();
        const auto local = makeTempFolder("oversized");
        bool downloaded = true;
        ASSERT_TRUE(server.Within(kTestDeadline, [&] {
            downloaded = client.DownloadFile("/P1/RawData/a.raw", local / "a.raw");
        })) << "the download did not end";
        EXPECT_FALSE(downloaded);
        EXPECT_THAT(client.LastErrorText(), HasSubstr("Cannot download /P1/RawData/a.raw: "));
        EXPECT_THAT(client.LastErrorText(), HasSubstr("more data than was asked for"));
        EXPECT_TRUE(Listing(local).empty());
    }
}

TEST(LinkBounds, ATransferBelowTheMinimumRateFailsThatFile)
{
    QV_REQUIRE_MISBEHAVING_SERVER();
    struct Case {
        const char* Scenario;
        std::uint32_t Rate;
        const char* Error;
    };
    const Case cases[] = {
        // 4 KiB every half second never leaves a reply silent for the idle
        // time-out, but stays below the 16 KiB/s asked here.
        {"slow-drip", 16 * 1024, "less than 16 KiB/s for 1500 ms"},
        // 50 bytes of data a second, each byte answering a read: the requests
        // that follow the short replies are the program's own bytes, no progress.
        {"slow-dribble", kMinRateBytesPerSecond, "less than 1 KiB/s for 1500 ms"},
        // About 250 bytes a second, one a reply: each reply's length field
        // would make that 1250 bytes, above the minimum, were it counted.
        {"quick-dribble", kMinRateBytesPerSecond, "less than 1 KiB/s for 1500 ms"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Scenario);
        MisbehavingServer server({c.Scenario});
        TSshEndpoint endpoint = server.Endpoint(kIdleMs, kDeadlineMs);
        endpoint.MinRateBytesPerSecond = c.Rate;
        // Shorter than a reply of 64 KiB may take at that rate, so the transfer's rate fails first.
        endpoint.MinRateWindowMs = 1500;
        TSftpClient client;
        ASSERT_TRUE(client.Connect(endpoint) && client.AuthenticatePw() && client.InitializeSftp())
            << client.LastErrorText();
        const auto local = makeTempFolder("slow");
        bool downloaded = true;
        ASSERT_TRUE(DownloadWithin(server, client, local, downloaded)) << "the download did not end";
        EXPECT_FALSE(downloaded);
        EXPECT_EQ(client.LastErrorText(),
                  std::string("Cannot download /P1/RawData/a.raw: the instrument sends too slowly (") + c.Error + ")");
        EXPECT_FALSE(client.LastFailureLocal());
        EXPECT_TRUE(Listing(local).empty());
    }
}

TEST(LinkBounds, TheLinkHoldsATransferToTheMinimumRateOfItsAccess)
{
    QV_REQUIRE_MISBEHAVING_SERVER();
    MisbehavingServer server({"slow-drip"});
    TInstrumentAccess access = server.Access(kIdleMs, kDeadlineMs);
    access.MinRateBytesPerSecond = 16 * 1024;
    access.MinRateWindowMs = 1500;
    ScopedInstrumentAccess scoped(access);
    TKQComm link;
    link.SetHostname(server.Address());
    ASSERT_TRUE(link.InitComm());
    const auto local = makeTempFolder("slow");
    bool downloaded = true;
    ASSERT_TRUE(server.Within(kTestDeadline, [&] { downloaded = link.DownloadFile("/P1/RawData/a.raw", local / "a.raw"); }))
        << "the download did not end";
    EXPECT_FALSE(downloaded);
    EXPECT_THAT(link.LastErrorText(), HasSubstr("the instrument sends too slowly (less than 16 KiB/s for 1500 ms)"));
    EXPECT_TRUE(Listing(local).empty());
}

TEST(LinkBounds, AnUploadsRateCountsWhatTheServerTakes)
{
    QV_REQUIRE_MISBEHAVING_SERVER();
    // The server takes 40 KiB a second and answers a write only once it has
    // taken it all: what it takes keeps the upload above 16 KiB/s until the
    // user stops it, though its answers bring a few bytes a second.
    MisbehavingServer server({"paced-upload"});
    TSshEndpoint endpoint = server.Endpoint(kIdleMs, kDeadlineMs);
    endpoint.MinRateBytesPerSecond = 16 * 1024;
    endpoint.MinRateWindowMs = 1500;
    std::optional<std::chrono::steady_clock::time_point> stopAt;
    endpoint.AbortCheck = [&] { return stopAt && std::chrono::steady_clock::now() >= *stopAt; };
    TSftpClient client;
    ASSERT_TRUE(client.Connect(endpoint) && client.AuthenticatePw() && client.InitializeSftp()) << client.LastErrorText();
    const auto local = makeTempFolder("paced");
    WriteLocal(local / "update.tar", std::string(4u << 20, 'u'));
    // Past the first window after the requests that filled the server's window at once.
    stopAt = std::chrono::steady_clock::now() + 4s;
    bool uploaded = true;
    ASSERT_TRUE(server.Within(kTestDeadline, [&] {
        uploaded = client.UploadFile(local / "update.tar", "/updates/update.tar", TSftpDisposition::sdCreateTruncate);
    })) << "the upload did not end";
    EXPECT_FALSE(uploaded);
    EXPECT_TRUE(client.LastFailureStopped()) << client.LastErrorText();
}

TEST(LinkBounds, AReplyThatCameWhileTheProgramWasBusyIsStillRead)
{
    QV_REQUIRE_MISBEHAVING_SERVER();
    MisbehavingServer server({"sized-file", 300000});
    TSftpClient client;
    ASSERT_TRUE(Open(client, server)) << client.LastErrorText();
    const auto local = makeTempFolder("busy");
    TTransferControl control;
    // Painting the first progress takes longer than the idle time-out.
    bool painted = false;
    control.OnProgress = [&](std::uint64_t, std::uint64_t) {
        if (!std::exchange(painted, true))
            std::this_thread::sleep_for(std::chrono::milliseconds(kIdleMs + 500));
    };
    bool downloaded = false;
    ASSERT_TRUE(DownloadWithin(server, client, local, downloaded, &control)) << "the download did not end";
    EXPECT_TRUE(downloaded) << client.LastErrorText();
    EXPECT_EQ(std::filesystem::file_size(local / "a.raw"), 300000u);
}

TEST(LinkBounds, AReadOrListingAnsweredWithNeitherDataNorItsEndFails)
{
    QV_REQUIRE_MISBEHAVING_SERVER();
    // A file of 4 MiB without a size whose reads from 1 MiB on are answered
    // with status OK ("ok-reads", whose folders' listings also are after
    // their first names) or with data of no bytes ("empty-reads"). Taken for
    // the end, either would pass the first megabyte off as the whole file.
    MisbehavingServer okReads({"ok-reads", 4 << 20});
    MisbehavingServer emptyReads({"empty-reads", 4 << 20});
    const auto local = makeTempFolder("neither");
    const std::string noData = ": the instrument answered a read with neither data nor end of file";
    const std::string noNames = ": the instrument answered a listing request with neither names nor end of folder";
    const std::string malformed = ": malformed data from the instrument";
    using TCall = std::function<std::string(TSftpClient&)>;  // the error of a failure, else empty
    const TCall download = [&](TSftpClient& client) {
        return client.DownloadFile("/P1/RawData/b.raw", local / "b.raw") ? "" : client.LastErrorText();
    };
    const TCall readPieces = [](TSftpClient& client) {
        return client.ReadFile("/P1/log.txt", 8 << 20) ? "" : client.LastErrorText();
    };
    struct Case {
        const char* Name;
        MisbehavingServer* Server;
        TCall Call;
        std::string Error;
        bool Lost;  // the reply was broken: the connection was closed
    };
    const Case cases[] = {
        {"download, status OK", &okReads, download, "Cannot download /P1/RawData/b.raw" + noData, true},
        {"read piece by piece, status OK", &okReads, readPieces, "Cannot read /P1/log.txt" + noData, false},
        {"listing", &okReads,
         [](TSftpClient& client) { return client.ReadDir("/P1/RawData/FW1") ? "" : client.LastErrorText(); },
         "Cannot read folder /P1/RawData/FW1" + noNames, false},
        {"listings", &okReads,
         [](TSftpClient& client) {
             const auto listings = client.ReadDirs({"/P1/RawData/FW1"});
             return listings[0].Entries ? "" : listings[0].Error;
         },
         "Cannot read folder /P1/RawData/FW1" + noNames, false},
        {"download, empty data", &emptyReads, download, "Cannot download /P1/RawData/b.raw" + malformed, true},
        {"read piece by piece, empty data", &emptyReads, readPieces, "Cannot read /P1/log.txt" + malformed, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TSftpClient client;
        ASSERT_TRUE(Open(client, *c.Server)) << client.LastErrorText();
        std::string error;
        ASSERT_TRUE(c.Server->Within(kTestDeadline, [&] { error = c.Call(client); })) << "the call did not end";
        EXPECT_EQ(error, c.Error);
        EXPECT_EQ(client.IsConnected(), !c.Lost);
    }
    EXPECT_TRUE(Listing(local).empty());

    // The link reads the instrument's texts (its name, log, upload string) in pieces of its own.
    ScopedInstrumentAccess access(emptyReads.Access(kIdleMs, kDeadlineMs));
    TKQComm link;
    link.SetHostname(emptyReads.Address());
    ASSERT_TRUE(link.InitComm());
    std::optional<std::string> text;
    ASSERT_TRUE(emptyReads.Within(kTestDeadline, [&] { text = link.DownloadText("/log.txt", 8u << 20); }))
        << "the read did not end";
    EXPECT_FALSE(text);
    EXPECT_THAT(link.LastErrorText(), HasSubstr("Cannot read /log.txt" + malformed));
}

TEST(LinkBounds, ListingsEndAtTheirDeadlineAndSizeWhileRepliesComeIn)
{
    QV_REQUIRE_MISBEHAVING_SERVER();
    {
        // One reply of the listing takes half a minute.
        MisbehavingServer server({"slow-names"});
        TSftpClient client;
        ASSERT_TRUE(Open(client, server)) << client.LastErrorText();
        std::optional<std::vector<TRemoteEntry>> entries;
        ASSERT_TRUE(server.Within(kTestDeadline, [&] { entries = client.ReadDir("/P1/RawData/FW1"); }))
            << "the listing did not end";
        EXPECT_FALSE(entries);
        EXPECT_EQ(client.LastErrorText(), "Cannot read folder /P1/RawData/FW1: the listing did not end within 1500 ms");
        ASSERT_TRUE(Open(client, server)) << client.LastErrorText();
        std::vector<TSftpClient::TDirListing> listings;
        ASSERT_TRUE(server.Within(kTestDeadline, [&] { listings = client.ReadDirs({"/FW1"}); })) << "the listings did not end";
        ASSERT_EQ(listings.size(), 1u);
        EXPECT_FALSE(listings[0].Entries);
        EXPECT_THAT(listings[0].Error, HasSubstr("did not end within 1500 ms"));
    }
    {
        // Names of 64 KiB, nearly a megabyte a reply: the listing ends long before its deadline.
        MisbehavingServer server({"fat-folder"});
        TSshEndpoint endpoint = server.Endpoint(kIdleMs, kLongMs);
        endpoint.MaxListingBytes = 4 << 20;
        TSftpClient client;
        ASSERT_TRUE(client.Connect(endpoint) && client.AuthenticatePw() && client.InitializeSftp());
        std::optional<std::vector<TRemoteEntry>> entries;
        ASSERT_TRUE(server.Within(kTestDeadline, [&] { entries = client.ReadDir("/P1/RawData/FW1"); }))
            << "the listing did not end";
        EXPECT_FALSE(entries);
        EXPECT_EQ(client.LastErrorText(), "Cannot read folder /P1/RawData/FW1: more than 4 MiB of names");
        // The folder was closed: the connection goes on.
        EXPECT_TRUE(client.IsConnected());
        std::vector<TSftpClient::TDirListing> listings;
        ASSERT_TRUE(server.Within(kTestDeadline, [&] { listings = client.ReadDirs({"/FW1"}); }))
            << "the listings did not end";
        ASSERT_EQ(listings.size(), 1u);
        EXPECT_FALSE(listings[0].Entries);
        EXPECT_EQ(listings[0].Error, "Cannot read folder /FW1: more than 4 MiB of names");
    }
}

TEST(LinkBounds, TheListingsOfOneCallShareOneBudgetOfNames)
{
    QV_REQUIRE_MISBEHAVING_SERVER();
    // Every folder holds nearly 3 MiB of names: one fits the budget, four do not.
    MisbehavingServer server({"fat-folders"});
    TSshEndpoint endpoint = server.Endpoint(kIdleMs, kLongMs);
    endpoint.MaxListingBytes = 4 << 20;
    TSftpClient client;
    ASSERT_TRUE(client.Connect(endpoint) && client.AuthenticatePw() && client.InitializeSftp());
    std::optional<std::vector<TRemoteEntry>> one;
    std::vector<TSftpClient::TDirListing> four;
    const std::vector<std::string> folders = {"/a", "/b", "/c", "/d"};
    ASSERT_TRUE(server.Within(kTestDeadline, [&] {
        one = client.ReadDir("/a");
        four = client.ReadDirs(folders);
    })) << "the listings did not end";
    ASSERT_TRUE(one) << client.LastErrorText();
    EXPECT_EQ(one->size(), 45u);
    ASSERT_EQ(four.size(), folders.size());
    std::uint64_t kept = 0;
    int failed = 0;
    for (std::size_t i = 0; i < four.size(); ++i) {
        if (four[i].Entries) {
            for (const TRemoteEntry& entry : *four[i].Entries)
                kept += entry.Name.size();
        } else {
            ++failed;
            EXPECT_EQ(four[i].Error, "Cannot read folder " + folders[i] + ": more than 4 MiB of names");
        }
    }
    EXPECT_GT(failed, 0);
    EXPECT_LE(kept, endpoint.MaxListingBytes);
    // Every folder was closed: the connection goes on.
    EXPECT_TRUE(client.IsConnected());
}

TEST(LinkBounds, AnOpenFileFarLargerThanListedFailsBeforeAnythingIsWritten)
{
    QV_REQUIRE_MISBEHAVING_SERVER();
    struct Case {
        long long OpenBytes;
        std::optional<std::uint64_t> Listed;
        bool Downloaded;
    };
    const Case cases[] = {
        {1000, 100, true},                  // the active project's file grew while it was measured
        {(64ll << 20) + 201, 100, false},   // one byte more
        {100ll << 20, 100, false},
        // Not listed: the limit of a file without any size holds.
        {1 << 20, std::nullopt, true},
        {(1 << 20) + 1, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.OpenBytes);
        MisbehavingServer server({"sized-file", c.OpenBytes});
        TSftpClient client;
        ASSERT_TRUE(Open(client, server)) << client.LastErrorText();
        const auto local = makeTempFolder("grown");
        TTransferControl control;
        control.ListedSize = c.Listed;
        control.MaxUnsizedBytes = 1 << 20;
        // Nothing may be written when it fails: the test's own disk stays out of reach.
        std::uint64_t written = 0;
        control.OnProgress = [&](std::uint64_t done, std::uint64_t) { written = done; };
        bool downloaded = !c.Downloaded;
        ASSERT_TRUE(server.Within(kTestDeadline, [&] {
            downloaded = client.DownloadFile("/P1/RawData/b.raw", local / "b.raw", &control);
        })) << "the download did not end";
        EXPECT_EQ(downloaded, c.Downloaded) << client.LastErrorText();
        if (c.Downloaded) {
            EXPECT_EQ(std::filesystem::file_size(local / "b.raw"), std::uint64_t(c.OpenBytes));
        } else {
            EXPECT_EQ(written, 0u);
            EXPECT_THAT(client.LastErrorText(), HasSubstr("Cannot download /P1/RawData/b.raw: the instrument gives " +
                                                          std::to_string(c.OpenBytes) + " bytes for the file"));
            EXPECT_FALSE(client.LastFailureLocal());
            EXPECT_TRUE(Listing(local).empty());
            EXPECT_TRUE(client.IsConnected());
        }
    }
}

namespace {

// The heap this process has in use. Not its resident memory: under
// AddressSanitizer that holds the quarantine of freed blocks too, hundreds of
// megabytes that the program no longer uses.
std::size_t HeldBytes()
{
#if QV_ADDRESS_SANITIZER
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

}  // namespace

TEST(LinkBounds, TheErrorStreamOfTheFileConnectionIsReadAndDropped)
{
    QV_REQUIRE_MISBEHAVING_SERVER();
    // The server floods its error stream while it serves a file of 4 MiB:
    // unread, the flood takes the channel's window from the replies and piles
    // up in memory.
    MisbehavingServer server({"stderr-flood", 4 << 20});
    TSftpClient client;
    ASSERT_TRUE(Open(client, server)) << client.LastErrorText();
    const auto local = makeTempFolder("flood");
    const std::size_t heldBefore = HeldBytes();
    std::size_t mostHeld = heldBefore;
    bool downloaded = true;
    ASSERT_TRUE(server.Within(kTestDeadline, [&] {
        for (int i = 0; i < 4 && downloaded; ++i) {
            downloaded = client.DownloadFile("/P1/RawData/a.raw", local / "a.raw");
            mostHeld = std::max(mostHeld, HeldBytes());
        }
    })) << "the downloads did not end";
    EXPECT_TRUE(downloaded) << client.LastErrorText();
    EXPECT_EQ(std::filesystem::file_size(local / "a.raw"), 4u << 20);
    // What the server wrote there is not kept.
    EXPECT_LT(mostHeld - heldBefore, std::size_t(16) << 20);
}

namespace {

// A small file system of its own (tmpfs), so a test can fill it: mounting
// needs root, like the stand-in instrument.
class SmallDisk {
public:
    explicit SmallDisk(int megabytes) : m_folder(makeTempFolder("disk"))
    {
        const std::string options = "size=" + std::to_string(megabytes) + "m";
        if (::mount("tmpfs", m_folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
            m_unavailable = std::string("cannot mount a small tmpfs: ") + std::strerror(errno);
    }
    ~SmallDisk()
    {
        if (m_unavailable.empty())
            ::umount2(m_folder.c_str(), MNT_DETACH);
    }
    const std::string& Unavailable() const { return m_unavailable; }
    const std::filesystem::path& Folder() const { return m_folder; }

private:
    std::filesystem::path m_folder;
    std::string m_unavailable;
};

}  // namespace

TEST(LinkBounds, ADownloadNeverUsesTheDisksReserve)
{
    QV_REQUIRE_MISBEHAVING_SERVER();
    SmallDisk disk(32);
    QV_REQUIRE_AVAILABLE(disk.Unavailable());
    const auto folder = disk.Folder();
    WriteLocal(folder / "earlier.raw", "downloaded before");
    struct Case {
        const char* Name;
        MisbehavingOptions Server;
        bool Downloaded;
    };
    const Case cases[] = {
        {"fits beside the reserve", {"sized-file", 4 << 20}, true},
        {"its size does not fit", {"sized-file", 24 << 20}, false},
        {"no size, and no end", {"unsized", -1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        MisbehavingServer server(c.Server);
        TSftpClient client;
        ASSERT_TRUE(Open(client, server)) << client.LastErrorText();
        TTransferControl control;
        control.DiskReserveBytes = 16u << 20;
        control.MaxUnsizedBytes = 1ull << 30;
        bool downloaded = !c.Downloaded;
        ASSERT_TRUE(server.Within(kTestDeadline, [&] {
            downloaded = client.DownloadFile("/P1/RawData/b.raw", folder / "b.raw", &control);
        })) << "the download did not end";
        EXPECT_EQ(downloaded, c.Downloaded) << client.LastErrorText();
        if (!c.Downloaded) {
            EXPECT_EQ(client.LastErrorText(), "Cannot download /P1/RawData/b.raw: writing it would leave less than "
                                              "16 MiB free on " + folder.string());
            EXPECT_TRUE(client.LastFailureLocal());
            EXPECT_EQ(Listing(folder), std::vector<std::string>{"earlier.raw"});
        }
        std::filesystem::remove(folder / "b.raw");
    }
    EXPECT_EQ(LocalFile(folder / "earlier.raw"), "downloaded before");
}

TEST(LinkBounds, TimeTheProgramSpendsInItsAbortCheckIsNotChargedToTheServer)
{
    QV_REQUIRE_MISBEHAVING_SERVER();
    struct Case {
        const char* Name;
        int RateWindowMs;
        // The abort check is busy once, at its first call or at its first call after the first progress.
        bool AfterProgress;
        std::chrono::milliseconds Busy;
    };
    const Case cases[] = {
        {"busy longer than the rate's window at the start", 2000, false, 2500ms},
        {"busy longer than the idle time-out between replies", kLongMs, true, std::chrono::milliseconds(kIdleMs + 500)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        MisbehavingServer server({"sized-file", 3000000});
        TSshEndpoint endpoint = server.Endpoint(kIdleMs, kDeadlineMs);
        endpoint.MinRateWindowMs = c.RateWindowMs;
        bool armed = false, busy = false;
        endpoint.AbortCheck = [&] {
            if (armed && !std::exchange(busy, true))
                std::this_thread::sleep_for(c.Busy);
            return false;
        };
        TSftpClient client;
        ASSERT_TRUE(client.Connect(endpoint) && client.AuthenticatePw() && client.InitializeSftp())
            << client.LastErrorText();
        TTransferControl control;
        control.OnProgress = [&](std::uint64_t, std::uint64_t) {
            if (c.AfterProgress && !armed) {
                // Long enough that the next wait asks the abort check.
                std::this_thread::sleep_for(std::chrono::milliseconds(kHeartbeatMs));
                armed = true;
            }
        };
        armed = !c.AfterProgress;
        // Long enough since the login that the download's first wait asks the abort check.
        std::this_thread::sleep_for(std::chrono::milliseconds(kHeartbeatMs));
        const auto local = makeTempFolder("busy");
        bool downloaded = false;
        ASSERT_TRUE(DownloadWithin(server, client, local, downloaded, &control)) << "the download did not end";
        EXPECT_TRUE(busy);
        EXPECT_TRUE(downloaded) << client.LastErrorText();
        EXPECT_EQ(std::filesystem::file_size(local / "a.raw"), 3000000u);
    }
}

TEST(LinkBounds, TimeInTheAbortCheckIsNotChargedToConnectingLoggingInOrStartingSftp)
{
    QV_REQUIRE_MISBEHAVING_SERVER();
    MisbehavingServer server({"sized-file", 1000});
    const std::pair<const char*, decltype(Stall::Call)> steps[] = {
        {"connect", ConnectStep}, {"login", LoginStep}, {"channel and SFTP", SftpStep}};
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        TSshEndpoint endpoint = server.Endpoint(kIdleMs, kDeadlineMs);
        endpoint.ConnectTimeoutMs = kIdleMs;
        // Asked while the step waits, the abort check is busy longer than the step's time-out.
        bool armed = false, busy = false;
        endpoint.AbortCheck = [&] {
            if (armed && !std::exchange(busy, true))
                std::this_thread::sleep_for(std::chrono::milliseconds(kIdleMs + 500));
            return false;
        };
        TSftpClient client;
        const auto local = makeTempFolder("busy");
        bool done = false;
        ASSERT_TRUE(server.Within(kTestDeadline, [&] {
            done = step(client, endpoint, local, [&] {
                // Long enough since the steps before that the step's first wait asks the abort check.
                std::this_thread::sleep_for(std::chrono::milliseconds(kHeartbeatMs));
                armed = true;
            });
        })) << "the step did not end";
        EXPECT_TRUE(busy);
        EXPECT_TRUE(done) << client.LastErrorText();
    }
}

TEST(LinkBounds, AFileThatFailedDoesNotWaitForItsReadsInFlight)
{
    QV_REQUIRE_MISBEHAVING_SERVER();
    // The first read fails; each of the other 31 in flight takes three seconds to come.
    MisbehavingServer server({"fail-drain"});
    TSftpClient client;
    ASSERT_TRUE(Open(client, server)) << client.LastErrorText();
    const auto local = makeTempFolder("failed");
    bool downloaded = true;
    ASSERT_TRUE(DownloadWithin(server, client, local, downloaded)) << "the download did not end";
    EXPECT_FALSE(downloaded);
    EXPECT_EQ(client.LastErrorText(), "Cannot download /P1/RawData/a.raw: read failed");
    EXPECT_FALSE(client.LastFailureStopped());
    // The replies still in flight are left behind with the connection.
    EXPECT_FALSE(client.IsConnected());
    EXPECT_TRUE(Listing(local).empty());
    ASSERT_TRUE(Open(client, server)) << client.LastErrorText();
    EXPECT_TRUE(client.Stat("/P1/RawData/a.raw")) << client.LastErrorText();
}

namespace {

std::size_t OpenDescriptors()
{
    return std::size_t(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                     std::filesystem::directory_iterator()));
}

}  // namespace

TEST(LinkBounds, AnExceptionFromTheProgressOrTheAbortCheckLeavesNoPartialFile)
{
    QV_REQUIRE_MISBEHAVING_SERVER();
    MisbehavingServer server({"sized-file", 3000000});
    for (const bool fromProgress : {true, false}) {
        SCOPED_TRACE(fromProgress ? "progress" : "abort check");
        TSshEndpoint endpoint = server.Endpoint(kIdleMs, kDeadlineMs);
        bool progressed = false;
        endpoint.AbortCheck = [&] {
            if (!fromProgress && progressed)
                throw std::runtime_error("abort check");
            return false;
        };
        TSftpClient client;
        ASSERT_TRUE(client.Connect(endpoint) && client.AuthenticatePw() && client.InitializeSftp())
            << client.LastErrorText();
        TTransferControl control;
        control.OnProgress = [&](std::uint64_t, std::uint64_t) {
            if (fromProgress)
                throw std::runtime_error("progress");
            if (!std::exchange(progressed, true))
                std::this_thread::sleep_for(std::chrono::milliseconds(kHeartbeatMs));
        };
        const auto local = makeTempFolder("thrown");
        const std::size_t descriptors = OpenDescriptors();
        EXPECT_THROW(server.Within(kTestDeadline, [&] {
            client.DownloadFile("/P1/RawData/a.raw", local / "a.raw", &control);
        }), std::runtime_error);
        EXPECT_TRUE(Listing(local).empty());
        // The temporary file's descriptor is closed, and so is the connection with its replies in flight.
        EXPECT_FALSE(client.IsConnected());
        EXPECT_EQ(OpenDescriptors(), descriptors - 1);
    }
}

TEST(LinkStops, ACallFromAHandlerWhileAnotherWaitsIsRefusedAndTheOtherGoesOn)
{
    QV_REQUIRE_MISBEHAVING_SERVER();
    MisbehavingServer server({"sized-file", 3000000});
    TSshEndpoint endpoint = server.Endpoint(kIdleMs, kDeadlineMs);
    TSftpClient client;
    const auto local = makeTempFolder("busy");
    // What a handler run by the abort check may try on the same client.
    const std::vector<std::pair<const char*, std::function<bool()>>> calls = {
        {"stat", [&] { return bool(client.Stat("/P1/RawData/a.raw")); }},
        {"listing", [&] { return bool(client.ReadDir("/P1")); }},
        {"listings", [&] { return bool(client.ReadDirs({"/P1"})[0].Entries); }},
        {"download", [&] { return client.DownloadFile("/P1/RawData/a.raw", local / "other.raw"); }},
        {"connect", [&] { return client.Connect(endpoint); }},
        {"disconnect", [&] { return client.Disconnect(), !client.IsConnected(); }},
    };
    std::vector<std::string> answers;
    bool armed = false;
    endpoint.AbortCheck = [&] {
        if (std::exchange(armed, false))
            for (const auto& [name, call] : calls)
                answers.push_back(std::string(name) + ": " + (call() ? "done" : client.LastErrorText()));
        return false;
    };
    ASSERT_TRUE(client.Connect(endpoint) && client.AuthenticatePw() && client.InitializeSftp()) << client.LastErrorText();
    armed = true;
    // Long enough since the login that the download's first wait asks the abort check.
    std::this_thread::sleep_for(std::chrono::milliseconds(kHeartbeatMs));
    bool downloaded = false;
    ASSERT_TRUE(DownloadWithin(server, client, local, downloaded)) << "the download did not end";
    EXPECT_THAT(answers, ::testing::ElementsAre("stat: The link to the instrument is busy",
                                                "listing: The link to the instrument is busy",
                                                "listings: The link to the instrument is busy",
                                                "download: The link to the instrument is busy",
                                                "connect: The link to the instrument is busy",
                                                "disconnect: The link to the instrument is busy"));
    EXPECT_TRUE(downloaded) << client.LastErrorText();
    EXPECT_EQ(std::filesystem::file_size(local / "a.raw"), 3000000u);
    EXPECT_EQ(Listing(local), std::vector<std::string>{"a.raw"});
}
