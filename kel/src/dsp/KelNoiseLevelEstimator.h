#pragma once

#include "containers/KelVectorSpan.h"

namespace kel
{
/**
    The noise floor, the peak and their ratio in the tail of one channel of an impulse
    response (linear amplitudes, single precision). The energy is integrated backwards from the
    end; the noise level is the root of the mean energy of the last i + 1 samples where that
    mean divided by i + 1 is smallest (searched from index 5 on when there are more than five
    samples), floored at 2^-23. The levels are NaN for an empty channel.

    The samples are not owned and must outlive the estimator; the levels are computed by the
    constructor and again by each update, in one pass over the samples that keeps no work array.
*/
template <typename T>
class NoiseLevelEstimator
{
public:
    explicit NoiseLevelEstimator(VectorSpan<const T> samples);

    void update();

    T GetNoiseLevel() const noexcept { return noiseLevel; }
    T GetMaximumLevel() const noexcept { return maximumLevel; }
    /** Maximum level / noise level. */
    T GetDynamic() const noexcept { return dynamic; }

private:
    VectorSpan<const T> samples;
    T noiseLevel;
    T maximumLevel;
    T dynamic;
};
} // namespace kel
