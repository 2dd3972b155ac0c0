#pragma once
// The parts of the single-instance guard that need no window system: the
// folder of the lock file, the exclusive lock itself, and the one line a
// second start may send to the running instance.
//
// The lock is an flock(2) on a file named after the program's location, so
// two copies of the program in different folders run side by side. The kernel
// drops the lock when its holder ends in any way (a crash or a kill too), so a
// lock left behind can never block a later start.

#include <filesystem>
#include <string>
#include <string_view>

namespace qv {

// The line a second start sends to ask the running window to come forward.
inline constexpr std::string_view kActivationLine = "activate\n";
// The most a connection may send before it is dropped.
inline constexpr std::size_t kActivationMaxBytes = 64;

enum class TActivationInput { Incomplete, Activate, Refuse };
// What the bytes received so far on one connection mean: only the exact
// activation line counts; anything else (or more) is refused.
TActivationInput ClassifyActivationInput(std::string_view received);

// The per-user folder for the lock and the socket: $XDG_RUNTIME_DIR when it is
// an absolute folder, else "quendaline-vantrel-<uid>" in the temporary folder,
// made private to the user. Empty when no safe folder can be had.
std::filesystem::path InstanceRuntimeFolder();

// The real path of the running program (symbolic links resolved).
std::filesystem::path RunningProgramPath();

class TInstanceLock {
public:
    TInstanceLock() = default;
    ~TInstanceLock();
    TInstanceLock(const TInstanceLock&) = delete;
    TInstanceLock& operator=(const TInstanceLock&) = delete;

    enum class Result { Acquired, HeldElsewhere, Failed };
    // Takes the lock on `file` without waiting. `Failed` carries the reason in `Error()`.
    Result Acquire(const std::filesystem::path& file);
    void Release();
    bool Held() const { return m_fd >= 0; }
    const std::string& Error() const { return m_error; }

private:
    int m_fd = -1;
    std::string m_error;
};

}  // namespace qv
