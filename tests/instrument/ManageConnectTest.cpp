// The project manager's commands when the instrument cannot be reached again:
// each checks the connection first, and a reconnect that fails tells the user
// why and ends the command, while one that the user stops ends it quietly.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "instrument/DownloadTestSupport.h"
#include "instrument/InternalInstrument.h"
#include "instrument/ProjectManagement.h"
#include "instrument/live/ManageEnvironment.h"
#include "support/fixtures/MisbehavingServer.h"

namespace qv {
namespace {

using namespace qv::test;
using ::testing::EndsWith;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// A local port where the instrument no longer answers: it takes every
// connection and closes it at once (an instrument that refuses), or holds it
// without a word (a hung one), and counts them.
class DeadPort {
public:
    enum TMode { Closes, Holds };

    explicit DeadPort(TMode mode) : m_mode(mode)
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(m_socket, 16) != 0 || ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("no local port to listen on");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~DeadPort()
    {
        m_stop = true;
        m_thread.join();
        for (int fd : m_held)
            ::close(fd);
        ::close(m_socket);
    }
    DeadPort(const DeadPort&) = delete;
    DeadPort& operator=(const DeadPort&) = delete;

    std::string Address() const { return "127.0.0.1:" + std::to_string(m_port); }
    int Connections() const { return m_connections; }

private:
    void Serve()
    {
        while (!m_stop) {
            pollfd p{m_socket, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int fd = ::accept(m_socket, nullptr, nullptr);
            if (fd < 0)
                continue;
            ++m_connections;
            if (m_mode == Closes)
                ::close(fd);
            else
                m_held.push_back(fd);
        }
    }

    TMode m_mode;
    int m_socket = -1;
    int m_port = 0;
    std::atomic<bool> m_stop = false;
    std::atomic<int> m_connections = 0;
    std::vector<int> m_held;  // the serving thread's until it ends
    std::thread m_thread;
};

// One command of the dialog, run on a dialog whose list holds P1 and P2, both
// checked and P1 selected; the listing runs on a dialog that has not listed yet.
struct Command {
    const char* Name;
    bool Lists;
    std::function<void(TProjectManagement&)> Run;
    std::vector<std::string> FailedLog;
    std::vector<std::string> StoppedLog;
    // How the message ends after the instrument's reason.
    const char* MessageEnd = "";
};

const Command kCommands[] = {
    {"listing", true, [](TProjectManagement& m) { m.FirstShow(); },
     {"Reading project list from instrument", "Project list could not be read"},
     {"Reading project list from instrument", "Reading stopped"}},
    {"Get Data Size", false, [](TProjectManagement& m) { m.ReadSelectedSize(); },
     {"Full waveform data size could not be read"}, {"Reading stopped"}},
    {"Get Checked Data Sizes", false, [](TProjectManagement& m) { m.ReadCheckedSizes(); },
     {"Full waveform data sizes could not be read"}, {"Reading stopped"}},
    {"Reload With Data Sizes", false, [](TProjectManagement& m) { m.ReloadWithSizes(); },
     {"Project list could not be reloaded"}, {"Reading stopped"}},
    {"Delete", false, [](TProjectManagement& m) { m.DeleteChecked(); }, {"No project was deleted"},
     {"Deletion stopped"}},
    {"Download", false, [](TProjectManagement& m) { m.Download({}); }, {}, {}, "\r\nThe download has been aborted."},
};

// The dialog's logic on an instrument of the misbehaving server with the
// projects P1 and P2, which is then reached at a dead port instead.
class ManageConnect : public ManageEnvironment {
protected:
    void SetUp() override
    {
        QV_REQUIRE_MISBEHAVING_SERVER();
        m_server = std::make_unique<MisbehavingServer>(MisbehavingOptions{"stalled-waveforms"});
        m_access = std::make_unique<ScopedInstrumentAccess>(m_server->Access(5000, 5000));
        Prepare("manage-connect");
        fs::create_directories(Start);
    }

    struct Dialog {
        ScriptedDownloadUi Ui;
        std::unique_ptr<TProjectManagement> Logic;
    };

    // Connected to the server, listed (unless `lists`) and then moved to `port`.
    std::unique_ptr<Dialog> OpenAt(const DeadPort& port, bool lists)
    {
        auto dialog = std::make_unique<Dialog>();
        EXPECT_TRUE(Instrument.Connect(m_server->Address()));
        dialog->Logic = std::make_unique<TProjectManagement>(Instrument, Handler, dialog->Ui);
        dialog->Logic->LoadSettings();
        dialog->Ui.DefaultAnswers[TDownloadQuestion::dqDeleteProjects] = TAnswer::aYes;
        if (!lists) {
            dialog->Logic->FirstShow();
            EXPECT_EQ(Names(*dialog->Logic), Listed());
            dialog->Logic->SetChecked(0, true);
            dialog->Logic->SetChecked(1, true);
            dialog->Logic->Select(0);
            dialog->Ui.Lines.clear();
        }
        // The instrument is gone from its address: the link's connection with it.
        Instrument.SetConnectedIP(port.Address());
        Instrument.Connector().DisConnect();
        return dialog;
    }

    static std::vector<std::string> Listed() { return {"P1", "P2"}; }
    static std::vector<std::string> Names(const TProjectManagement& m)
    {
        std::vector<std::string> names;
        for (const auto& row : m.Rows())
            names.push_back(row.Cells[pcName]);
        return names;
    }

    std::unique_ptr<MisbehavingServer> m_server;
    std::unique_ptr<ScopedInstrumentAccess> m_access;
    TInternalInstrument Instrument;
};

// An instrument that refuses: the user is told at once that it cannot be
// reached, and why; the log's last line says that the command did nothing;
// the list stays as it was; and no command tries the instrument again after
// the reconnect failed (deleting would connect once for every project).
TEST_F(ManageConnect, AFailedReconnectTellsWhyAndEndsTheCommand)
{
    for (const Command& command : kCommands) {
        SCOPED_TRACE(command.Name);
        DeadPort port(DeadPort::Closes);
        auto dialog = OpenAt(port, command.Lists);
        command.Run(*dialog->Logic);
        EXPECT_EQ(dialog->Ui.Lines, command.FailedLog);
        EXPECT_EQ(dialog->Ui.Messages.size(), 1u);
        for (const auto& message : dialog->Ui.Messages) {
            EXPECT_THAT(message.Text, StartsWith("A connection cannot be made using IP address " + port.Address()));
            EXPECT_THAT(message.Text, EndsWith(command.MessageEnd));
        }
        EXPECT_EQ(port.Connections(), 1);
        const std::vector<std::string> rows = command.Lists ? std::vector<std::string>{} : Listed();
        EXPECT_EQ(Names(*dialog->Logic), rows);
        EXPECT_FALSE(dialog->Logic->Busy());
        EXPECT_FALSE(Instrument.Connector().EscPressed);
    }
}

// An instrument that holds the reconnect: the End key ends the command within
// moments, as stopped, without a message and without trying again.
TEST_F(ManageConnect, AStoppedReconnectEndsTheCommandQuietly)
{
    for (const Command& command : kCommands) {
        SCOPED_TRACE(command.Name);
        DeadPort port(DeadPort::Holds);
        auto dialog = OpenAt(port, command.Lists);
        std::optional<Clock::time_point> pressed;
        Instrument.Connector().SetPump([&] {
            if (!pressed && port.Connections() > 0) {
                pressed = Clock::now();
                dialog->Logic->RequestStop();
            }
        });
        command.Run(*dialog->Logic);
        Instrument.Connector().SetPump({});
        ASSERT_TRUE(pressed.has_value()) << "the reconnect never waited";
        EXPECT_LT(Clock::now() - *pressed, std::chrono::seconds(2));
        EXPECT_EQ(dialog->Ui.Lines, command.StoppedLog);
        EXPECT_THAT(dialog->Ui.Messages, IsEmpty());
        EXPECT_EQ(port.Connections(), 1);
        EXPECT_FALSE(dialog->Logic->Busy());
        EXPECT_FALSE(Instrument.Connector().EscPressed);
    }
}

}  // namespace
}  // namespace qv
