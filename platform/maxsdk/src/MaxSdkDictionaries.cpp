// Dictionaries and atom arrays: entries keep their insertion order.

#include "MaxSimState.h"

#include <cstring>

namespace maxsim
{
// Implements dictionaries as a vector of entries searched from the front, and the growable atom
// arrays that can be their values. The public functions check the handle, find the entry by key
// and then read it or refill it. An entry's value is its single atom unless its array pointer is
// set, in which case the array is the value. New objects enter the host's set of tracked objects;
// an array appended to a dictionary leaves that set, because the dictionary deletes it from then
// on. Keys are compared as pointers, which works because gensym gives one symbol per name.
DictionaryObject::Entry* DictionaryObject::Find(t_symbol* key)
{
    for (Entry& entry : entries)
        if (entry.key == key)
            return &entry;
    return nullptr;
}

const DictionaryObject::Entry* DictionaryObject::Find(t_symbol* key) const
{
    for (const Entry& entry : entries)
        if (entry.key == key)
            return &entry;
    return nullptr;
}

DictionaryObject::~DictionaryObject()
{
    // Entries own their arrays, so an array obtained through dictionary_getatom is gone once its
    // dictionary is deleted.
    for (Entry& entry : entries)
        delete entry.array;
}

DictionaryObject* NewDictionary()
{
    auto* dictionary = new DictionaryObject;
    // The header comes before tracking, because FreeHostObject reads the kind from it to choose
    // the right delete.
    InitObjectHeader(&dictionary->header, ObjectKind::dictionary);
    TrackHostObject(&dictionary->header);
    return dictionary;
}

namespace
{
const DictionaryObject* asDictionary(const t_dictionary* d)
{
    // The cast is made after the kind has been checked, and it relies on the header lying at the
    // start of the object.
    return IsHostObject(d, ObjectKind::dictionary) ? reinterpret_cast<const DictionaryObject*>(d) : nullptr;
}

DictionaryObject* asDictionary(t_dictionary* d)
{
    return IsHostObject(d, ObjectKind::dictionary) ? reinterpret_cast<DictionaryObject*>(d) : nullptr;
}

/** Replaces an entry in place, or appends a new one. */
DictionaryObject::Entry& slotFor(DictionaryObject& dictionary, t_symbol* key)
{
    // Replacing keeps the position: setting b again in a, b, c leaves that order. The returned
    // reference holds until the next append, which may move the vector's storage.
    if (DictionaryObject::Entry* entry = dictionary.Find(key))
    {
        delete entry->array;
        // Clearing the pointer makes the entry a single-atom one again; a caller storing an array
        // sets it afterwards.
        entry->array = nullptr;
        return *entry;
    }
    dictionary.entries.emplace_back();
    dictionary.entries.back().key = key;
    return dictionary.entries.back();
}
} // namespace
} // namespace maxsim

using namespace maxsim;

extern "C" {

t_dictionary* dictionary_new(void)
{
    return reinterpret_cast<t_dictionary*>(NewDictionary());
}

long dictionary_hasentry(const t_dictionary* d, t_symbol* key)
{
    const DictionaryObject* dictionary = asDictionary(d);
    return dictionary != nullptr && dictionary->Find(key) != nullptr ? 1 : 0;
}

long dictionary_entryisatomarray(const t_dictionary* d, t_symbol* key)
{
    const DictionaryObject* dictionary = asDictionary(d);
    const DictionaryObject::Entry* entry = dictionary != nullptr ? dictionary->Find(key) : nullptr;
    return entry != nullptr && entry->array != nullptr ? 1 : 0;
}

t_max_err dictionary_getatom(const t_dictionary* d, t_symbol* key, t_atom* value)
{
    const DictionaryObject* dictionary = asDictionary(d);
    if (dictionary == nullptr || value == nullptr)
        return MAX_ERR_INVALID_PTR;
    const DictionaryObject::Entry* entry = dictionary->Find(key);
    if (entry == nullptr)
        return MAX_ERR_GENERIC;
    // An array is lent, not copied: the atom points at the object the dictionary still owns.
    if (entry->array != nullptr)
        atom_setobj(value, &entry->array->header);
    else
        *value = entry->atom;
    return MAX_ERR_NONE;
}

t_max_err dictionary_copyatoms(const t_dictionary* d, t_symbol* key, long* count, t_atom** atoms)
{
    const DictionaryObject* dictionary = asDictionary(d);
    if (dictionary == nullptr || count == nullptr || atoms == nullptr)
        return MAX_ERR_INVALID_PTR;
    const DictionaryObject::Entry* entry = dictionary->Find(key);
    if (entry == nullptr)
        return MAX_ERR_GENERIC;
    // A single atom is treated as an array of one, so both forms share the copying below.
    const t_atom* source = entry->array != nullptr ? entry->array->atoms.data() : &entry->atom;
    const long size = entry->array != nullptr ? static_cast<long>(entry->array->atoms.size()) : 1;
    // The caller's room is used when it is large enough. With 3 atoms stored, a *count of 4 keeps
    // the buffer and a *count of 2 gets a new block. An empty array asks for room for one atom, so
    // success does not come with a null pointer.
    if (*atoms == nullptr || *count < size)
    {
        *atoms = reinterpret_cast<t_atom*>(sysmem_newptr(static_cast<long>(sizeof(t_atom)) * (size > 0 ? size : 1)));
        if (*atoms == nullptr)
            return MAX_ERR_OUT_OF_MEM;
    }
    if (size > 0)
        std::memcpy(*atoms, source, sizeof(t_atom) * static_cast<size_t>(size));
    *count = size;
    return MAX_ERR_NONE;
}

t_max_err dictionary_appendatom(t_dictionary* d, t_symbol* key, const t_atom* value)
{
    DictionaryObject* dictionary = asDictionary(d);
    if (dictionary == nullptr || key == nullptr || value == nullptr)
        return MAX_ERR_INVALID_PTR;
    slotFor(*dictionary, key).atom = *value;
    return MAX_ERR_NONE;
}

t_max_err dictionary_appendatomarray(t_dictionary* d, t_symbol* key, t_object* value)
{
    DictionaryObject* dictionary = asDictionary(d);
    if (dictionary == nullptr || key == nullptr || !IsHostObject(value, ObjectKind::atomarray))
        return MAX_ERR_INVALID_PTR;
    // Ownership passes to the dictionary here. Left in the tracked set, the array would have two
    // owners.
    if (HostState* state = CurrentState())
    {
        std::lock_guard<std::mutex> lock(state->objectsMutex);
        state->hostObjects.erase(value);
    }
    slotFor(*dictionary, key).array = reinterpret_cast<AtomArrayObject*>(value);
    return MAX_ERR_NONE;
}

t_max_err dictionary_getkeys_ordered(const t_dictionary* d, long* count, t_symbol*** keys)
{
    const DictionaryObject* dictionary = asDictionary(d);
    if (dictionary == nullptr || count == nullptr || keys == nullptr)
        return MAX_ERR_INVALID_PTR;
    *count = 0;
    *keys = nullptr;
    // An empty dictionary is a success with a count of 0 and a null list, which
    // dictionary_freekeys accepts.
    if (dictionary->entries.empty())
        return MAX_ERR_NONE;
    auto** list = reinterpret_cast<t_symbol**>(
        sysmem_newptr(static_cast<long>(sizeof(t_symbol*) * dictionary->entries.size())));
    if (list == nullptr)
        return MAX_ERR_OUT_OF_MEM;
    // The list holds the symbols themselves in insertion order, so freeing it leaves the names
    // alone.
    for (size_t i = 0; i < dictionary->entries.size(); ++i)
        list[i] = dictionary->entries[i].key;
    *count = static_cast<long>(dictionary->entries.size());
    *keys = list;
    return MAX_ERR_NONE;
}

void dictionary_freekeys(t_dictionary* d, long count, t_symbol** keys)
{
    (void)d;
    (void)count;
    sysmem_freeptr(keys);
}

t_atomarray* atomarray_new(long count, t_atom* atoms)
{
    auto* array = new AtomArrayObject;
    InitObjectHeader(&array->header, ObjectKind::atomarray);
    // The atoms are copied, so the caller's buffer can be reused at once; a count of 0 or less
    // gives an empty array.
    array->atoms = CopyAtoms(count, atoms);
    TrackHostObject(&array->header);
    return reinterpret_cast<t_atomarray*>(array);
}

void atomarray_appendatom(t_atomarray* x, t_atom* a)
{
    if (!IsHostObject(x, ObjectKind::atomarray) || a == nullptr)
        return;
    reinterpret_cast<AtomArrayObject*>(x)->atoms.push_back(*a);
}
}
