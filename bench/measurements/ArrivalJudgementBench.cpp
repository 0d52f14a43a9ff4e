#include "MeasurementBenchSupport.h"

#include "measurements/VornArrivalJudge.h"
#include "measurements/VornSweepDeconvolution.h"
#include "measurements/VornSweepMeasurement.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

// What the judgement of an arrival costs beside the whole deconvolution it is part of, for
// L = 2^12 .. 2^17 at 48 kHz (P = L, one input, the recording heard 600 samples late), CPU time
// of the process beside wall time:
// - WholeDeconvolution: the deconvolution on its thread, judgement included (start, convolution,
//   smoothing, arrival, levels, the extension past the window, end).
// - JudgementOfTheArrival: the judgement's own steps on that deconvolution's convolution: the
//   samples past the window smoothed in place (one transform pair of 2L points here), put after
//   the window's smoothing, the period's end and the extension read, and the response judged;
//   with the convolution's samples put back first (RestoreOfTheConvolution alone: subtract it).
// Run with --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true.
namespace Vorn
{
/** The judgement's steps on a finished deconvolution (no thread of its own runs meanwhile). */
class SweepDeconvolutionBenchAccess
{
public:
    explicit SweepDeconvolutionBenchAccess(SweepMeasurement& m)
        : d(const_cast<SweepDeconvolution&>(m.GetDeconvolver()))
    {
        L = m.GetSweepLength();
        const uint64_t P = m.GetPause();
        const uint64_t c = 3 * L + P - 1;
        length = d.GetImpulseResponses().GetNumSamples();
        count = static_cast<unsigned long>(c - 2 * L);
        period = m.GetRecorder().GetReadPointer(0, m.GetRecordingBlockSize());
        periodLength = static_cast<unsigned long>(L + P);
        // The convolution from time zero, as the deconvolution leaves it in the work area.
        const double* x = d.convolver.ProcessInPlace(static_cast<unsigned int>(2 * L), static_cast<unsigned int>(count),
                                                     period, static_cast<unsigned int>(periodLength));
        raw.assign(x, x + count);
        const double* smoothed = d.smoothResponse(0);
        windowSmoothed.assign(smoothed, smoothed + length);
        arrival = SweepDeconvolution::FindTimeOfArrival(smoothed, length);
    }

    void Restore() { std::copy(raw.begin(), raw.end(), extended()); }

    ArrivalJudge::Verdict Judge()
    {
        double* x = extended();
        const unsigned long stitch = d.smoothPastWindow(x, count, length);
        std::copy(windowSmoothed.begin(), windowSmoothed.begin() + stitch, x);
        const ArrivalJudge::Extension extension =
            ArrivalJudge::Extend(x, count, length, d.smoothingLobe(), ArrivalJudge::SoundAtPeriodEnd(period, periodLength),
                                 d.smoothedUnitPeak());
        return judge.Judge(d.GetImpulseResponses().GetReadPointer(0), length, arrival, extension, d.smoothingLobe());
    }

private:
    double* extended() { return d.convolver.GetWorkSamples() + 2 * L; }

    SweepDeconvolution& d;
    uint64_t L = 0;
    unsigned long length = 0;
    unsigned long count = 0;
    const float* period = nullptr;
    unsigned long periodLength = 0;
    std::vector<double> raw;
    std::vector<double> windowSmoothed;
    unsigned long long arrival = 0;
    ArrivalJudge judge;
};
} // namespace Vorn

namespace
{
using namespace measurement_bench;

void orders(benchmark::internal::Benchmark* b)
{
    b->ArgName("order");
    for (int64_t order = 12; order <= 17; ++order)
        b->Arg(order);
    b->Unit(benchmark::kMicrosecond)->UseRealTime()->MeasureProcessCPUTime();
}
} // namespace

static void WholeDeconvolution(benchmark::State& state)
{
    auto m = RecordedMeasurement(static_cast<unsigned int>(state.range(0)));
    for (auto _ : state)
    {
        m->Deconvolve();
        WaitIdle(*m);
    }
}
BENCHMARK(WholeDeconvolution)->Apply(orders);

static void JudgementOfTheArrival(benchmark::State& state)
{
    auto m = RecordedMeasurement(static_cast<unsigned int>(state.range(0)));
    Vorn::SweepDeconvolutionBenchAccess access(*m);
    access.Restore();
    benchmark::DoNotOptimize(access.Judge());
    for (auto _ : state)
    {
        access.Restore();
        benchmark::DoNotOptimize(access.Judge());
    }
}
BENCHMARK(JudgementOfTheArrival)->Apply(orders);

static void RestoreOfTheConvolution(benchmark::State& state)
{
    auto m = RecordedMeasurement(static_cast<unsigned int>(state.range(0)));
    Vorn::SweepDeconvolutionBenchAccess access(*m);
    for (auto _ : state)
    {
        access.Restore();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(RestoreOfTheConvolution)->Apply(orders);
