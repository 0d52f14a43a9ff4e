/*
 * Turns Max atoms into OSC messages, and the size and memory address carried by a FullPacket into
 * an OSC bundle. Atoms2OscMessage builds the pattern from the selector, then AddAtoms appends one
 * argument per atom. FullPacketToBundle checks the two numbers, copies the bytes and parses the
 * copy. Both paths share the lock of getGlobalCriticalSection and hold it only while a pattern or
 * bundle is being built. Input that cannot be converted leaves as an exception, except a negative
 * packet size, which gives an empty bundle.
 */
#include "MaxOscInput.h"

#include "MaxSdkMemory.h"
#include "common/KelLocation.h"
#include "osc/KelOscAddressPattern.h"
#include "osc/KelOscInputStream.h"
#include "text/KelErrorText.h"
#include "utils/KelScopedLock.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace maxmsp
{
namespace
{
// The packet carries an address, not the bytes, so an object that holds the message back can
// deliver it after that memory has been reused.
const char* const corruptedPacketWithAdvice
    = "Corrupted FullPacket message. Make sure you don't use [speedlim] or [zl] or [defer] or [deferlow], etc.";

// Uses the full atom list rather than the arguments added so far, so the error shows the whole
// message, including the atom that was refused.
kel::String quotedMessageText(const kel::OscMessage& message, const AtomArrayRef& atoms)
{
    return kel::ErrorText::Quoted(kel::String(message.GetPattern().GetText()) << " " << atoms.ToString());
}
} // namespace

kel::CriticalSection& getGlobalCriticalSection()
{
    // A local static is built at the first call, so the lock is ready even for code that runs
    // during static initialization.
    static kel::CriticalSection lock;
    return lock;
}

kel::OscMessage Atoms2OscMessage(t_object* object, const t_symbol* selector, long argc, const t_atom* argv)
{
    return Atoms2OscMessage(object, selector, AtomArrayRef(argc, argv));
}

kel::OscMessage Atoms2OscMessage(t_object* object, const t_symbol* selector, const AtomArrayRef& atoms)
{
    const kel::String address(selector != nullptr ? selector->s_name : "");
    // The slash must be at index 0: "gain" has none and "a/b" has its first at 1, so both are
    // refused, as is the empty text of a null selector.
    if (address.IndexOfFirstOccurence('/', kel::Case::Sensitive) != 0)
        KEL_THROW(kel::String("malformed OSC address (missing initial '/') : ")
                      << kel::ErrorText::Capped(kel::String(address) << " " << atoms.ToString()),
                  "MaxOscInput", 61);

    // The lambda limits the lock to building the pattern and the message; the atoms are added
    // after it is released.
    kel::OscMessage message = [&] {
        const kel::ScopedLock lock(getGlobalCriticalSection());
        return kel::OscMessage(kel::OscAddressPattern(address));
    }();
    AddAtoms(object, message, atoms);
    return message;
}

void AddAtoms(t_object* object, kel::OscMessage& message, const AtomArrayRef& atoms)
{
    (void)object;
    for (const AtomRef& ref : atoms)
    {
        const t_atom* atom = ref.Get();
        switch (atom->a_type)
        {
        case A_LONG:
            message.Add(static_cast<long long>(atom_getlong(atom)));
            break;
        case A_FLOAT:
            // The cast rounds a wider Max float to single precision, while integers go in at 64
            // bits.
            message.Add(static_cast<float>(atom_getfloat(atom)));
            break;
        case A_SYM:
        case A_OBJ:
        {
            const t_symbol* symbol = atom_getsym(atom);
            // A null symbol still adds an empty string, so later arguments keep their positions.
            message.Add(kel::String(symbol != nullptr ? symbol->s_name : ""));
            break;
        }
        case A_SEMI:
            KEL_THROW(kel::String("unexpected atom type (A_SEMI) in ") << quotedMessageText(message, atoms),
                      "MaxOscInput", 95);
        case A_COMMA:
            KEL_THROW(kel::String("unexpected atom type (A_COMMA) in ") << quotedMessageText(message, atoms),
                      "MaxOscInput", 98);
        case A_DOLLAR:
            KEL_THROW(kel::String("unexpected atom type (A_DOLLAR) in ") << quotedMessageText(message, atoms),
                      "MaxOscInput", 101);
        case A_DOLLSYM:
            KEL_THROW(kel::String("unexpected atom type (A_DOLLSYM) in ") << quotedMessageText(message, atoms),
                      "MaxOscInput", 104);
        default:
            KEL_THROW(kel::String("unexpected atom type in ") << quotedMessageText(message, atoms), "MaxOscInput",
                      107);
        }
    }
}

kel::OscBundle FullPacketToBundle(const t_atom* argv, long argc)
{
    return FullPacketToBundle(AtomArrayRef(argc, argv));
}

kel::OscBundle FullPacketToBundle(const AtomArrayRef& atoms)
{
    // The format must be checked first, since both atoms are then read by index as integers.
    if (!atoms.CheckAtomsFormat("ll", true))
        KEL_THROW(kel::String("invalid FullPacket message  : ") << kel::ErrorText::Capped(atoms.ToString()), "MaxOscInput",
                  123);

    const t_atom_long size = atom_getlong(atoms[0].Get());
    const t_atom_long address = atom_getlong(atoms[1].Get());
    // Tested before the conversion to size_t, where -1 would become the largest possible size.
    if (size < 0)
        return kel::OscBundle();
    // A null address, a size above the bound and bytes that cannot be read are refused before
    // anything is read, as unreadable content is. The bytes are copied first: a typed message
    // can carry any address.
    if (address == 0 || size > maximumFullPacketSize)
        KEL_THROW(kel::String(corruptedPacketWithAdvice), "MaxOscInput", 131);
    const auto byteCount = static_cast<size_t>(size);
    // The unique_ptr frees the copy on each way out, exceptions included. A size of 0 gets this
    // far and hands the parser an empty stream.
    const std::unique_ptr<char[]> bytes(new char[byteCount]);
    if (maxsim_readmemory(reinterpret_cast<const void*>(static_cast<intptr_t>(address)), bytes.get(), byteCount) != 0)
        KEL_THROW(kel::String(corruptedPacketWithAdvice), "MaxOscInput", 131);

    try
    {
        const kel::ScopedLock lock(getGlobalCriticalSection());
        kel::OscInputStream stream(bytes.get(), static_cast<unsigned long>(size));
        return kel::OscBundle(stream.ReadElementWithKnownSize(static_cast<unsigned long>(size)));
    }
    catch (const kel::Exception& e)
    {
        // The case is recognised by the wording of the stream's exception, so the two texts must
        // change together. Another kel::Exception keeps its own message, and anything else gets
        // the short text below.
        if (e.GetMessage().Contains(kel::String("OSC input stream: invalid bundle element content")))
            KEL_THROW(kel::String(corruptedPacketWithAdvice), "MaxOscInput", 143);
        KEL_THROW(e.GetMessage(), "MaxOscInput", 144);
    }
    catch (...)
    {
        KEL_THROW(kel::String("Corrupted FullPacket message"), "MaxOscInput", 148);
    }
}
} // namespace maxmsp
