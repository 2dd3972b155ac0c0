#pragma once
// While a `NoFreeFiles` lives, this process can open no further file: every
// open fails with "Too many open files", also for root, while the status of
// a path still reads. A folder then is there and cannot be listed, as a
// folder without read rights or a failing disk is for the program.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace qv::test {

class NoFreeFiles {
public:
    NoFreeFiles()
    {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        // The lowest free descriptor is the one the next open would take.
        const int lowest = ::open("/dev/null", O_RDONLY);
        EXPECT_GE(lowest, 0);
        ::close(lowest);
        rlimit limit = m_saved;
        limit.rlim_cur = rlim_t(lowest);
        EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    }
    ~NoFreeFiles() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }
    NoFreeFiles(const NoFreeFiles&) = delete;
    NoFreeFiles& operator=(const NoFreeFiles&) = delete;

private:
    rlimit m_saved{};
};

}  // namespace qv::test
