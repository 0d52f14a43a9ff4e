#pragma once

#include <fcntl.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace kel_test
{
/** Lowers the process's limit of open files to the lowest free descriptor while it lives, so
    that the next open fails with EMFILE; the limit is put back after. */
class NoFreeDescriptor
{
public:
    NoFreeDescriptor()
    {
        getrlimit(RLIMIT_NOFILE, &saved);
        rlim_t lowest = 0;
        while (fcntl(static_cast<int>(lowest), F_GETFD) != -1 || errno != EBADF)
            ++lowest;
        struct rlimit lowered = saved;
        lowered.rlim_cur = lowest;
        EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0) << std::strerror(errno);
    }
    ~NoFreeDescriptor() { setrlimit(RLIMIT_NOFILE, &saved); }
    NoFreeDescriptor(const NoFreeDescriptor&) = delete;
    NoFreeDescriptor& operator=(const NoFreeDescriptor&) = delete;

private:
    struct rlimit saved = {};
};
} // namespace kel_test
