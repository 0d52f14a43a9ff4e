#include "files/KelTemporaryFile.h"

#include "common/KelExceptions.h"
#include "common/KelLocation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace kel
{
namespace
{
/** ".kel-write.<process>.<count>" in the folder: unique within the process, short whatever the target. */
String temporaryName(const File& folder)
{
    static std::atomic<unsigned long> counter{0};
    String name(File::AddTrailingSeparator(folder.GetFullPathName()));
    name << ".kel-write." << String(static_cast<long long>(getpid())) << "." << String(++counter);
    return name;
}

/** Every byte, then fsync and close; false with the reason in error. */
bool writeAndSync(int descriptor, const char* bytes, size_t size, int& error)
{
    while (size > 0)
    {
        const ssize_t n = ::write(descriptor, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            // A write that stops short without an error is a full device.
            error = n < 0 ? errno : ENOSPC;
            close(descriptor);
            return false;
        }
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    if (fsync(descriptor) != 0)
    {
        error = errno;
        close(descriptor);
        return false;
    }
    if (close(descriptor) != 0)
    {
        error = errno;
        return false;
    }
    return true;
}

/** Flushes a file that another writer wrote and closed; false with the reason in error. */
bool syncClosedFile(const String& path, int& error)
{
    const int descriptor = open(path.GetChars(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
    {
        error = errno;
        return false;
    }
    const bool synced = fsync(descriptor) == 0;
    error = synced ? 0 : errno;
    close(descriptor);
    return synced;
}

bool isFolder(const String& path)
{
    struct stat info;
    return stat(path.GetChars(), &info) == 0 && S_ISDIR(info.st_mode);
}
} // namespace

TemporaryFile::TemporaryFile(const File& targetFile, bool makeFolders) : target(targetFile), destination(targetFile)
{
    const String& path = target.GetFullPathName();
    // A name holding a 0 byte names no file: the system would take it cut there (a folder made
    // under the cut name, then the same temporary name tried for ever).
    if (path.GetStdString().find('\0') != std::string::npos)
        throw exceptions::UnsupportedFile(target, EINVAL, KEL_LOCATION("KelTemporaryFile", 88));
    struct stat info;
    if (lstat(path.GetChars(), &info) == 0)
    {
        if (S_ISLNK(info.st_mode))
        {
            // Written through: the file the link names is the one replaced.
            char* const resolved = realpath(path.GetChars(), nullptr);
            if (resolved == nullptr && errno == ENOENT)
                KEL_THROW(exceptions::ErrorWritingFileMessage(path) << " (dangling symbolic link)", "KelTemporaryFile",
                          93);
            if (resolved == nullptr)
                throw exceptions::UnsupportedFile(target, errno, KEL_LOCATION("KelTemporaryFile", 96));
            destination = File(String(resolved), File::Unnormalised());
            std::free(resolved);
        }
    }
    else if (errno != ENOENT && errno != ENOTDIR)
    {
        // A target that cannot even be looked at could not be replaced either; a folder that is
        // missing or none tells its own reason below.
        throw exceptions::UnsupportedFile(target, errno, KEL_LOCATION("KelTemporaryFile", 105));
    }
    if (isFolder(destination.GetFullPathName()))
        KEL_THROW(path.Quoted('"') << " is a folder", "KelTemporaryFile", 108);

    const File folder = destination.GetParentDirectory();
    if (makeFolders)
        makeFolder(folder);
    for (;;)
    {
        const String candidate = temporaryName(folder);
        const int descriptor = open(candidate.GetChars(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0)
        {
            close(descriptor);
            temporary = File(candidate, File::Unnormalised());
            return;
        }
        if (errno != EEXIST)
        {
            const int error = errno;
            removeWhatWasMade();
            throw exceptions::UnsupportedFile(target, error, KEL_LOCATION("KelTemporaryFile", 127));
        }
    }
}

void TemporaryFile::makeFolder(const File& folder)
{
    // The missing folders, innermost first; the first one that exists ends the walk.
    std::vector<String> missing;
    for (File f = folder;;)
    {
        struct stat info;
        if (stat(f.GetFullPathName().GetChars(), &info) == 0 || errno != ENOENT)
            break;
        missing.push_back(f.GetFullPathName());
        const File parent = f.GetParentDirectory();
        if (parent.GetFullPathName() == f.GetFullPathName())
            break;
        f = parent;
    }
    for (auto made = missing.rbegin(); made != missing.rend(); ++made)
    {
        if (mkdir(made->GetChars(), 0777) == 0)
        {
            madeFolders.push_back(*made);
            continue;
        }
        // Another process may have made it in between.
        if (errno == EEXIST && isFolder(*made))
            continue;
        const int error = errno;
        removeWhatWasMade();
        throw exceptions::UnsupportedFile(target, error, KEL_LOCATION("KelTemporaryFile", 159));
    }
    // A folder that is there but is none (a file, a loop of links) gives its reason now.
    struct stat info;
    const bool looked = stat(folder.GetFullPathName().GetChars(), &info) == 0;
    if (!looked || !S_ISDIR(info.st_mode))
        throw exceptions::UnsupportedFile(target, looked ? ENOTDIR : errno, KEL_LOCATION("KelTemporaryFile", 165));
}

void TemporaryFile::removeWhatWasMade() noexcept
{
    const int error = errno;
    if (!moved && temporary.GetFullPathName().IsNotEmpty())
        unlink(temporary.GetFullPathName().GetChars());
    // Innermost first; a folder something else has filled meanwhile stays, and so do its parents.
    while (!moved && !madeFolders.empty() && rmdir(madeFolders.back().GetChars()) == 0)
        madeFolders.pop_back();
    madeFolders.clear();
    errno = error;
}

TemporaryFile::~TemporaryFile()
{
    removeWhatWasMade();
}

void TemporaryFile::Write(const void* data, size_t size)
{
    const int descriptor = open(temporary.GetFullPathName().GetChars(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (descriptor < 0)
        throw exceptions::ErrorWritingFile(target, errno, KEL_LOCATION("KelTemporaryFile", 189));
    int error = 0;
    if (!writeAndSync(descriptor, static_cast<const char*>(data), size, error))
        throw exceptions::ErrorWritingFile(target, error, KEL_LOCATION("KelTemporaryFile", 192));
}

void TemporaryFile::OverwriteTargetFileWithTemporary(const Overwrite& overwrite)
{
    int error = 0;
    if (!syncClosedFile(temporary.GetFullPathName(), error))
        throw exceptions::ErrorWritingFile(target, error, KEL_LOCATION("KelTemporaryFile", 199));

    const String& path = destination.GetFullPathName();
    const String& temporaryPath = temporary.GetFullPathName();
    File trashed;
    struct stat earlier;
    if (lstat(path.GetChars(), &earlier) == 0)
    {
        if (S_ISDIR(earlier.st_mode))
            KEL_THROW(target.GetFullPathName().Quoted('"') << " is a folder", "KelTemporaryFile", 208);
        if (overwrite != Overwrite::Yes)
            KEL_THROW(String("File already exists ") << target.GetFullPathName().Quoted('"'), "KelTemporaryFile", 210);
        // The replacement keeps what the user set; the earlier file stays at its name until the
        // rename takes it, a copy of it being in the Trash by then.
        if (chmod(temporaryPath.GetChars(), earlier.st_mode & 07777) != 0)
            throw exceptions::ErrorWritingFile(target, errno, KEL_LOCATION("KelTemporaryFile", 214));
        errno = 0;
        if (!destination.LinkIntoTrash(trashed))
            KEL_THROW(File::TrashFailureMessage(target.GetFullPathName(), errno), "KelTemporaryFile", 219);
    }
    if (std::rename(temporaryPath.GetChars(), path.GetChars()) != 0)
    {
        const int renameError = errno;
        if (trashed.GetFullPathName().IsNotEmpty())
            File::RemoveTrashEntry(trashed);
        throw exceptions::ErrorWritingFile(target, renameError, KEL_LOCATION("KelTemporaryFile", 229));
    }
    moved = true;
}

void TemporaryFile::ReplaceContent(const File& target, const void* data, size_t size, const Overwrite& overwrite,
                                   bool makeFolders)
{
    TemporaryFile temporary(target, makeFolders);
    temporary.Write(data, size);
    temporary.OverwriteTargetFileWithTemporary(overwrite);
}
} // namespace kel
