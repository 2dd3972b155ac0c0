// Every wait of the link on a server that misbehaves ends by itself: stalled
// reads, replies that trickle in, files without a size, listings and commands
// without an end. Each call runs against the deadline of the test: a call
// that would wait for ever fails it (the server is then killed).

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <chrono>

#include "instrument/KQComm.h"
#include "instrument/SftpClient.h"
#include "instrument/live/LocalFiles.h"
#include "support/fixtures/MisbehavingServer.h"
#include "support/isolated_environment.h"

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;
using ::testing::HasSubstr;

namespace {

constexpr int kIdleMs = 1000;
constexpr int kDeadlineMs = 1500;
// Far beyond the time-outs above, far below a hang.
constexpr auto kTestDeadline = 10s;

bool Open(TSftpClient& client, const MisbehavingServer& server)
{
    return client.Connect(server.Endpoint(kIdleMs, kDeadlineMs)) && client.AuthenticatePw() && client.InitializeSftp();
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
