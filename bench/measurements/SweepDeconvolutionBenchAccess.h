#pragma once

#include "measurements/VornArrivalJudge.h"
#include "measurements/VornSweepMeasurement.h"

#include <cstdint>
#include <vector>

namespace Vorn
{
/**
    The arrival judgement's steps on a finished deconvolution of a measurement's first input, one
    at a time (no thread of the deconvolution runs meanwhile): the convolution past the window
    smoothed, the window's smoothing put before it, the period's end read, the extension read and
    the response judged. Made once per measurement: it convolves the recorded period again and
    keeps its samples, which Restore puts back in the deconvolution's work area.
*/
class SweepDeconvolutionBenchAccess
{
public:
    explicit SweepDeconvolutionBenchAccess(SweepMeasurement& m);

    /** The convolution's samples from time zero on put back. */
    void Restore();
    /** The samples past the window smoothed in place; where the smoothed ones begin. */
    unsigned long SmoothPastWindow();
    /** The window's smoothing put before the smoothed samples past it. */
    void Stitch(unsigned long stitch);
    double SoundAtPeriodEnd() const;
    ArrivalJudge::Extension Extend(const double* smoothed, double cut) const;
    ArrivalJudge::Verdict Judge(const ArrivalJudge::Extension& e);
    /** The judgement's whole work on the convolution's samples (put back by Restore). */
    ArrivalJudge::Verdict Judgement();

    /** These steps tell what the deconvolution told. */
    bool AgreeWithTheDeconvolution() const;
    /** The smoothed extension that the deconvolution reads (from time zero to the convolution's
        end, GetExtensionLength samples), and what it tells. */
    const double* SmoothedExtension() const { return smoothedExtension.data(); }
    unsigned long GetExtensionLength() const { return count; }
    const ArrivalJudge::Extension& GetExtension() const { return extension; }

private:
    double* extended();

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
