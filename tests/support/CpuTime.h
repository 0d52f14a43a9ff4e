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

/** The least CPU time of this thread that one timed step takes, over several spans of at least
    spanSeconds each: within a span the step runs again and again, the same call, and step()
    gives the CPU seconds of its timed part (what it sets up beside is left out). A loaded
    machine only lengthens a span, and a span of 0.1 s is many scheduler ticks, so the least is
    the step's own cost. For tests that judge how a cost grows with the input (4x the size, at
    most 8x the time), never against a clock. */
template <typename Step>
double LeastTimedCpuSeconds(Step&& step, int spans = 3, double spanSeconds = 0.1)
{
    double least = 0.0;
    for (int span = 0; span < spans; ++span)
    {
        double spent = 0.0;
        int steps = 0;
        do
        {
            spent += step();
            ++steps;
        } while (spent < spanSeconds);
        least = span == 0 ? spent / steps : std::min(least, spent / steps);
    }
    return least;
}

/** The least CPU time of this thread that one run of the work takes, as LeastTimedCpuSeconds
    judges it, the whole run timed. */
template <typename Work>
double LeastCpuSeconds(Work&& work, int spans = 3)
{
    return LeastTimedCpuSeconds([&] {
        const double start = ThreadCpuSeconds();
        work();
        return ThreadCpuSeconds() - start;
    }, spans);
}
} // namespace kel_test
