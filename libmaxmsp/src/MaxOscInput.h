#pragma once

#include "MaxAtomArrayRef.h"
#include "MaxSdk.h"
#include "osc/KelOscBundle.h"
#include "osc/KelOscMessage.h"
#include "utils/KelCriticalSection.h"

namespace maxmsp
{
/**
    The process-wide recursive lock held while an OSC address is built from a Max selector and
    while a binary packet is parsed (both enter addresses into the process-wide address cache),
    and at no other time. Never taken on the audio thread.
*/
kel::CriticalSection& getGlobalCriticalSection();

/**
    A Max message as an OSC message: the selector is the address (it must begin with '/', else
    "malformed OSC address (missing initial '/') : " with the selector and the atoms), each atom
    one argument (AddAtoms). The object is the one that received the message.
*/
kel::OscMessage Atoms2OscMessage(t_object* object, const t_symbol* selector, long argc, const t_atom* argv);
kel::OscMessage Atoms2OscMessage(t_object* object, const t_symbol* selector, const AtomArrayRef& atoms);

/**
    One argument per atom, in order: a long as a 64-bit integer, a float as a 32-bit float, a
    symbol (and an object atom, through atom_getsym) as a string. Separator and dollar atoms
    raise "unexpected atom type (A_SEMI) in " (A_COMMA, A_DOLLAR, A_DOLLSYM) and any other type
    "unexpected atom type in ", each followed by the quoted address and atoms.
*/
void AddAtoms(t_object* object, kel::OscMessage& message, const AtomArrayRef& atoms);

/** The largest packet a "FullPacket" message may carry: 64 MiB. */
constexpr t_atom_long maximumFullPacketSize = 64L * 1024 * 1024;

/**
    The packet of a "FullPacket" message: exactly two long atoms, the packet's byte size and its
    address in this process's memory, copied during the call through maxsim_readmemory, so that
    an address that cannot be read is refused instead of faulting. A negative size gives an
    empty bundle; a null address, a size above maximumFullPacketSize, bytes that cannot be read
    and a packet that cannot be parsed raise "Corrupted FullPacket message..."; other atoms
    raise "invalid FullPacket message  : " with the atoms. A message packet gives a bundle of
    that message, a bundle packet a flattened copy.
*/
kel::OscBundle FullPacketToBundle(const t_atom* argv, long argc);
kel::OscBundle FullPacketToBundle(const AtomArrayRef& atoms);
} // namespace maxmsp
