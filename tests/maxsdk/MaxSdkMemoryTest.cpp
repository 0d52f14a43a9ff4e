#include "MaxSdkMemory.h"

#include <gtest/gtest.h>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
/** Two pages: the first readable and filled with a pattern, the second never readable. */
class GuardedPages
{
public:
    GuardedPages() : page(static_cast<size_t>(sysconf(_SC_PAGESIZE)))
    {
        void* mapped = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            return;
        base = static_cast<char*>(mapped);
        for (size_t i = 0; i < page; ++i)
            base[i] = static_cast<char>(i * 7 + 1);
        if (mprotect(base + page, page, PROT_NONE) != 0)
        {
            munmap(base, 2 * page);
            base = nullptr;
        }
    }
    ~GuardedPages()
    {
        if (base != nullptr)
            munmap(base, 2 * page);
    }
    GuardedPages(const GuardedPages&) = delete;
    GuardedPages& operator=(const GuardedPages&) = delete;

    const size_t page;
    char* base = nullptr;
};

/** Makes process_vm_readv fail with the error from now on, in this process (a child's). */
bool refuseTheKernelRead(int error)
{
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_process_vm_readv, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned int>(error) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof(filter) / sizeof(filter[0])), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}
} // namespace

TEST(MaxSdkMemory, CopiesReadableBytesAndRefusesTheOthersWithoutFaulting)
{
    GuardedPages pages;
    ASSERT_NE(pages.base, nullptr);
    const size_t page = pages.page;
    std::string copy(page, '\0');
    EXPECT_EQ(maxsim_readmemory(pages.base, &copy[0], page), 0);
    EXPECT_EQ(copy, std::string(pages.base, page));

    const struct
    {
        const char* name;
        const void* address;
        size_t size;
    } refused[] = {
        {"a page never readable", pages.base + page, 8},
        {"running into it", pages.base + page - 4, 8},
        {"the whole readable page and one byte more", pages.base, page + 1},
        {"a low address", reinterpret_cast<const void*>(uintptr_t{4096}), 16},
        {"the last bytes of the address space", reinterpret_cast<const void*>(~uintptr_t{0} - 7), 8},
    };
    for (const auto& row : refused)
    {
        char destination[16];
        std::string big(page + 1, '\0');
        EXPECT_EQ(maxsim_readmemory(row.address, row.size <= sizeof(destination) ? destination : &big[0], row.size), 1)
            << row.name;
    }
    // Nothing to copy: nothing read.
    EXPECT_EQ(maxsim_readmemory(reinterpret_cast<const void*>(uintptr_t{4096}), copy.data(), 0), 0);
}

TEST(MaxSdkMemory, WithoutTheKernelReadTheBytesAreReadInPlace)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    GuardedPages pages;
    ASSERT_NE(pages.base, nullptr);
    for (const int error : {ENOSYS, EPERM})
    {
        EXPECT_EXIT(
            {
                if (!refuseTheKernelRead(error))
                    std::_Exit(2);
                char destination[64] = {};
                const int result = maxsim_readmemory(pages.base + 100, destination, sizeof(destination));
                std::_Exit(result == 0 && std::memcmp(destination, pages.base + 100, sizeof(destination)) == 0 ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << error;
    }
}
