// Fuzzes the clean-ups of file names as Max passes them (kel::File's
// TranslateAbsolutePathFromMaxMSP, CleanMaxMspFilename, CleanPresetFilenameFromMaxMSP and
// LoadFilenameFromMaxMsp): the input, up to its first 0 byte as a Max symbol holds it, is the name.
// The translation follows its rule byte for byte; the cleaners give the empty file or an absolute
// path (an unknown user's '~name' in the working folder), the same for the name in double quotes
// (but the empty text); the loader gives an existing file or raises "Could not find file ";
// nothing else.

#include "FuzzCheck.h"

#include "common/KelConsoleLog.h"
#include "common/KelException.h"
#include "files/KelFile.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
std::string translated(const std::string& text)
{
    const size_t colon = text.find(':');
    if ((!text.empty() && text[0] == '/') || colon == std::string::npos)
        return text;
    return "/Volumes/" + text.substr(0, colon) + text.substr(colon + 1);
}

template <typename Clean>
void checkCleaner(const char* cleaner, const kel::String& name, Clean&& clean)
{
    const std::string path = clean(name).GetFullPathName().GetStdString();
    // A '~name' text whose user is unknown is taken in the working folder.
    if (!path.empty() && path[0] != '/')
        fuzz_check::Violated(cleaner, "a path that is not absolute: " + path);
    // The empty text is the empty file; in quotes it is a relative name.
    if (!name.IsEmpty() && !name.IsQuoted() && clean(name.Quoted('"')).GetFullPathName().GetStdString() != path)
        fuzz_check::Violated(cleaner, "another file for the name in double quotes");
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kel::ConsoleLog::type = 3;
    // Relative names land in the home folder and the presets folder is made there.
    fuzz_check::MakeFreshHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    text.resize(text.find('\0') == std::string::npos ? size : text.find('\0'));
    const kel::String name(text);

    if (kel::File::TranslateAbsolutePathFromMaxMSP(name).GetStdString() != translated(text))
        fuzz_check::Violated("TranslateAbsolutePathFromMaxMSP", "not the volume rule");
    checkCleaner("CleanMaxMspFilename", name, [](const kel::String& n) { return kel::File::CleanMaxMspFilename(n); });
    checkCleaner("CleanPresetFilenameFromMaxMSP", name,
                 [](const kel::String& n) { return kel::File::CleanPresetFilenameFromMaxMSP(n); });
    try
    {
        const kel::File file = kel::File::LoadFilenameFromMaxMsp(name);
        if (!text.empty() && access(file.GetFullPathName().GetChars(), F_OK) != 0)
            fuzz_check::Violated("LoadFilenameFromMaxMsp", "a file that does not exist");
    }
    catch (const kel::Exception& e)
    {
        if (!fuzz_check::StartsWith(e.what(), "Could not find file "))
            fuzz_check::Violated("LoadFilenameFromMaxMsp", std::string("unexpected error: ") + e.what());
    }
    return 0;
}
