#include "files/KelFile.h"

#include "common/KelException.h"
#include "common/KelExceptions.h"
#include "common/KelLocation.h"
#include "utils/KelScopedAutoReleasePool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace kel
{
namespace
{
bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

/**
    Renames the file over the target. A target that is an empty folder is removed first (as
    deleting the target would), and made again should the rename still fail; a folder that holds
    anything is never replaced.
*/
bool replaceWith(const char* file, const String& target)
{
    if (std::rename(file, target.GetChars()) == 0)
        return true;
    struct stat folder;
    if (errno != EISDIR || lstat(target.GetChars(), &folder) != 0 || rmdir(target.GetChars()) != 0)
        return false;
    if (std::rename(file, target.GetChars()) == 0)
        return true;
    mkdir(target.GetChars(), folder.st_mode & 07777);
    return false;
}

/** Copies the bytes, the permissions and the times of an open regular file into an open file. */
bool copyContent(int in, int out, const struct stat& sourceInfo)
{
    std::vector<char> buffer(1 << 16);
    for (;;)
    {
        const ssize_t n = read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (!writeAll(out, buffer.data(), static_cast<size_t>(n)))
            return false;
    }
    if (fchmod(out, sourceInfo.st_mode & 0777) != 0)
        return false;
    const timespec times[2] = {sourceInfo.st_atim, sourceInfo.st_mtim};
    futimens(out, times);
    return fsync(out) == 0;
}
} // namespace

//==============================================================================
String File::TrashFailureMessage(const String& path, int errorNumber)
{
    return String("Error deleting ") << path.Quoted('"') << ": could not put it in the Trash"
                                     << (errorNumber != 0 ? exceptions::SystemReason(errorNumber) : String());
}

bool File::OverwriteIfNeeded(const Overwrite& overwrite) const
{
    if (ExistsAsFile())
    {
        if (overwrite != Overwrite::Yes)
            KEL_THROW(String("File already exists ") << fullPath.Quoted('"'), "KelFile", 2304);
        errno = 0;
        if (!macMoveToTrash())
        {
            KEL_THROW(TrashFailureMessage(fullPath, errno), "KelFile", 2299);
        }
    }
    else if (isDirectory())
    {
        KEL_THROW(fullPath.Quoted('"') << " is a folder", "KelFile", 2312);
    }
    return true;
}

bool File::CreateDirectory() const
{
    if (isDirectory())
        return true;

    const String parent = getParentText();
    if (parent == fullPath)
        KEL_THROW(String("Cannot create directory ") << fullPath.Quoted('"'), "KelFile", 2210);
    if (!File(parent, Unnormalised()).CreateDirectory())
        return false;

    const String target = fullPath.TrimCharactersAtEnd(SeparatorString());
    if (mkdir(target.GetChars(), 0777) == 0)
        return true;
    // Another process may have made it in between.
    return errno == EEXIST && File(target, Unnormalised()).isDirectory();
}

bool File::CreateDirectoryFor() const
{
    if (isDirectory())
        return true;
    return GetParentDirectory().CreateDirectory();
}

bool File::DeleteFile() const
{
    if (!exists())
        return true;
    if (isDirectory())
        return rmdir(fullPath.GetChars()) == 0;
    return std::remove(fullPath.GetChars()) == 0;
}

bool File::MoveFileTo(const File& target) const
{
    if (fullPath == target.fullPath)
        return true;
    if (fullPath.IsEmpty() || target.fullPath.IsEmpty() || !exists())
        return false;

    // rename replaces an existing target atomically: the old one is never lost.
    if (replaceWith(fullPath.GetChars(), target.fullPath))
        return true;
    if (errno != EXDEV)
        return false;

    // Another file system: copy, then remove the source, which must be removable before the target changes.
    if (!HasWriteAccess() || access(getParentText().GetChars(), W_OK) != 0)
        return false;
    if (!macCopyTo(target.fullPath, fullPath))
        return false;
    // The copy was of a regular file. Should it still resist, the copy goes again: the file stays
    // where it was, and in one place only.
    if (unlink(fullPath.GetChars()) == 0)
        return true;
    unlink(target.fullPath.GetChars());
    return false;
}

bool File::CopyFileTo(const File& target) const
{
    if (fullPath == target.fullPath)
        return true;
    // False for an empty or missing source. An empty folder in the way is replaced.
    return macCopyTo(target.fullPath, fullPath);
}

bool File::macCopyTo(const String& destination, const String& source)
{
    ScopedAutoReleasePool pool;
    if (destination.IsEmpty() || source.IsEmpty())
        return false;

    // A missing source fails to open.
    const int in = open(source.GetChars(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat sourceInfo;
    if (fstat(in, &sourceInfo) != 0 || !S_ISREG(sourceInfo.st_mode))
    {
        close(in);
        return false;
    }

    // The copy is made beside the destination under a short name (the destination's own name may
    // be as long as a name can be) and renamed over it once complete.
    const File target(destination, Unnormalised());
    String temporary = AddTrailingSeparator(target.getParentText());
    temporary << ".kel-copy.XXXXXX";
    std::vector<char> pattern(temporary.GetChars(), temporary.GetChars() + temporary.GetLength() + 1);
    const int out = mkostemp(pattern.data(), O_CLOEXEC);
    if (out < 0)
    {
        close(in);
        return false;
    }

    bool copied = copyContent(in, out, sourceInfo);
    close(in);
    if (close(out) != 0)
        copied = false;
    if (copied && replaceWith(pattern.data(), destination))
        return true;
    unlink(pattern.data());
    return false;
}

bool File::WriteString(const String& text, bool append) const
{
    if (!HasWriteAccess())
        return false;

    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    const int fd = open(fullPath.GetChars(), flags, 0666);
    if (fd < 0)
        return false;
    const bool written = writeAll(fd, text.GetChars(), text.GetLength());
    const bool closed = close(fd) == 0;
    return written && closed;
}

bool File::HasWriteAccess() const
{
    if (exists())
        return access(fullPath.GetChars(), W_OK) == 0;
    if (!fullPath.Contains('/'))
        return false;
    return GetParentDirectory().HasWriteAccess();
}

String File::GetVersion() const
{
    const String version = macGetBundleInformation(String("CFBundleShortVersionString"));
    return version.IsEmpty() ? String("???") : version;
}

String File::macGetBundleInformation(const String& /*key*/) const
{
    ScopedAutoReleasePool pool;
    // No application bundle carries an information dictionary on this platform.
    return String();
}

File File::kel_getExecutableFile()
{
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer));
    if (n <= 0 || static_cast<size_t>(n) >= sizeof(buffer))
        return File();
    return File(String(std::string(buffer, static_cast<size_t>(n))));
}
} // namespace kel
