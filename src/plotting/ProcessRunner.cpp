/*
 * Runs one outside program per call until it ends or its time-limit passes. posix_spawn starts it
 * in a process group of its own, with standard input from /dev/null and standard output and error
 * sharing one pipe. A loop then repeats three steps: a non-blocking waitpid check, a deadline
 * check, and a short poll that drains the pipe into a bounded tail. SpawnSetup owns the spawn
 * attributes for that one start. KeepTail and Drain keep the captured text bounded, and RecordExit
 * turns the wait status into the result. DefaultProcessRunner hands out one shared SpawnRunner.
 */
#include "plotting/ProcessRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace qv {

namespace {

// KeepTail lets the text grow to twice this before cutting it back, so trimming happens about once
// per 4 KiB appended rather than on every read; Run then cuts the final text to exactly this size.
constexpr std::size_t kOutputTail = 4096;

class SpawnRunner final : public ProcessRunner {
public:
    TProcessResult Run(const TProcessRequest& request) override;
};

// Owns the spawn attributes and file actions for one start.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

void KeepTail(std::string& output, const char* data, std::size_t size)
{
    output.append(data, size);
    // With 8000 bytes held and 500 more read, 8500 > 8192, so the first 4404 bytes go and the last
    // 4096 stay.
    if (output.size() > 2 * kOutputTail) output.erase(0, output.size() - kOutputTail);
}

// Reads what is there without blocking; false at end of file.
bool Drain(int fd, std::string& output)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            KeepTail(output, buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0) return false;
        if (errno == EINTR) continue;
        // Any other read error also returns false, which Run treats like end of file, and it stops
        // polling the pipe.
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

void RecordExit(int status, TProcessResult& result)
{
    // At most one of the two holds; after a signal ExitStatus stays -1, which Succeeded rejects.
    if (WIFEXITED(status)) result.ExitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.Signal = WTERMSIG(status);
}

TProcessResult SpawnRunner::Run(const TProcessRequest& request)
{
    TProcessResult result;
    int pipeFds[2];
    // O_CLOEXEC keeps both ends out of the child; the dup2 actions give it copies on 1 and 2,
    // which stay open across exec.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        result.StartError = std::strerror(errno);
        return result;
    }
    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&setup.actions, pipeFds[1], 2);
    if (!request.WorkingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&setup.actions, request.WorkingFolder.c_str());
    // A group of its own, so a time-out stops whatever it started as well; and
    // default signal handling, whatever this process has set up.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setpgroup(&setup.attributes, 0);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setsigdefault(&setup.attributes, &all);
    posix_spawnattr_setflags(&setup.attributes,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const std::string program = request.Executable.string();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : request.Arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int spawnError =
        posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
    // The parent's write end is closed whether or not the start worked: while this process still
    // held a writer, read would never see end of file.
    close(pipeFds[1]);
    if (spawnError != 0) {
        close(pipeFds[0]);
        result.StartError = std::strerror(spawnError);
        return result;
    }
    result.Started = true;
    // Non-blocking, so Drain stops with EAGAIN once the pipe is empty instead of waiting on the
    // child.
    fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);

    const auto deadline = std::chrono::steady_clock::now() + request.Timeout;
    bool open = true;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            // Output written just before the exit may still sit in the pipe; one last drain picks
            // it up.
            if (open) Drain(pipeFds[0], result.Output);
            RecordExit(status, result);
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            // A negative pid sends the signal to the whole group, which was made with the child as
            // its leader, so programs it started are stopped too.
            kill(-pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            result.TimedOut = true;
            RecordExit(status, result);
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        // The loop wakes at least every 50 ms to check for exit. The +1 makes up for duration_cast
        // truncating: with 12.7 ms left, the wait is 12 + 1 = 13 ms, so the next pass lands on or
        // past the deadline rather than just before it.
        const int wait = static_cast<int>(std::min<long long>(left.count() + 1, 50));
        if (open) {
            pollfd p{pipeFds[0], POLLIN, 0};
            if (poll(&p, 1, wait) > 0) open = Drain(pipeFds[0], result.Output);
        } else {
            // Once the pipe is at end of file, poll would return at once on every pass, so the
            // loop sleeps instead.
            std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        }
    }
    close(pipeFds[0]);
    if (result.Output.size() > kOutputTail) result.Output.erase(0, result.Output.size() - kOutputTail);
    return result;
}

}  // namespace

ProcessRunner& DefaultProcessRunner()
{
    // A function-local static, built on the first call and shared by every caller after that.
    static SpawnRunner runner;
    return runner;
}

}  // namespace qv
