#include "files/KelFileLookup.h"

#include "common/KelExceptions.h"
#include "common/KelLocation.h"
#include "files/KelSpecialLocation.h"

#include <cerrno>

namespace kel
{
namespace
{
/** The file a save of that name writes: ".txt" added to a name without extension (a name whose
    only dot is its first byte has none); the empty file for a name with one. */
File saved(const File& file)
{
    if (file.HasAnExtension())
        return File();
    File completed(file);
    completed.AppendExtension(String(".txt"));
    return completed;
}

bool isFile(const File& file)
{
    return file.GetFullPathName().IsNotEmpty() && file.ExistsAsFile();
}

/** The relative name in one place; the empty file where the place gives none. */
File inPlace(FileLookup::Place place, const String& name, FileLookup::SearchPath searchPath)
{
    switch (place)
    {
    case FileLookup::Place::workingFolder: return File(name);
    case FileLookup::Place::homeFolder: return File(File::Combine(File::GetUserHomeDirectoryAsString(), name));
    case FileLookup::Place::presetsFolder:
        return File(File::Combine(File::GetSpecialLocation(SpecialLocation::VornPresets), name));
    case FileLookup::Place::searchPath: return searchPath != nullptr ? searchPath(name) : File();
    }
    return File();
}
} // namespace

File FileLookup::Find(const String& name, const Order& order, SearchPath searchPath)
{
    const String cleaned = File::TrimMaxMspFilename(name);
    if (cleaned.IsEmpty())
        return File();

    // A path, never translated; Max's volume form, translated.
    const bool path = cleaned[0] == '/' || cleaned[0] == '~';
    const bool volume = !path && cleaned.Contains(String(":/"));
    const File given = path || volume ? File::CleanMaxMspFilename(cleaned) : File(cleaned);
    // The system would take a name holding a 0 byte cut there: refused as saves refuse it.
    if (cleaned.GetStdString().find('\0') != std::string::npos)
        throw exceptions::UnsupportedFile(given, EINVAL, KEL_LOCATION("KelFileLookup", 56));
    if (path || volume)
    {
        if (isFile(given))
            return given;
        const File completed = saved(given);
        return isFile(completed) ? completed : File();
    }

    for (unsigned long k = 0; k < order.numSteps; ++k)
    {
        const Step& step = order.steps[k];
        if (step.saved && step.place == Place::searchPath)
            continue;
        const File place = inPlace(step.place, cleaned, searchPath);
        const File candidate = step.saved ? saved(place) : place;
        if (isFile(candidate))
            return candidate;
    }
    return File();
}

const FileLookup::Order& FileLookup::InterfaceLoads()
{
    static constexpr Step steps[] = {{Place::workingFolder, false}, {Place::homeFolder, false},
                                     {Place::presetsFolder, false}, {Place::presetsFolder, true},
                                     {Place::workingFolder, true},  {Place::homeFolder, true}};
    static constexpr Order order{steps, sizeof(steps) / sizeof(steps[0])};
    return order;
}
} // namespace kel
