#pragma once
// While a `NoReadOverride` lives, the calling thread gives up root's power to
// read and search folders whatever their permission bits: a folder of mode
// 000 then cannot be listed, as for any other user. Unlike running out of
// file descriptors, this leaves the sanitizers' own checks working.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace qv::test {

class NoReadOverride {
public:
    NoReadOverride()
    {
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        EXPECT_EQ(::syscall(SYS_capget, &m_header, m_saved), 0);
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        EXPECT_EQ(::syscall(SYS_capset, &m_header, lowered), 0);
    }
    ~NoReadOverride() { ::syscall(SYS_capset, &m_header, m_saved); }
    NoReadOverride(const NoReadOverride&) = delete;
    NoReadOverride& operator=(const NoReadOverride&) = delete;

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
};

}  // namespace qv::test
