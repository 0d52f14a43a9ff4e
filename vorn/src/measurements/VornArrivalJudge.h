#pragma once

#include "containers/KelVector.h"
#include "text/KelString.h"

namespace Vorn
{
/**
    Tells whether an impulse response holds a clear arrival, one that the time of arrival found
    in it can be trusted to mark.

    The noise floor is the median magnitude of the response (a direct sound and its reflections
    fill only a few of its samples). The arrival is clear when the sound found at the time of
    arrival, the largest magnitude within one lobe of the band's top frequency after it, stands
    at least minimumLevelAboveNoise dB above that floor: noise that crosses the arrival's
    threshold before the direct sound (a weak loudspeaker, a short sweep in noise, a silent
    loudspeaker) sets the time of arrival on a noise peak, which never stands that high.

    A sound that arrives after the response's window ends is seen in the samples of the
    deconvolution that follow the window: the largest magnitude lies there. The time of arrival
    marks such a sound only when it lies on the sound's rising edge, within two lobes of its peak
    (a sound that peaks just past the window's end is read right); further before it, it was read
    on what the window's end left of the sound.

    The work buffer is kept between calls; Judge runs on the deconvolution thread.
*/
class ArrivalJudge
{
public:
    enum class Finding
    {
        clear,
        /** Every sample is zero. */
        silent,
        /** The sound at the time of arrival does not stand out of the noise. */
        weak,
        /** The sound peaks past the window, more than two lobes after the time of arrival. */
        late
    };

    struct Verdict
    {
        Finding finding = Finding::clear;
        /** The sound at the time of arrival above the noise floor, in dB (+inf over a floor of 0). */
        double levelAboveNoise = 0.0;
    };

    /** Level in dB above the median magnitude that a clear arrival reaches. A noise peak stands
        some 12 dB above it; an arrival that no noise crosses 18 dB below it, some 30 dB. */
    static constexpr double minimumLevelAboveNoise = 20.0;

    /**
        Judges numSamples samples of a response whose time of arrival, in samples, is arrival,
        followed by numPast samples of the deconvolution past its window (none: nothing is
        late); lobe is the number of samples after the arrival that belong to the arriving sound
        (the sample rate over the band's top frequency, at least 1).
    */
    Verdict Judge(const float* response, unsigned long numSamples, const float* past, unsigned long numPast,
                  unsigned long long arrival, unsigned long lobe);

    /** "loudspeaker N: no clear arrival in its response (reason): its delays are unreliable";
        empty for a clear verdict. */
    static kel::String Describe(unsigned int speakerNumber, const Verdict& verdict);

private:
    kel::Vector<float> magnitudes;
};
} // namespace Vorn
