// Fuzzes the reading of "FullPacket" messages: the input is the packet, handed over by its size
// and address as Max passes it. It is either read into a bundle that writes out again, or
// refused with the reader's named errors in their FullPacket form; nothing else, and never a
// read outside the packet. Then the object handles it (fuzz_check::FuzzedObject); one of the
// mutations scales its integers (fuzz_check::NumberScaling). Inputs beyond the budget of address
// words are skipped (fuzz_check::AddressWordBudget).

#include "AddressWordBudget.h"
#include "FuzzedObject.h"
#include "NumberScaling.h"
#include "OscPacketCheck.h"

#include "MaxOscInput.h"
#include "common/KelConsoleLog.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
bool isFullPacketError(const std::string& text)
{
    return text == "Corrupted FullPacket message. Make sure you don't use [speedlim] or [zl] or [defer] or "
                   "[deferlow], etc."
           || text == "Corrupted FullPacket message" || osc_check::IsNamedError(text);
}

[[noreturn]] void violated(const std::string& what)
{
    std::fprintf(stderr, "FullPacket property violated: %s\n", what.c_str());
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    kel::ConsoleLog::type = 3;
    fuzz_check::FuzzedObject::Start(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (fuzz_check::AddressWordBudget::Applies())
    {
        std::vector<std::string> words;
        fuzz_check::AddPacketAddressWords(reinterpret_cast<const char*>(data), size, words);
        if (!fuzz_check::AddressWordBudget::Admits(words))
            return -1;
    }
    // A copy of exactly the packet's size: a read past it is a heap overflow.
    std::unique_ptr<char[]> packet(new char[size == 0 ? 1 : size]);
    if (size > 0)
        std::memcpy(packet.get(), data, size);
    t_atom atoms[2];
    atom_setlong(&atoms[0], static_cast<t_atom_long>(size));
    atom_setlong(&atoms[1], static_cast<t_atom_long>(reinterpret_cast<intptr_t>(packet.get())));
    try
    {
        const kel::OscBundle bundle = maxmsp::FullPacketToBundle(atoms, 2);
        kel::OscOutputStream stream(256);
        if (!stream.WriteBundle(bundle))
            violated("a packet read could not be written again");
    }
    catch (const kel::Exception& e)
    {
        if (!isFullPacketError(e.what()))
            violated(std::string("unexpected error: ") + e.what());
    }
    if (!maxmsp::getGlobalCriticalSection().TryLock())
        violated("the process-wide lock is still held");
    maxmsp::getGlobalCriticalSection().Unlock();

    fuzz_check::FuzzedObject::Handle(
        [&](maxsim::Host&, t_object* box) { fuzz_check::FuzzedObject::SendPacket(box, packet.get(), size); });
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    return fuzz_check::NumberScaling::MutatePacket(data, size, maxSize, seed);
}
