#include "files/KelFile.h"

#include "common/KelExceptions.h"
#include "common/KelLocation.h"
#include "text/KelErrorText.h"

#include <cerrno>

namespace kel
{
namespace
{
const String& volumeSeparator()
{
    static const String separator(":/");
    return separator;
}

/** The file of a name beginning with '/' or '~'. A "~name" that gives no user's home folder
    stays relative (File keeps it as it is): it is taken in the working folder. */
File pathFile(const String& s)
{
    const File file(s);
    const String& path = file.GetFullPathName();
    return path.IsNotEmpty() && path[0] != '/' ? File(String("./") << s) : file;
}
} // namespace

String File::TrimMaxMspFilename(const String& text)
{
    String s = text.Unquoted();
    s.RemoveLeadingAndTrailingSpaces();
    return s;
}

String File::TranslateAbsolutePathFromMaxMSP(const String& text)
{
    if (text.IsNotEmpty() && text[0] == '/')
        return text;
    const long long colon = text.IndexOfFirstOccurence(':', Case::Sensitive);
    if (colon < 0)
        return text;
    const unsigned long at = static_cast<unsigned long>(colon);
    return String("/Volumes/") << text.SubString(0, at) << text.SubString(at + 1);
}

File File::CleanMaxMspFilename(const String& text)
{
    if (text.IsEmpty())
        return File();
    const String s = TrimMaxMspFilename(text);
    if (IsAbsolutePath(s))
        return pathFile(s);
    if (s.Contains(volumeSeparator()))
        return File(TranslateAbsolutePathFromMaxMSP(s));
    return File(Combine(GetUserHomeDirectoryAsString(), s));
}

File File::CleanPresetFilenameFromMaxMSP(const String& text)
{
    const String s = TrimMaxMspFilename(text);
    if (IsAbsolutePath(s))
        return pathFile(s);
    if (s.Contains(volumeSeparator()))
        return File(TranslateAbsolutePathFromMaxMSP(s));

    const File presets = GetSpecialLocation(SpecialLocation::VornPresets);
    presets.CreateDirectory();
    return File(Combine(presets, s));
}

bool File::HasFileName(const String& text)
{
    String s = TrimMaxMspFilename(text);
    const bool path = s.IsNotEmpty() && (s[0] == '/' || s[0] == '~');
    if (!path && s.Contains(volumeSeparator()))
    {
        // What follows the volume's ":/" is the path inside it.
        const long long colon = s.IndexOfFirstOccurence(':', Case::Sensitive);
        s = s.SubString(static_cast<unsigned long>(colon) + 1);
    }
    const bool slashed = s.Contains('/');
    while (s.EndsWith('/'))
        s.RemoveLastCharacter();
    // '~' alone and "~user/" name a home folder; "~name" without a '/' is a relative name.
    if (s.IsEmpty() || s == "~" || (s[0] == '~' && slashed && !s.Contains('/')))
        return false;
    const long long slash = s.IndexOfLastOccurence('/', Case::Sensitive);
    const String last = slash < 0 ? s : s.SubString(static_cast<unsigned long>(slash) + 1);
    return last != "." && last != "..";
}

void File::CheckHasFileName(const String& text)
{
    // A 0 byte cuts the name where the system reads it ("~root\0/x" would be written in root's
    // home folder): refused on the text as given, before any expansion.
    if (text.GetStdString().find('\0') != std::string::npos)
        KEL_THROW(exceptions::UnsupportedFileMessage(TrimMaxMspFilename(text)) << exceptions::SystemReason(EINVAL),
                  "KelFileMaxNames", 97);
    if (!HasFileName(text))
        KEL_THROW(String("the name ") << ErrorText::Quoted(text) << " has no file name", "KelFileMaxNames", 83);
}

File File::LoadFilenameFromMaxMsp(const String& text)
{
    if (text.IsEmpty())
        return File();
    const String s = TrimMaxMspFilename(text);

    String candidate = s;
    if (!IsAbsolutePath(s) && s.Contains(volumeSeparator()))
        candidate = TranslateAbsolutePathFromMaxMSP(s);
    const File given(candidate);
    // The system would take a name holding a 0 byte cut there: refused as saves refuse it.
    if (s.GetStdString().find('\0') != std::string::npos)
        throw exceptions::UnsupportedFile(given, EINVAL, KEL_LOCATION("KelFileMaxNames", 102));
    if (given.exists())
        return given;

    const File inHome(Combine(GetUserHomeDirectoryAsString(), s));
    if (inHome.exists())
        return inHome;

    throw exceptions::NoSuchFile(text, KEL_LOCATION("KelFile", 2976));
}
} // namespace kel
