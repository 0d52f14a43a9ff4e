#pragma once

#include "MaxSdk.h"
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
    built-in data set, passed on as "kemar"); a name beginning with '~' as its path, unchecked;
    an absolute name when the file exists (else nothing further is tried); the name on Max's
    search path; for a name without extension, the name with each default extension on the
    search path; the name in the user's home folder when the file exists. Empty when nothing
    was found.
*/
kel::String FindFile(const kel::String& name);
} // namespace maxmsp
