#pragma once

#include "MeasurementBenchSupport.h"
#include "SemaphoreCalls.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace measurement_bench
{
/** One audio block as the audio thread ran it: its thread CPU and wall time (the CPU interval
    read inside the wall one), the minor page faults, the allocations it made and the
    semaphores it posted (wake-ups of a thread). */
struct BlockTime
{
    double cpuSeconds = 0.0;
    double wallSeconds = 0.0;
    long pageFaults = 0;
    long allocations = 0;
    long wakeUps = 0;
};

/** Runs one block on this thread and times it. */
template <typename Block>
BlockTime TimeBlock(Block&& block);

/** This thread's minor page faults so far. */
long PageFaultsOfThisThread() noexcept;
/** The steady clock, in seconds. */
double WallSeconds() noexcept;

/**
    Every block of one kind, each with its CPU and wall time together. A block whose CPU time
    exceeds its wall time measured the thread's clock, not the code: it is left out and counted.
    Reported per kind: the median, the 99th percentile and the worst CPU time, the wall time of
    that worst block, the worst wall time, how many blocks took more CPU time than a limit, the
    most page faults, the allocations, how many blocks.
*/
class BlockTimes
{
public:
    void Add(const BlockTime& block);

    /** Counters named <name>CpuMedianUs, <name>CpuP99Us, <name>CpuWorstUs, <name>WallAtWorstUs,
        <name>WallWorstUs, <name>OverLimit (CPU time above limitSeconds), <name>Faults,
        <name>Allocations and <name>Blocks. */
    void Report(benchmark::State& state, const std::string& name, double limitSeconds) const;

    size_t NumBlocks() const noexcept { return blocks.size(); }
    /** Blocks left out for a CPU time above their wall time. */
    long NumLeftOut() const noexcept { return leftOut; }
    /** The CPU time at a quantile (0..1, nearest rank), in seconds; 0 without blocks. */
    double CpuQuantile(double q) const;

private:
    std::vector<BlockTime> blocks;
    long leftOut = 0;
};

template <typename Block>
BlockTime TimeBlock(Block&& block)
{
    BlockTime t;
    const long faults = PageFaultsOfThisThread();
    const long allocations = AllocationsOfThisThread();
    const long wakeUps = kel_test::SemaphorePostsOfThisThread();
    const double wallStart = WallSeconds();
    const double cpuStart = ThreadCpuSeconds();
    block();
    t.cpuSeconds = ThreadCpuSeconds() - cpuStart;
    t.wallSeconds = WallSeconds() - wallStart;
    t.allocations = AllocationsOfThisThread() - allocations;
    t.wakeUps = kel_test::SemaphorePostsOfThisThread() - wakeUps;
    t.pageFaults = PageFaultsOfThisThread() - faults;
    return t;
}
} // namespace measurement_bench
