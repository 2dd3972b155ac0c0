#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "instrument/InternalInstrument.h"
#include "instrument/live/LocalFiles.h"
#include "instrument/live/StandInAccess.h"
#include "model/Errors.h"
#include "model/TextFile.h"
#include "protocols/DataUploadString.h"
#include "protocols/UpdateRun.h"
#include "support/fixtures/MisbehavingServer.h"

using namespace qv;
using namespace qv::test;
namespace fs = std::filesystem;

namespace {

// Keeps every line the run lists, in order, so a test can look for a line by exact match.
struct Lines : TUpdateLogSink {
    std::vector<std::string> All;
    void List(std::string_view line) override { All.emplace_back(line); }
    bool Has(std::string_view line) const { return std::find(All.begin(), All.end(), line) != All.end(); }
};

// An update package whose script records the argument it was run with.
fs::path MakePackage(const fs::path& folder, const std::string& name, bool withScript)
{
    const fs::path content = folder / "content";
    // Clearing the content folder first keeps an earlier package's files, such as its script, out
    // of the next archive.
    fs::remove_all(content);
    fs::create_directories(content);
    WriteLocal(content / "payload.bin", "new firmware");
    if (withScript)
        WriteLocal(content / "kqupdate.sh", "#!/bin/sh\necho \"updating to $1\"\necho \"$1\" > /updates/ran.txt\n");
    const fs::path package = folder / name;
    // With -C and ".", payload.bin and kqupdate.sh sit at the archive's top level; the paths are
    // single-quoted for the shell.
    const std::string cmd = "tar -cf '" + package.string() + "' -C '" + content.string() + "' .";
    // A failing tar only records a test failure, and the path is still returned.
    if (std::system(cmd.c_str()) != 0)
        ADD_FAILURE() << "tar failed";
    return package;
}

struct UpdateLive : ::testing::Test {
    std::unique_ptr<StandInInstrument> standIn;
    std::unique_ptr<ScopedInstrumentAccess> access;
    ScopedAppErrors errors;
    TInternalInstrument instrument;
    fs::path folder;

    void SetUp() override
    {
        QV_REQUIRE_STAND_IN();
        standIn = std::make_unique<StandInInstrument>();
        access = std::make_unique<ScopedInstrumentAccess>(AccessTo(*standIn));
        ASSERT_TRUE(instrument.Connect(AddressOf(*standIn)));
        folder = fs::path(::testing::TempDir()) / "update-live";
        // Removing the folder gives each test an empty one, whatever an earlier test left in the
        // temp dir.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
};

TEST_F(UpdateLive, APackageIsUploadedUnpackedAndItsScriptRunOnce)
{
    const fs::path package = MakePackage(folder, "kq-2.0.1.tar", true);
    // A script an earlier package left must not run for a package without one.
    standIn->WriteFile("/updates/kqupdate.sh", "#!/bin/sh\necho stale > /updates/ran.txt\n");
    Lines lines;
    TInstrumentUpdateTarget target(instrument);
    TUpdateRun run(target, lines);
    run.OpenLog(folder / "kq-2.0.1.log");
    ASSERT_TRUE(run.RunPackage(package, "Please verify that the update has been successful"));
    EXPECT_EQ(standIn->ReadFile("/updates/ran.txt"), "kq-2.0.1\n");
    EXPECT_EQ(standIn->ReadFile("/updates/payload.bin"), "new firmware");
    EXPECT_TRUE(lines.Has("updating to kq-2.0.1"));
    EXPECT_TRUE(lines.Has(UpdateLines::Completed));
    const std::string log = LocalFile(folder / "kq-2.0.1.log");
    EXPECT_NE(log.find("//-- Process completed.\r\n"), std::string::npos);

    const fs::path bare = MakePackage(folder, "bare.tar", false);
    // Emptying ran.txt and planting a stale script means an empty file afterwards proves that no
    // script ran for the bare package.
    standIn->WriteFile("/updates/ran.txt", "");
    standIn->WriteFile("/updates/kqupdate.sh", "#!/bin/sh\necho stale > /updates/ran.txt\n");
    Lines second;
    TUpdateRun again(target, second);
    again.OpenLog(folder / "bare.log");
    EXPECT_FALSE(again.RunPackage(bare, "x"));
    EXPECT_EQ(standIn->ReadFile("/updates/ran.txt"), "");
    EXPECT_TRUE(second.Has(UpdateLines::Aborted));
}

TEST_F(UpdateLive, ACorruptPackageEndsAborted)
{
    const fs::path package = folder / "broken.tar";
    // 3000 copies of one byte are no valid archive, so unpacking must fail before any script can
    // write ran.txt.
    WriteLocal(package, std::string(3000, '\x5a'));
    Lines lines;
    TInstrumentUpdateTarget target(instrument);
    TUpdateRun run(target, lines);
    run.OpenLog(folder / "broken.log");
    EXPECT_FALSE(run.RunPackage(package, "Process completed"));
    EXPECT_TRUE(lines.Has(UpdateLines::Aborted));
    EXPECT_FALSE(lines.Has(UpdateLines::Completed));
    EXPECT_FALSE(standIn->Exists("/updates/ran.txt"));
}

TEST_F(UpdateLive, TheDataUploadStringIsStoredReadBackOnConnectAndRemoved)
{
    // The password holds '@' and ':', so the round trip through DeComposeConnString checks that
    // these characters survive.
    TDataUploadFields f{"SFTP", "10.0.0.2", "22", "field", "p@ss:word", "incoming"};
    const std::string text = BuildConnectionString(f);
    Lines lines;
    TInstrumentUpdateTarget target(instrument);
    TUpdateRun run(target, lines);
    run.OpenLog(folder / "DataUpload.log");
    ASSERT_TRUE(run.SendDataUpload(text, MaskedConnectionString(f), folder / "DataUpload.txt", "sent"));
    // The instrument's file holds the string with a trailing CRLF, while UploadString on a new
    // connection returns it without one.
    EXPECT_EQ(standIn->ReadFile("/home/root/connections/first.upload"), text + "\r\n");
    // The local record is written from the masked string, so the password must not appear in it.
    EXPECT_EQ(LocalFile(folder / "DataUpload.txt").find("p@ss"), std::string::npos);

    // A separate instrument object connects, so the string it reports is read from the instrument
    // rather than left over in the first object.
    TInternalInstrument again;
    ASSERT_TRUE(again.Connect(AddressOf(*standIn)));
    EXPECT_TRUE(again.HasUploadFile());
    EXPECT_EQ(again.UploadString(), text);
    TDataUploadFields back;
    DeComposeConnString(again.UploadString(), back);
    EXPECT_EQ(back.Password, "p@ss:word");

    ASSERT_TRUE(again.Connector().DeleteFile("/home/root/connections/first.upload"));
    EXPECT_FALSE(standIn->Exists("/home/root/connections/first.upload"));
}

}  // namespace

// An instrument that answers the update's short steps a byte at a time, for
// ever: each ends at the link's short deadline, not the update script's, and
// the window is painted while it waits.
TEST(UpdateDeadlines, ShortStepsEndAtTheLinksDeadline)
{
    QV_REQUIRE_MISBEHAVING_SERVER();
    MisbehavingServer server({"trickle-command"});
    TInstrumentAccess values = server.Access(1000, 1500);
    // An hour-long command deadline means only the shorter link deadlines from Access can end a
    // step within the 20 s bound below.
    values.CommandDeadlineMs = 3600 * 1000;
    ScopedInstrumentAccess access(values);
    ScopedAppErrors errors;
    TInternalInstrument instrument;
    instrument.SetConnectedIP(server.Address());
    int pumps = 0;
    // The server is no instrument that could be identified, so a reconnect
    // would end the run before its steps: the steps' deadlines are what counts here.
    struct Reached : TInstrumentUpdateTarget {
        using TInstrumentUpdateTarget::TInstrumentUpdateTarget;
        bool FixAlive() override { return true; }
    } target(instrument, [&] { ++pumps; });
    Lines lines;
    TUpdateRun run(target, lines);
    const fs::path folder = fs::path(::testing::TempDir()) / "update-deadlines";
    fs::create_directories(folder);
    run.OpenLog(folder / "run.log");
    WriteLocal(folder / "kq.tar", "package");
    bool completed = true;
    ASSERT_TRUE(server.Within(std::chrono::seconds(20), [&] {
        // With ||, SendDataUpload runs only if RunPackage fails, so both steps are tried here, and
        // each must end at the short deadline.
        completed = run.RunPackage(folder / "kq.tar", "") || run.SendDataUpload("sftp://a", "sftp://a", folder / "r.txt", "");
    })) << "a short step did not end";
    EXPECT_FALSE(completed);
    EXPECT_TRUE(lines.Has(std::string(UpdateLines::Aborted)));
    // Each of the two steps waits 1.5 s: a heartbeat is 200 ms.
    EXPECT_GE(pumps, 6);
}
