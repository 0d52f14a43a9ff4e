#pragma once

// The fence of the fuzz targets that hand their inputs to the object: the object writes files
// where its messages say ("/snapshot/export /etc/hosts", "/preset/export Macintosh HD:/x"), and
// scripts/test runs the fuzzers as root. Landlock confines the process's writes (files and
// folders made, written, truncated, removed, renamed or linked) to the folders the fuzzer and the
// object write in; reading stays free. Without Landlock (Linux before 5.13, or turned off) the
// process stops before any input runs.

#include "FuzzCheck.h"

#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace fuzz_check
{
class WriteFence
{
public:
    /**
        The folders a fuzzer writes in, from its arguments: the folders among them (its corpus)
        and the folder of its artifacts (of -artifact_prefix or -exact_artifact_path, else the
        working folder).
    */
    static std::vector<std::string> FuzzerFolders(int argc, char** argv)
    {
        std::vector<std::string> folders;
        bool artifactsPlaced = false;
        for (int i = 1; i < argc; ++i)
        {
            const std::string argument(argv[i]);
            for (const char* flag : {"-artifact_prefix=", "-exact_artifact_path="})
                if (StartsWith(argument, flag))
                {
                    const std::string path = argument.substr(std::strlen(flag));
                    const size_t slash = path.rfind('/');
                    folders.push_back(slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1));
                    artifactsPlaced = true;
                }
            struct stat info;
            if (argument.empty() || argument[0] == '-' || stat(argument.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
                continue;
            folders.push_back(argument);
        }
        if (!artifactsPlaced)
            folders.emplace_back(".");
        return folders;
    }

    /** Confines the process's writes to the folders (and what is beneath them) and /dev/null,
        from here on and in the threads started afterwards: call it before any other thread
        starts. Stops the process when it cannot. */
    static void Confine(const std::vector<std::string>& folders)
    {
        const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
        if (abi < 1)
            fail("Landlock is not available to confine the object's file writes", errno);
        const uint64_t rights = writeRights(abi);
        landlock_ruleset_attr attributes{};
        attributes.handled_access_fs = rights;
        const int ruleset = static_cast<int>(syscall(SYS_landlock_create_ruleset, &attributes, sizeof(attributes), 0));
        if (ruleset < 0)
            fail("the Landlock rules could not be made", errno);
        for (const std::string& folder : folders)
            allow(ruleset, folder, rights);
        allow(ruleset, "/dev/null", LANDLOCK_ACCESS_FS_WRITE_FILE | (abi >= 3 ? truncate : 0));
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || syscall(SYS_landlock_restrict_self, ruleset, 0) != 0)
            fail("the Landlock rules could not be applied", errno);
        close(ruleset);
    }

private:
    /** Landlock's right to truncate (its third version; older headers lack it). */
    static constexpr uint64_t truncate = 1ull << 14;

    /** What is fenced: every write the kernel's Landlock version knows. */
    static uint64_t writeRights(long abi)
    {
        uint64_t rights = LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR | LANDLOCK_ACCESS_FS_REMOVE_FILE
                          | LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG
                          | LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK
                          | LANDLOCK_ACCESS_FS_MAKE_SYM;
        if (abi >= 2)
            rights |= LANDLOCK_ACCESS_FS_REFER;
        if (abi >= 3)
            rights |= truncate;
        return rights;
    }

    /** Allows the rights beneath the path (a folder; of a file, its file rights only). */
    static void allow(int ruleset, const std::string& path, uint64_t rights)
    {
        const int descriptor = open(path.c_str(), O_PATH | O_CLOEXEC);
        if (descriptor < 0)
            fail(("the folder " + path + " could not be opened for the Landlock rules").c_str(), errno);
        struct stat info;
        if (fstat(descriptor, &info) == 0 && !S_ISDIR(info.st_mode))
            rights &= LANDLOCK_ACCESS_FS_WRITE_FILE | truncate;
        landlock_path_beneath_attr beneath{};
        beneath.allowed_access = rights;
        beneath.parent_fd = descriptor;
        if (syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &beneath, 0) != 0)
            fail(("the Landlock rule of " + path + " could not be added").c_str(), errno);
        close(descriptor);
    }

    [[noreturn]] static void fail(const char* what, int error)
    {
        std::fprintf(stderr, "fuzz target: %s (%s)\n", what, std::strerror(error));
        std::exit(2);
    }
};
} // namespace fuzz_check
