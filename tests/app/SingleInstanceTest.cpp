// The real program, started as a user would, in folders of its own.

#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "app/RunningInstance.h"
#include "model/AppIni.h"
#include "model/TextFile.h"
#include "support/isolated_environment.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary root. Every instance shares one runtime folder, where the
// socket lives, and one log file, where activations are counted.
struct Program : ::testing::Test {
    fs::path root = makeTempFolder("inst");
    fs::path runtime = root / "run";
    fs::path log = root / "data/QuendalineKQ/ErrLog.txt";
    std::vector<std::unique_ptr<QProcess>> processes;

    Program()
    {
        fs::create_directories(runtime);
        // Limits the runtime folder to its owner, as is usual for XDG_RUNTIME_DIR.
        fs::permissions(runtime, fs::perms::owner_all);
        // Settings without a storage folder, with debug entries in the log.
        fs::create_directories(log.parent_path());
        // Default settings are written before any launch, so the program finds them and writes the
        // log lines that Activations counts.
        WriteTextLinesAtomic(log.parent_path() / "VantrelApp.ini", TAppIni::DefaultIniLines());
    }
    ~Program() override
    {
        // Kills anything still running, so a failed test leaves no process behind to answer on a
        // later test's socket.
        for (auto& p : processes)
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(3000);
            }
    }

    // Every process in a test gets the same HOME, XDG folders and runtime folder. That makes them
    // see each other, while staying apart from the user's own files; the offscreen platform needs
    // no display.
    QProcess* Launch(const QString& program = QStringLiteral(QV_PROGRAM))
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", QString::fromStdString((root / "home").string()));
        env.insert("XDG_DATA_HOME", QString::fromStdString((root / "data").string()));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((root / "config").string()));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.string()));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process->setProcessEnvironment(env);
        // stderr goes to the test's own output; stdout is captured and never read.
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(program, {});
        process->waitForStarted(5000);
        processes.push_back(std::move(process));
        return processes.back().get();
    }

    // The running instance answers on its socket.
    bool WaitUntilListening(int timeoutMs = 10000)
    {
        QElapsedTimer clock;
        clock.start();
        // Polls every 30 ms; the final check after the loop gives the answer even when the timeout
        // was reached.
        while (!InstanceListening(runtime) && clock.elapsed() < timeoutMs)
            QThread::msleep(30);
        return InstanceListening(runtime);
    }
    QString Socket() const { return InstanceSocket(runtime); }
    int Activations() const
    {
        if (!fs::exists(log))
            return 0;
        int n = 0;
        for (const auto& line : ReadTextLines(log))
            n += line.find("activated by second instance") != std::string::npos;
        return n;
    }
    // The bounds only catch a hang: a loaded machine may take seconds to start a process.
    bool WaitForActivations(int n, int timeoutMs = 20000) const
    {
        QElapsedTimer clock;
        clock.start();
        while (Activations() < n && clock.elapsed() < timeoutMs)
            QThread::msleep(20);
        // Equality, not at least: an extra activation fails as well.
        return Activations() == n;
    }
    // A refused start ends by itself and without failure.
    static void ExpectRefused(QProcess* p)
    {
        // Twenty seconds covers a slow start; a refused process must end by itself with exit code
        // 0.
        ASSERT_TRUE(p->waitForFinished(20000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0);
    }
};

TEST_F(Program, ASecondStartIsRefusedAndBringsTheFirstForwardEveryTime)
{
    QProcess* first = Launch();
    ASSERT_TRUE(WaitUntilListening());
    ExpectRefused(Launch());
    EXPECT_TRUE(WaitForActivations(1));
    // The first instance goes on answering later starts.
    ExpectRefused(Launch());
    EXPECT_TRUE(WaitForActivations(2));
    EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(Program, AKilledInstanceBlocksNothing)
{
    QProcess* first = Launch();
    ASSERT_TRUE(WaitUntilListening());
    ::kill(static_cast<pid_t>(first->processId()), SIGKILL);
    first->waitForFinished(3000);
    ASSERT_FALSE(Socket().isEmpty());  // left behind by the killed one

    QProcess* again = Launch();
    ASSERT_TRUE(WaitUntilListening());
    // After a pause, the new instance is still running, so the stale socket did not make it refuse
    // itself.
    QThread::msleep(300);
    EXPECT_EQ(again->state(), QProcess::Running);
    ExpectRefused(Launch());
    EXPECT_TRUE(WaitForActivations(1));
}

TEST_F(Program, ACopyInAnotherFolderRunsBeside)
{
    const fs::path copy = root / "copy" / "quendaline-vantrel";
    fs::create_directories(copy.parent_path());
    // Same binary at a different path; both keep running with no activation, so instances of
    // different program paths do not see each other.
    fs::copy_file(QV_PROGRAM, copy);
    QProcess* first = Launch();
    ASSERT_TRUE(WaitUntilListening());
    QProcess* second = Launch(QString::fromStdString(copy.string()));
    QThread::msleep(1500);
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(second->state(), QProcess::Running);
    EXPECT_EQ(Activations(), 0);
}

TEST_F(Program, OfTwentySimultaneousStartsExactlyOneRuns)
{
    // All twenty are started back to back without waiting for any to listen.
    for (int i = 0; i < 20; ++i)
        Launch();
    QElapsedTimer clock;
    clock.start();
    auto running = [&] {
        int n = 0;
        for (auto& p : processes)
            n += p->state() != QProcess::NotRunning;
        return n;
    };
    // Short waits reap the processes that end, until one is left or 20 s pass.
    while (running() > 1 && clock.elapsed() < 20000)
        for (auto& p : processes)
            p->waitForFinished(10);
    // The extra pause catches a late exit that would leave zero running.
    QThread::msleep(500);
    EXPECT_EQ(running(), 1);
    for (auto& p : processes)
        if (p->state() == QProcess::NotRunning) {
            EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(p->exitCode(), 0);
        }
}

TEST_F(Program, AnythingButTheActivationLineIsIgnored)
{
    Launch();
    ASSERT_TRUE(WaitUntilListening());
    // A line, 4096 bytes without a line end, and a bare prefix without its line end.
    for (const QByteArray& garbage : {QByteArray("hello\n"), QByteArray(4096, 'a'),
                                      QByteArray("activate")}) {
        QLocalSocket socket;
        socket.connectToServer(Socket());
        ASSERT_TRUE(socket.waitForConnected(1000));
        socket.write(garbage);
        socket.waitForBytesWritten(1000);
        // Gives the instance up to 300 ms to drop the connection before the socket is closed here.
        socket.waitForDisconnected(300);
        socket.abort();
    }
    QThread::msleep(300);
    EXPECT_EQ(Activations(), 0);
    // A real second start still activates afterwards, so the junk did not stop the listener.
    ExpectRefused(Launch());
    EXPECT_TRUE(WaitForActivations(1));
}

}  // namespace
}  // namespace qv::test
