/*
 * Does the part of the signal objects' generic methods that needs no processor type; the header's
 * templates pass in the object and plain values. At a DSP start it compares the channels arriving
 * with those the object can use, and only posts warnings. It also picks numbers out of attribute
 * atoms, and turns an "initwith" text into a bundle whose messages go back to the object one by
 * one.
 */
#include "MspGenericMethods.h"

#include "MaxAtom.h"
#include "MaxConsole.h"

namespace maxmsp
{
namespace
{
long inletChannels(t_object* dsp64, t_object* object, long inlet)
{
    // The host's answer comes back as a pointer-sized value, so it passes through intptr_t before
    // it becomes a count.
    return static_cast<long>(reinterpret_cast<intptr_t>(
        object_method(dsp64, gensym("getnuminputchannels"), object, inlet)));
}
} // namespace

void PostInletChannelWarnings(t_object* object, t_object* dsp64, int numInputs, bool multichannel,
                              unsigned int expectedChannels)
{
    if (multichannel)
    {
        // With mc the object has one signal inlet or none; without one there is nothing to ask the
        // host about.
        if (numInputs != 1)
            return;
        const long received = inletChannels(dsp64, object, 0);
        const long expected = static_cast<long>(expectedChannels);
        if (expected >= received)
            return;
        // Expecting 2 and receiving 5 gives 3 extra; receiving fewer than expected posts nothing.
        const long extra = received - expected;
        kel::String text("inlet #1 expects ");
        text << kel::StringFormatting::IntToNumSignals(static_cast<int>(expected)) << ", but receives "
             << kel::String(received);
        if (extra == 1)
            text << ". The extra channel is discarded.";
        else
            text << ". The " << kel::String(extra) << " extra channels are discarded.";
        Console::postWarning(object, text);
        return;
    }
    for (int i = 0; i < numInputs; ++i)
        if (inletChannels(dsp64, object, i) > 1)
            Console::postWarning(object, kel::String("inlet #")
                                             << kel::String(i + 1)
                                             << " expects mono signal. Ony the first channel will be processed."
                                             << " (maybe you need to enable the \"@mc 1\" attribute ?)");
}

const kel::OscMessage& DumpLatencyMessage()
{
    static const kel::OscMessage message{kel::OscAddressPattern("/dump/dsp/latency")};
    return message;
}

kel::OscBundle ReadInitwithText(const kel::String& text)
{
    return kel::OscBundle::CreateFromText(kel::StringArray::SplitString(text, ',', false));
}

const t_atom* FirstNumber(long argc, const t_atom* argv) noexcept
{
    // A null argv ends the loop before an atom is read; symbols are stepped over, so the atoms "a
    // 2.5 3" give 2.5.
    for (long i = 0; i < argc && argv != nullptr; ++i)
        if (argv[i].a_type == A_LONG || argv[i].a_type == A_FLOAT)
            return &argv[i];
    return nullptr;
}

t_max_err StoreFirstNumber(t_object* object, const char* name, long argc, const t_atom* argv, t_atom_long& field)
{
    const t_atom* number = FirstNumber(argc, argv);
    if (number == nullptr)
    {
        Console::postError(object, kel::String("the @") << name << " attribute needs a number");
        return MAX_ERR_GENERIC;
    }
    // A float loses its fraction here: 2.7 is stored as 2. On the error path above, field keeps
    // its old value.
    field = atom_getlong(number);
    return MAX_ERR_NONE;
}

void ReplayBundle(t_object* object, const kel::OscBundle& bundle)
{
    // The stop is tested before each element at every depth, so one raised inside a nested bundle
    // also ends the loops around it.
    for (unsigned long i = 0; i < bundle.GetNumElements() && !kel::OscReplayGuard::IsStopped(); ++i)
    {
        if (const kel::OscBundle* nested = bundle[i].GetBundle())
        {
            ReplayBundle(object, *nested);
            continue;
        }
        const kel::OscMessage* message = bundle[i].GetMessage();
        if (message == nullptr)
            continue;
        kel::Vector<Atom> atoms = ConvertArgumentsToAtoms(*message);
        // An empty vector has no first element to point at, hence the null. The pointer leads into
        // atoms, which must live until the call returns.
        object_method_typed(object, gensym(message->GetPattern().GetText().GetChars()), static_cast<long>(atoms.Size()),
                            atoms.IsEmpty() ? nullptr : &atoms[0].Get(), nullptr);
    }
}
} // namespace maxmsp
