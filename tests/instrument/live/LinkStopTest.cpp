// The user's stop ends the link's work whatever the server does: the End key
// arrives while a call waits on the instrument (the link pumps the window's
// events meanwhile), and the call ends at once, as stopped rather than
// failed, leaving nothing half-written; the next command connects again.
// The servers here hold every call far longer than the test's deadline, so a
// stop that is not honoured shows as a hang, caught by that deadline.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "instrument/DownloadTestSupport.h"
#include "instrument/InternalInstrument.h"
#include "instrument/KQComm.h"
#include "instrument/ProjectManagement.h"
#include "instrument/live/LocalFiles.h"
#include "instrument/live/ManageEnvironment.h"
#include "model/Errors.h"
#include "support/fixtures/MisbehavingServer.h"
#include "support/isolated_environment.h"

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;
using Q = TDownloadQuestion;
namespace fs = std::filesystem;

namespace {

// Far beyond the test's deadline: without a stop the server holds a call that long.
constexpr int kLongMs = 120 * 1000;
constexpr auto kTestDeadline = 10s;

// The End key as the link sees it: once armed, it is pressed at the link's
// third pump, well inside a wait on the server.
struct EndKey {
    std::function<void()> Press;
    bool Armed = false;
    int Pumps = 0;
    int TotalPumps = 0;
    std::optional<std::chrono::steady_clock::time_point> PressedAt;
    void Pump()
    {
        ++TotalPumps;
        if (Armed && ++Pumps == 3) {
            Armed = false;
            PressedAt = std::chrono::steady_clock::now();
            Press();
        }
    }
};

// The user waits at most this long after pressing the key.
constexpr auto kStopHonouredWithin = 2s;

void ExpectEndedSoonAfterThePress(const EndKey& key)
{
    ASSERT_TRUE(key.PressedAt.has_value()) << "the key was never pressed";
    EXPECT_LT(std::chrono::steady_clock::now() - *key.PressedAt, kStopHonouredWithin);
}

std::vector<std::string> Containing(const std::vector<std::string>& lines, std::string_view text)
{
    std::vector<std::string> found;
    for (const auto& line : lines)
        if (line.find(text) != std::string::npos)
            found.push_back(line);
    return found;
}

std::vector<std::string> ErrorTexts(TErrors& errors, int from = 0)
{
    std::vector<std::string> texts;
    for (int i = from; i < errors.Count(); ++i)
        texts.push_back(errors.Item(i)->Text);
    return texts;
}

}  // namespace

// Each kind of wait on a server that holds it: the call ends as stopped,
// reports nothing, leaves no file and no connection, and the link connects
// again for the next command.
TEST(LinkStop, EveryWaitEndsAtTheStop)
{
    QV_REQUIRE_MISBEHAVING_SERVER();
    struct Case {
        const char* Name;
        const char* Scenario;
        bool ConnectFirst;
        bool OnTheFileConnection;  // else on a connection of its own
        std::function<bool(TKQComm&, const fs::path&)> Call;
    };
    const Case cases[] = {
        {"download whose reads are never answered", "mute-reads", true, true,
         [](TKQComm& link, const fs::path& local) { return link.DownloadFile("/P1/RawData/a.raw", local / "a.raw"); }},
        {"listing without end", "endless-folder", true, true,
         [](TKQComm& link, const fs::path&) { return !link.ListSpreadsProtocols().empty(); }},
        {"project time that never comes", "trickle-command", true, false,
         [](TKQComm& link, const fs::path&) {
             DateTime time;
             return link.ProjectTimeFromKQ("/projects/P1/project.db", time);
         }},
        {"deletion that never ends", "trickle-command", true, false,
         [](TKQComm& link, const fs::path&) { return link.DeleteProjectFolder("/projects/P1/", "/projects/"); }},
        {"login never answered", "stall-login", false, true, [](TKQComm& link, const fs::path&) { return link.InitComm(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        MisbehavingServer server({c.Scenario});
        ScopedInstrumentAccess access(server.Access(kLongMs, kLongMs));
        ScopedAppErrors errors;
        TKQComm link;
        std::vector<std::string> reports;
        link.SetOnError([&](TKQComm&, TKQCAction, const std::string& text) { reports.push_back(text); });
        link.SetHostname(server.Address());
        if (c.ConnectFirst) {
            ASSERT_TRUE(link.InitComm()) << link.LastErrorText();
        }
        EndKey end;
        end.Press = [&] { link.EscPressed = true; };
        end.Armed = true;
        link.SetPump([&] { end.Pump(); });
        const auto local = makeTempFolder("stop");
        bool result = true;
        ASSERT_TRUE(server.Within(kTestDeadline, [&] { result = c.Call(link, local); })) << "the stop was not honoured";
        ExpectEndedSoonAfterThePress(end);
        EXPECT_FALSE(result);
        EXPECT_GE(end.TotalPumps, 3);
        EXPECT_EQ(reports, std::vector<std::string>{});
        EXPECT_EQ(ErrorTexts(errors.Errors()), std::vector<std::string>{});
        // Replies still in flight are not waited for: the file connection closes.
        if (c.OnTheFileConnection) {
            EXPECT_FALSE(link.IsConnected());
        }
        EXPECT_TRUE(Listing(local).empty());
        if (c.ConnectFirst) {
            // The command that offered the stop clears it when it ends.
            link.EscPressed = false;
            EXPECT_TRUE(server.Within(kTestDeadline, [&] { result = link.InitComm(); }));
            EXPECT_TRUE(result) << link.LastErrorText();
        }
    }
}

namespace {

// The project manager on an instrument that misbehaves as the scenario says;
// by default one that holds every command and never answers the reads of its
// project's database.
class StopManage : public ManageEnvironment {
protected:
    explicit StopManage(const char* scenario = "stalled-instrument") : m_scenario(scenario) {}

    void SetUp() override
    {
        QV_REQUIRE_MISBEHAVING_SERVER();
        m_server = std::make_unique<MisbehavingServer>(MisbehavingOptions{m_scenario});
        Prepare("stop-manage");
        fs::create_directories(Start);
        m_ini->SetImportFullWaveform(false);
    }

    // Connects with the given bound on the link's own commands; the dialog's
    // logic is made, and the End key reaches it from the link's pump.
    void Connect(int commandDeadlineMs)
    {
        TInstrumentAccess values = m_server->Access(kLongMs, kLongMs);
        values.LinkCommandDeadlineMs = commandDeadlineMs;
        m_access = std::make_unique<ScopedInstrumentAccess>(values);
        ASSERT_TRUE(m_server->Within(kTestDeadline, [&] { ASSERT_TRUE(Instrument.Connect(m_server->Address())); }));
        Manage = std::make_unique<TProjectManagement>(Instrument, Handler, Ui);
        Manage->LoadSettings();
        // Connecting reported the missing log and upload file.
        m_errorsFrom = Errors.Errors().Count();
        m_messagesFrom = Notifier.Messages.size();
        End.Press = [this] { Manage->RequestStop(); };
        Instrument.Connector().SetPump([this] { End.Pump(); });
    }

    // Connects and lists; the first project is checked.
    void Open(int commandDeadlineMs, std::size_t projects = 1)
    {
        Connect(commandDeadlineMs);
        ASSERT_TRUE(m_server->Within(kTestDeadline, [&] { Manage->FirstShow(); }));
        ASSERT_EQ(Manage->Rows().size(), projects);
        Manage->SetChecked(0, true);
        m_errorsFrom = Errors.Errors().Count();
    }

    // Nothing of the stop looks like a failure, and the next command connects again.
    void ExpectStoppedNotFailed(std::initializer_list<const char*> failures = {"ailed", "can not", "not readable"})
    {
        for (std::size_t i = m_messagesFrom; i < Notifier.Messages.size(); ++i)
            ADD_FAILURE() << "shown: " << Notifier.Messages[i].Text;
        EXPECT_TRUE(Ui.Messages.empty());
        for (const char* failure : failures) {
            EXPECT_EQ(Containing(ErrorTexts(Errors.Errors(), m_errorsFrom), failure), std::vector<std::string>{})
                << failure;
            EXPECT_EQ(Containing(Ui.Lines, failure), std::vector<std::string>{}) << failure;
        }
        EXPECT_FALSE(Instrument.Connector().EscPressed);
        bool alive = false;
        EXPECT_TRUE(m_server->Within(kTestDeadline, [&] { alive = Instrument.FixAlive(); }));
        EXPECT_TRUE(alive);
    }

    // Arms the End key when the dialog shows a line starting so.
    struct ArmingUi : ScriptedDownloadUi {
        EndKey* Key = nullptr;
        std::string ArmAt;
        int AddLine(std::string_view text) override
        {
            if (!ArmAt.empty() && text.substr(0, ArmAt.size()) == ArmAt)
                Key->Armed = true;
            return ScriptedDownloadUi::AddLine(text);
        }
    };

    const char* m_scenario;
    std::unique_ptr<MisbehavingServer> m_server;
    std::unique_ptr<ScopedInstrumentAccess> m_access;
    TInternalInstrument Instrument;
    EndKey End;
    ArmingUi Ui;
    std::unique_ptr<TProjectManagement> Manage;
    int m_errorsFrom = 0;
    std::size_t m_messagesFrom = 0;
};

}  // namespace

// Stopped while the download asks the instrument for the project's time:
// nothing is fetched, and the project is marked as aborted, not as failed.
TEST_F(StopManage, AStopWhilePreparingEndsTheDownload)
{
    Open(kLongMs);
    Ui.Key = &End;
    Ui.ArmAt = "   Reading data for project";
    TDownloadResult result;
    ASSERT_TRUE(m_server->Within(kTestDeadline, [&] { result = Manage->Download({}); })) << "the stop was not honoured";
    ExpectEndedSoonAfterThePress(End);
    EXPECT_TRUE(result.Aborted);
    EXPECT_EQ(result.ProjectsComplete, 0);
    EXPECT_TRUE(Ui.HasLine("   Reading data for project \"P1\" -  Aborted"));
    EXPECT_EQ(Containing(Ui.Lines, "Downloading"), std::vector<std::string>{});
    EXPECT_TRUE(Listing(Start).empty());
    EXPECT_TRUE(Handler.ProjectGroups().front()->Projects().empty());
    ExpectStoppedNotFailed();
}

// Stopped while the database of a project that replaces an older copy is
// read: no partial file is left, the user may restore the old copy, and it
// comes back whole.
TEST_F(StopManage, AStopWhileTransferringOffersTheOldCopyBack)
{
    // The time query ends at its deadline, so the folder is named after the clock.
    Open(1500);
    const DateTime now = DateTime::FromCivil(2024, 2, 3, 4, 5, 6);
    const fs::path folder = Start / ProjectFolderName("P1", "KQ4711", now);
    fs::create_directories(folder / "Rawdata");
    WriteLocal(folder / "project.db", "the old database");
    WriteLocal(folder / "Rawdata" / "old.raw", std::string(5000, 'o'));
    const auto before = TreeDigest(folder);
    Ui.Key = &End;
    Ui.ArmAt = "   Downloading project";
    Ui.DefaultAnswers[Q::dqReplace] = TAnswer::aYes;
    Ui.Answers[Q::dqRestore] = {TAnswer::aYes};
    TDownloadOptions options;
    options.Clock = [now] { return now; };
    options.BackupRoot = m_root / "backup";
    TDownloadResult result;
    ASSERT_TRUE(m_server->Within(kTestDeadline, [&] { result = Manage->Download({}, options); }))
        << "the stop was not honoured";
    ExpectEndedSoonAfterThePress(End);
    EXPECT_TRUE(result.Aborted);
    EXPECT_TRUE(Ui.HasLine("   Downloading project \"P1\" -  Aborted"));
    EXPECT_EQ(Ui.Asked(Q::dqRestore), 1);
    EXPECT_EQ(Ui.Asked(Q::dqRetryFile), 0);
    EXPECT_EQ(TreeDigest(folder), before);
    EXPECT_EQ(Listing(Start), std::vector<std::string>{folder.filename().string()});
    EXPECT_TRUE(Handler.ProjectGroups().front()->Projects().empty());
    // The time query failed on its own before the stop, and says so.
    EXPECT_EQ(Containing(Ui.Lines, "not readable").size(), 1u);
    ExpectStoppedNotFailed({"ailed", "can not"});
}

// Stopped while the instrument deletes a project: the project stays listed,
// the log says that the deletion stopped, and nothing later is deleted.
TEST_F(StopManage, AStopWhileDeletingEndsTheDeletion)
{
    Open(kLongMs);
    Ui.Key = &End;
    Ui.ArmAt = "Starting deletion";
    Ui.DefaultAnswers[Q::dqDeleteProjects] = TAnswer::aYes;
    ASSERT_TRUE(m_server->Within(kTestDeadline, [&] { Manage->DeleteChecked(); })) << "the stop was not honoured";
    ExpectEndedSoonAfterThePress(End);
    EXPECT_TRUE(Ui.HasLine("Deletion of project P1 stopped"));
    EXPECT_EQ(Ui.Lines.back(), "Deletion stopped");
    EXPECT_EQ(Manage->Rows().size(), 1u);
    ExpectStoppedNotFailed();
}

namespace {

// The project manager on an instrument with the projects P1 and P2 whose
// full-waveform folders are listed as the scenario says.
class StopReading : public StopManage {
protected:
    explicit StopReading(const char* scenario = "stalled-waveforms") : StopManage(scenario) {}

    std::vector<std::string> Column(int column) const
    {
        std::vector<std::string> cells;
        for (const auto& row : Manage->Rows())
            cells.push_back(row.Cells[std::size_t(column)]);
        return cells;
    }
};

// Its listing of P2's "RawData" is never answered.
class StopListing : public StopReading {
protected:
    StopListing() : StopReading("stalled-listing") {}
};

}  // namespace

// Each size command, stopped while the instrument holds the listing of one of
// P1's two full-waveform folders: the command ends at once, the size that was
// only half read shows as unknown (never as the size), the projects not
// reached keep their rows, the log says that the reading stopped, and the
// dialog is free for the next command.
struct SizeCommand {
    const char* Name;
    std::function<void(TProjectManagement&)> Run;
    const char* FirstLine;
};

void PrintTo(const SizeCommand& command, std::ostream* out) { *out << command.Name; }

class StopSizeCommand : public StopReading, public ::testing::WithParamInterface<SizeCommand> {};

TEST_P(StopSizeCommand, EndsAtTheStop)
{
    Open(kLongMs, 2);
    EXPECT_EQ(Column(pcName), (std::vector<std::string>{"P1", "P2"}));
    Ui.Key = &End;
    Ui.ArmAt = "   Reading project \"P1\"";
    ASSERT_TRUE(m_server->Within(kTestDeadline, [&] { GetParam().Run(*Manage); })) << "the stop was not honoured";
    ExpectEndedSoonAfterThePress(End);
    EXPECT_EQ(Ui.Lines, (std::vector<std::string>{GetParam().FirstLine, "   Reading project \"P1\" -  Stopped",
                                                  "Reading stopped"}));
    EXPECT_EQ(Column(pcName), (std::vector<std::string>{"P1", "P2"}));
    EXPECT_EQ(Column(pcFullWFSize), (std::vector<std::string>{"--", "--"}));
    // A download later lists the files again instead of trusting a part of them.
    EXPECT_FALSE(Instrument.KQProjects().Item(0)->SizeRead);
    EXPECT_FALSE(Manage->Busy());
    EXPECT_TRUE(Manage->Controls().Close);
    ExpectStoppedNotFailed();
}

INSTANTIATE_TEST_SUITE_P(
    Dialog, StopSizeCommand,
    ::testing::Values(SizeCommand{"GetDataSize",
                                  [](TProjectManagement& m) {
                                      m.Select(0);
                                      m.ReadSelectedSize();
                                  },
                                  "Reading full waveform data size. This might be slow. Please wait..."},
                      SizeCommand{"GetCheckedDataSizes",
                                  [](TProjectManagement& m) {
                                      m.SetChecked(1, true);
                                      m.ReadCheckedSizes();
                                  },
                                  "Reading full waveform data sizes. This might be slow. Please wait..."},
                      SizeCommand{"ReloadListWithDataSizes", [](TProjectManagement& m) { m.ReloadWithSizes(); },
                                  "Reloading project list with full waveform data sizes. This might be slow. "
                                  "Please wait..."}),
    [](const ::testing::TestParamInfo<SizeCommand>& command) { return std::string(command.param.Name); });

// The listing when the dialog opens, stopped while the instrument holds the
// listing of the second project: the project read before stays, the one
// half read is not shown, and the log says that the reading stopped.
TEST_F(StopListing, TheListingEndsAtTheStop)
{
    Connect(kLongMs);
    Ui.Key = &End;
    Ui.ArmAt = "   Project \"P1\" has been read";
    bool listed = false;
    ASSERT_TRUE(m_server->Within(kTestDeadline, [&] { listed = Manage->FirstShow(); })) << "the stop was not honoured";
    ExpectEndedSoonAfterThePress(End);
    EXPECT_TRUE(listed);
    EXPECT_EQ(Ui.Lines, (std::vector<std::string>{"Reading project list from instrument",
                                                  "   Project \"P1\" has been read", "Reading stopped"}));
    EXPECT_EQ(Column(pcName), std::vector<std::string>{"P1"});
    EXPECT_EQ(Instrument.KQProjects().Count(), 1);
    EXPECT_FALSE(Manage->Busy());
    ExpectStoppedNotFailed();
}

// Whichever step of connecting the instrument leaves unanswered, the failure
// is told as "no answer"; the calls that would connect by themselves then
// fail at once, while the next explicit connect waits again.
TEST(LinkConnect, AnUnansweredConnectIsNotWaitedForAgainUntilTheNextConnect)
{
    QV_REQUIRE_MISBEHAVING_SERVER();
    constexpr int kWaitMs = 600;
    for (const char* scenario : {"stall-banner", "stall-kex", "stall-login", "stall-channel", "stall-sftp"}) {
        SCOPED_TRACE(scenario);
        MisbehavingServer server({scenario});
        TInstrumentAccess access = server.Access(kWaitMs, kLongMs);
        access.SftpConnectTimeoutMs = kWaitMs;
        ScopedInstrumentAccess scoped(access);
        ScopedAppErrors errors;
        TKQComm link;
        link.SetOnError([](TKQComm&, TKQCAction, const std::string&) {});
        link.SetHostname(server.Address());
        EXPECT_FALSE(link.InitComm());
        EXPECT_EQ(link.LastConnectFailure(), TConnectFailure::NoAnswer) << link.ConnectFailureText();
        EXPECT_THAT(link.ConnectFailureText(), ::testing::HasSubstr("did not answer"));

        const auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(link.DeleteFile("/home/root/protocols/spread1.xml"));
        EXPECT_EQ(link.KQTime_GetCurrentTime(), "");
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(kWaitMs / 2));

        const auto again = std::chrono::steady_clock::now();
        EXPECT_FALSE(link.InitComm());
        EXPECT_GE(std::chrono::steady_clock::now() - again, std::chrono::milliseconds(kWaitMs));
    }
}
