#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>

#include "instrument/SftpClient.h"
#include "instrument/live/StandInAccess.h"
#include "instrument/live/LocalFiles.h"

using namespace qv;
using namespace qv::test;
using ::testing::HasSubstr;

namespace {

// Makes the same bytes for the same seed, so a failing size can be rerun; each char takes the low
// byte of the generator's output.
std::string RandomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string bytes(size, '\0');
    for (auto& c : bytes)
        c = char(rng());
    return bytes;
}

class SftpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QV_REQUIRE_STAND_IN();
        m_standIn = std::make_unique<StandInInstrument>();
        ASSERT_TRUE(Open(m_client));
    }
    // The three steps must run in this order, and the && stops at the first failure, so a false
    // result does not say which step failed.
    bool Open(TSftpClient& client, int timeoutMs = 5000)
    {
        // The time-out is used both for connecting and for how long the client waits on a quiet
        // server.
        return client.Connect(EndpointOf(*m_standIn, timeoutMs)) && client.AuthenticatePw() && client.InitializeSftp();
    }
    StandInInstrument& StandIn() { return *m_standIn; }

    std::unique_ptr<StandInInstrument> m_standIn;
    TSftpClient m_client;
};

}  // namespace

TEST_F(SftpTest, ListingGivesTypesSizesAndTimesOfEachEntry)
{
    StandIn().MakeDir("/home/root/data/sub");
    StandIn().WriteFile("/home/root/data/small.txt", "12345");
    // A sparse 3 GiB file is beyond 32 bits, so a size stored in 32 bits would show here as wrong;
    // being sparse, it costs no real disk space.
    StandIn().MakeSparseFile("/home/root/data/big.raw", 3LL << 30);
    std::filesystem::create_symlink("/home/root/data/sub", StandIn().HostPath("/home/root/data/link"));
    // A name with spaces, shell punctuation, a quote and a byte above 0x7f, to check that names
    // are passed through unchanged rather than quoted or re-encoded.
    const std::string oddName = "a b;$(x)'\xff";
    StandIn().WriteFile("/home/root/data/" + oddName, "");

    auto entries = m_client.ReadDir("/home/root/data");
    ASSERT_TRUE(entries) << m_client.LastErrorText();
    std::map<std::string, TRemoteEntry> byName;
    for (const auto& e : *entries)
        byName[e.Name] = e;
    // Five made entries plus "." and ".." give 7. Because byName is keyed by name, a duplicate
    // name would lower the count.
    ASSERT_EQ(byName.size(), 7u);  // with "." and ".."
    EXPECT_TRUE(byName["."].IsDirectory);
    EXPECT_EQ(byName["sub"].TypeText, "directory");
    EXPECT_EQ(byName["small.txt"].TypeText, "regular");
    EXPECT_EQ(byName["small.txt"].Size, 5u);
    EXPECT_EQ(byName["big.raw"].Size, 3ull << 30);
    EXPECT_EQ(byName["link"].TypeText, "symlink");
    // A link to a directory must be reported as a link and not followed, so IsDirectory stays
    // false.
    EXPECT_FALSE(byName["link"].IsDirectory);
    EXPECT_TRUE(byName.count(oddName));
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // Modification times are Unix seconds; the 60 s margin allows for clock and scheduling slack.
    EXPECT_NEAR(double(byName["small.txt"].ModifiedUnix), double(now), 60.0);

    EXPECT_TRUE(m_client.TestOpenDir("/home/root/data/"));
    EXPECT_FALSE(m_client.TestOpenDir("/home/root/missing/"));
    EXPECT_FALSE(m_client.ReadDir("/home/root/missing"));
    // After a failure the error text names the path, and the client stays connected.
    EXPECT_THAT(m_client.LastErrorText(), HasSubstr("/home/root/missing"));
    EXPECT_EQ(m_client.Stat("/home/root/data/big.raw")->Size, 3ull << 30);
    EXPECT_TRUE(m_client.IsConnected());
}

TEST_F(SftpTest, OpenModes)
{
    struct Case {
        const char* Name;
        bool Exists;
        TSftpAccess Access;
        TSftpDisposition Disposition;
        bool Opens;
        const char* ContentAfterWritingNew;
    };
    using A = TSftpAccess;
    using D = TSftpDisposition;
    // ContentAfterWritingNew is what the file holds after the case has run; nullptr means the file
    // must not exist at all. For example, "create new over existing" fails to open, so the old
    // content stays.
    const Case cases[] = {
        {"read existing", true, A::saReadOnly, D::sdOpenExisting, true, "old content"},
        {"read missing", false, A::saReadOnly, D::sdOpenExisting, false, nullptr},
        {"create new over existing", true, A::saWriteOnly, D::sdCreateNew, false, "old content"},
        {"create new", false, A::saWriteOnly, D::sdCreateNew, true, "new"},
        {"truncate existing", true, A::saWriteOnly, D::sdCreateTruncate, true, "new"},
        {"truncate missing", false, A::saWriteOnly, D::sdCreateTruncate, true, "new"},
        {"write missing without creating", false, A::saWriteOnly, D::sdOpenExisting, false, nullptr},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case gets its own path, f0 to f6, so one case's file cannot affect the next.
        const std::string path = "/home/root/f" + std::to_string(i++);
        if (c.Exists)
            StandIn().WriteFile(path, "old content");
        auto file = m_client.OpenFile(path, c.Access, c.Disposition);
        ASSERT_EQ(file != nullptr, c.Opens) << m_client.LastErrorText();
        // Only write-only handles are written to; the read cases just open and close.
        if (file && c.Access == A::saWriteOnly) {
            EXPECT_TRUE(file->Write("new"));
        }
        if (file) {
            EXPECT_TRUE(file->Close());
        }
        if (c.ContentAfterWritingNew)
            EXPECT_EQ(StandIn().ReadFile(path), c.ContentAfterWritingNew);
        else
            EXPECT_FALSE(StandIn().Exists(path));
        EXPECT_TRUE(m_client.IsConnected());
    }
}

TEST_F(SftpTest, ReadingPiecesSizeAndTimeOfAnOpenFile)
{
    StandIn().WriteFile("/home/root/text.txt", "line one\nline two\n");
    auto file = m_client.OpenFile("/home/root/text.txt", TSftpAccess::saReadOnly, TSftpDisposition::sdOpenExisting);
    ASSERT_TRUE(file);
    // Reading 5 of the 18 bytes moves the position forward, so ReadAll then returns only the other
    // 13 bytes, and a further Read gives an empty string and sets Eof.
    EXPECT_EQ(file->Read(5), "line ");
    // Attributes reports the whole file size no matter where the read position is.
    EXPECT_EQ(file->Attributes()->Size, 18u);
    EXPECT_EQ(file->ReadAll(1000), "one\nline two\n");
    EXPECT_EQ(file->Read(10), "");
    EXPECT_TRUE(file->Eof());
    EXPECT_TRUE(file->Close());

    EXPECT_EQ(m_client.ReadFile("/home/root/text.txt", 18), "line one\nline two\n");
    // The limit is a maximum: an 18-byte file read with a limit of 17 fails instead of returning a
    // cut-off result.
    EXPECT_FALSE(m_client.ReadFile("/home/root/text.txt", 17));
    EXPECT_FALSE(m_client.ReadFile("/home/root/none.txt", 100));
}

TEST_F(SftpTest, DownloadsAndUploadsAreByteIdentical)
{
    const auto local = makeTempFolder("transfer");
    // Sizes 0, 1, 1 MiB + 1 and 64 MiB cover empty files, a file that ends one byte into a new
    // MiB, and a transfer that takes many requests. Each size also serves as its own seed.
    for (std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(1 << 20) + 1, std::size_t(64) << 20}) {
        SCOPED_TRACE(size);
        const std::string bytes = RandomBytes(size, unsigned(size));
        const std::string name = "file" + std::to_string(size);
        StandIn().WriteFile("/home/root/" + name, bytes);
        std::uint64_t lastDone = 0, lastTotal = 0;
        TTransferControl control;
        // Progress must never go backward, and at the end both the done and total counts must
        // equal the file size; an empty file is not required to report any progress.
        control.OnProgress = [&](std::uint64_t done, std::uint64_t total) {
            EXPECT_GE(done, lastDone);
            lastDone = done;
            lastTotal = total;
        };
        ASSERT_TRUE(m_client.DownloadFile("/home/root/" + name, local / name, &control)) << m_client.LastErrorText();
        EXPECT_TRUE(LocalFile(local / name) == bytes);
        if (size > 0) {
            EXPECT_EQ(lastDone, size);
            EXPECT_EQ(lastTotal, size);
        }

        // sdCreateNew works here because each upload goes to a fresh "up-" name.
        ASSERT_TRUE(m_client.UploadFile(local / name, "/home/root/up-" + name, TSftpDisposition::sdCreateNew))
            << m_client.LastErrorText();
        EXPECT_TRUE(StandIn().ReadFile("/home/root/up-" + name) == bytes);
    }
    // Nothing but the downloaded files is left behind.
    EXPECT_EQ(Listing(local).size(), 4u);
}

TEST_F(SftpTest, FailedOrCancelledDownloadLeavesNothingUnderTheFinalName)
{
    const auto local = makeTempFolder("transfer");
    StandIn().WriteFile("/home/root/locked.db", "secret");
    // Mode 0 makes the remote file unreadable, so the download fails after the remote open has
    // been tried.
    StandIn().SetMode("/home/root/locked.db", 0);
    WriteLocal(local / "kept.db", "earlier copy");
    EXPECT_FALSE(m_client.DownloadFile("/home/root/locked.db", local / "locked.db"));
    EXPECT_THAT(m_client.LastErrorText(), HasSubstr("/home/root/locked.db"));
    // A failed download over an existing local file must leave the earlier copy as it was.
    EXPECT_FALSE(m_client.DownloadFile("/home/root/locked.db", local / "kept.db"));
    EXPECT_EQ(LocalFile(local / "kept.db"), "earlier copy");

    StandIn().WriteFile("/home/root/big.raw", RandomBytes(16 << 20, 7));
    std::atomic<bool> cancel = false;
    TTransferControl control;
    control.Cancel = &cancel;
    // Cancel is asked for once more than 1 MiB of the 16 MiB has arrived, so it happens in the
    // middle of the transfer.
    control.OnProgress = [&](std::uint64_t done, std::uint64_t) { cancel = done > (1 << 20); };
    EXPECT_FALSE(m_client.DownloadFile("/home/root/big.raw", local / "big.raw", &control));
    EXPECT_TRUE(m_client.LastFailureStopped());
    EXPECT_EQ(m_client.LastErrorText(), "Stopped by the user");
    // Neither a partial big.raw nor any temporary file may remain; only the untouched kept.db is
    // left.
    EXPECT_EQ(Listing(local), std::vector<std::string>{"kept.db"});

    // A cancel closes the connection rather than wait for the reads in
    // flight; the next transfer connects anew.
    EXPECT_FALSE(m_client.IsConnected());
    // The client must reconnect before the next transfer. With OnProgress cleared, cancel stays
    // false and the same control lets the download complete.
    ASSERT_TRUE(Open(m_client));
    cancel = false;
    control.OnProgress = nullptr;
    EXPECT_TRUE(m_client.DownloadFile("/home/root/big.raw", local / "big.raw", &control)) << m_client.LastErrorText();
}

TEST_F(SftpTest, UploadErrorsAndRemoval)
{
    const auto local = makeTempFolder("transfer");
    WriteLocal(local / "a.xml", "<a/>");
    StandIn().WriteFile("/home/root/protocols/a.xml", "<old/>");
    // sdCreateNew refuses to replace the existing file and leaves its content as it was.
    EXPECT_FALSE(m_client.UploadFile(local / "a.xml", "/home/root/protocols/a.xml", TSftpDisposition::sdCreateNew));
    EXPECT_EQ(StandIn().ReadFile("/home/root/protocols/a.xml"), "<old/>");
    EXPECT_TRUE(m_client.UploadFile(local / "a.xml", "/home/root/protocols/a.xml", TSftpDisposition::sdCreateTruncate));
    EXPECT_EQ(StandIn().ReadFile("/home/root/protocols/a.xml"), "<a/>");
    // A missing local source must not leave behind an empty remote file.
    EXPECT_FALSE(m_client.UploadFile(local / "missing.xml", "/home/root/b.xml", TSftpDisposition::sdCreateNew));
    EXPECT_FALSE(StandIn().Exists("/home/root/b.xml"));
    EXPECT_FALSE(m_client.UploadFile(local / "a.xml", "/nowhere/a.xml", TSftpDisposition::sdCreateNew));

    EXPECT_TRUE(m_client.RemoveFile("/home/root/protocols/a.xml"));
    EXPECT_FALSE(StandIn().Exists("/home/root/protocols/a.xml"));
    // Removing a file that is already gone reports failure but keeps the session open.
    EXPECT_FALSE(m_client.RemoveFile("/home/root/protocols/a.xml"));
    EXPECT_TRUE(m_client.IsConnected());
}

TEST(SftpHandles, EveryHandleIsClosed)
{
    QV_REQUIRE_STAND_IN();
    // With 40 files at most, a handle left open by each operation would soon
    // make the server refuse.
    StandInOptions options;
    options.MaxOpenFiles = 40;
    StandInInstrument standIn(options);
    TSftpClient client;
    ASSERT_TRUE(client.Connect(EndpointOf(standIn)) && client.AuthenticatePw() && client.InitializeSftp());
    const auto local = makeTempFolder("transfer");
    standIn.WriteFile("/home/root/x.txt", "x");
    // 50 rounds of 5 operations each go far past the 40-file limit.
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(client.ReadDir("/home/root/")) << i << client.LastErrorText();
        ASSERT_TRUE(client.TestOpenDir("/home/root/")) << i;
        ASSERT_TRUE(client.ReadFile("/home/root/x.txt", 10)) << i;
        ASSERT_TRUE(client.DownloadFile("/home/root/x.txt", local / "x.txt")) << i;
        // The opened file is dropped at once, so this passes only if dropping it closes the server
        // handle.
        ASSERT_TRUE(client.OpenFile("/home/root/x.txt", TSftpAccess::saReadOnly, TSftpDisposition::sdOpenExisting));
    }
}

TEST_F(SftpTest, SilentServerEndsTheConnectionWithinTheTimeOut)
{
    TSftpClient client;
    ASSERT_TRUE(Open(client, 1000));
    StandIn().SuspendSessions();
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.ReadDir("/home/root/"));
    EXPECT_LE(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count(), 3000);
    EXPECT_THAT(client.LastErrorText(), HasSubstr("did not answer"));
    EXPECT_FALSE(client.IsConnected());
    StandIn().ResumeSessions();
}
