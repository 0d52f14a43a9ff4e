// Fuzzes the making of OSC messages from Max messages (selector and atoms): the input is read
// as a selector text and a list of atoms of every type (MaxAtomsInput.h: texts from a bounded
// set, so that a long run stays within its memory). The message is either made, with the
// selector as its address and one argument of the right kind per atom, or refused with one of
// the binding's texts or the address parser's; nothing else. Then the object handles the message
// (fuzz_check::FuzzedObject), unless it is a "FullPacket", whose atoms would be a packet's size
// and address.

#include "FuzzCheck.h"
#include "FuzzedObject.h"
#include "MaxAtomsInput.h"

#include "MaxOscInput.h"
#include "common/KelConsoleLog.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz_check::FuzzedObject::Start(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    max_fuzz::Input input{data, size};
    t_symbol* selector = gensym(input.Text().c_str());
    std::vector<t_atom> atoms;
    std::vector<char> expected; // the type tag each atom must give
    while (!input.AtEnd() && atoms.size() < 64)
    {
        char tag = '?';
        atoms.push_back(input.Atom(tag, true));
        expected.push_back(tag);
    }

    try
    {
        const kel::OscMessage message =
            maxmsp::Atoms2OscMessage(nullptr, selector, static_cast<long>(atoms.size()), atoms.data());
        if (max_fuzz::WithoutTrailingSlashes(message.GetPattern().GetText().GetStdString())
            != max_fuzz::WithoutTrailingSlashes(selector->s_name))
            fuzz_check::Violated("Atoms2OscMessage", "the address is not the selector");
        if (message.GetNumArguments() != atoms.size())
            fuzz_check::Violated("Atoms2OscMessage", "not one argument per atom");
        for (size_t i = 0; i < atoms.size(); ++i)
            if (message.GetArgument(static_cast<unsigned long>(i)).GetTypeTag() != expected[i])
                fuzz_check::Violated("Atoms2OscMessage", "an argument of the wrong kind");
    }
    catch (const kel::Exception& e)
    {
        if (!max_fuzz::IsAtomsError(e.what()))
            fuzz_check::Violated("Atoms2OscMessage", std::string("unexpected error: ") + e.what());
    }
    if (!maxmsp::getGlobalCriticalSection().TryLock())
        fuzz_check::Violated("Atoms2OscMessage", "the process-wide lock is still held");
    maxmsp::getGlobalCriticalSection().Unlock();

    fuzz_check::FuzzedObject::Handle([&](maxsim::Host& host, t_object* box) {
        if (std::string(selector->s_name) == "FullPacket")
            return;
        std::vector<maxsim::Atom> sent;
        for (const t_atom& atom : atoms)
            sent.push_back(maxsim::Atom::Of(atom));
        host.Send(box, selector->s_name, sent);
    });
    return 0;
}
