/*
 * Holds the parts of the single-instance guard that need no window system: judging what a second
 * start sends, picking a private per-user runtime folder, finding the running program's real path,
 * and holding an exclusive non-blocking flock on a lock file. TInstanceLock owns at most one
 * descriptor, and Acquire releases any earlier one before trying again.
 */
#include "app/logic/InstanceLock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace qv {

namespace fs = std::filesystem;

TActivationInput ClassifyActivationInput(std::string_view received)
{
    if (received == kActivationLine)
        return TActivationInput::Activate;
    // A proper prefix such as "act" may still become the line, so the caller keeps reading;
    // "activate\nx" or "acx" is refused.
    if (received.size() < kActivationLine.size() && kActivationLine.substr(0, received.size()) == received)
        return TActivationInput::Incomplete;
    return TActivationInput::Refuse;
}

namespace {

// A folder of ours: a real folder (not a link), owned by this user, closed to others.
bool IsPrivateFolder(const fs::path& folder)
{
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0)
        return false;
    // lstat does not follow a link, so a link to a folder fails S_ISDIR; mode & 077 is zero only
    // when group and others have no permissions.
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

}  // namespace

fs::path InstanceRuntimeFolder()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        std::error_code ec;
        if (fs::is_directory(runtime, ec) && ::access(runtime, W_OK | X_OK) == 0)
            return fs::path(runtime);
    }
    const char* tmp = std::getenv("TMPDIR");
    const fs::path base = tmp && tmp[0] == '/' ? fs::path(tmp) : fs::path("/tmp");
    const fs::path folder = base / ("quendaline-vantrel-" + std::to_string(::getuid()));
    // EEXIST is accepted because the folder stays from earlier runs; IsPrivateFolder then rejects
    // one owned by another user or open to others.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    return IsPrivateFolder(folder) ? folder : fs::path();
}

fs::path RunningProgramPath()
{
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    fs::path real = fs::weakly_canonical(exe, ec);
    return ec ? exe : real;
}

TInstanceLock::~TInstanceLock()
{
    Release();
}

TInstanceLock::Result TInstanceLock::Acquire(const fs::path& file)
{
    Release();
    m_error.clear();
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_error = file.string() + ": " + std::strerror(errno);
        return Result::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, since close may change errno.
        const int err = errno;
        ::close(fd);
        // Another process holds the lock; this is not a failure, so Error() stays empty.
        if (err == EWOULDBLOCK)
            return Result::HeldElsewhere;
        m_error = file.string() + ": " + std::strerror(err);
        return Result::Failed;
    }
    m_fd = fd;
    return Result::Acquired;
}

void TInstanceLock::Release()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

}  // namespace qv
