#pragma once

#include <time.h>

#include <algorithm>

namespace kel_test
{
/** The CPU time the calling thread used so far (user and system), in seconds. */
inline double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

/** The least CPU time of this thread over several runs of the work, in seconds: a loaded
    machine only lengthens a run, so the least is the work's own cost. For tests that judge how
    a cost grows with the input (4x the size, at most 8x the time), never against a clock. */
template <typename Work>
double LeastCpuSeconds(Work&& work, int runs = 3)
{
    double least = 0.0;
    for (int run = 0; run < runs; ++run)
    {
        const double start = ThreadCpuSeconds();
        work();
        const double spent = ThreadCpuSeconds() - start;
        least = run == 0 ? spent : std::min(least, spent);
    }
    return least;
}
} // namespace kel_test
