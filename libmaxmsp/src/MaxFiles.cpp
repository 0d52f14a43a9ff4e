#include "MaxFiles.h"

#include "MaxStartup.h"
#include "files/KelFile.h"
#include "files/KelFileLookup.h"

namespace maxmsp
{
namespace
{
/** Tried in this order after a name without extension. */
const char* const defaultExtensions[] = {".wav", ".aif", ".aiff", ".txt", ".jpg", ".json", ".svg", ".xml", ".sofa"};

/** The full path of the name on Max's search path, empty when it is not there. */
kel::String searchInMaxPath(const kel::String& name)
{
    char buffer[MAX_FILENAME_CHARS];
    strncpy_zero(buffer, name.GetChars(), MAX_FILENAME_CHARS);
    short pathId = 0;
    t_fourcc type = 0;
    const short result = locatefile_extended(buffer, &pathId, &type, nullptr, 0);
    const bool found = result == 0 || (result > 0 && IsRunningInAbletonLive());
    if (!found)
        return kel::String();
    return GetFullPathName(pathId, buffer);
}

/** Any dot after the last slash: the search path's default extensions are tried without one. */
bool hasExtension(const kel::String& name)
{
    const long long dot = name.IndexOfLastOccurence('.', kel::Case::Sensitive);
    const long long slash = name.IndexOfLastOccurence('/', kel::Case::Sensitive);
    return dot >= 0 && dot > slash;
}

/** The host's search path for a relative name: the name, then, without extension, the name with
    each default extension; the empty file when none is there. */
kel::File searchPath(const kel::String& name)
{
    kel::String found = searchInMaxPath(name);
    if (found.IsEmpty() && !hasExtension(name))
        for (const char* extension : defaultExtensions)
        {
            found = searchInMaxPath(kel::String(name) << extension);
            if (found.IsNotEmpty())
                break;
        }
    return found.IsNotEmpty() ? kel::File(found) : kel::File();
}

/** FindFile's places for a relative name: the search path, then the home folder. */
constexpr kel::FileLookup::Step fileSearchSteps[] = {{kel::FileLookup::Place::searchPath, false},
                                                     {kel::FileLookup::Place::homeFolder, false}};
constexpr kel::FileLookup::Order fileSearch{fileSearchSteps, sizeof(fileSearchSteps) / sizeof(fileSearchSteps[0])};
} // namespace

kel::String GetFullPathName(short pathId, const char* fileName)
{
    char fullPath[MAX_PATH_CHARS];
    if (path_topathname(pathId, fileName, fullPath) != 0)
        return kel::String();
    fullPath[MAX_PATH_CHARS - 1] = 0;
    return kel::File::TranslateAbsolutePathFromMaxMSP(kel::String(fullPath));
}

kel::String FindFile(const t_symbol* symbol)
{
    if (symbol == nullptr || symbol == gensym("none"))
        return kel::String();
    return FindFile(kel::String(symbol->s_name));
}

kel::String FindFile(const kel::String& name)
{
    return FindFile(name, fileSearch);
}

kel::String FindFile(const kel::String& name, const kel::FileLookup::Order& order)
{
    if (name.IsEqual(kel::String("kemar"), kel::Case::Insensitive))
        return "kemar";
    const kel::File found = kel::FileLookup::Find(name, order, &searchPath);
    if (found.GetFullPathName().IsNotEmpty())
        return found.GetFullPathName();
    // A '~' name found nowhere goes on as its path, untested.
    const kel::String cleaned = kel::File::TrimMaxMspFilename(name);
    if (cleaned.IsNotEmpty() && cleaned[0] == '~')
        return kel::File::CleanMaxMspFilename(cleaned).GetFullPathName();
    return kel::String();
}
} // namespace maxmsp
