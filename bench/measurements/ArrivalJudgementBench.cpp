#include "MeasurementBenchSupport.h"

#include "measurements/VornArrivalJudge.h"
#include "measurements/VornSweepDeconvolution.h"
#include "measurements/VornSweepMeasurement.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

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
        lobe = d.smoothingLobe();
        // The convolution from time zero, as the deconvolution leaves it in the work area.
        const double* x = d.convolver.ProcessInPlace(static_cast<unsigned int>(2 * L), static_cast<unsigned int>(count),
                                                     period, static_cast<unsigned int>(periodLength));
        raw.assign(x, x + count);
        const double* smoothed = d.smoothResponse(0);
        windowSmoothed.assign(smoothed, smoothed + length);
        arrival = SweepDeconvolution::FindTimeOfArrival(smoothed, length);
        // The extension as the deconvolution makes it.
        const unsigned long stitch = SmoothPastWindow();
        Stitch(stitch);
        smoothedExtension.assign(extended(), extended() + count);
        extension = Extend(smoothedExtension.data(), SoundAtPeriodEnd());
        Restore();
    }

    /** The convolution's samples past time zero put back. */
    void Restore() { std::copy(raw.begin(), raw.end(), extended()); }

    /** The samples past the window smoothed in place; where the smoothed ones begin. */
    unsigned long SmoothPastWindow() { return d.smoothPastWindow(extended(), count, length); }

    /** The window's smoothing put before the smoothed samples past it. */
    void Stitch(unsigned long stitch)
    {
        std::copy(windowSmoothed.begin(), windowSmoothed.begin() + stitch, extended());
    }

    double SoundAtPeriodEnd() const { return ArrivalJudge::SoundAtPeriodEnd(period, periodLength); }

    ArrivalJudge::Extension Extend(const double* smoothed, double cut) const
    {
        return ArrivalJudge::Extend(smoothed, count, length, lobe, cut, d.smoothedUnitPeak());
    }

    ArrivalJudge::Verdict Judge(const ArrivalJudge::Extension& e)
    {
        return judge.Judge(d.GetImpulseResponses().GetReadPointer(0), length, arrival, e, lobe);
    }

    /** The judgement's whole work on the convolution's samples (put back by Restore). */
    ArrivalJudge::Verdict Judgement()
    {
        Stitch(SmoothPastWindow());
        return Judge(Extend(extended(), SoundAtPeriodEnd()));
    }

    /** These steps tell what the deconvolution told. */
    bool AgreeWithTheDeconvolution() const
    {
        const ArrivalJudge::Extension& ours = d.GetArrivalExtensions()[0];
        return d.GetTimesOfArrival()[0] == arrival && ours.arrival == extension.arrival
               && ours.loudest == extension.loudest && ours.lastSound == extension.lastSound
               && ours.arrivalStandsOut == extension.arrivalStandsOut
               && ours.loudestApartPastWindow == extension.loudestApartPastWindow
               && ours.readOnACutSound == extension.readOnACutSound;
    }

    /** The smoothed extension that the deconvolution reads, and what it tells. */
    const double* SmoothedExtension() const { return smoothedExtension.data(); }
    const ArrivalJudge::Extension& GetExtension() const { return extension; }

private:
    double* extended() { return d.convolver.GetWorkSamples() + 2 * L; }

    SweepDeconvolution& d;
    uint64_t L = 0;
    unsigned long length = 0;
    unsigned long count = 0;
    unsigned long lobe = 1;
    const float* period = nullptr;
    unsigned long periodLength = 0;
    std::vector<double> raw;
    std::vector<double> windowSmoothed;
    std::vector<double> smoothedExtension;
    unsigned long long arrival = 0;
    ArrivalJudge::Extension extension;
    ArrivalJudge judge;
};
} // namespace Vorn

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
