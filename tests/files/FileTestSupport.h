#pragma once

#include "files/KelFile.h"

#include "TestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

// Small file-system helpers shared by the file tests.
namespace kel_test
{
inline std::string PathOf(const kel::File& file)
{
    return file.GetFullPathName().GetStdString();
}

inline void WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary);
    out << content;
}

inline bool IsFolder(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

/** True when anything is at the path, a dangling link included. */
inline bool ExistsAtAll(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

/** A new folder on another file system than reference (in /dev/shm), or the empty text when there is none. */
inline std::string OtherDeviceFolder(const std::string& reference)
{
    struct stat here;
    struct stat there;
    if (stat(reference.c_str(), &here) != 0 || stat("/dev/shm", &there) != 0 || here.st_dev == there.st_dev ||
        access("/dev/shm", W_OK) != 0)
        return {};
    std::string pattern = "/dev/shm/kel-files-XXXXXX";
    return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}
} // namespace kel_test
