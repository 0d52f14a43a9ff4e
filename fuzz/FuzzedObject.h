#pragma once

// The object itself (vorn5.vavozuzov.ovize~, its module loaded into the stand-in host) for the
// fuzz targets whose input reaches it: each input is one message at its inlet (a FullPacket, a
// typed message, a pattr state, a preset file it loads, an "initwith" text; or a sequence of
// packets, each one message, the snapshots held between them), with no snapshots,
// its first state and the audio off, so that its work keeps to the budget of one small message
// and what it costs is judged by the fuzzer's limits of an input (scripts/fuzz). What the object
// allocates while it handles an input (bytes and blocks) is a feature of the input too (libFuzzer's
// extra counters, a sixteenth of an octave apart), so that the fuzzer keeps the inputs that cost
// more than any before and climbs towards the costly ones. One box serves every input (making
// one makes its first sweep, about 0.35 s under the sanitizers): after each input its snapshots
// are cleared, its first state recalled, and what it posted, sent and wrote thrown away (with
// KEL_FUZZ_CONSOLE set, what it allocated and its console lines are printed first: to read what
// an input did when it runs alone). Not in the large mode, which judges the readers alone.

#include "FuzzCheck.h"
#include "WriteFence.h"

#include "MaxSimHost.h"
#include "common/KelConsoleLog.h"

#include <sanitizer/allocator_interface.h>
#include <sys/resource.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace fuzz_check
{
/** The features of an input's cost: the bytes, then the blocks, it had allocated, by the sixteenth
    of an octave (libFuzzer clears them before each input). */
__attribute__((used, section("__libfuzzer_extra_counters"))) static uint8_t costFeatures[2][1024];

class FuzzedObject
{
public:
    static constexpr const char* className = "vorn5.vavozuzov.ovize~";

    /** Whether inputs go to the object (not in the large mode). */
    static bool Applies() { return LargeBytes() == 0; }

    /** Once, at start, with the fuzzer's arguments: raised errors no longer logged, a fresh home
        folder; where Applies(), the process's writes fenced to it and to the fuzzer's folders
        (WriteFence), and a host of its own on the calling thread (the fuzzer's) with the object's
        module and, unless withBox is false, the box every input goes to. */
    static void Start(int argc, char** argv, bool withBox = true)
    {
        kel::ConsoleLog::type = 3;
        State& state = get();
        state.home = MakeFreshHome();
        if (!Applies())
            return;
        // Before the host and the object start threads.
        std::vector<std::string> writable = WriteFence::FuzzerFolders(argc, argv);
        writable.push_back(state.home);
        WriteFence::Confine(writable);
        if (__sanitizer_install_malloc_and_free_hooks(countAllocation, ignoreFree) == 0)
            Violated(className, "the allocations cannot be counted");
        state.host = std::make_unique<maxsim::Host>();
        state.host->LoadModule(VORN_CALIBRATE_DELAY_MODULE);
        if (!withBox)
            return;
        state.box = state.host->CreateBox(className);
        if (state.box == nullptr)
            Violated(className, "the box could not be made");
        state.firstState = state.host->GetValueOf(state.box);
        state.host->ClearConsole();
        state.host->ClearOutletMessages();
    }

    static maxsim::Host& GetHost() { return *get().host; }
    static t_object* GetBox() { return get().box; }
    static const std::string& GetHome() { return get().home; }

    /** Runs handle(host, box) as one input (box is null without one: see Start), its allocations
        counted as its features, then Reset(). */
    template <typename F>
    static void Handle(F&& handle)
    {
        State& state = get();
        allocatedBytes().store(0, std::memory_order_relaxed);
        allocatedBlocks().store(0, std::memory_order_relaxed);
        counting().store(true, std::memory_order_relaxed);
        handle(*state.host, state.box);
        state.host->PumpDeferred();
        counting().store(false, std::memory_order_relaxed);
        const uint64_t bytes = allocatedBytes().load(std::memory_order_relaxed);
        const uint64_t blocks = allocatedBlocks().load(std::memory_order_relaxed);
        costFeatures[0][featureOf(bytes)] = 1;
        costFeatures[1][featureOf(blocks)] = 1;
        if (std::getenv("KEL_FUZZ_CONSOLE") != nullptr)
        {
            rusage usage{};
            getrusage(RUSAGE_SELF, &usage);
            std::fprintf(stderr, "allocated: %llu bytes in %llu blocks (peak of the process: %ld MB)\n",
                         static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(blocks),
                         usage.ru_maxrss / 1024);
        }
        Reset();
        // What a large input freed goes back to the system at once, so that the process's peak
        // memory, which the fuzzer limits, is that of one input, not of several in a row.
        if (bytes > largeInputBytes)
            __sanitizer_purge_allocator();
    }

    /** Sends the bytes as a "FullPacket" (their size and address, as Max passes a packet). */
    static void SendPacket(t_object* box, const void* packet, size_t size)
    {
        GetHost().Send(box, "FullPacket",
                       {maxsim::Atom::Long(static_cast<t_atom_long>(size)),
                        maxsim::Atom::Long(static_cast<t_atom_long>(reinterpret_cast<intptr_t>(packet)))});
    }

    /** After an input: what the host deferred runs; the box's snapshots are cleared (a packet of
        "/snapshot/clear") and its first state recalled; what it posted, sent and wrote goes. */
    static void Reset()
    {
        State& state = get();
        state.host->PumpDeferred();
        if (std::getenv("KEL_FUZZ_CONSOLE") != nullptr)
            for (const maxsim::ConsoleLine& line : state.host->GetConsole())
                std::fprintf(stderr, "%s: %s\n", maxsim::ConsoleKindName(line.kind), line.text.c_str());
        if (state.box != nullptr)
        {
            // "/snapshot/clear" with no arguments, in its binary form.
            static const char clear[] = "/snapshot/clear\0,\0\0";
            SendPacket(state.box, clear, sizeof(clear));
            state.host->SetValueOf(state.box, state.firstState);
            state.host->PumpDeferred();
        }
        state.host->ClearConsole();
        state.host->ClearOutletMessages();
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(state.home, ignored))
            if (entry.path().filename().string().rfind("input.", 0) != 0)
                std::filesystem::remove_all(entry.path(), ignored);
    }

private:
    static constexpr uint64_t largeInputBytes = 16 << 20;

    static std::atomic<bool>& counting()
    {
        static std::atomic<bool> on{false};
        return on;
    }
    static std::atomic<uint64_t>& allocatedBytes()
    {
        static std::atomic<uint64_t> bytes{0};
        return bytes;
    }
    static std::atomic<uint64_t>& allocatedBlocks()
    {
        static std::atomic<uint64_t> blocks{0};
        return blocks;
    }
    static void countAllocation(const volatile void*, size_t size)
    {
        if (!counting().load(std::memory_order_relaxed))
            return;
        allocatedBytes().fetch_add(size, std::memory_order_relaxed);
        allocatedBlocks().fetch_add(1, std::memory_order_relaxed);
    }
    static void ignoreFree(const volatile void*) {}
    /** 16 log2(1 + count), within the features. */
    static size_t featureOf(uint64_t count)
    {
        const auto index = static_cast<size_t>(16.0 * std::log2(1.0 + static_cast<double>(count)));
        return index < 1024 ? index : 1023;
    }

    struct State
    {
        std::unique_ptr<maxsim::Host> host;
        std::string home;
        t_object* box = nullptr;
        maxsim::Dictionary firstState;
    };

    static State& get()
    {
        static State* state = new State(); // kept to the end: the host outlives every input
        return *state;
    }
};
} // namespace fuzz_check
