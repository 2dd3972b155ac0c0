// What the link does when a step fails half-way on a server that misbehaves:
// a connect whose last steps lost the connection is no connect, and the
// data-upload string reaches the instrument whole or not at all, readable by
// its owner only from the start. Each call runs against the deadline of the test.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "instrument/InternalInstrument.h"
#include "instrument/KQComm.h"
#include "instrument/live/LocalFiles.h"
#include "model/Errors.h"
#include "support/fixtures/MisbehavingServer.h"
#include "support/isolated_environment.h"

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

constexpr int kIdleMs = 1000;
constexpr int kDeadlineMs = 1500;
constexpr auto kTestDeadline = 10s;

std::vector<std::string> Starting(const std::vector<std::string>& records, std::string_view prefix)
{
    std::vector<std::string> found;
    for (const auto& r : records)
        if (r.rfind(prefix, 0) == 0)
            found.push_back(r);
    return found;
}

}  // namespace

// The instrument's log is read until the deadline ends the connection: the
// connect fails instead of leaving a closed link that looks connected.
TEST(LinkSafety, AConnectThatLostItsConnectionFails)
{
    QV_REQUIRE_MISBEHAVING_SERVER();
    MisbehavingServer server({"slow-log"});
    ScopedInstrumentAccess access(server.Access(kIdleMs, kDeadlineMs));
    ScopedAppErrors errors;
    TInternalInstrument instrument;
    bool connected = true;
    ASSERT_TRUE(server.Within(kTestDeadline, [&] { connected = instrument.Connect(server.Address()); }))
        << "the connect did not end";
    EXPECT_FALSE(connected);
    EXPECT_FALSE(instrument.IsConnected());
    EXPECT_EQ(instrument.IpNo(), "");
    EXPECT_EQ(instrument.Revision(), eREVNone);
    // The entry names what ended the connection, the deadline of the log's
    // read, and nothing is asked of the closed link after it.
    std::vector<std::string> lost;
    for (int i = 0; i < errors.Errors().Count(); ++i) {
        const std::string& text = errors.Errors().Item(i)->Text;
        if (text.find("was lost while connecting") != std::string::npos)
            lost.push_back(text);
        EXPECT_EQ(text.find("upload"), std::string::npos) << text;
    }
    ASSERT_EQ(lost.size(), 1u) << ::testing::PrintToString(lost);
    EXPECT_THAT(lost[0], HasSubstr("1500 ms"));
}

// The new text goes to a file of its own, created new and owner-only, which
// replaces the old file only when it is complete; a failed write leaves the
// old file untouched and removes the new one.
TEST(LinkSafety, TheDataUploadFileIsWrittenAsideAndRenamedOverTheOldOne)
{
    QV_REQUIRE_MISBEHAVING_SERVER();
    const std::string remote(KQDataUploadFile);
    for (const bool writes : {true, false}) {
        SCOPED_TRACE(writes ? "writes succeed" : "writes fail");
        MisbehavingServer server({writes ? "record-upload" : "failing-write"});
        ScopedInstrumentAccess access(server.Access(kIdleMs, kDeadlineMs));
        TKQComm link;
        link.SetHostname(server.Address());
        ASSERT_TRUE(link.InitComm());
        const auto local = makeTempFolder("upload");
        WriteLocal(local / "first.upload", "sftp://u:secret@host/dir\r\n");
        std::string error;
        bool uploaded = !writes;
        ASSERT_TRUE(server.Within(kTestDeadline, [&] {
            uploaded = link.UploadDataUploadFile(local / "first.upload", remote, error);
        })) << "the upload did not end";
        EXPECT_EQ(uploaded, writes) << error;

        const auto records = server.Records();
        const auto opened = Starting(records, "open ");
        ASSERT_EQ(opened.size(), 1u) << ::testing::PrintToString(records);
        // "open <path> flags=<hex> mode=<octal>": write, create and exclusive (2|8|0x20), never truncate.
        const std::string temp = opened[0].substr(5, opened[0].find(' ', 5) - 5);
        EXPECT_THAT(temp, StartsWith(remote + ".new-"));
        EXPECT_THAT(opened[0], HasSubstr(" flags=2a mode=600"));
        if (writes) {
            EXPECT_EQ(records.back(), "exec mv -f -- '" + temp + "' '" + remote + "'");
        } else {
            EXPECT_THAT(error, HasSubstr("Text: "));
            EXPECT_EQ(Starting(records, "remove "), std::vector<std::string>{"remove " + temp});
            EXPECT_TRUE(Starting(records, "exec ").empty());
        }
    }
}

// An upload that lost the connection (a write never answered) leaves nothing
// behind that holds the password, and the next attempt connects again
// instead of failing at once: the update dialog's retries each reach the
// instrument.
TEST(LinkSafety, AnUploadAfterOneThatLostTheConnectionConnectsAgain)
{
    QV_REQUIRE_MISBEHAVING_SERVER();
    const auto local = makeTempFolder("retry");
    WriteLocal(local / "first.upload", "sftp://u:secret@host/dir\r\n");
    WriteLocal(local / "kq-update.tar.gz", std::string(3000, 'u'));
    struct Case {
        const char* Name;
        bool WritesAside;  // to a temporary name, which a failure removes
        std::function<bool(TKQComm&)> Upload;
    };
    const Case cases[] = {
        {"data-upload string", true,
         [&](TKQComm& link) {
             std::string error;
             return link.UploadDataUploadFile(local / "first.upload", std::string(KQDataUploadFile), error);
         }},
        {"update archive", false,
         [&](TKQComm& link) {
             std::vector<std::string> lines;
             return link.KQUpgrade_uploadUpgradeArchive(local / "kq-update.tar.gz", true, lines);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        MisbehavingServer server({"mute-first-write"});
        ScopedInstrumentAccess access(server.Access(kIdleMs, kDeadlineMs));
        TKQComm link;
        link.SetHostname(server.Address());
        ASSERT_TRUE(link.InitComm());
        for (const bool expected : {false, true}) {
            bool uploaded = !expected;
            ASSERT_TRUE(server.Within(kTestDeadline, [&] { uploaded = c.Upload(link); })) << "the upload did not end";
            EXPECT_EQ(uploaded, expected) << link.LastErrorText();
        }
        const auto records = server.Records();
        const auto opened = Starting(records, "open ");
        ASSERT_FALSE(opened.empty());
        const std::string first = opened[0].substr(5, opened[0].find(' ', 5) - 5);
        EXPECT_EQ(first.find(".new-") != std::string::npos, c.WritesAside) << first;
        if (c.WritesAside) {
            EXPECT_EQ(Starting(records, "remove " + first), std::vector<std::string>{"remove " + first})
                << ::testing::PrintToString(records);
        }
    }
}

// The project's database and name file are bounded by the sizes the project
// listing gave, like its raw files, also after an outage in which the link
// lost its connection and, for a while, its address.
TEST(LinkSafety, ProjectFilesKeepTheirListedSizesThroughAnOutage)
{
    QV_REQUIRE_MISBEHAVING_SERVER();
    MisbehavingServer server({"unsized-project"});
    ScopedInstrumentAccess access(server.Access(kIdleMs, kDeadlineMs));
    TKQComm link;
    link.SetHostname(server.Address());
    ASSERT_TRUE(link.InitComm());
    TKQProjects projects;
    ASSERT_TRUE(server.Within(kTestDeadline, [&] { link.ReadProjects("/projects/", false, projects); }));
    ASSERT_EQ(projects.Count(), 1);
    EXPECT_EQ(projects.Item(0)->Name, "P1");
    EXPECT_EQ(projects.Item(0)->DBSize, 5000);

    // What a failed reconnection does to the link.
    link.DisConnect();
    link.SetHostname({});
    link.SetHostname(server.Address());
    ASSERT_TRUE(link.InitComm());
    const auto local = makeTempFolder("listed");
    for (const char* name : {"project.db", "project_name.txt"}) {
        SCOPED_TRACE(name);
        bool downloaded = true;
        ASSERT_TRUE(server.Within(kTestDeadline, [&] {
            downloaded = link.DownloadFile(std::string("/projects/P1/") + name, local / name);
        })) << "the download did not end";
        EXPECT_FALSE(downloaded);
        EXPECT_THAT(link.LastErrorText(), HasSubstr("listed"));
        EXPECT_TRUE(Listing(local).empty());
        if (!link.IsConnected()) {
            ASSERT_TRUE(link.InitComm());
        }
    }
}

// Sizes listed by one instrument say nothing of another's files: pointed at
// another address, the link no longer holds the database to the size the
// first instrument listed, so its transfer runs on until it is stopped.
TEST(LinkSafety, ListedSizesAreForgottenForAnotherAddress)
{
    QV_REQUIRE_MISBEHAVING_SERVER();
    MisbehavingServer first({"unsized-project"});
    MisbehavingServer second({"unsized-project"});
    TKQComm link;
    {
        ScopedInstrumentAccess access(first.Access(kIdleMs, kDeadlineMs));
        link.SetHostname(first.Address());
        ASSERT_TRUE(link.InitComm());
        TKQProjects projects;
        ASSERT_TRUE(first.Within(kTestDeadline, [&] { link.ReadProjects("/projects/", false, projects); }));
        ASSERT_EQ(projects.Count(), 1);
        ASSERT_EQ(projects.Item(0)->DBSize, 5000);
        link.DisConnect();
    }
    ScopedInstrumentAccess access(second.Access(kIdleMs, kDeadlineMs));
    link.SetHostname(second.Address());
    ASSERT_TRUE(link.InitComm());
    const auto local = makeTempFolder("forgotten");
    constexpr std::uint64_t kEnough = 64 * 1024;
    std::uint64_t received = 0;
    bool downloaded = true;
    ASSERT_TRUE(second.Within(kTestDeadline, [&] {
        downloaded = link.DownloadFile("/projects/P1/project.db", local / "project.db",
                                       [&](std::uint64_t done, std::uint64_t) {
                                           received = done;
                                           if (done >= kEnough)
                                               link.EscPressed = true;
                                       });
    })) << "the download did not end";
    EXPECT_FALSE(downloaded);
    EXPECT_GE(received, kEnough);
    EXPECT_THAT(link.LastErrorText(), Not(HasSubstr("listed")));
    EXPECT_TRUE(Listing(local).empty());
}
