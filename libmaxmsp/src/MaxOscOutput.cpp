/*
 * Turns OSC messages and bundles into messages on a Max outlet. The dump functions look up the
 * outlet and pass it to the outlet functions, where a bundle is either walked element by element
 * or serialised whole. Single messages meet in OutletOsc, which converts the arguments and sends
 * them under the address as selector. The conversion is shared with the two functions that only
 * return atoms, so a type tag added there takes effect in all of them.
 */
#include "MaxOscOutput.h"

#include "MaxCommonSymbols.h"
#include "MaxConsole.h"
#include "osc/KelOscOutputStream.h"

#include <climits>
#include <cstdint>

namespace maxmsp
{
namespace
{
/** The atom of a supported argument; false for the other kinds. */
bool argumentToAtom(const kel::OscArgument& argument, bool slashes, Atom& atom)
{
    switch (argument.GetTypeTag())
    {
    case 'T':
        atom = Atom::Long(1);
        return true;
    case 'F':
        atom = Atom::Long(0);
        return true;
    case 'i':
    case 'h':
        atom = Atom::Long(argument.GetInt64Value());
        return true;
    case 'f':
    case 'd':
        // The cast rounds a 'd' value to the nearest 32-bit float even where Max's atoms hold
        // doubles: 0.1 goes out as about 0.1000000015.
        atom = Atom::Float(static_cast<float>(argument.GetDoubleValue()));
        return true;
    case 's':
        // Messages sent or replayed turn a\b into a/b; Arg2Atom passes false, so strings stored in
        // a state dictionary keep their text.
        atom = slashes ? Atom(argument.GetStringValue()) : Atom::Symbol(argument.GetStringValue());
        return true;
    default:
        return false;
    }
}

void sendAtoms(void* outlet, const kel::String& address, const kel::Vector<Atom>& atoms)
{
    // outlet_anything counts in a short: 32767 atoms still fit, while 32768 would wrap to a
    // negative count in the cast below.
    if (atoms.Size() > static_cast<unsigned long>(SHRT_MAX))
    {
        Console::postError(nullptr, kel::String("error in maxmsp::OutletOsc (too many arguments in ")
                                        << address.Quoted('"') << ")");
        return;
    }
    // An empty vector has no element 0 to take the address of, so a bare selector goes out with a
    // null pointer and count 0.
    outlet_anything(outlet, gensym(address.GetChars()), static_cast<short>(atoms.Size()),
                    atoms.IsEmpty() ? nullptr : &atoms[0].Get());
}
} // namespace

void* GetDumpOutlet(t_object* object)
{
    t_object* outlet = nullptr;
    if (object != nullptr
        && object_obex_lookup(object, CommonSymbols::Get(CommonSymbols::sym_dumpout, "dumpout"), &outlet) == MAX_ERR_NONE
        && outlet != nullptr)
        return outlet;
    Console::postError(object, "no dump outlet");
    return nullptr;
}

void DumpFullPacket(t_object* object, const kel::OscBundle& bundle, bool flat)
{
    if (void* outlet = GetDumpOutlet(object))
        OutletFullPacket(outlet, bundle, flat);
}

void DumpOsc(t_object* object, const kel::OscMessage& message)
{
    if (void* outlet = GetDumpOutlet(object))
        OutletOsc(outlet, message);
}

void OutletFullPacket(void* outlet, const kel::OscBundle& bundle, bool flat)
{
    // Tested before flat, so a lone message never travels as a packet. The recursion below meets
    // this test again at each nested level.
    if (bundle.GetNumElements() == 1 && bundle[0].GetMessage() != nullptr)
    {
        OutletOsc(outlet, *bundle[0].GetMessage());
        return;
    }
    if (flat)
    {
        for (unsigned long i = 0; i < bundle.GetNumElements(); ++i)
        {
            if (const kel::OscMessage* message = bundle[i].GetMessage())
                OutletOsc(outlet, *message);
            else if (const kel::OscBundle* nested = bundle[i].GetBundle())
                OutletFullPacket(outlet, *nested, true);
        }
        return;
    }
    kel::OscOutputStream stream(256);
    if (!stream.WriteBundle(bundle))
    {
        Console::postError(nullptr, "error in maxmsp::OutletFullPacket (the packet could not be written)");
        return;
    }
    t_atom atoms[2];
    atom_setlong(&atoms[0], static_cast<t_atom_long>(stream.GetDataSize()));
    // The address points into the local stream, which must stay alive until outlet_anything
    // returns. A receiver has to copy the bytes within that call, as FullPacketToBundle does.
    atom_setlong(&atoms[1], static_cast<t_atom_long>(reinterpret_cast<intptr_t>(stream.GetData())));
    outlet_anything(outlet, CommonSymbols::Get(CommonSymbols::sym_FullPacket, "FullPacket"), 2, atoms);
}

void OutletOsc(void* outlet, const kel::OscMessage& message)
{
    const unsigned long count = message.GetNumArguments();
    kel::Vector<Atom> atoms;
    atoms.GetItems().reserve(count);
    for (unsigned long i = 0; i < count; ++i)
    {
        Atom atom;
        if (argumentToAtom(message.GetArgument(i), true, atom))
            atoms.PushBack(atom);
        else
            Console::postMessage(nullptr, "error in maxmsp::OutletOsc (unexpected type tag)");
    }
    // Only a message that had arguments and lost them all is dropped; one that never had any still
    // goes out as its address. With one of three skipped, the other two are sent and close the
    // gap.
    if (count > 0 && atoms.IsEmpty())
        return;
    sendAtoms(outlet, message.GetPattern().GetText(), atoms);
}

kel::Vector<Atom> ConvertArgumentsToAtoms(const kel::OscMessage& message)
{
    kel::Vector<Atom> atoms;
    atoms.GetItems().reserve(message.GetNumArguments());
    for (unsigned long i = 0; i < message.GetNumArguments(); ++i)
    {
        Atom atom;
        if (argumentToAtom(message.GetArgument(i), true, atom))
            atoms.PushBack(atom);
        else
            Console::postError(nullptr, "error here (unexpected OSC type tag)");
    }
    return atoms;
}

Atom Arg2Atom(const kel::OscArgument& argument)
{
    Atom atom;
    if (!argumentToAtom(argument, false, atom))
        Console::postError(nullptr, "error here (unexpected OSC type tag)");
    return atom;
}
} // namespace maxmsp
