#pragma once

#include "MaxSdk.h"
#include "text/KelString.h"
#include "text/KelStringArray.h"

namespace maxmsp
{
/** object_alloc; null with the console error "couldnt allocate memory" (no object). */
void* ObjectAlloc(t_class* c);

/**
    Applies only the listed attributes from the patcher dictionary among the creation atoms.
    No dictionary raises "couldnt process dictionnary"; an entry that is missing or cannot be
    read posts why and then raises "error parsing dictionary".
*/
void dictionary_process_partial(t_object* object, long argc, t_atom* argv, const kel::StringArray& names);

/** Applies every attribute of the patcher dictionary (checked first when check is true); no
    dictionary raises "couldnt process dictionnary". */
void DictionaryParseAll(t_object* object, long argc, t_atom* argv, bool check);

/** The message outlet made before the signal outlets (so the rightmost), stored under
    "dumpout". */
void CreateDumpOutlet(t_object* object);

/** Sets the attribute from the dictionary's entry of that name; false, with a console error
    naming the entry, when the dictionary lacks it or its value cannot be read. */
bool attr_dictionary_process_atom(t_object* object, t_dictionary* dictionary, const kel::String& name);
} // namespace maxmsp
