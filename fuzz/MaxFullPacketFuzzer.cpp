// Fuzzes the reading of "FullPacket" messages: the input is the packet, handed over by its size
// and address as Max passes it. It is either read into a bundle that writes out again, or
// refused with the reader's named errors in their FullPacket form; nothing else, and never a
// read outside the packet. Then the object handles it (fuzz_check::FuzzedObject); one of the
// mutations scales its integers (fuzz_check::NumberScaling). Inputs beyond the budget of address
// words are skipped (fuzz_check::AddressWordBudget).
//
// An input holding the separator "#then\0\0\0" is a sequence: the packets between separators
// reach the one object one after the other, each a message of its own at its inlet, the state
// each leaves (its snapshots) held for the next; the object is reset after the last, so the
// input's cost (its time, memory and allocations) is that of the whole sequence.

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
#include <utility>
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

/** What stands between the packets of a sequence (an OSC string's room: 8 bytes). */
constexpr char separator[] = "#then\0\0";
constexpr size_t separatorBytes = sizeof(separator);

/** The packets of the input (offset and size): its pieces between separators, or the whole. */
std::vector<std::pair<size_t, size_t>> packetsOf(const uint8_t* data, size_t size)
{
    std::vector<std::pair<size_t, size_t>> pieces;
    size_t start = 0;
    for (size_t at = 0; at + separatorBytes <= size;)
    {
        if (std::memcmp(data + at, separator, separatorBytes) != 0)
        {
            ++at;
            continue;
        }
        pieces.emplace_back(start, at - start);
        at += separatorBytes;
        start = at;
    }
    pieces.emplace_back(start, size - start);
    return pieces;
}

/** The packet is read into a bundle that writes out again, or refused with a named error. */
void checkRead(char* packet, size_t size)
{
    t_atom atoms[2];
    atom_setlong(&atoms[0], static_cast<t_atom_long>(size));
    atom_setlong(&atoms[1], static_cast<t_atom_long>(reinterpret_cast<intptr_t>(packet)));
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
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz_check::FuzzedObject::Start(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<std::pair<size_t, size_t>> pieces = packetsOf(data, size);
    if (fuzz_check::AddressWordBudget::Applies())
    {
        std::vector<std::string> words;
        for (const auto& piece : pieces)
            fuzz_check::AddPacketAddressWords(reinterpret_cast<const char*>(data) + piece.first, piece.second, words);
        if (!fuzz_check::AddressWordBudget::Admits(words))
            return -1;
    }
    // Each a copy of exactly the packet's size: a read past it is a heap overflow.
    std::vector<std::unique_ptr<char[]>> packets;
    for (const auto& piece : pieces)
    {
        packets.emplace_back(new char[piece.second == 0 ? 1 : piece.second]);
        if (piece.second > 0)
            std::memcpy(packets.back().get(), data + piece.first, piece.second);
        checkRead(packets.back().get(), piece.second);
    }
    fuzz_check::FuzzedObject::Handle([&](maxsim::Host& host, t_object* box) {
        for (size_t i = 0; i < pieces.size(); ++i)
        {
            fuzz_check::FuzzedObject::SendPacket(box, packets[i].get(), pieces[i].second);
            host.PumpDeferred();
        }
    });
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    return fuzz_check::NumberScaling::MutatePacket(data, size, maxSize, seed);
}
