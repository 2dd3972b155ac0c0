#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <utility>

#include "instrument/InstrumentHandler.h"
#include "instrument/live/StandInAccess.h"
#include "model/AppIni.h"
#include "model/Errors.h"
#include "support/isolated_environment.h"

using namespace qv;
using namespace qv::test;
using ::testing::HasSubstr;

namespace {

bool Logged(TErrors& errors, std::string_view text)
{
    for (int i = 0; i < errors.Count(); ++i)
        if (errors.Item(i)->Text.find(text) != std::string::npos)
            return true;
    return false;
}

}  // namespace

TEST(InstrumentConnect, IdentityRevisionVersionsAndUploadFile)
{
    QV_REQUIRE_STAND_IN();
    struct Case {
        const char* Name;
        StandInOptions Options;
        TInstrumentRev Revision;
        const char* Firmware;
        const char* TX;
        bool HasUpload;
    };
    StandInOptions rev2;
    rev2.WithUploadFile = true;
    StandInOptions rev1;
    rev1.Revision = 1;
    rev1.Serial = "5678";
    rev1.LogText = "boot\r\nKQ Release: 1.9.0\r\nTX SW: 0.99\r\n";
    StandInOptions noLog;
    noLog.WithLog = false;
    StandInOptions farLog;
    // The version lines lie beyond what is ever read of a log.
    farLog.LogText = "SW: 1.07\n" + std::string(9 << 20, 'x') + "\nRelease: 9.9\n";
    const Case cases[] = {
        {"revision 2 with upload file", rev2, eREV2, "2.3.1", "1.07", true},
        {"revision 1", rev1, eREV1, "1.9.0", "0.99", false},
        {"without a log", noLog, eREV2, "", "", false},
        {"huge log", farLog, eREV2, "", "1.07", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        StandInInstrument standIn(c.Options);
        standIn.MakeDir(standIn.ProjectsPath() + "P1");
        ScopedInstrumentAccess access(AccessTo(standIn));
        ScopedAppErrors errors;
        TInternalInstrument instrument;
        ASSERT_TRUE(instrument.Connect(AddressOf(standIn)));
        EXPECT_EQ(instrument.SerialNumber(), c.Options.Serial);
        EXPECT_TRUE(instrument.IsConnected());
        EXPECT_EQ(instrument.IpNo(), AddressOf(standIn));
        EXPECT_EQ(instrument.LastUsedIP(), AddressOf(standIn));
        EXPECT_EQ(instrument.Revision(), c.Revision);
        EXPECT_EQ(instrument.ProjectsPath(), standIn.ProjectsPath());
        EXPECT_EQ(instrument.FirmwareVersion(), c.Firmware);
        EXPECT_EQ(instrument.TXVersion(), c.TX);
        EXPECT_EQ(instrument.HasUploadFile(), c.HasUpload);
        EXPECT_EQ(instrument.UploadString(), c.HasUpload ? "sftp://user:secret@example.invalid/data" : "");
        // A missing upload file is a logged failed download.
        EXPECT_EQ(Logged(errors.Errors(), "Failed to download file: /home/root/connections/first.upload"),
                  !c.HasUpload);
        EXPECT_TRUE(instrument.FixAlive());
        EXPECT_TRUE(instrument.ReadProjects(false));

        instrument.DisConnect();
        EXPECT_FALSE(instrument.IsConnected());
        EXPECT_FALSE(instrument.HasUploadFile());
        EXPECT_EQ(instrument.UploadString(), "");
    }
}

// A data-upload file that is there but cannot be read is no missing one: the
// instrument may hold a string, so deactivating stays offered and the reason
// is kept for the dialog that would send a new one.
TEST(InstrumentConnect, AnUploadFileThatCannotBeReadLeavesItsStringUnknown)
{
    QV_REQUIRE_STAND_IN();
    ScopedAppErrors errors;
    UnreadableUploadFile unreadable;
    StandInInstrument& standIn = unreadable.StandIn;
    TInternalInstrument& instrument = unreadable.Instrument;
    ASSERT_TRUE(unreadable.Connect());
    EXPECT_TRUE(instrument.HasUploadFile());
    EXPECT_EQ(instrument.UploadString(), "");
    EXPECT_THAT(instrument.UploadFileUnread(), HasSubstr(std::string(KQDataUploadFile)));

    // Readable again, the next connect reads it; storing a string makes it known.
    standIn.SetMode(KQDataUploadFile, 0644);
    ASSERT_TRUE(instrument.Connect(AddressOf(standIn)));
    EXPECT_EQ(instrument.UploadString(), "sftp://user:secret@example.invalid/data");
    EXPECT_EQ(instrument.UploadFileUnread(), "");
    standIn.SetMode(KQDataUploadFile, 0);
    ASSERT_TRUE(instrument.Connect(AddressOf(standIn)));
    instrument.SetUploadFile(true, "sftp://other");
    EXPECT_EQ(instrument.UploadFileUnread(), "");
    instrument.DisConnect();
    EXPECT_FALSE(instrument.HasUploadFile());
}

// A known instrument connected to an address where another instrument answers
// is refused, and nothing of it stays connected to the other one.
TEST(InstrumentConnect, AnotherInstrumentAtTheAddressIsRefused)
{
    QV_REQUIRE_STAND_IN();
    StandInOptions other;
    other.Serial = "5678";
    StandInInstrument standIn(other);
    ScopedInstrumentAccess access(AccessTo(standIn));
    ScopedAppErrors errors;

    TInternalInstrument instrument("1234");
    EXPECT_FALSE(instrument.Connect(AddressOf(standIn)));
    EXPECT_EQ(instrument.SerialNumber(), "1234");
    EXPECT_EQ(instrument.IpNo(), "");
    EXPECT_EQ(instrument.Revision(), eREVNone);
    EXPECT_FALSE(instrument.IsConnected());
    EXPECT_FALSE(instrument.Connector().IsConnected());
    EXPECT_EQ(instrument.Connector().Hostname(), "");
    EXPECT_FALSE(instrument.FixAlive());
    EXPECT_FALSE(instrument.IsConnected());
    const std::string p = standIn.ProjectsPath();
    standIn.MakeDir(p + "P1");
    EXPECT_FALSE(instrument.Connector().DeleteProjectFolder(p + "P1/", p));
    EXPECT_TRUE(standIn.Exists(p + "P1"));
    EXPECT_FALSE(instrument.ReadProjects(false));

    // An instrument that names no serial number is not identified.
    standIn.WriteFile("/etc/hostname", "\n");
    TInternalInstrument nameless;
    EXPECT_FALSE(nameless.Connect(AddressOf(standIn)));
    EXPECT_EQ(nameless.SerialNumber(), "");
    EXPECT_FALSE(nameless.IsConnected());
    EXPECT_TRUE(Logged(errors.Errors(), "Instrument did not report a serial number"));
}

TEST(InstrumentHandlerLive, ConnectingAddresses)
{
    QV_REQUIRE_STAND_IN();
    StandInInstrument first;
    StandInOptions secondOptions;
    secondOptions.Serial = "5678";
    StandInInstrument second(secondOptions);
    ScopedInstrumentAccess access(AccessTo(first));
    ScopedAppErrors errors;
    const auto folder = makeTempFolder("ini");
    TAppIni ini(folder / "VantrelApp.ini");
    ScopedAppIni scopedIni(ini);

    TInstrumentHandler handler;
    handler.SetProjectsDir(folder);
    EXPECT_EQ(handler.ConnectNewInstrument(AddressOf(first)), eNewSuccess);
    EXPECT_EQ(ini.RecUsedIPNo(), AddressOf(first));
    EXPECT_EQ(handler.ConnectNewInstrument(AddressOf(second)), eNewSuccess);
    ASSERT_EQ(handler.Count(), 2);
    EXPECT_EQ(handler.CurrIndex(), 1);
    EXPECT_EQ(handler.CurrItem()->SerialNumber(), "5678");

    // An address in use answers at once.
    EXPECT_EQ(handler.ConnectNewInstrument(AddressOf(first)), eNewUsed);
    EXPECT_EQ(handler.CurrIndex(), 0);
    EXPECT_EQ(ini.RecUsedIPNo(), AddressOf(first));

    // The same instrument at another address is the known one.
    handler.DisconnectInstrument(*handler.Item(1));
    EXPECT_FALSE(handler.Item(1)->IsConnected());
    StandInInstrument secondMoved(secondOptions);
    EXPECT_EQ(handler.ConnectNewInstrument(AddressOf(secondMoved)), eNewExists);
    EXPECT_EQ(handler.Count(), 2);
    EXPECT_EQ(handler.CurrIndex(), 1);
    EXPECT_TRUE(handler.Item(1)->IsConnected());
    EXPECT_EQ(handler.Item(1)->IpNo(), AddressOf(secondMoved));
    EXPECT_EQ(ini.RecUsedIPNo(), AddressOf(secondMoved));

    const std::string before = ini.RecUsedIPNo();
    EXPECT_EQ(handler.ConnectNewInstrument("127.0.0.1:" + std::to_string(ClosedPort())), eNewConnFailed);
    EXPECT_EQ(handler.Count(), 2);
    EXPECT_EQ(ini.RecUsedIPNo(), before);

    // A known instrument reconnected by hand.
    handler.DisconnectInstrument(*handler.Item(0));
    EXPECT_TRUE(handler.ConnectInstrument(*handler.Item(0), AddressOf(first)));
    EXPECT_EQ(ini.RecUsedIPNo(), AddressOf(first));
    EXPECT_FALSE(handler.ConnectInstrument(*handler.Item(0), AddressOf(second)));

    handler.Save();
    TInstrumentHandler loaded;
    loaded.SetProjectsDir(folder);
    loaded.Load();
    ASSERT_EQ(loaded.Count(), 2);
    EXPECT_EQ(loaded.Item(0)->SerialNumber(), "1234");
    EXPECT_EQ(loaded.Item(0)->LastUsedIP(), AddressOf(first));
    EXPECT_EQ(loaded.Item(1)->LastUsedIP(), AddressOf(secondMoved));
}

// The refusal of a changed host key tells the user to remove the instrument
// and connect it again; that must then work.
TEST(InstrumentHandlerLive, RemovingAnInstrumentAcceptsItsNewHostKey)
{
    QV_REQUIRE_STAND_IN();
    StandInInstrument standIn;
    ScopedInstrumentAccess access(AccessTo(standIn));
    ScopedAppErrors errors;
    TInstrumentHandler handler;
    ASSERT_EQ(handler.ConnectNewInstrument(AddressOf(standIn)), eNewSuccess);
    handler.DisconnectInstrument(*handler.Item(0));

    standIn.Rekey();
    EXPECT_EQ(handler.ConnectNewInstrument(AddressOf(standIn)), eNewConnFailed);
    EXPECT_TRUE(Logged(errors.Errors(), "remove it from the instruments and connect it again"));
    EXPECT_FALSE(handler.ConnectInstrument(*handler.Item(0), AddressOf(standIn)));

    handler.DeleteInstrument(*handler.Item(0));
    EXPECT_EQ(handler.Count(), 0);
    EXPECT_EQ(handler.ConnectNewInstrument(AddressOf(standIn)), eNewSuccess);
    EXPECT_EQ(handler.Item(0)->SerialNumber(), "1234");
}

TEST(InstrumentFixAlive, ReconnectsOnceAfterTheConnectionDropped)
{
    QV_REQUIRE_STAND_IN();
    StandInInstrument standIn;
    ScopedInstrumentAccess access(AccessTo(standIn));
    ScopedAppErrors errors;

    // Never connected: fails at once.
    TInternalInstrument fresh;
    EXPECT_FALSE(fresh.FixAlive());
    EXPECT_TRUE(Logged(errors.Errors(), "No Hostname defined"));

    TInternalInstrument instrument;
    ASSERT_TRUE(instrument.Connect(AddressOf(standIn)));
    standIn.KillSessions();
    EXPECT_TRUE(instrument.FixAlive());
    EXPECT_TRUE(Logged(errors.Errors(), "Instrument need to be reconnected. IP-no: " + AddressOf(standIn)));
    EXPECT_TRUE(instrument.IsConnected());
    EXPECT_TRUE(instrument.Connector().TestOpenDir("/home/root/protocols/"));

    // With the server gone the one reconnection fails too.
    standIn.Stop();
    EXPECT_FALSE(instrument.FixAlive());
    EXPECT_FALSE(instrument.IsConnected());
    standIn.Start();
    EXPECT_TRUE(instrument.FixAlive());
    EXPECT_TRUE(instrument.IsConnected());
}

// An outage longer than the one reconnection: the instrument keeps its
// address, so later commands (also those that do not probe first) reach it
// again once it is back; a changed host key is refused there as always.
TEST(InstrumentFixAlive, AFailedReconnectionLeavesTheAddressForLaterCommands)
{
    QV_REQUIRE_STAND_IN();
    StandInInstrument standIn;
    ScopedInstrumentAccess access(AccessTo(standIn));
    ScopedAppErrors errors;
    const std::string spare = "/home/root/protocols/spare.xml";

    TInternalInstrument instrument;
    ASSERT_TRUE(instrument.Connect(AddressOf(standIn)));
    standIn.Stop();
    EXPECT_FALSE(instrument.FixAlive());
    EXPECT_EQ(instrument.IpNo(), AddressOf(standIn));
    standIn.Start();
    EXPECT_THAT(instrument.Connector().KQTime_GetCurrentTime(), ::testing::Not(::testing::IsEmpty()));
    standIn.WriteFile(spare, "x");
    EXPECT_TRUE(instrument.Connector().DeleteFile(spare));
    EXPECT_FALSE(standIn.Exists(spare));
    EXPECT_TRUE(instrument.IsConnected());

    standIn.Rekey();
    standIn.KillSessions();
    EXPECT_FALSE(instrument.FixAlive());
    EXPECT_TRUE(Logged(errors.Errors(), "remove it from the instruments and connect it again"));
    standIn.WriteFile(spare, "x");
    EXPECT_FALSE(instrument.Connector().DeleteFile(spare));
    EXPECT_TRUE(standIn.Exists(spare));
    EXPECT_EQ(instrument.Connector().KQTime_GetCurrentTime(), "");
    EXPECT_FALSE(instrument.IsConnected());
}

// The program closes the file connection itself when the user stops a
// transfer, and the instrument may drop it: the instrument stays connected
// (the explorer, its panel and its menus ask this), and the next command
// connects again by itself. Only a connection that cannot be made again
// shows it as disconnected.
TEST(InstrumentConnect, AClosedSessionLeavesTheInstrumentConnectedUntilConnectingAgainFails)
{
    QV_REQUIRE_STAND_IN();
    StandInOptions options;
    options.WithUploadFile = true;
    StandInInstrument standIn(options);
    standIn.MakeSparseFile("/home/root/big.raw", 64ll << 20);
    ScopedInstrumentAccess access(AccessTo(standIn));
    ScopedAppErrors errors;
    TInternalInstrument instrument;
    ASSERT_TRUE(instrument.Connect(AddressOf(standIn)));
    TKQComm& link = instrument.Connector();
    const auto local = makeTempFolder("closed");

    // The End key during a download.
    EXPECT_FALSE(link.DownloadFile("/home/root/big.raw", local / "big.raw",
                                   [&](std::uint64_t, std::uint64_t) { link.EscPressed = true; }));
    EXPECT_TRUE(link.LastFailureStopped());
    EXPECT_FALSE(link.IsConnected());
    EXPECT_TRUE(instrument.IsConnected());
    EXPECT_EQ(instrument.IpNo(), AddressOf(standIn));
    EXPECT_EQ(instrument.Revision(), eREV2);

    // The End key again, while the next command connects anew: that learnt
    // nothing of the instrument, which stays as it was.
    bool pressed = false;
    link.SetPump([&] {
        if (!std::exchange(pressed, true))
            link.EscPressed = true;
    });
    EXPECT_FALSE(instrument.FixAlive());
    EXPECT_TRUE(pressed);
    link.SetPump({});
    link.EscPressed = false;
    EXPECT_TRUE(instrument.IsConnected());
    EXPECT_EQ(instrument.IpNo(), AddressOf(standIn));
    EXPECT_EQ(instrument.Revision(), eREV2);
    EXPECT_EQ(instrument.FirmwareVersion(), "2.3.1");
    EXPECT_EQ(instrument.UploadString(), "sftp://user:secret@example.invalid/data");

    // The next command probes first, as every command does, and connects again.
    EXPECT_TRUE(instrument.FixAlive());
    EXPECT_TRUE(link.DownloadFile("/home/root/big.raw", local / "big.raw"));
    EXPECT_TRUE(instrument.IsConnected());

    // The instrument drops the connection.
    standIn.KillSessions();
    EXPECT_FALSE(link.TestOpenDir("/home/root/protocols/"));
    EXPECT_TRUE(instrument.IsConnected());
    EXPECT_EQ(instrument.IpNo(), AddressOf(standIn));

    // Connecting again fails: now it is disconnected.
    standIn.Stop();
    EXPECT_FALSE(link.DeleteFile("/home/root/protocols/spread1.xml"));
    EXPECT_FALSE(instrument.IsConnected());
    standIn.Start();
    EXPECT_TRUE(instrument.FixAlive());
    EXPECT_TRUE(instrument.IsConnected());
}

// Why a connect failed is told to the user in words that say what to do:
// nothing listens (switched off), nothing answers (hung), another host key
// (swapped), another instrument. A stopped connect is no failure.
TEST(InstrumentConnect, AFailedConnectTellsTheUserWhy)
{
    QV_REQUIRE_STAND_IN();
    StandInInstrument standIn;
    SilentListener silent;
    ScopedInstrumentAccess access(AccessTo(standIn, 500));
    ScopedAppErrors errors;
    const std::string prefix = "A connection cannot be made using IP address ";
    const std::string closed = "127.0.0.1:" + std::to_string(ClosedPort());
    const std::string hung = "127.0.0.1:" + std::to_string(silent.Port());

    struct Case {
        const char* Serial;
        std::string Address;
        std::string Text;
    };
    const Case cases[] = {
        {"", closed, prefix + closed + ": the connection was refused (is the instrument switched on?)."},
        {"", hung, prefix + hung + ": the instrument does not answer."},
        {"9999", AddressOf(standIn),
         prefix + AddressOf(standIn) + ": another instrument answered there: 1234, not 9999."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Address);
        TInternalInstrument instrument(c.Serial);
        EXPECT_FALSE(instrument.Connect(c.Address));
        EXPECT_EQ(instrument.ConnectFailedText(), c.Text);
    }

    // Known at the address, then swapped for an instrument with other keys.
    TInternalInstrument instrument;
    ASSERT_TRUE(instrument.Connect(AddressOf(standIn)));
    EXPECT_EQ(instrument.ConnectFailedText(), "");
    standIn.Rekey();
    standIn.KillSessions();
    EXPECT_FALSE(instrument.FixAlive());
    EXPECT_EQ(instrument.ConnectFailedText(),
              prefix + AddressOf(standIn) +
                  ": the instrument there presented another host key than the one recorded for this address "
                  "(recorded key " + instrument.Connector().RecordedHostKey() + ", presented key " +
                  standIn.HostKeyFingerprint() +
                  "). Nothing was sent to it. If the instrument was really swapped or reset, remove it in the "
                  "explorer and connect it anew.");
    EXPECT_NE(instrument.Connector().RecordedHostKey(), standIn.HostKeyFingerprint());
    EXPECT_THAT(instrument.Connector().RecordedHostKey(), ::testing::StartsWith("SHA256:"));

    // The End key while connecting to a hung instrument: nothing to tell.
    TInternalInstrument stopped;
    stopped.Connector().SetPump([&] { stopped.Connector().EscPressed = true; });
    EXPECT_FALSE(stopped.Connect(hung));
    EXPECT_EQ(stopped.ConnectFailedText(), "");
}

// A reconnect that the instrument did not answer is not waited for again by
// the calls that follow it in the same command; the next probe tries again.
TEST(InstrumentFixAlive, TheCallsAfterAnUnansweredReconnectFailAtOnce)
{
    QV_REQUIRE_STAND_IN();
    StandInInstrument standIn;
    constexpr int kWaitMs = 1500;
    ScopedInstrumentAccess access(AccessTo(standIn, kWaitMs));
    ScopedAppErrors errors;
    TInternalInstrument instrument;
    ASSERT_TRUE(instrument.Connect(AddressOf(standIn)));
    TKQComm& link = instrument.Connector();

    standIn.SuspendServer();
    standIn.KillSessions();
    EXPECT_FALSE(instrument.FixAlive());
    EXPECT_EQ(instrument.ConnectFailedText(),
              "A connection cannot be made using IP address " + AddressOf(standIn) + ": the instrument does not answer.");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(link.DeleteFile("/home/root/protocols/spread1.xml"));
    EXPECT_FALSE(instrument.ReadProjects(false));
    EXPECT_EQ(link.KQTime_GetCurrentTime(), "");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(kWaitMs / 2));
    EXPECT_TRUE(Logged(errors.Errors(), "did not answer just before"));

    standIn.ResumeServer();
    EXPECT_TRUE(instrument.FixAlive());
    EXPECT_EQ(instrument.ConnectFailedText(), "");
    EXPECT_THAT(link.KQTime_GetCurrentTime(), ::testing::Not(::testing::IsEmpty()));
}
