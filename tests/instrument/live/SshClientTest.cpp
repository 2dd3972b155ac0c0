#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "instrument/SshClient.h"
#include "instrument/live/StandInAccess.h"

using namespace qv;
using namespace qv::test;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Wall time in milliseconds since start, measured with the steady clock so that changes to the
// system clock do not affect it.
long long ElapsedMs(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

TEST(SshConnect, OutcomesOfConnectingAndLoggingIn)
{
    QV_REQUIRE_STAND_IN();
    StandInInstrument standIn;
    StandInOptions legacyOptions;
    legacyOptions.LegacyCryptoOnly = true;
    StandInInstrument legacy(legacyOptions);
    SilentListener silent;

    struct Case {
        const char* Name;
        TSshEndpoint Endpoint;
        bool Connected, Authenticated;
        long long MinMs, MaxMs;
    };
    TSshEndpoint wrongPassword = EndpointOf(standIn);
    wrongPassword.Password = "wrong";
    TSshEndpoint closed = EndpointOf(standIn);
    closed.Port = ClosedPort();
    TSshEndpoint quiet = EndpointOf(standIn, 1000);
    quiet.Port = silent.Port();
    // The time limits tell the failures apart. A refused port fails within 1000 ms. The silent
    // listener accepts the connection but never answers, so the attempt waits for about the 1000
    // ms time-out: at least 900 ms, and at most 3000 ms to allow for slack.
    const Case cases[] = {
        {"right password", EndpointOf(standIn), true, true, 0, 5000},
        {"wrong password", wrongPassword, true, false, 0, 5000},
        {"refused port", closed, false, false, 0, 1000},
        {"silent listener", quiet, false, false, 900, 3000},
        {"legacy algorithms only", EndpointOf(legacy), true, true, 0, 5000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto start = std::chrono::steady_clock::now();
        TExecResult r = RunSshCommand(c.Endpoint, "echo ok");
        long long ms = ElapsedMs(start);
        EXPECT_EQ(r.Connected, c.Connected) << r.ErrorText;
        EXPECT_EQ(r.Authenticated, c.Authenticated) << r.ErrorText;
        EXPECT_EQ(r.Succeeded(), c.Authenticated);
        // Output is filled only when the login succeeded, and ErrorText is empty exactly then.
        EXPECT_EQ(r.Output, c.Authenticated ? "ok\n" : "");
        EXPECT_EQ(r.ErrorText.empty(), c.Authenticated) << r.ErrorText;
        EXPECT_GE(ms, c.MinMs);
        EXPECT_LE(ms, c.MaxMs);
        // Error text must never include the password, whatever the outcome.
        EXPECT_THAT(r.ErrorText, Not(HasSubstr(c.Endpoint.Password)));
    }
    EXPECT_THAT(standIn.ServerLog(), HasSubstr("Failed password for kqsim"));
}

TEST(SshConnect, ChangedHostKeyIsRefusedBeforeThePasswordIsSent)
{
    QV_REQUIRE_STAND_IN();
    StandInInstrument standIn;
    const TSshEndpoint endpoint = EndpointOf(standIn);
    ASSERT_TRUE(RunSshCommand(endpoint, "true").Succeeded());
    const std::string oldKey = standIn.HostKeyFingerprint();

    standIn.Rekey();
    const std::string newKey = standIn.HostKeyFingerprint();
    ASSERT_NE(oldKey, newKey);
    // Host-key checking happens before login, so the command never runs. This is confirmed by the
    // server log and by the file it would have made.
    TExecResult refused = RunSshCommand(endpoint, "touch /home/root/ran");
    EXPECT_FALSE(refused.Connected);
    EXPECT_FALSE(refused.Started);
    EXPECT_THAT(refused.ErrorText, HasSubstr("Recorded key: " + oldKey));
    EXPECT_THAT(refused.ErrorText, HasSubstr("Presented key: " + newKey));
    EXPECT_THAT(refused.ErrorText, HasSubstr("remove it from the instruments and connect it again"));
    // The server saw a connection but never a login attempt.
    EXPECT_THAT(standIn.ServerLog(), HasSubstr("Connection from 127.0.0.1"));
    EXPECT_THAT(standIn.ServerLog(), Not(HasSubstr("password")));
    EXPECT_FALSE(standIn.Exists("/home/root/ran"));

    // Forgetting the address's key accepts the new one on the next connection.
    ASSERT_TRUE(ForgetHostKey(endpoint.KnownHostsFile, endpoint.Host, endpoint.Port));
    // The first run stores the new key; the second shows that the stored key is now accepted.
    EXPECT_TRUE(RunSshCommand(endpoint, "true").Succeeded());
    EXPECT_TRUE(RunSshCommand(endpoint, "true").Succeeded());
}

TEST(SshConnect, ForgettingOneAddressKeepsTheOthers)
{
    const auto file = makeTempFolder() / "known_hosts";
    {
        std::ofstream out(file);
        out << "[127.0.0.1]:2201 ssh-ed25519 AAAAone\n"
            << "[127.0.0.1]:2202,[127.0.0.1]:2201 ssh-ed25519 AAAAtwo\n"
            << "192.168.0.10 ssh-rsa AAAAthree\n";
    }
    // The line that lists two addresses keeps its other address, and only the matching address is
    // removed. Forgetting an address that is not in the file still succeeds.
    ASSERT_TRUE(ForgetHostKey(file, "127.0.0.1", 2201));
    ASSERT_TRUE(ForgetHostKey(file, "192.168.0.11", 22));
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "[127.0.0.1]:2202 ssh-ed25519 AAAAtwo\n192.168.0.10 ssh-rsa AAAAthree\n");
    // A known_hosts file that does not exist counts as nothing to forget, so the call succeeds.
    EXPECT_TRUE(ForgetHostKey(file.parent_path() / "missing", "127.0.0.1", 22));
}

TEST(SshExec, BothStreamsMergeInArrivalOrderAndTheExitStatusIsKept)
{
    QV_REQUIRE_STAND_IN();
    StandInInstrument standIn;
    // The pauses let the server pass on each piece before the next, even when it is slow to be scheduled.
    TExecResult r = RunSshCommand(EndpointOf(standIn), "echo a; sleep 0.5; echo b >&2; sleep 0.5; echo c; exit 3");
    EXPECT_TRUE(r.Ran()) << r.ErrorText;
    EXPECT_FALSE(r.Succeeded());
    // Exit status 3 still counts as Ran, since the command finished; only Succeeded is false.
    EXPECT_EQ(r.ExitStatus, 3);
    EXPECT_EQ(r.Output, "a\nb\nc\n");

    // A long output arrives whole.
    r = RunSshCommand(EndpointOf(standIn), "seq 1 100000");
    EXPECT_TRUE(r.Succeeded());
    // seq prints 9 two-byte, 90 three-byte, 900 four-byte, 9000 five-byte and 90000 six-byte
    // lines, plus "100000\n". That is 18 + 270 + 3600 + 45000 + 540000 + 7 = 588895 bytes.
    EXPECT_EQ(r.Output.size(), 588895u);

    // Output without end is cut off, and the command does not count as run.
    r = RunSshCommand(EndpointOf(standIn), "yes");
    EXPECT_FALSE(r.Ran());
    EXPECT_THAT(r.ErrorText, HasSubstr("printed more than"));
    // Collection stops at a limit of 16 MiB or less; the output gathered up to that point is kept,
    // but the command is not counted as run.
    EXPECT_LE(r.Output.size(), 16u << 20);
}

TEST(SshExec, SilenceLongerThanTheTimeOutEndsTheWait)
{
    QV_REQUIRE_STAND_IN();
    StandInInstrument standIn;
    auto start = std::chrono::steady_clock::now();
    // With a 1000 ms idle time-out, the 5 s sleep ends the wait. The output that came before the
    // silence is kept, and Started is set while Ran is not.
    TExecResult r = RunSshCommand(EndpointOf(standIn, 1000), "echo started; sleep 5; echo late");
    EXPECT_LE(ElapsedMs(start), 3000);
    EXPECT_TRUE(r.Started);
    EXPECT_TRUE(r.TimedOut);
    EXPECT_FALSE(r.Ran());
    EXPECT_EQ(r.Output, "started\n");

    // Output that keeps coming is no silence: the pauses stay well inside the
    // time-out even on a busy machine, and together outlast it.
    r = RunSshCommand(EndpointOf(standIn, 2000), "for i in 1 2 3 4; do sleep 0.8; echo $i; done");
    EXPECT_TRUE(r.Succeeded()) << r.ErrorText;
    EXPECT_EQ(r.Output, "1\n2\n3\n4\n");
}

TEST(SshExec, TimeInTheAbortCheckIsNotChargedToTheServer)
{
    QV_REQUIRE_STAND_IN();
    StandInInstrument standIn;
    // The command is silent for longer than the idle time-out, but most of
    // that time goes to the abort check.
    TSshEndpoint endpoint = EndpointOf(standIn, 1000);
    endpoint.DeadlineMs = 60000;
    int asked = 0;
    // Each call blocks for 400 ms and never aborts. About 1.5 s of silence is mostly spent inside
    // these calls, and it must not add up to the 1000 ms idle time-out.
    endpoint.AbortCheck = [&] {
        ++asked;
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        return false;
    };
    TExecResult r = RunSshCommand(endpoint, "sleep 1.5; echo done");
    EXPECT_TRUE(r.Succeeded()) << r.ErrorText;
    EXPECT_EQ(r.Output, "done\n");
    // The abort check is called again and again while waiting, not just once.
    EXPECT_GE(asked, 3);

    // The deadline bounds the whole wait, the abort check's time included.
    endpoint.IdleTimeoutMs = 5000;
    // A total deadline of 1000 ms ends a 1.5 s command even though the idle time-out is now 5000
    // ms.
    endpoint.DeadlineMs = 1000;
    r = RunSshCommand(endpoint, "sleep 1.5; echo done");
    EXPECT_TRUE(r.TimedOut);
    EXPECT_THAT(r.ErrorText, ::testing::HasSubstr("did not finish within 1 s"));
}

TEST(SshExec, StoppedServerTimesOut)
{
    QV_REQUIRE_STAND_IN();
    StandInInstrument standIn;
    // A stopped server does not answer even the SSH handshake, so the connect time-out has to end
    // the attempt.
    standIn.SuspendServer();
    auto start = std::chrono::steady_clock::now();
    TExecResult r = RunSshCommand(EndpointOf(standIn, 1000), "true");
    EXPECT_LE(ElapsedMs(start), 3000);
    EXPECT_FALSE(r.Connected);
    EXPECT_FALSE(r.ErrorText.empty());
    standIn.ResumeServer();
    EXPECT_TRUE(RunSshCommand(EndpointOf(standIn), "true").Succeeded());
}
