/*
 * Collects timed blocks and condenses them into benchmark counters, and supplies the fault count
 * and wall clock that TimeBlock reads before and after a block. Those two readings mean something
 * only as differences. Add sorts out implausible timings first, so the quantiles and the report
 * see only the blocks it kept.
 */
#include "BlockTimes.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace measurement_bench
{
long PageFaultsOfThisThread() noexcept
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

double WallSeconds() noexcept
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void BlockTimes::Add(const BlockTime& block)
{
    if (block.cpuSeconds > block.wallSeconds)
        ++leftOut;
    else
        blocks.push_back(block);
}

double BlockTimes::CpuQuantile(double q) const
{
    if (blocks.empty())
        return 0.0;
    std::vector<double> cpu(blocks.size());
    std::transform(blocks.begin(), blocks.end(), cpu.begin(), [](const BlockTime& b) { return b.cpuSeconds; });
    // Nearest rank: the smallest value with at least q of the blocks at or below it.
    const auto rank = static_cast<size_t>(std::ceil(q * static_cast<double>(cpu.size())));
    // With 16 blocks, q 0.99 gives rank 16 and index 15, the largest value; q 0.5 gives rank 8 and
    // index 7. The bounds keep q 0 at the first value.
    const size_t index = std::min(cpu.size() - 1, rank == 0 ? 0 : rank - 1);
    // Only the value at index needs its sorted place, so a full sort is avoided; cpu is a copy,
    // and blocks keeps its order.
    std::nth_element(cpu.begin(), cpu.begin() + static_cast<std::ptrdiff_t>(index), cpu.end());
    return cpu[index];
}

void BlockTimes::Report(benchmark::State& state, const std::string& name, double limitSeconds) const
{
    BlockTime worst;
    double wallWorst = 0.0;
    long overLimit = 0;
    long faults = 0;
    long allocations = 0;
    for (const BlockTime& b : blocks)
    {
        // On equal CPU times the later block wins, and its own wall time goes with it.
        if (b.cpuSeconds >= worst.cpuSeconds)
            worst = b;
        wallWorst = std::max(wallWorst, b.wallSeconds);
        overLimit += b.cpuSeconds > limitSeconds ? 1 : 0;
        // Faults are the highest count in a single block, whereas allocations are summed over the
        // blocks.
        faults = std::max(faults, b.pageFaults);
        allocations += b.allocations;
    }
    state.counters[name + "CpuMedianUs"] = CpuQuantile(0.5) * 1e6;
    state.counters[name + "CpuP99Us"] = CpuQuantile(0.99) * 1e6;
    state.counters[name + "CpuWorstUs"] = worst.cpuSeconds * 1e6;
    state.counters[name + "WallAtWorstUs"] = worst.wallSeconds * 1e6;
    state.counters[name + "WallWorstUs"] = wallWorst * 1e6;
    state.counters[name + "OverLimit"] = static_cast<double>(overLimit);
    state.counters[name + "Faults"] = static_cast<double>(faults);
    state.counters[name + "Allocations"] = static_cast<double>(allocations);
    state.counters[name + "Blocks"] = static_cast<double>(blocks.size());
}
} // namespace measurement_bench
