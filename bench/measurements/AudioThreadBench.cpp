#include "MeasurementBenchSupport.h"

#include "measurements/VornSweepMeasurement.h"

#include "dsp/KelAudioBuffer.h"
#include "osc/KelOscBundle.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>

// The audio thread's blocks, each timed by the thread's own CPU time (what the block costs,
// whatever a loaded machine does to its wall time, shown beside it).
namespace
{
using namespace measurement_bench;
using Clock = std::chrono::steady_clock;

/** The worst CPU and wall time of the blocks of one kind, in microseconds. */
struct Worst
{
    double cpu = 0.0;
    double wall = 0.0;

    void add(double cpuSeconds, double wallSeconds)
    {
        cpu = std::max(cpu, cpuSeconds * 1e6);
        wall = std::max(wall, wallSeconds * 1e6);
    }

    void report(benchmark::State& state, const char* name) const
    {
        state.counters[std::string(name) + "CpuUs"] = cpu;
        state.counters[std::string(name) + "WallUs"] = wall;
    }
};

/** One block, timed: its thread CPU and wall seconds. */
template <typename Block>
void timed(Block block, double& cpu, double& wall)
{
    const double cpuStart = ThreadCpuSeconds();
    const auto wallStart = Clock::now();
    block();
    wall = std::chrono::duration<double>(Clock::now() - wallStart).count();
    cpu = ThreadCpuSeconds() - cpuStart;
}

// The audio blocks of a measurement (order 16, blocks of 512): the one that starts it, the
// steady ones and the one that ends the recording (and wakes the worker); the worst of each, and
// the allocations of the steady blocks.
void AudioBlocks(benchmark::State& state)
{
    auto m = RecordedMeasurement(16);
    kel::AudioBuffer<float> out(1, blockSize);
    kel::AudioBuffer<float> in(1, blockSize);
    Worst start, steady, end;
    long steadyAllocations = 0;
    for (auto _ : state)
    {
        m->StartMeasurement();
        bool first = true;
        while (m->IsStartPending() || m->IsMeasuring())
        {
            const long allocations = AllocationsOfThisThread();
            double cpu = 0.0, wall = 0.0;
            timed([&] { m->Perform(out, in); }, cpu, wall);
            if (first)
                start.add(cpu, wall);
            else if (!m->IsMeasuring())
                end.add(cpu, wall);
            else
            {
                steady.add(cpu, wall);
                steadyAllocations += AllocationsOfThisThread() - allocations;
            }
            first = false;
        }
        WaitIdle(*m);
    }
    start.report(state, "startBlock");
    steady.report(state, "steadyBlock");
    end.report(state, "endBlock");
    state.counters["steadyAllocations"] = static_cast<double>(steadyAllocations);
}

// A recall carrying a changed "/sweep/order" (order - 1 and order in turn; with argument 3 at 1,
// also a changed "/sweep/f0" and "/sweep/f1") queued while the audio runs (blocks of 64 at
// 48 kHz, one per period), then "/start": the worst block from the recall until the measurement
// plays, apart the block that applies the recall, the one that takes over the sweep and buffers
// made on the worker, and the others; how many blocks that took and the allocations of those
// blocks per recall. Argument 2 at 1 keeps the path taken without the host's audio, where the
// recall is applied at once and the start block makes the sweep (no take-over).
void OrderRecall(benchmark::State& state)
{
    const auto order = static_cast<unsigned int>(state.range(0));
    const bool inTheStartBlock = state.range(1) != 0;
    const bool withFrequencies = state.range(2) != 0;
    constexpr unsigned int block = 64;
    auto m = RecordedMeasurement(order, block);
    m->SetHostAudioRunning(!inTheStartBlock);
    kel::AudioBuffer<float> out(1, block);
    kel::AudioBuffer<float> in(1, block);
    const auto period = std::chrono::duration<double>(block / 48000.0);
    Worst all, recallBlock, takeOver, later;
    long blocks = 0;
    long recalls = 0;
    long allocations = 0;
    unsigned int next = order - 1;
    for (auto _ : state)
    {
        kel::OscBundle recall;
        if (withFrequencies)
        {
            recall.AddNewMessage("/sweep/f0", next == order ? 0.0f : 50.0f);
            recall.AddNewMessage("/sweep/f1", next == order ? 20000.0f : 21000.0f);
        }
        recall.AddNewMessage("/sweep/order", static_cast<int>(next));
        recall.AddNewMessage("/options/basename", "recalled");
        m->ProcessOsc(recall, kel::MessageFlag(0), true);
        bool started = false;
        while (!m->IsMeasuring())
        {
            const long allocated = AllocationsOfThisThread();
            const unsigned long recordingBefore = m->GetRecorder().GetNumSamplesRecorded();
            const auto begin = Clock::now();
            double cpu = 0.0, wall = 0.0;
            timed([&] { m->Perform(out, in); }, cpu, wall);
            allocations += AllocationsOfThisThread() - allocated;
            all.add(cpu, wall);
            if (!started)
                recallBlock.add(cpu, wall);
            else if (m->GetRecorder().GetNumSamplesRecorded() != recordingBefore)
                takeOver.add(cpu, wall);
            else
                later.add(cpu, wall);
            ++blocks;
            if (!started)
            {
                m->StartMeasurement();
                started = true;
            }
            const auto spent = Clock::now() - begin;
            if (spent < period)
                std::this_thread::sleep_for(period - spent);
        }
        m->InterruptMeasurement();
        m->Perform(out, in);
        ++recalls;
        next = next == order ? order - 1 : order;
    }
    all.report(state, "worstBlock");
    recallBlock.report(state, "recallBlock");
    takeOver.report(state, "takeOverBlock");
    later.report(state, "laterBlock");
    // The take-over block's CPU time against the period.
    state.counters["takeOverOfPeriod"] = takeOver.cpu * 1e-6 / period.count();
    state.counters["blocksToStart"] = static_cast<double>(blocks) / static_cast<double>(recalls);
    state.counters["allocations"] = static_cast<double>(allocations) / static_cast<double>(recalls);
}
} // namespace

BENCHMARK(AudioBlocks)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(OrderRecall)
    ->ArgNames({"order", "inTheStartBlock", "withFrequencies"})
    ->ArgsProduct({{16, 22}, {1, 0}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4)
    ->UseRealTime();
