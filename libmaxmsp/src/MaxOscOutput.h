#pragma once

#include "MaxAtom.h"
#include "MaxSdk.h"
#include "containers/KelVector.h"
#include "osc/KelOscArgument.h"
#include "osc/KelOscBundle.h"
#include "osc/KelOscMessage.h"

namespace maxmsp
{
/** The outlet stored under "dumpout" (the rightmost); null, with the console error "no dump
    outlet", when the object has none. */
void* GetDumpOutlet(t_object* object);

/** OutletFullPacket on the dump outlet (nothing when there is none). */
void DumpFullPacket(t_object* object, const kel::OscBundle& bundle, bool flat);
/** OutletOsc on the dump outlet (nothing when there is none). */
void DumpOsc(t_object* object, const kel::OscMessage& message);

/**
    A bundle of exactly one message goes out as that message (OutletOsc). Otherwise, with flat,
    each element in order (nested bundles likewise, flat); without, the whole bundle as one
    "FullPacket" message: a long atom with the packet's byte size and one with its address,
    valid during the outlet call only. A bundle that cannot be written posts an error and sends
    nothing.
*/
void OutletFullPacket(void* outlet, const kel::OscBundle& bundle, bool flat);

/**
    The address as selector and one atom per argument: 'T' / 'F' long 1 / 0, 'i' and 'h' long,
    'f' float, 'd' float narrowed to 32 bits, 's' symbol (each '\' replaced by '/'). Other
    arguments are skipped with a console line; a message whose arguments are all skipped is
    not sent.
*/
void OutletOsc(void* outlet, const kel::OscMessage& message);

/** The atoms OutletOsc sends, for replaying a message to an object (other arguments skipped
    with the console error "error here (unexpected OSC type tag)"). */
kel::Vector<Atom> ConvertArgumentsToAtoms(const kel::OscMessage& message);

/** One argument as an atom; a string keeps its backslashes. Other kinds post the console error
    "error here (unexpected OSC type tag)" and give an atom of no type. */
Atom Arg2Atom(const kel::OscArgument& argument);
} // namespace maxmsp
