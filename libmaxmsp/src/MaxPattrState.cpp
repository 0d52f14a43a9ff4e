/*
 * Carries a processor's OSC state to a Max dictionary and back. On reading, the locked state
 * becomes a bundle, then one dictionary entry per message, then the single atom given to the host.
 * On writing, the dictionary is first turned completely into a bundle, which then goes to the
 * processor in one ProcessOsc call. Both directions depend on the same layout, so AppendToDict and
 * DictToBundle have to change together.
 */
#include "MaxPattrState.h"

#include "MaxCommonSymbols.h"
#include "MaxConsole.h"
#include "MaxOscInput.h"
#include "MaxOscOutput.h"
#include "osc/KelMessageFlag.h"
#include "osc/KelOscReplayGuard.h"
#include "osc/KelOscWorkBudget.h"

namespace maxmsp
{
namespace
{
/** Frees memory the host gave with sysmem when it leaves scope. */
struct SysmemPointer
{
    ~SysmemPointer()
    {
        if (pointer != nullptr)
            sysmem_freeptr(pointer);
    }
    void* pointer = nullptr;
};

/** Frees the keys of dictionary_getkeys_ordered when it leaves scope. */
struct DictionaryKeys
{
    explicit DictionaryKeys(t_dictionary* dictionary) : dictionary(dictionary) {}
    ~DictionaryKeys()
    {
        if (keys != nullptr)
            dictionary_freekeys(dictionary, count, keys);
    }
    t_dictionary* dictionary;
    // Handed back to dictionary_freekeys with the keys, so it must keep the value
    // dictionary_getkeys_ordered wrote.
    long count = 0;
    t_symbol** keys = nullptr;
};

bool isDictionary(const t_atom& atom)
{
    if (atom.a_type != A_OBJ || atom.a_w.w_obj == nullptr)
        return false;
    // gensym gives one pointer per distinct text, so comparing pointers compares the names.
    return object_classname(atom.a_w.w_obj) == gensym("dictionary");
}

/** The type of parameter information that "notify" sets. */
constexpr long parameterInfoType = 38;
} // namespace

t_dictionary* OscToDict(const kel::OscBundle& bundle)
{
    t_dictionary* dictionary = dictionary_new();
    // An element that is itself a bundle gives no message here and leaves no entry, which is why
    // the bundle must be flat.
    for (unsigned long i = 0; i < bundle.GetNumElements(); ++i)
        if (const kel::OscMessage* message = bundle[i].GetMessage())
            AppendToDict(dictionary, *message);
    return dictionary;
}

void AppendToDict(t_dictionary* dictionary, const kel::OscMessage& message)
{
    t_symbol* key = gensym(message.GetPattern().GetText().GetChars());
    // The entry's kind follows the argument count: /gain 0.5 is stored as a plain atom, /pos 1 2
    // as an array of two. A message without arguments takes the array path too, and its empty
    // array loads back as a message without arguments.
    if (message.GetNumArguments() == 1)
    {
        const Atom atom = Arg2Atom(message.GetArgument(0));
        dictionary_appendatom(dictionary, key, &atom.Get());
        return;
    }
    t_atomarray* array = atomarray_new(0, nullptr);
    for (unsigned long i = 0; i < message.GetNumArguments(); ++i)
    {
        Atom atom = Arg2Atom(message.GetArgument(i));
        atomarray_appendatom(array, &atom.Get());
    }
    // The dictionary owns the array from here on, so it must not be freed in this function.
    dictionary_appendatomarray(dictionary, key, reinterpret_cast<t_object*>(array));
}

kel::OscBundle DictToBundle(t_object* object, t_dictionary* dictionary)
{
    kel::OscBundle bundle;
    if (dictionary == nullptr)
    {
        Console::postError(object, "dict is null ? ");
        return bundle;
    }
    // Built before the keys are fetched, so they are released on the error return, at the normal
    // end and when a key or atom below raises.
    DictionaryKeys keys(dictionary);
    const t_max_err result = dictionary_getkeys_ordered(dictionary, &keys.count, &keys.keys);
    if (result != MAX_ERR_NONE || keys.count < 0)
    {
        Console::postError(object, kel::String("couldnt get dict key : ") << MaxErrToString(result));
        return bundle;
    }

    for (long i = 0; i < keys.count; ++i)
    {
        t_symbol* key = keys.keys[i];
        if (dictionary_entryisatomarray(dictionary, key) != 0)
        {
            long count = 0;
            t_atom* atoms = nullptr;
            SysmemPointer copied;
            dictionary_copyatoms(dictionary, key, &count, &atoms);
            // Taken over before Atoms2OscMessage runs, because that call raises for a key without
            // an initial '/' and the copied atoms would otherwise leak.
            copied.pointer = atoms;
            bundle.Add(Atoms2OscMessage(object, key, count, atoms));
            continue;
        }
        t_atom atom;
        if (dictionary_getatom(dictionary, key, &atom) != MAX_ERR_NONE)
        {
            object_error(object, "entry %s is not atomarray ? ", key->s_name);
            continue;
        }
        bundle.Add(Atoms2OscMessage(object, key, 1, &atom));
    }
    return bundle;
}

void getStateAttribute(const kel::OscInterface* processor, long* count, t_atom** atoms)
{
    char allocated = 0;
    // atom_alloc uses the host's atom if one was passed and allocates one otherwise. It comes
    // before the dictionary is made, so a failure here leaves no dictionary without an owner.
    if (atom_alloc(count, atoms, &allocated) != MAX_ERR_NONE || atoms == nullptr || *atoms == nullptr)
        return;
    t_dictionary* dictionary = processor != nullptr ? OscToDict(processor->GetLockedStateAsOscBundle()) : dictionary_new();
    atom_setobj(*atoms, dictionary);
}

void setStateAttribute(t_object* object, kel::AudioProcessorWithOscInAudioInterrupt* processor, long count,
                       t_atom* atoms, bool queue)
{
    // The first atom must be a dictionary: anything else is not a state.
    if (processor == nullptr || count < 1 || atoms == nullptr || !isDictionary(atoms[0]))
        return;
    try
    {
        // The whole dictionary is converted before the processor is touched: if the tenth entry
        // raises, the nine before it are not applied either.
        const kel::OscBundle bundle =
            DictToBundle(object, reinterpret_cast<t_dictionary*>(atom_getobj(&atoms[0])));
        // This guard and the next are named locals so that both last through ProcessOsc; as
        // temporaries they would end on their own lines.
        const kel::OscReplayGuard::InletMessage inlet(*processor, kel::OscWorkBudget::BytesOf(bundle));
        const kel::OscReplayGuard::RecalledState recalled;
        processor->ProcessOsc(bundle, kel::MessageFlag(0), queue);
    }
    catch (...)
    {
        PostThrownException(object);
    }
}

void NotifyAttributeModified(t_object* object, t_symbol* message, void* sender, void* data)
{
    // The null test must precede the getname call below, which is sent to data itself.
    if (message != CommonSymbols::Get(CommonSymbols::sym_attr_modified, "attr_modified") || data == nullptr)
        return;
    t_symbol* parameterEnable = CommonSymbols::Get(CommonSymbols::sym_parameter_enable, "parameter_enable");
    const auto* name =
        static_cast<t_symbol*>(object_method(data, CommonSymbols::Get(CommonSymbols::sym_getname, "getname")));
    // The attribute is read only once sender and name match, and a change to 0 is ignored.
    if (sender != object || name != parameterEnable || object_attr_getlong(object, parameterEnable) != 1)
        return;
    t_atom atom;
    atom_setlong(&atom, 1);
    object_parameter_setinfo(object, parameterInfoType, 1, &atom);
}
} // namespace maxmsp
