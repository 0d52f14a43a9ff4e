// "/snapshot/number N" on an interface without snapshots, and with a listener as the snapshot
// window is (one notification per added snapshot); and a snapshot whose recalls fan out until
// the replay bound stops them.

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
} // namespace
