// "/snapshot/number N" on an interface without snapshots, and with a listener as the snapshot
// window is (one notification per added snapshot); "/snapshot/add" up to the bound; a snapshot
// whose recalls fan out until the replay bound stops them; imports of the snapshots' export form,
// whose cost must grow with the number of messages only (BigO); interpolations between snapshots
// of distinct addresses (linear) and of one address repeated (refused for their pairs); every
// snapshot exported to one file name, each earlier file going to the Trash.

#include "OscRecallFanOut.h"
#include "common/KelException.h"
#include "osc/KelOscAddressPattern.h"
#include "osc/KelOscInterface.h"
#include "osc/KelOscMessage.h"
#include "osc/KelOscSnapshotManager.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace
{
class Quiet : public kel::OscInterface
{
public:
    bool ProcessMessage(const kel::OscMessage& m, const kel::MessageFlag& flag) override
    {
        return ProcessCommonMessage(m, flag) || m.PatternMatches("/gain") || m.GetPattern().StartsWith(parameters);
    }

private:
    /** The addresses of the interpolation benchmarks' snapshots. */
    const kel::OscAddress parameters{"/parameter"};
};

/** Reads every row's title at each notification, as the snapshot window does on the message thread. */
class RowCounter : public kel::OscSnapshotManager::Listener
{
public:
    void SnapshotChanged(kel::OscInterface& owner) override
    {
        const kel::OscSnapshotManager& manager = owner.GetSnapshotManager();
        for (unsigned long i = 0; i < manager.GetNumSnapshots(); ++i)
            rows += manager.GetSnapshotTitle(i).GetLength();
    }
    unsigned long rows = 0;
};

kel::OscMessage numberMessage(const char* address, int value)
{
    kel::OscMessage m{kel::OscAddressPattern(address)};
    m.Add(value);
    return m;
}

void BM_SnapshotNumber(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const kel::OscMessage message = numberMessage("/snapshot/number", count);
    for (auto _ : state)
    {
        Quiet owner;
        owner.ProcessMessage(message, 0);
        benchmark::DoNotOptimize(owner.GetSnapshotManager().GetNumSnapshots());
    }
    state.SetComplexityN(count);
}
BENCHMARK(BM_SnapshotNumber)->RangeMultiplier(10)->Range(100, 10000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_SnapshotNumberWithAWindow(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const kel::OscMessage message = numberMessage("/snapshot/number", count);
    for (auto _ : state)
    {
        Quiet owner;
        RowCounter window;
        owner.GetSnapshotManager().AddListener(&window);
        owner.ProcessMessage(message, 0);
        benchmark::DoNotOptimize(window.rows);
    }
    state.SetComplexityN(count);
}
BENCHMARK(BM_SnapshotNumberWithAWindow)->RangeMultiplier(10)->Range(100, 10000)->Unit(benchmark::kMillisecond)->Complexity();

/** Snapshot 1 recalls snapshot 2 101 times, which recalls snapshot 3 101 times: stopped at 10,000 replays. */
void BM_FanOutStoppedByTheReplayBound(benchmark::State& state)
{
    Quiet owner;
    osc_test::MakeRecallFanOut(owner);
    const kel::OscMessage recall{kel::OscAddressPattern("/snapshot/1/recall")};
    for (auto _ : state)
        benchmark::DoNotOptimize(owner.ProcessMessage(recall, 0));
}
BENCHMARK(BM_FanOutStoppedByTheReplayBound)->Unit(benchmark::kMillisecond);

/** The export form of count snapshots of messagesEach "/gain" messages, with indices from 1. */
kel::OscBundle exportedSnapshots(int count, int messagesEach)
{
    Quiet source;
    kel::OscSnapshotManager& snapshots = source.GetSnapshotManager();
    snapshots.setNumSnapshots(static_cast<unsigned long long>(count));
    for (int i = 0; i < count; ++i)
    {
        const std::string root = "/snapshot/" + std::to_string(i + 1) + "/message/";
        source.ProcessMessage(numberMessage((root + "number").c_str(), messagesEach), 0);
        for (int j = 1; j <= messagesEach; ++j)
            source.ProcessMessage(numberMessage((root + std::to_string(j) + "/gain").c_str(), j), 0);
    }
    return snapshots.GetAsOscBundle();
}

void importInto(benchmark::State& state, const kel::OscBundle& exported)
{
    for (auto _ : state)
    {
        Quiet owner;
        owner.processBundle(exported, 0);
        benchmark::DoNotOptimize(owner.GetSnapshotManager().GetNumMessages());
    }
    state.SetComplexityN(static_cast<int64_t>(exported.GetNumElements()));
}

void BM_ImportEmptySnapshots(benchmark::State& state)
{
    importInto(state, exportedSnapshots(static_cast<int>(state.range(0)), 0));
}
BENCHMARK(BM_ImportEmptySnapshots)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_ImportSnapshotsOfOneMessage(benchmark::State& state)
{
    importInto(state, exportedSnapshots(static_cast<int>(state.range(0)), 1));
}
BENCHMARK(BM_ImportSnapshotsOfOneMessage)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_ImportOneSnapshotOfManyMessages(benchmark::State& state)
{
    importInto(state, exportedSnapshots(1, static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ImportOneSnapshotOfManyMessages)->Arg(2000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
} // namespace

void BM_SnapshotAddUpToTheBound(benchmark::State& state)
{
    const kel::OscMessage add{kel::OscAddressPattern("/snapshot/add")};
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        Quiet owner;
        for (int i = 0; i < count; ++i)
            owner.ProcessMessage(add, 0);
        benchmark::DoNotOptimize(owner.GetSnapshotManager().GetNumSnapshots());
    }
    state.SetComplexityN(count);
}
BENCHMARK(BM_SnapshotAddUpToTheBound)->Arg(2500)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

/** Snapshots 1 and 2 of count messages each, the message of place j taking the address made of
    j (or one address for all) and the value of the snapshot. */
void makeTwoSnapshots(Quiet& owner, int count, bool distinct)
{
    owner.ProcessMessage(numberMessage("/snapshot/number", 2), 0);
    owner.ProcessMessage(numberMessage("/snapshot/*/message/number", count), 0);
    for (int snapshot = 1; snapshot <= 2; ++snapshot)
        for (int j = 1; j <= count; ++j)
        {
            const std::string address = "/snapshot/" + std::to_string(snapshot) + "/message/" + std::to_string(j)
                                        + "/parameter" + (distinct ? "/" + std::to_string(j) : std::string());
            owner.ProcessMessage(numberMessage(address.c_str(), snapshot * 10), 0);
        }
}

kel::OscMessage interpolateMessage()
{
    kel::OscMessage message{kel::OscAddressPattern("/snapshot/interpolate")};
    message.Add(1);
    message.Add(2);
    message.Add(50.0f);
    return message;
}

/** Two snapshots of count distinct addresses: count pairs, each message replayed. */
void BM_InterpolateDistinctAddresses(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    Quiet owner;
    makeTwoSnapshots(owner, count, true);
    const kel::OscMessage interpolate = interpolateMessage();
    for (auto _ : state)
        benchmark::DoNotOptimize(owner.ProcessMessage(interpolate, 0));
    state.SetComplexityN(count);
}
BENCHMARK(BM_InterpolateDistinctAddresses)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

/** Two snapshots of count messages of one address: count * count pairs, refused past 500,000. */
void BM_InterpolateOneAddressRefused(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    Quiet owner;
    makeTwoSnapshots(owner, count, false);
    const kel::OscMessage interpolate = interpolateMessage();
    for (auto _ : state)
    {
        try
        {
            owner.ProcessMessage(interpolate, 0);
            state.SkipWithError("not refused");
        }
        catch (const kel::Exception&)
        {
        }
    }
}
BENCHMARK(BM_InterpolateOneAddressRefused)->Arg(2000)->Unit(benchmark::kMillisecond);

/** Every one of count snapshots exported to one file name by one message: each earlier file goes to the Trash. */
void BM_ExportEverySnapshotToOneName(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    Quiet owner;
    owner.ProcessMessage(numberMessage("/snapshot/number", count), 0);
    char folderName[] = "/tmp/kel-snapshot-bench-XXXXXX";
    if (mkdtemp(folderName) == nullptr)
    {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string folder(folderName);
    kel::OscMessage exportAll{kel::OscAddressPattern("/snapshot/*/export")};
    exportAll.Add(kel::String((folder + "/one.txt").c_str()));
    int round = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        setenv("XDG_DATA_HOME", (folder + "/share " + std::to_string(++round)).c_str(), 1);
        state.ResumeTiming();
        benchmark::DoNotOptimize(owner.ProcessMessage(exportAll, 0));
    }
    unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ExportEverySnapshotToOneName)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);
