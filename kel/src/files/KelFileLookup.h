#pragma once

#include "files/KelFile.h"
#include "text/KelString.h"

namespace kel
{
/**
    The file a load names: the one look-up of the preset and snapshot loads and of the host's
    file search, each caller giving its own order of places.

    The name is cleaned as Max names are (unquoted, trimmed). A name beginning with '/' or '~' is
    a path and is never translated; one holding ":/" is in Max's volume form and is translated.
    Such a name is looked at as it is, then, when it has no extension, with ".txt" added (the file
    a save of that name writes). Any other name is relative and is looked for in the caller's
    places, in the caller's order. The first existing file (not a folder) wins.
*/
class FileLookup
{
public:
    /** Where a relative name is looked for. */
    enum class Place : unsigned char
    {
        workingFolder, ///< the name in the working folder
        homeFolder,    ///< the name in the home folder
        presetsFolder, ///< the name in the presets folder (where the preset and snapshot saves write)
        searchPath     ///< the host's search path (the caller's SearchPath)
    };

    /** One place, with the name as given or, for a name without extension, with ".txt" added
        (the search path has no such step: one is left out). */
    struct Step
    {
        Place place;
        bool saved;
    };

    /** The places in the order they are tried. */
    struct Order
    {
        const Step* steps;
        unsigned long numSteps;
    };

    /** The host's search path: the file it finds for a relative name, the empty file otherwise. */
    using SearchPath = File (*)(const String& name);

    /**
        The existing file the name gives (see the class), the empty file when there is none (and
        for a name that is empty once cleaned). Steps of the place searchPath are left out
        without a searchPath. Looks at the file system only: nothing is made. A name holding a
        0 byte raises UnsupportedFile ("Invalid argument"), as a save of it does.
    */
    static File Find(const String& name, const Order& order, SearchPath searchPath = nullptr);

    /** The loads of the OSC interface ("/preset/import", "/preset/recall", "/snapshot/import",
        and every load inside a packet, a preset or a snapshot): the exact name in the working,
        home and presets folders, then ".txt" added in the presets, working and home folders. */
    static const Order& InterfaceLoads();
};
} // namespace kel
