#include "MaxFiles.h"

#include "MaxStartup.h"
#include "files/KelFile.h"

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

/** The path when a file is there; for a name without extension, else the file an export of
    that name writes (".txt" added) when that one is there; empty otherwise. Whether the name has
    an extension is decided as the save decided it: a leading dot ("~/.hid") is none. */
kel::String existingOrExported(const kel::String& path)
{
    if (kel::File(path).ExistsAsFile())
        return path;
    if (kel::File(path).HasAnExtension())
        return kel::String();
    kel::String exported(path);
    exported << ".txt";
    return kel::File(exported).ExistsAsFile() ? exported : kel::String();
}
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
    if (name.IsEqual(kel::String("kemar"), kel::Case::Insensitive))
        return "kemar";
    if (name.GetLength() > 0 && name[0] == '~')
    {
        // Not found either way, the path goes on untested.
        const kel::String path = kel::File::CleanMaxMspFilename(name).GetFullPathName();
        const kel::String found = existingOrExported(path);
        return found.IsNotEmpty() ? found : path;
    }
    if (name.GetLength() > 0 && name[0] == '/')
        return existingOrExported(kel::File::TranslateAbsolutePathFromMaxMSP(name));

    kel::String found = searchInMaxPath(name);
    if (found.IsNotEmpty())
        return found;
    if (!hasExtension(name))
        for (const char* extension : defaultExtensions)
        {
            found = searchInMaxPath(kel::String(name) << extension);
            if (found.IsNotEmpty())
                return found;
        }

    const kel::String inHome = kel::File::Combine(kel::File::GetUserHomeDirectoryAsString(), name);
    if (kel::File(inHome).ExistsAsFile())
        return inHome;
    return kel::String();
}
} // namespace maxmsp
