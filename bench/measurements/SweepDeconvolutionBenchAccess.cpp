/*
 * Replays the arrival judgement on a finished deconvolution, using that deconvolution's own work
 * area and private steps. The constructor convolves the period again, keeps a raw copy and works
 * out the reference results. SmoothPastWindow and Stitch then overwrite the work area in that
 * order, Extend reads the result and Judge rules on it. Restore has to come before the samples are
 * smoothed again.
 */
#include "SweepDeconvolutionBenchAccess.h"

#include "measurements/VornSweepDeconvolution.h"

#include <algorithm>

namespace Vorn
{
// Holds a reference to the deconvolver and a pointer into the recorder's samples, so the
// measurement must outlive this object.
SweepDeconvolutionBenchAccess::SweepDeconvolutionBenchAccess(SweepMeasurement& m)
    : d(const_cast<SweepDeconvolution&>(m.GetDeconvolver()))
{
    L = m.GetSweepLength();
    const uint64_t P = m.GetPause();
    // Full length of the linear convolution of L + P recorded samples with a 2L-sample inverse.
    // For L = P = 65536, c is 262143 and count, which leaves out the first 2L samples, is 131071.
    const uint64_t c = 3 * L + P - 1;
    length = d.GetImpulseResponses().GetNumSamples();
    count = static_cast<unsigned long>(c - 2 * L);
    period = m.GetRecorder().GetReadPointer(0, m.GetRecordingBlockSize());
    periodLength = static_cast<unsigned long>(L + P);
    lobe = d.smoothingLobe();
    // The convolution from time zero, as the deconvolution leaves it in the work area.
    const double* x = d.convolver.ProcessInPlace(static_cast<unsigned int>(2 * L), static_cast<unsigned int>(count),
                                                 period, static_cast<unsigned int>(periodLength));
    // Copied before any smoothing, which works in place and would destroy these samples.
    raw.assign(x, x + count);
    const double* smoothed = d.smoothResponse(0);
    windowSmoothed.assign(smoothed, smoothed + length);
    arrival = SweepDeconvolution::FindTimeOfArrival(smoothed, length);
    // The extension as the deconvolution makes it.
    Stitch(SmoothPastWindow());
    // Kept apart from the work area, so SmoothedExtension stays valid after Restore and later
    // steps.
    smoothedExtension.assign(extended(), extended() + count);
    extension = Extend(smoothedExtension.data(), SoundAtPeriodEnd());
    Restore();
}

double* SweepDeconvolutionBenchAccess::extended()
{
    return d.convolver.GetWorkSamples() + 2 * L;
}

void SweepDeconvolutionBenchAccess::Restore()
{
    std::copy(raw.begin(), raw.end(), extended());
}

unsigned long SweepDeconvolutionBenchAccess::SmoothPastWindow()
{
    return d.smoothPastWindow(extended(), count, length);
}

void SweepDeconvolutionBenchAccess::Stitch(unsigned long stitch)
{
    // The stitch index must not exceed length, the size of windowSmoothed.
    std::copy(windowSmoothed.begin(), windowSmoothed.begin() + stitch, extended());
}

double SweepDeconvolutionBenchAccess::SoundAtPeriodEnd() const
{
    return ArrivalJudge::SoundAtPeriodEnd(period, periodLength);
}

ArrivalJudge::Extension SweepDeconvolutionBenchAccess::Extend(const double* smoothed, double cut) const
{
    return ArrivalJudge::Extend(smoothed, count, length, lobe, cut, d.smoothedUnitPeak());
}

ArrivalJudge::Verdict SweepDeconvolutionBenchAccess::Judge(const ArrivalJudge::Extension& e)
{
    return judge.Judge(d.GetImpulseResponses().GetReadPointer(0), length, arrival, e, lobe);
}

ArrivalJudge::Verdict SweepDeconvolutionBenchAccess::Judgement()
{
    // Smooths whatever the work area holds, so a repeated call needs Restore first.
    Stitch(SmoothPastWindow());
    return Judge(Extend(extended(), SoundAtPeriodEnd()));
}

bool SweepDeconvolutionBenchAccess::AgreeWithTheDeconvolution() const
{
    // Despite its name, ours is the deconvolution's result; extension is the one the constructor
    // made. The comparison is exact, without tolerance, and covers the first input only.
    const ArrivalJudge::Extension& ours = d.GetArrivalExtensions()[0];
    return d.GetTimesOfArrival()[0] == arrival && ours.arrival == extension.arrival && ours.loudest == extension.loudest
           && ours.lastSound == extension.lastSound && ours.arrivalStandsOut == extension.arrivalStandsOut
           && ours.loudestApartPastWindow == extension.loudestApartPastWindow
           && ours.readOnACutSound == extension.readOnACutSound;
}
} // namespace Vorn
