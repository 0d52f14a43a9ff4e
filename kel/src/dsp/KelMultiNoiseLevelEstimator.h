#pragma once

#include "containers/KelOwnedVector.h"
#include "containers/KelVector.h"
#include "dsp/KelAudioBuffer.h"
#include "dsp/KelNoiseLevelEstimator.h"

namespace kel
{
/**
    One noise-level estimator per channel of a buffer, with the results in decibels:
    20 log10(max(|v|, 2^-23)), so that an empty channel (NaN levels) gives the floor,
    about -138.47 dB, for all three values. The buffer must outlive the estimator.
*/
template <typename T>
class MultiNoiseLevelEstimator
{
public:
    /** Per channel, in this order: dynamic range, noise level and maximum level, in dB. */
    struct DynamicInfos
    {
        explicit DynamicInfos(unsigned int numChannels);

        Vector<T> dynamic;
        Vector<T> noiseLevel;
        Vector<T> maximumLevel;
    };

    explicit MultiNoiseLevelEstimator(const AudioBuffer<T>& buffer);

    Vector<T> GetMaximumLevelIndB() const;
    Vector<T> GetNoiseLevelIndB() const;
    Vector<T> GetDynamicIndB() const;
    DynamicInfos GetDynamicInfos() const;

    unsigned long GetNumChannels() const noexcept { return estimators.Size(); }
    const NoiseLevelEstimator<T>& GetEstimator(unsigned long channel) const noexcept { return *estimators[channel]; }

private:
    template <typename Level>
    Vector<T> inDecibels(Level level) const;

    OwnedVector<NoiseLevelEstimator<T>> estimators;
};
} // namespace kel
