// "/snapshot/number N" on an interface without snapshots, and with a listener as the snapshot
// window is (one notification per added snapshot); a snapshot whose recalls fan out until the
// replay bound stops them; and imports of the snapshots' export form, whose cost must grow with
// the number of messages only (BigO).

#include "OscRecallFanOut.h"
#include "osc/KelOscAddressPattern.h"
#include "osc/KelOscInterface.h"
#include "osc/KelOscMessage.h"
#include "osc/KelOscSnapshotManager.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
class Quiet : public kel::OscInterface
{
public:
    bool ProcessMessage(const kel::OscMessage& m, const kel::MessageFlag& flag) override
    {
        return ProcessCommonMessage(m, flag) || m.PatternMatches("/gain");
    }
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
