#pragma once

#include "TestSupport.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace kel_test
{
/**
    A real small file system for the life of the object: a tmpfs mounted with the given options
    ("size=200k", "nr_inodes=6") on a fresh folder of the test's temporary folder. Mounting needs
    root; elsewhere IsMounted() is false and WhyNot() says why, for the test to skip with.
*/
class SmallTmpfs
{
public:
    SmallTmpfs(const std::string& name, const std::string& options) : path(TemporaryFolder() + "/" + name)
    {
        if (geteuid() != 0)
        {
            whyNot = "a tmpfs is mounted by tests that run as root only";
            return;
        }
        if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
        {
            whyNot = "cannot make " + path + ": " + std::strerror(errno);
            return;
        }
        if (::mount("tmpfs", path.c_str(), "tmpfs", 0, ("mode=0755," + options).c_str()) != 0)
            whyNot = "cannot mount a tmpfs on " + path + ": " + std::strerror(errno);
        else
            mounted = true;
    }

    ~SmallTmpfs()
    {
        if (mounted)
            ::umount2(path.c_str(), MNT_DETACH);
        ::rmdir(path.c_str());
    }

    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool IsMounted() const { return mounted; }
    const std::string& WhyNot() const { return whyNot; }
    const std::string& Path() const { return path; }

    /** Read-only, or writable again; true when the remount worked. */
    bool SetReadOnly(bool readOnly)
    {
        const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
        return mounted && ::mount("tmpfs", path.c_str(), "tmpfs", flags, nullptr) == 0;
    }

    /**
        Fills the file system with files of filler bytes until nothing more fits, then gives back
        about keep bytes (whole pages) so that only that much room is left.
    */
    void Fill(size_t keep)
    {
        const std::string filler = path + "/.filler";
        std::vector<char> page(4096, 'f');
        FILE* file = std::fopen(filler.c_str(), "wb");
        if (file == nullptr)
            return;
        while (std::fwrite(page.data(), 1, page.size(), file) == page.size() && std::fflush(file) == 0)
        {
        }
        std::fclose(file);
        struct stat info;
        if (::stat(filler.c_str(), &info) == 0)
        {
            const off_t size = info.st_size > static_cast<off_t>(keep) ? info.st_size - static_cast<off_t>(keep) : 0;
            if (::truncate(filler.c_str(), size / 4096 * 4096) != 0)
                std::remove(filler.c_str());
        }
    }

    /** Removes what Fill took. */
    void Unfill() { ::unlink((path + "/.filler").c_str()); }

private:
    std::string path;
    std::string whyNot;
    bool mounted = false;
};
} // namespace kel_test
