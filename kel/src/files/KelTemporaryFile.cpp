#include "files/KelTemporaryFile.h"

#include "common/KelExceptions.h"
#include "common/KelLocation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace kel
{
namespace
{
/** ".kel-write.<process>.<count>" in the folder: unique within the process, short whatever the target. */
String temporaryName(const File& folder)
{
    static std::atomic<unsigned long> counter{0};
    String name(".kel-write.");
    name << String(static_cast<long long>(getpid())) << "." << String(++counter);
    return File::Combine(folder, name);
}
} // namespace

TemporaryFile::TemporaryFile(const File& targetFile) : target(targetFile)
{
    // A target that cannot even be looked at could not be replaced either.
    struct stat info;
    if (stat(target.GetFullPathName().GetChars(), &info) != 0 && errno != ENOENT)
        throw exceptions::UnsupportedFile(target, errno, KEL_LOCATION("KelTemporaryFile", 33));

    const File folder = target.GetParentDirectory();
    for (;;)
    {
        const File candidate(temporaryName(folder));
        const int descriptor =
            open(candidate.GetFullPathName().GetChars(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0)
        {
            close(descriptor);
            temporary = candidate;
            return;
        }
        if (errno != EEXIST)
            throw exceptions::UnsupportedFile(target, errno, KEL_LOCATION("KelTemporaryFile", 48));
    }
}

TemporaryFile::~TemporaryFile()
{
    if (!moved)
        unlink(temporary.GetFullPathName().GetChars());
}

void TemporaryFile::Write(const void* data, size_t size)
{
    const int descriptor = open(temporary.GetFullPathName().GetChars(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (descriptor < 0)
        throw exceptions::ErrorWritingFile(target, errno, KEL_LOCATION("KelTemporaryFile", 62));

    const char* bytes = static_cast<const char*>(data);
    while (size > 0)
    {
        const ssize_t n = ::write(descriptor, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            // A write that stops short without an error is a full device.
            const int error = n < 0 ? errno : ENOSPC;
            close(descriptor);
            throw exceptions::ErrorWritingFile(target, error, KEL_LOCATION("KelTemporaryFile", 75));
        }
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    if (close(descriptor) != 0)
        throw exceptions::ErrorWritingFile(target, errno, KEL_LOCATION("KelTemporaryFile", 81));
}

void TemporaryFile::OverwriteTargetFileWithTemporary(const Overwrite& overwrite)
{
    target.OverwriteIfNeeded(overwrite);
    if (std::rename(temporary.GetFullPathName().GetChars(), target.GetFullPathName().GetChars()) != 0)
        throw exceptions::ErrorWritingFile(target, errno, KEL_LOCATION("KelTemporaryFile", 88));
    moved = true;
}
} // namespace kel
