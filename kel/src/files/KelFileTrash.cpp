#include "files/KelFile.h"

#include "utils/KelScopedAutoReleasePool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

// The user's Trash follows the freedesktop.org layout: <Trash>/files holds the trashed files and
// <Trash>/info/<name>.trashinfo records the original path and the deletion date of each.

namespace kel
{
namespace
{
/** The highest number a Trash name takes: names x, x.2, ... x.100000. */
constexpr int maxNameNumber = 100000;

bool makeFolder(const String& path)
{
    if (mkdir(path.GetChars(), 0700) == 0)
        return true;
    struct stat info;
    return errno == EEXIST && stat(path.GetChars(), &info) == 0 && S_ISDIR(info.st_mode);
}

/** The home Trash: $XDG_DATA_HOME/Trash when it is set to an absolute path, else ~/.local/share/Trash. */
String homeTrashFolder()
{
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/')
        return File::Combine(String(dataHome), String("Trash"));
    return File::Combine(File::GetUserHomeDirectoryAsString(), String(".local/share/Trash"));
}

/** The path as a URI path: every byte but unreserved ones and '/' as %XX. */
String escapedPath(const String& path)
{
    static const char hex[] = "0123456789ABCDEF";
    String result;
    for (unsigned long i = 0; i < path.GetLength(); ++i)
    {
        const char c = path[i];
        if (Ascii::IsAlphaNumeric(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
        {
            result.Append(c);
        }
        else
        {
            const auto byte = static_cast<unsigned char>(c);
            result.Append('%');
            result.Append(hex[byte >> 4]);
            result.Append(hex[byte & 15]);
        }
    }
    return result;
}

String trashInfoText(const String& originalPath)
{
    const time_t now = std::time(nullptr);
    struct tm local;
    char date[32] = {};
    if (localtime_r(&now, &local) != nullptr)
        std::strftime(date, sizeof(date), "%Y-%m-%dT%H:%M:%S", &local);
    return String("[Trash Info]\nPath=") << escapedPath(originalPath) << "\nDeletionDate=" << date << "\n";
}

String candidateName(const String& name, int number)
{
    if (number == 1)
        return name;
    return String(name) << "." << String(number);
}

bool exists(const String& path)
{
    struct stat info;
    return lstat(path.GetChars(), &info) == 0;
}

/** A folder held open, for looking names up in it without walking its path each time. */
class OpenFolder
{
public:
    explicit OpenFolder(const String& folderPath)
        : path(folderPath), fd(open(folderPath.GetChars(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
    }
    ~OpenFolder()
    {
        if (fd >= 0)
            close(fd);
    }
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;

    /** Whether anything has that name in the folder (a dangling link too). */
    bool Holds(const String& entry) const
    {
        if (fd < 0)
            return exists(File::Combine(path, entry));
        struct stat info;
        return fstatat(fd, entry.GetChars(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    }

private:
    const String path;
    const int fd;
};

/**
    A number above taken (0 for none yet) whose name is free, found without trying every number:
    probes at taken + 1, + 2, + 4, ... until one is free, then halves the range between the last
    taken probe and that free one. Any free number will do, the first is not sought. 0 when
    even maxNameNumber is taken.
*/
template <typename IsFree>
int freeNameNumber(int taken, IsFree&& isFree)
{
    int low = taken; // taken, or no name
    int high = 0;    // free once found
    for (int step = 1; high == 0; step *= 2)
    {
        const int probe = step > maxNameNumber - low ? maxNameNumber : low + step;
        if (probe <= low)
            return 0;
        if (isFree(probe))
            high = probe;
        else
            low = probe;
    }
    while (high - low > 1)
    {
        const int middle = low + (high - low) / 2;
        if (isFree(middle))
            high = middle;
        else
            low = middle;
    }
    return high;
}

/** Puts the file at the target: moves it there, or (keeping it where it is) links or copies it. */
using Placing = bool (*)(const File& file, const String& target);

bool moveTo(const File& file, const String& target)
{
    return file.MoveFileTo(File(target));
}

/** A hard link where the Trash is on the file's own file system (no room needed for the bytes), a copy elsewhere. */
bool linkOrCopyTo(const File& file, const String& target)
{
    if (link(file.GetFullPathName().GetChars(), target.GetChars()) == 0)
        return true;
    if (errno != EXDEV && errno != EPERM && errno != EMLINK)
        return false;
    return File::macCopyTo(target, file.GetFullPathName());
}

/** False with errno as the failing call left it, whatever the clean-up before it does. */
template <typename CleanUp>
bool failKeepingReason(CleanUp&& cleanUp)
{
    const int error = errno;
    cleanUp();
    errno = error;
    return false;
}

/** Places the file into the freedesktop Trash under a fresh name; false leaves it where it was. */
bool placeInHomeTrash(const File& file, Placing place, String& entry)
{
    const String trash = homeTrashFolder();
    const String files = File::Combine(trash, String("files"));
    const String info = File::Combine(trash, String("info"));
    if (!File(trash).GetParentDirectory().CreateDirectory() || !makeFolder(trash) || !makeFolder(files) ||
        !makeFolder(info))
        return false;

    const String name = file.GetFileName();
    const auto infoPathOf = [&](int number) {
        return File::Combine(info, candidateName(name, number) << ".trashinfo");
    };
    const auto targetOf = [&](int number) { return File::Combine(files, candidateName(name, number)); };
    // Looking creates nothing: a name is free when neither its file nor its info file exists,
    // each looked up in its folder (not along its whole path).
    const OpenFolder filesFolder(files);
    const OpenFolder infoFolder(info);
    const auto isFree = [&](int number) {
        const String entry = candidateName(name, number);
        return !filesFolder.Holds(entry) && !infoFolder.Holds(String(entry) << ".trashinfo");
    };
    for (int number = freeNameNumber(0, isFree); number != 0; number = freeNameNumber(number, isFree))
    {
        // Creating the info file exclusively claims the name against other trashing processes;
        // one that took it first sends this one further up.
        const String infoPath = infoPathOf(number);
        const int fd = open(infoPath.GetChars(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;
            return false;
        }

        const String target = targetOf(number);
        if (exists(target))
        {
            close(fd);
            unlink(infoPath.GetChars());
            continue;
        }

        const String text = trashInfoText(file.GetFullPathName());
        const ssize_t n = write(fd, text.GetChars(), text.GetLength());
        const bool written = n == static_cast<ssize_t>(text.GetLength());
        if (!written && n >= 0)
            errno = ENOSPC; // a short write without an error is a full device
        const bool closed = written && close(fd) == 0;
        if (!written)
            close(fd);
        if (!closed || !place(file, target))
            return failKeepingReason([&] { unlink(infoPath.GetChars()); });
        entry = target;
        return true;
    }
    return false;
}

/** The last resort: ~/.Trash, again under a name no file there has. */
bool placeInFallbackTrash(const File& file, Placing place, String& entry)
{
    const File folder(File::Combine(File::GetUserHomeDirectoryAsString(), String(".Trash")));
    if (!folder.CreateDirectory())
        return false;
    const String name = file.GetFileName();
    const auto targetOf = [&](int number) { return File::Combine(folder, candidateName(name, number)); };
    const int number = freeNameNumber(0, [&](int n) { return !exists(targetOf(n)); });
    if (number == 0)
        return false;
    const String target = targetOf(number);
    if (!place(file, target))
        return false;
    entry = target;
    return true;
}

bool placeInTrash(const File& file, Placing place, String& entry)
{
    return placeInHomeTrash(file, place, entry) || placeInFallbackTrash(file, place, entry);
}
} // namespace

bool File::macMoveToTrash() const
{
    if (!exists())
        return true;

    ScopedAutoReleasePool pool;
    String entry;
    return placeInTrash(*this, moveTo, entry);
}

bool File::LinkIntoTrash(File& entry) const
{
    ScopedAutoReleasePool pool;
    String placed;
    if (!placeInTrash(*this, linkOrCopyTo, placed))
        return false;
    entry = File(placed);
    return true;
}

void File::RemoveTrashEntry(const File& entry)
{
    const int error = errno;
    unlink(entry.GetFullPathName().GetChars());
    // An entry of the freedesktop Trash has its record in the info folder beside its own.
    const File folder = entry.GetParentDirectory();
    if (folder.GetFileName() == "files")
    {
        const File info = folder.GetParentDirectory().GetChildFile(String("info"));
        unlink(File::Combine(info, String(entry.GetFileName()) << ".trashinfo").GetChars());
    }
    errno = error;
}
} // namespace kel
