/*
 * Allocates an object, gives it its dump outlet and applies the attributes saved in the patcher
 * dictionary among its creation atoms. Both dictionary routes begin with patcherDictionary, which
 * raises instead of returning null, so the code after it uses the pointer untested. The partial
 * route sets one named entry at a time through attr_dictionary_process_atom; the full route leaves
 * the walk to Max.
 */
#include "MaxObjectCreation.h"

#include "MaxCommonSymbols.h"
#include "MaxConsole.h"
#include "common/KelLocation.h"

namespace maxmsp
{
namespace
{
t_dictionary* patcherDictionary(long argc, t_atom* argv)
{
    t_dictionary* dictionary = object_dictionaryarg(argc, argv);
    if (dictionary == nullptr)
        KEL_THROW(kel::String("couldnt process dictionnary"), "MaxObjectCreation", 21);
    return dictionary;
}
} // namespace

void* ObjectAlloc(t_class* c)
{
    void* object = object_alloc(c);
    if (object == nullptr)
        Console::postError(nullptr, "couldnt allocate memory");
    return object;
}

void dictionary_process_partial(t_object* object, long argc, t_atom* argv, const kel::StringArray& names)
{
    t_dictionary* dictionary = patcherDictionary(argc, argv);
    bool allApplied = true;
    // The &= does not short-circuit, so each name is tried even after a failure. With a, b and c
    // listed and b missing, a and c are still set before the exception is raised.
    for (unsigned long i = 0; i < names.Size(); ++i)
        allApplied &= attr_dictionary_process_atom(object, dictionary, names[i]);
    if (!allApplied)
        KEL_THROW(kel::String("error parsing dictionary"), "MaxObjectCreation", 41);
}

void DictionaryParseAll(t_object* object, long argc, t_atom* argv, bool check)
{
    t_dictionary* dictionary = patcherDictionary(argc, argv);
    if (check)
        attr_dictionary_check(object, dictionary);
    attr_dictionary_process(object, dictionary);
}

void CreateDumpOutlet(t_object* object)
{
    void* outlet = outlet_new(object, nullptr);
    // Max's own attribute and dumpout functions look the outlet up under this name.
    object_obex_store(object, CommonSymbols::Get(CommonSymbols::sym_dumpout, "dumpout"), static_cast<t_object*>(outlet));
}

bool attr_dictionary_process_atom(t_object* object, t_dictionary* dictionary, const kel::String& name)
{
    // One symbol serves as both the dictionary key and the attribute name, so the two must be
    // spelled alike.
    t_symbol* key = gensym(name.GetChars());
    if (dictionary_hasentry(dictionary, key) != 1)
    {
        Console::postError(object, kel::String("dictionary doesnt have entry for ") << name);
        return false;
    }
    // A list is set as its atoms (the setter picks what it takes), not as the array object.
    if (dictionary_entryisatomarray(dictionary, key) != 0)
    {
        long count = 0;
        t_atom* atoms = nullptr;
        if (dictionary_copyatoms(dictionary, key, &count, &atoms) != MAX_ERR_NONE)
        {
            Console::postError(object, kel::String("error getting atom value from dict for entry ") << name);
            return false;
        }
        const t_max_err result = object_attr_setvalueof(object, key, count, atoms);
        // The atoms were allocated for this call and are freed once the setter has run, whether it
        // accepted them or not.
        if (atoms != nullptr)
            sysmem_freeptr(atoms);
        // A value the setter refuses gives false without a console line from here, unlike the
        // failures above.
        return result == MAX_ERR_NONE;
    }
    t_atom value;
    if (dictionary_getatom(dictionary, key, &value) != MAX_ERR_NONE)
    {
        Console::postError(object, kel::String("error getting atom value from dict for entry ") << name);
        return false;
    }
    return object_attr_setvalueof(object, key, 1, &value) == MAX_ERR_NONE;
}
} // namespace maxmsp
