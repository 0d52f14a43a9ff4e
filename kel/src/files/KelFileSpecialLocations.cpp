/*
 * Maps a SpecialLocation to a File. Locations that depend on the running process or its user are
 * worked out in the switch; the others fall through to a search of a fixed table. The folders from
 * the table are returned without being created, so a caller about to write there creates them
 * first, as CleanPresetFilenameFromMaxMSP does.
 */
#include "files/KelFile.h"

// The well-known folders. The folder texts are those of the desktop platform the library was made
// for; they are kept as written and live under the home folder here as well.

namespace kel
{
namespace
{
struct LocationText
{
    SpecialLocation location;
    const char* text;
};

// A location with neither a row here nor a case in the switch gives the empty File.
const LocationText locationTexts[] = {
    {SpecialLocation::UserDocuments, "~/Documents"},
    {SpecialLocation::UserDesktop, "~/Desktop"},
    {SpecialLocation::UserMusic, "~/Music"},
    {SpecialLocation::UserMovies, "~/Movies"},
    {SpecialLocation::UserPictures, "~/Pictures"},
    {SpecialLocation::UserDownloads, "~/Downloads"},
    {SpecialLocation::Applications, "/Applications"},
    {SpecialLocation::TarnoApplicationSupport, "~/Library/Application Support/Tarno"},
    {SpecialLocation::TarnoDocuments, "~/Documents/Tarno"},
    {SpecialLocation::VornDocuments, "~/Documents/Tarno/vorn"},
    {SpecialLocation::TervalionDocuments, "~/Documents/Tarno/tervalion"},
    {SpecialLocation::VornPresets, "~/Documents/Tarno/vorn/presets"},
    {SpecialLocation::SofaDocuments, "~/Documents/Tarno/sofa"},
    {SpecialLocation::RvkDocuments, "~/Documents/Tarno/rvk"},
    {SpecialLocation::DravinelDocuments, "~/Documents/Dravinel"},
};

const char* const applicationCachesText = "~/Library/Caches/";
} // namespace

File File::GetSpecialLocation(SpecialLocation location)
{
    switch (location)
    {
        case SpecialLocation::WorkingDirectory:
            return File(getCurrentWorkingDirectory(), Unnormalised());
        case SpecialLocation::UserHome:
            return GetUserHomeDirectory();
        case SpecialLocation::ApplicationCaches:
        {
            // An executable named host.bin gets ~/Library/Caches/host.
            const File caches(String(applicationCachesText) << kel_getExecutableFile().GetFileNameWithoutExtension());
            // Missing parent folders are made too; a false result still returns the path.
            caches.CreateDirectory();
            return caches;
        }
        case SpecialLocation::HostApplication:
        // Both give the running executable, or the empty File when its link cannot be read.
        case SpecialLocation::HostExecutable:
            return kel_getExecutableFile();
        default:
            break;
    }

    for (const auto& entry : locationTexts)
        if (entry.location == location)
            return File(entry.text);
    return File();
}
} // namespace kel
