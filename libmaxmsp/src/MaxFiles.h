#pragma once

#include "MaxSdk.h"
#include "files/KelFileLookup.h"
#include "text/KelString.h"

namespace maxmsp
{
/** The full path of an existing file in a folder of Max's (path_topathname), translated from
    Max's volume form; empty when Max cannot give it. */
kel::String GetFullPathName(short pathId, const char* fileName);

/** FindFile of the symbol's text; the symbol "none" gives the empty text. */
kel::String FindFile(const t_symbol* symbol);

/**
    The full path of a file a user names, the first match winning: "kemar" in any case (a
    built-in data set, passed on as "kemar"); then kel::FileLookup::Find: a name beginning with
    '/' or '~' (never translated) or in Max's volume form (translated) as it is, then, without
    extension, with ".txt" added; any other name on Max's search path (without extension, also
    with each default extension) and then in the user's home folder. A '~' name found nowhere
    gives its path, unchecked; any other name found nowhere the empty text.
*/
kel::String FindFile(const kel::String& name);

/** FindFile with the caller's places for a relative name (kel::FileLookup::Place::searchPath is
    Max's search path, the default extensions included). */
kel::String FindFile(const kel::String& name, const kel::FileLookup::Order& relativeOrder);
} // namespace maxmsp
