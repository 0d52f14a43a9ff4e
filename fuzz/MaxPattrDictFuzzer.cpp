// Fuzzes the reading of pattr state dictionaries (maxmsp::DictToBundle): the input is a list of
// entries, each a key text, a kind byte (even: one atom; odd: an array of 0 to 4 atoms) and its
// atoms (MaxAtomsInput.h). A key given again replaces its entry's value in place. The dictionary
// is either read, one message per entry in the dictionary's order with the key as its address
// and one argument of the right kind per atom, or refused with the errors of making a message
// from atoms; nothing else. Then the object recalls the same state (fuzz_check::FuzzedObject).

#include "FuzzCheck.h"
#include "FuzzedObject.h"
#include "MaxAtomsInput.h"

#include "MaxPattrState.h"
#include "MaxSimState.h"
#include "common/KelConsoleLog.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
/** The entry the dictionary must hold for a key. */
struct Expected
{
    t_symbol* key;
    std::vector<char> tags;
};

void check(const kel::OscBundle& bundle, const std::vector<Expected>& entries)
{
    if (bundle.GetNumElements() != entries.size())
        fuzz_check::Violated("DictToBundle", "not one message per entry");
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const kel::OscMessage* message = bundle[static_cast<unsigned long>(i)].GetMessage();
        if (message == nullptr)
            fuzz_check::Violated("DictToBundle", "an element that is not a message");
        if (max_fuzz::WithoutTrailingSlashes(message->GetPattern().GetText().GetStdString())
            != max_fuzz::WithoutTrailingSlashes(entries[i].key->s_name))
            fuzz_check::Violated("DictToBundle", "an address that is not its key, or out of order");
        if (message->GetNumArguments() != entries[i].tags.size())
            fuzz_check::Violated("DictToBundle", "not one argument per atom");
        for (size_t j = 0; j < entries[i].tags.size(); ++j)
            if (message->GetArgument(static_cast<unsigned long>(j)).GetTypeTag() != entries[i].tags[j])
                fuzz_check::Violated("DictToBundle", "an argument of the wrong kind");
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz_check::FuzzedObject::Start(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    max_fuzz::Input input{data, size};
    t_dictionary* dictionary = dictionary_new();
    std::vector<Expected> entries;
    maxsim::Dictionary state; // the same entries appended, for the object
    while (!input.AtEnd() && entries.size() < 32)
    {
        t_symbol* key = gensym(input.Text().c_str());
        const uint8_t kind = input.Byte();
        std::vector<char> tags;
        std::vector<t_atom> atoms;
        for (int count = kind % 2 == 0 ? 1 : kind / 2 % 5; count > 0; --count)
        {
            char tag = '?';
            // Object atoms are left out: the stand-in's dictionary would take them as its own.
            atoms.push_back(input.Atom(tag, false));
            tags.push_back(tag);
        }
        state.push_back({key->s_name, kind % 2 != 0, {}});
        for (const t_atom& atom : atoms)
            state.back().atoms.push_back(maxsim::Atom::Of(atom));
        if (kind % 2 == 0)
            dictionary_appendatom(dictionary, key, atoms.data());
        else
        {
            t_atomarray* array = atomarray_new(static_cast<long>(atoms.size()), atoms.data());
            dictionary_appendatomarray(dictionary, key, reinterpret_cast<t_object*>(array));
        }
        bool replaced = false;
        for (Expected& entry : entries)
            if (entry.key == key)
            {
                entry.tags = tags;
                replaced = true;
            }
        if (!replaced)
            entries.push_back({key, tags});
    }

    try
    {
        check(maxmsp::DictToBundle(nullptr, dictionary), entries);
    }
    catch (const kel::Exception& e)
    {
        if (!max_fuzz::IsAtomsError(e.what()))
            fuzz_check::Violated("DictToBundle", std::string("unexpected error: ") + e.what());
    }
    maxsim::FreeHostObject(reinterpret_cast<t_object*>(dictionary));

    fuzz_check::FuzzedObject::Handle([&](maxsim::Host& host, t_object* box) { host.SetValueOf(box, state); });
    return 0;
}
