#include "MeasurementBenchSupport.h"
#include "SweepDeconvolutionBenchAccess.h"

#include <benchmark/benchmark.h>

// What the judgement of an arrival adds to a loudspeaker's deconvolution, for L = 2^12 .. 2^20 at
// 48 kHz (P = L, one input, the recording heard 600 samples late), CPU time of the process beside
// wall time. Its share is its ratio to DeconvolveAndJudge (DeconvolutionBench, the same process):
//   bench/ratios.py --filter 'Judg|Deconvolve' --pair JudgementOfTheArrival=DeconvolveAndJudge ...
// - JudgementOfTheArrival: the judgement's steps on a deconvolution's convolution: the samples
//   past the window smoothed in place (one transform pair of 2L points here), the window's
//   smoothing put before them, the period's end and the extension read, and the response judged.
//   The convolution's samples are put back before each call with the timing paused.
// - Its steps apart: SmoothingPastTheWindow (the samples put back paused as well),
//   SoundAtTheEndOfThePeriod, ExtensionOfTheResponse (on the extension the deconvolution made),
//   JudgingTheResponse.
// - TimingPausedAndResumed: what a pause of the timing adds to a call of the two that pause.

namespace
{
using namespace measurement_bench;

void orders(benchmark::internal::Benchmark* b)
{
    b->ArgName("order");
    for (int64_t order = 12; order <= 20; ++order)
        b->Arg(order);
    b->Unit(benchmark::kMicrosecond)->UseRealTime()->MeasureProcessCPUTime();
}
} // namespace

static void JudgementOfTheArrival(benchmark::State& state)
{
    auto m = RecordedMeasurement(static_cast<unsigned int>(state.range(0)));
    Vorn::SweepDeconvolutionBenchAccess access(*m);
    if (!access.AgreeWithTheDeconvolution())
        state.SkipWithError("the judgement's steps here differ from the deconvolution's");
    benchmark::DoNotOptimize(access.Judgement());
    for (auto _ : state)
    {
        state.PauseTiming();
        access.Restore();
        state.ResumeTiming();
        benchmark::DoNotOptimize(access.Judgement());
    }
}
BENCHMARK(JudgementOfTheArrival)->Apply(orders);

static void SmoothingPastTheWindow(benchmark::State& state)
{
    auto m = RecordedMeasurement(static_cast<unsigned int>(state.range(0)));
    Vorn::SweepDeconvolutionBenchAccess access(*m);
    benchmark::DoNotOptimize(access.SmoothPastWindow());
    for (auto _ : state)
    {
        state.PauseTiming();
        access.Restore();
        state.ResumeTiming();
        access.Stitch(access.SmoothPastWindow());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(SmoothingPastTheWindow)->Apply(orders);

static void SoundAtTheEndOfThePeriod(benchmark::State& state)
{
    auto m = RecordedMeasurement(static_cast<unsigned int>(state.range(0)));
    Vorn::SweepDeconvolutionBenchAccess access(*m);
    benchmark::DoNotOptimize(access.SoundAtPeriodEnd());
    for (auto _ : state)
        benchmark::DoNotOptimize(access.SoundAtPeriodEnd());
}
BENCHMARK(SoundAtTheEndOfThePeriod)->Apply(orders);

static void ExtensionOfTheResponse(benchmark::State& state)
{
    auto m = RecordedMeasurement(static_cast<unsigned int>(state.range(0)));
    Vorn::SweepDeconvolutionBenchAccess access(*m);
    const double cut = access.SoundAtPeriodEnd();
    benchmark::DoNotOptimize(access.Extend(access.SmoothedExtension(), cut));
    for (auto _ : state)
        benchmark::DoNotOptimize(access.Extend(access.SmoothedExtension(), cut));
}
BENCHMARK(ExtensionOfTheResponse)->Apply(orders);

static void JudgingTheResponse(benchmark::State& state)
{
    auto m = RecordedMeasurement(static_cast<unsigned int>(state.range(0)));
    Vorn::SweepDeconvolutionBenchAccess access(*m);
    benchmark::DoNotOptimize(access.Judge(access.GetExtension()));
    for (auto _ : state)
        benchmark::DoNotOptimize(access.Judge(access.GetExtension()));
}
BENCHMARK(JudgingTheResponse)->Apply(orders);

static void TimingPausedAndResumed(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        state.ResumeTiming();
    }
}
BENCHMARK(TimingPausedAndResumed)->Unit(benchmark::kMicrosecond)->UseRealTime()->MeasureProcessCPUTime();
