#pragma once

// Objects of vorn5.vavozuzov.ovize~ created, played and freed one after another in the stand-in
// host, as a patch makes them, with what the process holds counted after each.

#include "LiveHeap.h"
#include "MaxSimHost.h"
#include "MaxSimRoom.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kel_test
{
/** What the process holds: live heap bytes (as malloc counts them) less what the stand-in host
    keeps of the freed boxes (their retired outlets, counted as malloc counts them) and less
    what is counted apart, and resident KiB. */
struct HeldMemory
{
    std::size_t heapBytes = 0;
    long residentKiB = 0;
    std::size_t apartBytes = 0; ///< live heap bytes counted apart
};

/** VmRSS of /proc/self/status, in KiB; 0 when it cannot be read. */
inline long ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

/**
    Runs cycles of one object each: created with two loudspeakers, given to whileAlive (which
    may open its windows), played through a room for 16 blocks with the audio on, freed, the
    main loop turned once. Returns what the process holds after each cycle; what countedApart
    returns then (live heap bytes that a bound of their own judges) is left out of the heap.
*/
inline std::vector<HeldMemory> ObjectCycles(maxsim::Host& host, int cycles,
                                            const std::function<void(t_object*)>& whileAlive = {},
                                            const std::function<std::size_t()>& countedApart = {})
{
    std::vector<maxsim::Room::Speaker> speakers(2);
    speakers[0].direct.delay = 120.0;
    speakers[1].direct.delay = 400.5;
    std::vector<HeldMemory> held;
    // Made whole first: its own growth would count.
    held.reserve(static_cast<std::size_t>(std::max(cycles, 0)));
    for (int cycle = 1; cycle <= cycles; ++cycle)
    {
        t_object* box = host.CreateBox("vorn5.vavozuzov.ovize~ @speakers 2");
        if (box == nullptr)
            break;
        if (whileAlive)
            whileAlive(box);
        host.ConnectRoom(box, std::make_shared<maxsim::Room>(speakers, -60.0, static_cast<uint64_t>(cycle)));
        host.StartDsp(44100.0, 64);
        host.RunBlocks(16);
        host.StopDsp();
        host.FreeBox(box);
        host.RunMainLoopOnce();
        host.ClearConsole();
        host.ClearOutletMessages();
        const std::size_t retired = host.GetRetiredOutletBytes(LiveHeapBytesOf);
        const std::size_t heap = LiveHeapBytes();
        const std::size_t apart = countedApart ? countedApart() : 0;
        held.push_back({heap - retired - apart, ResidentKiB(), apart});
    }
    return held;
}

/** The held memory after the given cycles (counted from 1), one "cycle: heap bytes, resident
    KiB" line each, for the test's output. */
inline void PrintHeldMemory(const std::vector<HeldMemory>& held, const std::vector<int>& cycles)
{
    for (const int cycle : cycles)
        if (cycle >= 1 && static_cast<std::size_t>(cycle) <= held.size())
            std::printf("after cycle %3d: live heap %zu bytes, resident %ld KiB\n", cycle,
                        held[static_cast<std::size_t>(cycle) - 1].heapBytes,
                        held[static_cast<std::size_t>(cycle) - 1].residentKiB);
}
} // namespace kel_test
