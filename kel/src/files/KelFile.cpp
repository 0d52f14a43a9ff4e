/*
 * Represents a file by one path text and derives names, parents, extensions and children from it
 * by byte position. Text from callers passes through normalise, which expands '~' or resolves a
 * relative text by way of GetChildFile. Paths derived from an already normalised one can skip that
 * step through the Unnormalised constructor. The disk is consulted for the existence and size
 * queries, and the system for the home and working folders.
 */
#include "files/KelFile.h"

#include "text/KelStringArray.h"
#include "text/KelStringFormatting.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace kel
{
namespace
{
/** The home folder of a user from the password database; false when the user is unknown. */
bool lookUpUserHome(const String& user, String& home)
{
    // sysconf gives -1 when the system states no limit, hence the fallback size.
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 16384);
    for (;;)
    {
        passwd entry;
        passwd* found = nullptr;
        const int rc = getpwnam_r(user.GetChars(), &entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the entry did not fit: the buffer doubles, and the search gives up once 1
        // MiB is still too small.
        if (rc == ERANGE && buffer.size() < (1u << 20))
        {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // An unknown user is reported as success with a null result, so both have to be tested.
        if (rc != 0 || found == nullptr || found->pw_dir == nullptr)
            return false;
        home = String(found->pw_dir);
        return true;
    }
}

long long lastSeparator(const String& path)
{
    return path.IndexOfLastOccurence('/', Case::Sensitive);
}

/** The extension as HasFileExtension compares it: after the name's last '.', lower-cased. */
String comparableExtension(const String& extension)
{
    String result(extension);
    if (result.GetLength() > 0 && result[0] == '.')
        result.RemoveFirstCharacters(1);
    result.MakeLowerCase();
    return result;
}
} // namespace

//==============================================================================
File::File(const String& text) : fullPath(normalise(text)) {}

File::File(const char* text) : fullPath(normalise(String(text))) {}

const String& File::SeparatorString()
{
    static const String separator("/");
    return separator;
}

const File& File::NonExistent()
{
    static const File nonExistent;
    return nonExistent;
}

bool File::IsAbsolutePath(const String& text)
{
    return text.IsNotEmpty() && (text[0] == '~' || text[0] == '/');
}

String File::AddTrailingSeparator(const String& text)
{
    if (text.EndsWith('/'))
        return text;
    String result(text);
    result.Append('/');
    return result;
}

String File::Combine(const String& a, const String& b)
{
    // Unlike GetChildFile, this never lets b stand alone: "/a" and "/b" give "/a//b".
    String joined = AddTrailingSeparator(a);
    joined.Append(b);
    return normalise(joined);
}

String File::Combine(const File& folder, const String& b)
{
    return Combine(folder.fullPath, b);
}

File File::GetUserHomeDirectory()
{
    return File(GetUserHomeDirectoryAsString(), Unnormalised());
}

String File::GetUserHomeDirectoryAsString()
{
    // A value that is empty or itself begins with '~' cannot name the home folder: the next source is used.
    for (const char* variable : {"HOME", "home"})
    {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != 0 && value[0] != '~')
            return normalise(String(value));
    }
    return getCurrentWorkingDirectory();
}

String File::getCurrentWorkingDirectory()
{
    std::vector<char> buffer(1024);
    while (getcwd(buffer.data(), buffer.size()) == nullptr)
    {
        // Only a buffer that is too small is worth another try; other errors, such as a working
        // folder that was removed, end with the empty text.
        if (errno != ERANGE || buffer.size() >= (1u << 20))
            return String();
        buffer.resize(buffer.size() * 2);
    }
    return normalise(String(buffer.data()));
}

String File::normalise(const String& text)
{
    // The empty text stays the empty path. A text of blanks passes this test, is trimmed to
    // nothing below and ends as the working folder.
    if (text.IsEmpty())
        return String();

    String s(text);
    s.RemoveLeadingAndTrailingSpaces();
    // Unescaping comes after the trim, so an escaped blank at the start of the text is kept.
    s.Replace(String("\\ "), String(" "));

    if (s.GetLength() > 0 && s[0] == '~')
    {
        if (s.GetLength() == 1 || s[1] == '/')
        {
            String expanded = GetUserHomeDirectoryAsString();
            expanded.Append(s.SubString(1));
            s = expanded;
        }
        else
        {
            // "~user/rest"; an unknown user, or no '/', leaves the text as it is.
            const long long slash = s.IndexOfFirstOccurence('/', Case::Sensitive);
            String home;
            // In "~user/x" the slash is at 5, so bytes 1 to 4 are the user's name and "x" is
            // joined below that user's home folder.
            if (slash > 1 && lookUpUserHome(s.SubString(1, static_cast<unsigned long>(slash)), home))
            {
                String expanded = AddTrailingSeparator(home);
                expanded.Append(s.SubString(static_cast<unsigned long>(slash) + 1));
                s = expanded;
            }
        }
    }
    else if (s.GetLength() == 0 || s[0] != '/')
    {
        // A relative text means nothing without a working folder: it names no file then.
        const String workingDirectory = getCurrentWorkingDirectory();
        if (workingDirectory.IsEmpty())
            return String();
        // GetChildFile builds a File from the joined text, so normalise runs a second time, now on
        // a text that begins with '/'.
        return File(workingDirectory, Unnormalised()).GetChildFile(s).fullPath;
    }

    // The length test keeps the root: "///" is cut down to "/", not to the empty path.
    while (s.GetLength() > 1 && s.EndsWith('/'))
        s.RemoveLastCharacter();
    return s;
}

//==============================================================================
String File::GetFileName() const
{
    const long long slash = lastSeparator(fullPath);
    return slash < 0 ? fullPath : fullPath.SubString(static_cast<unsigned long>(slash) + 1);
}

String File::GetFileNameWithoutExtension() const
{
    const long long slash = lastSeparator(fullPath);
    // This counts on a missing '/' being reported as -1, which makes start 0.
    const unsigned long start = static_cast<unsigned long>(slash + 1);
    const long long dot = fullPath.IndexOfLastOccurence('.', Case::Sensitive);
    // A '.' in a folder's name lies before start and is ignored: "/a.b/take" has start 5 and its
    // dot at 2, so the name stays "take".
    if (dot > static_cast<long long>(start))
        return fullPath.SubString(start, static_cast<unsigned long>(dot));
    return fullPath.SubString(start);
}

String File::GetFullpathWithoutExtension() const
{
    String result = getParentText();
    result.Append('/');
    result.Append(GetFileNameWithoutExtension());
    return result;
}

String File::getParentText() const
{
    // "/a/b" gives "/a" and "/a" gives "/". The root and a text without '/' are their own parent,
    // so a loop that climbs must stop when the text no longer changes.
    const long long slash = lastSeparator(fullPath);
    if (slash > 0)
        return fullPath.SubString(0, static_cast<unsigned long>(slash));
    if (slash == 0)
        return SeparatorString();
    return fullPath;
}

File File::GetParentDirectory() const
{
    // Normalising the result again would trim a folder name that ends in a blank.
    return File(getParentText(), Unnormalised());
}

bool File::HasAnExtension() const
{
    const String name = GetFileName();
    return name.GetLength() > 1 && name.SubString(1).Contains('.');
}

bool File::HasFileExtension(const String& extensionList) const
{
    const long long slash = lastSeparator(fullPath);
    const long long dot = fullPath.IndexOfLastOccurence('.', Case::Sensitive);
    // A leading '.' counts here, unlike in HasAnExtension: ".bashrc" has the extension "bashrc". A
    // '.' before the last '/' belongs to a folder and does not count.
    const bool hasDot = dot > slash;

    if (extensionList.IsEmpty())
        return !hasDot;

    // Both sides go through the same conversion: "take.WAV" becomes "wav" and matches the entry
    // ".wav". A name without extension becomes the empty text.
    const String extension = comparableExtension(hasDot ? fullPath.SubString(static_cast<unsigned long>(dot)) : String());
    const StringArray pieces = StringArray::SplitString(extensionList, ' ', true);
    for (unsigned long i = 0; i < pieces.Size(); ++i)
        if (comparableExtension(pieces[i]) == extension)
            return true;
    return false;
}

bool File::HasOneOfTheseExtensions(const StringArray& extensions) const
{
    for (unsigned long i = 0; i < extensions.Size(); ++i)
        if (HasFileExtension(extensions[i]))
            return true;
    return false;
}

File File::WithSuffixBeforeExtension(const String& suffix) const
{
    String result = GetFullpathWithoutExtension();
    result.Append(suffix);
    // HasAnExtension ensures that the last '.' of the whole path lies in the file name, not in a
    // folder's name.
    if (HasAnExtension())
        result.Append(fullPath.SubString(static_cast<unsigned long>(fullPath.IndexOfLastOccurence('.', Case::Sensitive))));
    return File(result);
}

File File::WithAnotherExtension(const String& ext) const
{
    // Without this the empty path would gain a name and become a file in the root.
    if (fullPath.IsEmpty())
        return File();

    String name = GetFileName();
    const long long dot = name.IndexOfLastOccurence('.', Case::Sensitive);
    // A '.' at the start counts as well: ".bashrc" with "txt" becomes ".txt".
    if (dot >= 0)
        name = name.SubString(0, static_cast<unsigned long>(dot));
    if (ext.IsNotEmpty() && ext[0] != '.')
        name.Append('.');
    name.Append(ext);
    return GetParentDirectory().GetChildFile(name);
}

void File::AppendExtension(const String& ext)
{
    if (HasFileExtension(ext))
        return;
    // A '.' already at the end is dropped, so "take." with "wav" becomes "take.wav", not
    // "take..wav".
    if (fullPath.EndsWith('.'))
        fullPath.RemoveLastCharacter();
    if (ext.IsEmpty() || ext[0] != '.')
        fullPath.Append('.');
    fullPath.Append(ext);
}

File File::GetChildFile(const String& relativePath) const
{
    if (IsAbsolutePath(relativePath))
        return File(relativePath);

    // Only the leading "." and ".." segments are consumed; a name that merely begins with '.' stops it.
    String path(fullPath);
    const unsigned long length = relativePath.GetLength();
    unsigned long i = 0;
    // A dot segment has to end at a '/' or at the end of the text, so a name such as "..x" is not
    // taken as a step up.
    const auto endsSegment = [&](unsigned long at) { return at >= length || relativePath[at] == '/'; };
    for (;;)
    {
        if (i < length && relativePath[i] == '.' && endsSegment(i + 1))
        {
            i += 1;
        }
        else if (i + 1 < length && relativePath[i] == '.' && relativePath[i + 1] == '.' && endsSegment(i + 2))
        {
            const long long slash = lastSeparator(path);
            // For "/a/b" and "../c.wav" the path becomes "/a" and the result "/a/c.wav". Once the
            // path is empty, further ".." segments change nothing, and the joined text starts at
            // the root.
            if (slash >= 0)
                path = path.SubString(0, static_cast<unsigned long>(slash));
            i += 2;
        }
        else
        {
            break;
        }
        while (i < length && relativePath[i] == '/')
            ++i;
    }

    String joined = AddTrailingSeparator(path);
    joined.Append(relativePath.SubString(i));
    return File(joined);
}

//==============================================================================
bool File::exists() const
{
    // access follows links, so a link whose target is gone counts as missing.
    return fullPath.IsNotEmpty() && access(fullPath.GetChars(), F_OK) == 0;
}

bool File::isDirectory() const
{
    struct stat info;
    return fullPath.IsNotEmpty() && stat(fullPath.GetChars(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool File::ExistsAsFile() const
{
    // Devices, pipes and sockets pass too, since the test excludes nothing but folders.
    return exists() && !isDirectory();
}

unsigned long long File::GetSize() const
{
    struct stat info;
    // An empty file gives 0 as well, so 0 does not show that the file is missing.
    if (fullPath.IsEmpty() || stat(fullPath.GetChars(), &info) != 0)
        return 0;
    return static_cast<unsigned long long>(info.st_size);
}

String File::GetHumanReadableSize() const
{
    return StringFormatting::MakeHumanReadableFileSize(static_cast<double>(GetSize()));
}
} // namespace kel
