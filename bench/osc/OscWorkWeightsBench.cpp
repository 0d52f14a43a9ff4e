// The weights of the work budget (kel::OscWorkBudget) against what the steps cost: each
// benchmark is one message at an interface's inlet that mostly does one kind of step, on state
// made before it; its counters are the units it drew, the CPU time per unit (ns_per_unit) and the
// peak resident memory it added per unit (bytes_per_unit; the high-water mark is reset before the
// message). A weight holds when, on the machine measured, ns_per_unit stays at or below 1.86
// (0.25 s for the budget's fixed 128 MiB units) and bytes_per_unit at or below 1.

#include "osc/KelOscAddressPattern.h"
#include "osc/KelOscBundle.h"
#include "osc/KelOscInterface.h"
#include "osc/KelOscMessage.h"
#include "osc/KelOscSnapshotManager.h"
#include "osc/KelOscWorkBudget.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace
{
/** Takes the common messages and "/gain" with a number; every other message is unsupported. */
class Quiet : public kel::OscInterface
{
public:
    bool ProcessMessage(const kel::OscMessage& m, const kel::MessageFlag& flag) override
    {
        if (ProcessCommonMessage(m, flag))
            return true;
        if (m.PatternMatches(gain) && m.CheckArgumentsFormat("n", true))
        {
            value = m.GetArgument(0).GetDoubleValue();
            return true;
        }
        return false;
    }
    double value = 0.0;

private:
    const kel::OscAddress gain{"/gain"};
};

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

/** VmRSS or VmHWM of this process, in bytes. */
long long statusBytes(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word)
        if (word == key)
        {
            long long kb = 0;
            status >> kb;
            return kb * 1024;
        }
    return 0;
}

void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

std::string folder()
{
    const std::string path = std::filesystem::temp_directory_path().string() + "/kel-work-weights";
    std::filesystem::create_directories(path);
    setenv("XDG_DATA_HOME", (path + "/xdg").c_str(), 1);
    return path;
}

kel::OscMessage messageOf(const std::string& address)
{
    return kel::OscMessage(kel::OscAddressPattern(kel::String(address)));
}

kel::OscMessage messageOf(const std::string& address, int value)
{
    kel::OscMessage m = messageOf(address);
    m.Add(value);
    return m;
}

kel::OscMessage messageOf(const std::string& address, int a, int b, int c)
{
    kel::OscMessage m = messageOf(address);
    m.Add(a);
    m.Add(b);
    m.Add(c);
    return m;
}

kel::OscMessage messageOf(const std::string& address, const std::string& text)
{
    kel::OscMessage m = messageOf(address);
    m.Add(kel::String(text));
    return m;
}

/** An interface whose first snapshot (index 2000000000) holds a message of 16 MB: its bytes give
    the messages measured a budget that none of them runs out of, so that every weight is
    measured on work that is done. The messages measured address the snapshots from index 1. */
std::unique_ptr<Quiet> withBallast()
{
    auto interface = std::make_unique<Quiet>();
    interface->GetSnapshotManager().setNumSnapshots(1);
    interface->ProcessMessage(messageOf("/snapshot/indices", 2000000000), 0);
    interface->ProcessMessage(messageOf("/snapshot/2000000000/message/number", 1), 0);
    interface->ProcessMessage(messageOf("/snapshot/2000000000/message/1/ballast", std::string(16 << 20, 'b')), 0);
    return interface;
}

/** Runs the message (made again by its set-up each time, outside the timing) as one message at
    the inlet, and reports the units it drew with its CPU time and peak memory per unit. */
void measure(benchmark::State& state, const std::function<void(Quiet&)>& setUp, const kel::OscBundle& message)
{
    double cpu = 0.0;
    double units = 0.0;
    double peak = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::filesystem::remove_all(folder() + "/xdg");
        std::unique_ptr<Quiet> interface = withBallast();
        setUp(*interface);
        malloc_trim(0);
        resetPeak();
        const long long before = statusBytes("VmRSS:");
        state.ResumeTiming();
        const double start = threadCpuSeconds();
        interface->ProcessMessageOrBundle(message, 0);
        cpu += threadCpuSeconds() - start;
        state.PauseTiming();
        peak += static_cast<double>(statusBytes("VmHWM:") - before);
        units += static_cast<double>(kel::OscWorkBudget::DrawnByLastMessage());
        interface.reset();
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["units"] = units / n;
    state.counters["ns_per_unit"] = units > 0 ? cpu * 1e9 / units : 0.0;
    state.counters["bytes_per_unit"] = units > 0 ? peak / units : 0.0;
}

kel::OscBundle bundleOf(const kel::OscMessage& message)
{
    kel::OscBundle bundle;
    bundle.Add(message);
    return bundle;
}

/** One snapshot (index 1) of count places. */
void withPlaces(Quiet& interface, unsigned long count)
{
    interface.GetSnapshotManager().AddNewSnapshot(false);
    interface.GetSnapshotManager().GetSnapshot(1).setNumMessages(count);
}

void none(Quiet&) {}

constexpr unsigned long numPlaces = 200000;

void BM_PlacesMade(benchmark::State& state)
{
    measure(state, [](Quiet& interface) { withPlaces(interface, 0); },
            bundleOf(messageOf("/snapshot/1/message/number", static_cast<int>(numPlaces))));
}
BENCHMARK(BM_PlacesMade)->Unit(benchmark::kMillisecond)->Iterations(5);

/** Every place filled with the message of the shape given. */
void BM_PlacesFilled(benchmark::State& state)
{
    std::string address = "/snapshot/1/message/*/x";
    kel::OscMessage filled = messageOf(address);
    switch (state.range(0))
    {
    case 0: filled.Add(10); break;
    case 1:
        for (int i = 0; i < 64; ++i)
            filled.Add(1);
        break;
    case 2: filled.Add(kel::String(std::string(1000, 'a'))); break;
    default: filled = messageOf(address + "/" + std::string(4000, 'w'), 1); break;
    }
    // Within the bytes the snapshots hold beside the ballast.
    const unsigned long count = state.range(0) == 0 ? numPlaces : state.range(0) == 1 ? numPlaces / 10
                                : state.range(0) == 2                                ? numPlaces / 20
                                                                                     : numPlaces / 100;
    measure(state, [count](Quiet& interface) { withPlaces(interface, count); }, bundleOf(filled));
}
BENCHMARK(BM_PlacesFilled)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(3);

/** A place word of about 4 KB matched against every place and matching none: numbers (the
    index rule decides), other words (the matcher), a range. */
void BM_PlacesMatched(benchmark::State& state)
{
    std::string word;
    if (state.range(0) == 0)
    {
        word = "{";
        for (int i = 0; word.size() < 4000; ++i)
            word += std::to_string(900000 + i) + ",";
        word.back() = '}';
    }
    else if (state.range(0) == 1)
    {
        word = "{";
        for (int i = 0; word.size() < 4000; ++i)
            word += "x" + std::to_string(i) + ",";
        word.back() = '}';
    }
    else
        word = std::string(2000, '?') + "[0-9]";
    measure(state, [](Quiet& interface) { withPlaces(interface, numPlaces / 10); }, bundleOf(messageOf("/snapshot/1/message/" + word + "/x", 1)));
}
BENCHMARK(BM_PlacesMatched)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MessagesHandled(benchmark::State& state)
{
    kel::OscBundle packet;
    for (unsigned long i = 0; i < numPlaces; ++i)
        packet.Add(state.range(0) == 0 ? messageOf("/gain", 1) : messageOf("/unknown/address", 1));
    measure(state, none, packet);
}
BENCHMARK(BM_MessagesHandled)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(3);

/** Snapshots (from index 1) of count "/gain" messages each. */
void withGains(Quiet& interface, unsigned long count, int snapshots = 1)
{
    kel::OscSnapshotManager& manager = interface.GetSnapshotManager();
    for (int s = 0; s < snapshots; ++s)
    {
        manager.AddNewSnapshot(false);
        manager.GetSnapshot(static_cast<unsigned long>(s + 1)).setNumMessages(count);
        const std::string root = "/snapshot/" + std::to_string(s + 1) + "/message/";
        for (unsigned long j = 1; j <= count; ++j)
            interface.ProcessMessage(messageOf(root + std::to_string(j) + "/gain", static_cast<int>(j % 7 + s)), 0);
    }
}

/** Numbered place rows, as an import replays them: each message read, checked and put. */
void BM_PlaceRows(benchmark::State& state)
{
    kel::OscBundle packet;
    for (unsigned long j = 1; j <= numPlaces; ++j)
        packet.Add(messageOf("/snapshot/1/message/" + std::to_string(j) + "/dsp/automute/attack", 10));
    measure(state, [](Quiet& interface) { withPlaces(interface, numPlaces); }, packet);
}
BENCHMARK(BM_PlaceRows)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Recall(benchmark::State& state)
{
    measure(state, [](Quiet& interface) { withGains(interface, numPlaces); }, bundleOf(messageOf("/snapshot/1/recall")));
}
BENCHMARK(BM_Recall)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SnapshotsMadeAndDeleted(benchmark::State& state)
{
    kel::OscBundle packet;
    packet.Add(messageOf("/snapshot/number", 10000));
    packet.Add(messageOf("/snapshot/*/delete"));
    measure(state, none, packet);
}
BENCHMARK(BM_SnapshotsMadeAndDeleted)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Interpolated(benchmark::State& state)
{
    // Two snapshots of 500 "/gain" each: 250,000 pairs of one address.
    measure(state, [](Quiet& interface) { withGains(interface, 500, 2); },
            bundleOf(messageOf("/snapshot/interpolate", 1, 2, 50)));
}
BENCHMARK(BM_Interpolated)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExportedToOneFile(benchmark::State& state)
{
    const std::string file = folder() + "/all.txt";
    measure(state, [](Quiet& interface) { withGains(interface, numPlaces); },
            bundleOf(messageOf("/snapshot/export", file)));
}
BENCHMARK(BM_ExportedToOneFile)->Unit(benchmark::kMillisecond)->Iterations(3);

/** 200 and 1,000 snapshots of 10 messages exported by one wildcard, each to the same name (each
    earlier file to the Trash): the files are counted apart; what each one's messages and bytes
    draw. */
void BM_ExportedToFiles(benchmark::State& state)
{
    const std::string count = std::to_string(state.range(0));
    const std::string file = folder() + "/each.txt";
    measure(state, [&](Quiet& interface) {
        interface.GetSnapshotManager().setNumSnapshots(static_cast<unsigned long long>(state.range(0)) + 1);
        interface.ProcessMessage(messageOf("/snapshot/[1-" + count + "]/message/number", 10), 0);
    }, bundleOf(messageOf("/snapshot/[1-" + count + "]/export", file)));
}
BENCHMARK(BM_ExportedToFiles)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PostedSnapshots(benchmark::State& state)
{
    measure(state, [](Quiet& interface) { withGains(interface, numPlaces); }, bundleOf(messageOf("/post/snapshots")));
}
BENCHMARK(BM_PostedSnapshots)->Unit(benchmark::kMillisecond)->Iterations(3);

/** 20,000 messages of 64 integers (made by one wildcard fill) exported, posted, recalled, copied
    to the clipboard. */
void BM_ManyArguments(benchmark::State& state)
{
    const auto setUp = [](Quiet& interface) {
        withPlaces(interface, numPlaces / 10);
        kel::OscMessage filled = messageOf("/snapshot/1/message/*/x");
        for (int i = 0; i < 64; ++i)
            filled.Add(i);
        interface.ProcessMessage(filled, 0);
    };
    const char* const messages[] = {"/snapshot/export", "/post/snapshots", "/snapshot/1/recall",
                                    "/snapshot/1/copytoclipboard"};
    const std::string address = messages[state.range(0)];
    measure(state, setUp,
            bundleOf(state.range(0) == 0 ? messageOf(address, folder() + "/arguments.txt") : messageOf(address)));
}
BENCHMARK(BM_ManyArguments)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(3);

/** 200,000 empty places exported, posted, copied to the clipboard. */
void BM_EmptyPlaces(benchmark::State& state)
{
    const char* const messages[] = {"/snapshot/export", "/post/snapshots", "/snapshot/1/copytoclipboard"};
    const std::string address = messages[state.range(0)];
    measure(state, [](Quiet& interface) { withPlaces(interface, numPlaces); },
            bundleOf(state.range(0) == 0 ? messageOf(address, folder() + "/places.txt") : messageOf(address)));
}
BENCHMARK(BM_EmptyPlaces)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3);

/** 20,000 places of a message whose address is a brace pattern of about 100 bytes (matching
    "/gain"), recalled. */
void BM_StoredBracesRecalled(benchmark::State& state)
{
    std::string word = "{";
    for (int i = 0; i < 48; ++i)
        word += "x,";
    word += "gain}";
    measure(state, [word](Quiet& interface) {
        withPlaces(interface, numPlaces / 10);
        interface.ProcessMessage(messageOf("/snapshot/1/message/*/" + word, 10), 0);
    }, bundleOf(messageOf("/snapshot/1/recall")));
}
BENCHMARK(BM_StoredBracesRecalled)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Imported(benchmark::State& state)
{
    const std::string file = folder() + "/import.txt";
    {
        std::unique_ptr<Quiet> source = withBallast();
        withGains(*source, numPlaces);
        source->GetSnapshotManager().RemoveSnapshot(0);
        source->ProcessMessage(messageOf("/snapshot/export", file), 0);
    }
    measure(state, none, bundleOf(messageOf("/snapshot/import", file)));
}
BENCHMARK(BM_Imported)->Unit(benchmark::kMillisecond)->Iterations(3);
/** "/set" levels in front of "/gain 1": each level a copy of the message handled again. */
constexpr int numSetLevels = 8000;

std::string setLevels()
{
    std::string levels;
    for (int i = 0; i < numSetLevels; ++i)
        levels += "/set";
    return levels;
}

void BM_SetLevels(benchmark::State& state)
{
    measure(state, none, bundleOf(messageOf(setLevels() + "/gain", 1)));
}
BENCHMARK(BM_SetLevels)->Unit(benchmark::kMillisecond)->Iterations(3);

/** The same levels in front of a snapshot row, followed by the import's check, then replayed. */
void BM_SetLevelsImported(benchmark::State& state)
{
    const std::string file = folder() + "/levels.txt";
    std::ofstream(file, std::ios::binary) << setLevels() << "/snapshot/number 1\n";
    measure(state, none, bundleOf(messageOf("/snapshot/import", file)));
}
BENCHMARK(BM_SetLevelsImported)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace

//==============================================================================
// The anchors: what must still load whole. Their counter units_per_byte is the units drawn per
// byte of the message, its files and the snapshots held, against OscWorkBudget::unitsPerByte.
namespace
{
/** The largest state at the bounds: 10,000 snapshots of 50 "/dsp/automute/attack 10". */
void largestState(Quiet& interface)
{
    interface.GetSnapshotManager().setNumSnapshots(10000);
    interface.ProcessMessage(messageOf("/snapshot/*/message/number", 50), 0);
    interface.ProcessMessage(messageOf("/snapshot/*/message/*/dsp/automute/attack", 10), 0);
}

std::string largestExport()
{
    const std::string file = folder() + "/largest.txt";
    if (!std::filesystem::exists(file))
    {
        Quiet source;
        largestState(source);
        source.ProcessMessage(messageOf("/snapshot/export", file), 0);
    }
    return file;
}

/** The message on a fresh interface after the set-up, as one inlet message; no ballast. */
void anchor(benchmark::State& state, const std::function<void(Quiet&)>& setUp, const kel::OscBundle& message,
            unsigned long long fileBytes)
{
    double cpu = 0.0;
    double units = 0.0;
    double allowed = 0.0;
    double bytes = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::filesystem::remove_all(folder() + "/xdg");
        auto interface = std::make_unique<Quiet>();
        setUp(*interface);
        bytes += static_cast<double>(kel::OscWorkBudget::BytesOf(message) + fileBytes
                                     + interface->GetSnapshotManager().GetNumBytes());
        state.ResumeTiming();
        const double start = threadCpuSeconds();
        interface->ProcessMessageOrBundle(message, 0);
        cpu += threadCpuSeconds() - start;
        state.PauseTiming();
        units += static_cast<double>(kel::OscWorkBudget::DrawnByLastMessage());
        allowed += static_cast<double>(kel::OscWorkBudget::AllowedToLastMessage());
        interface.reset();
        state.ResumeTiming();
    }
    state.counters["units"] = units / static_cast<double>(state.iterations());
    // Of what it might use: near 1 is close to a refusal.
    state.counters["drawn_of_allowed"] = allowed > 0 ? units / allowed : 0.0;
    state.counters["ns_per_unit"] = units > 0 ? cpu * 1e9 / units : 0.0;
    state.counters["units_per_byte"] = bytes > 0 ? units / bytes : 0.0;
}

void BM_AnchorImportOfTheLargestExport(benchmark::State& state)
{
    const std::string file = largestExport();
    anchor(state, none, bundleOf(messageOf("/snapshot/import", file)), std::filesystem::file_size(file));
}
BENCHMARK(BM_AnchorImportOfTheLargestExport)->Unit(benchmark::kMillisecond)->Iterations(2);

/** The largest export imported at the inlet, as a user would: the credit of its state is what
    the import's rows drew. */
void importedLargestState(Quiet& interface)
{
    interface.ProcessMessageOrBundle(bundleOf(messageOf("/snapshot/import", largestExport())), 0);
}

void BM_AnchorExportOfTheLargestState(benchmark::State& state)
{
    anchor(state, importedLargestState, bundleOf(messageOf("/snapshot/export", folder() + "/again.txt")), 0);
}
BENCHMARK(BM_AnchorExportOfTheLargestState)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_AnchorWildcardEditOfTheLargestState(benchmark::State& state)
{
    anchor(state, importedLargestState, bundleOf(messageOf("/snapshot/*/message/*/dsp/automute/attack", 20)), 0);
}
BENCHMARK(BM_AnchorWildcardEditOfTheLargestState)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_AnchorExportOfTheEditedLargestState(benchmark::State& state)
{
    anchor(state, [](Quiet& interface) {
        importedLargestState(interface);
        interface.ProcessMessageOrBundle(bundleOf(messageOf("/snapshot/export", folder() + "/again.txt")), 0);
        interface.ProcessMessageOrBundle(bundleOf(messageOf("/snapshot/*/message/*/dsp/automute/attack", 20)), 0);
    }, bundleOf(messageOf("/snapshot/export", folder() + "/edited.txt")), 0);
}
BENCHMARK(BM_AnchorExportOfTheEditedLargestState)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_AnchorRecallOfTheLargestSnapshot(benchmark::State& state)
{
    const std::string file = folder() + "/largest-snapshot.txt";
    if (!std::filesystem::exists(file))
    {
        Quiet source;
        source.GetSnapshotManager().setNumSnapshots(1);
        source.ProcessMessage(messageOf("/snapshot/1/message/number", 500000), 0);
        source.ProcessMessage(messageOf("/snapshot/1/message/*/dsp/automute/attack", 10), 0);
        source.ProcessMessage(messageOf("/snapshot/export", file), 0);
    }
    anchor(state, [file](Quiet& interface) {
        interface.ProcessMessageOrBundle(bundleOf(messageOf("/snapshot/import", file)), 0);
    }, bundleOf(messageOf("/snapshot/1/recall")), 0);
}
BENCHMARK(BM_AnchorRecallOfTheLargestSnapshot)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_AnchorPresetOfAMillionLines(benchmark::State& state)
{
    const std::string file = folder() + "/million.txt";
    if (!std::filesystem::exists(file))
    {
        std::ofstream out(file);
        for (int i = 0; i < 1000000; ++i)
            out << "/gain 0.01234567890123456789012345\n"; // 40 bytes
    }
    anchor(state, none, bundleOf(messageOf("/preset/load", file)), std::filesystem::file_size(file));
}
BENCHMARK(BM_AnchorPresetOfAMillionLines)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_AnchorPacketOfHonestLoads(benchmark::State& state)
{
    const std::string file = folder() + "/small.txt";
    std::ofstream(file) << "/gain 0.5\n/gain 0.25\n";
    kel::OscBundle packet;
    for (int i = 0; i < 1000; ++i)
        packet.Add(messageOf("/preset/load", file));
    anchor(state, none, packet, 1000 * std::filesystem::file_size(file));
}
BENCHMARK(BM_AnchorPacketOfHonestLoads)->Unit(benchmark::kMillisecond)->Iterations(2);
} // namespace

namespace
{
/** One snapshot holding one message of a 16 MB string, exported to one file. */
void BM_ExportedString(benchmark::State& state)
{
    anchor(state, [](Quiet& interface) {
        interface.GetSnapshotManager().setNumSnapshots(1);
        interface.ProcessMessage(messageOf("/snapshot/1/message/number", 1), 0);
        interface.ProcessMessage(messageOf("/snapshot/1/message/1/text", std::string(16 << 20, 's')), 0);
    }, bundleOf(messageOf("/snapshot/export", folder() + "/string.txt")), 0);
}
BENCHMARK(BM_ExportedString)->Unit(benchmark::kMillisecond)->Iterations(2);
} // namespace
