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

    Lateness is judged on the whole convolution the recorded period gives from time zero on,
    smoothed as the response is for its arrival (its Extension, made by the deconvolution while
    the convolution is at hand): the arrival read there again, the loudest sound there and the
    end of the last sound. A response is late, whatever its level, when a sound that stands out
    of the noise (that of the window) lies past the window and the reading misses it:
    - the arrival read on the extended response differs from the response's own by more than
      maximumDisagreement samples (a louder sound past the window, or one that the window's end
      cuts: the threshold of the window's reading then stands on the wrong sound); or
    - the loudest sound lies past the window, apart from the sound the extended reading lands on,
      and the reading does not land on a whole sweep's pulse (a sound that the period holds only
      in part deconvolves into a weak, broad pulse past the window, and its cut into a smear from
      time zero on that the readings share; a reflection louder than the direct sound leaves the
      direct sound's pulse as it is); or
    - the recorded period ends on a sound (a sound that it holds only in part) that as a whole
      sweep would give a pulse 20 dB above the sound the reading lands on: the reading lies on
      the smear of the cut, which the noise's own cut can make louder than the held part's pulse.
    Loudness is the energy of the smoothed response within a few lobes of a sample, which does
    not depend on where a peak falls between samples; no allowance scales with the rate.
    A response that is not late is unreliable ("earlier") when a sound that began before the
    sweep (the previous loudspeaker's, still arriving: its whole pulse lies before time zero, its
    tail in the window) stands out and is louder than the sound at the time of arrival by
    earlierThanTheReading.

    Judge's work buffer is kept between calls; Judge runs on the deconvolution thread, Extend
    anywhere (no allocation).
*/
class ArrivalJudge
{
public:
    enum class Finding
    {
        clear,
        /** Every sample, also past the window, is zero. */
        silent,
        /** The sound at the time of arrival does not stand out of the noise. */
        weak,
        /** A sound past the window that the time of arrival does not mark. */
        late,
        /** A sound that began before the sweep (the previous loudspeaker's, still arriving) is
            louder than the sound at the time of arrival. */
        earlier
    };

    struct Verdict
    {
        Finding finding = Finding::clear;
        /** The sound at the time of arrival above the noise floor, in dB (+inf over a floor of 0). */
        double levelAboveNoise = 0.0;
    };

    /** What the smoothed response, extended past its window to the end of the convolution,
        tells; sample numbers count from time zero. */
    struct Extension
    {
        /** The time of arrival read on the extended response (the rule of the response's own). */
        unsigned long long arrival = 0;
        /** The sound at that arrival, the largest magnitude within a lobe after it, stands
            minimumLevelAboveNoise dB above the median magnitude of the window (past it, where
            the recording meets the inverse sweep only in part, the noise fades). */
        bool arrivalStandsOut = false;
        /** Where the loudest sound peaks: the largest magnitude within reach of the most
            energetic stretch of a few lobes. */
        unsigned long long loudest = 0;
        /** The loudest sound lies past the window, apart from the sound the extended reading
            lands on, and stands out of the noise as a clear arrival does. */
        bool loudestApartPastWindow = false;
        /** The sound the window's reading lands on is the pulse of a whole sweep, which no
            remains of a cut sweep look like: nearly all the energy within three lobes of its
            peak lies within one. */
        bool readOnAPulse = false;
        /** The recorded period ends on a sound whose whole sweep would peak minimumLevelAboveNoise
            dB above the sound at the extended reading. */
        bool readOnACutSound = false;
        /** The last sample that stands above both the reading's threshold and 20 dB above the
            median magnitude of the whole extension (a sound after it is weaker than what a
            reading could mark); the last sample when nothing stands out, or when the recorded
            period ends on a sound (a sound cut by the period's end goes on after it, whatever
            its response shows). */
        unsigned long long lastSound = 0;
        /** Every sample is zero. */
        bool silent = true;
        /** The largest magnitude of the response (unsmoothed) before time zero, further back
            than a sound at time zero or later begins: a sound that began before the sweep. Set
            by the deconvolution, not by Extend. */
        double earlierSound = 0.0;
    };

    /** Level in dB above the median magnitude that a clear arrival reaches. A noise peak stands
        some 12 dB above it; an arrival that no noise crosses 18 dB below it, some 30 dB. */
    static constexpr double minimumLevelAboveNoise = 20.0;

    /** The most energy the two lobes beside a whole sweep's pulse hold on either side, against
        the lobe around its peak: some 0.1 for a pulse between samples when f1 lies above the
        Nyquist frequency (far less otherwise); the smear of a cut sweep and noise hold more than
        0.19. */
    static constexpr double maximumSpreadOfAPulse = 0.15;

    /** How much louder than the sound at the time of arrival a sound that began before the sweep
        is when it makes the reading unreliable: 6 dB (its pulse's tail in the window lies some
        24 dB under it, and a reading's threshold 18 dB under the window's peak). */
    static constexpr double earlierThanTheReading = 2.0;

    /** The most samples the two readings of a clear arrival may differ by. A reading more than
        10 samples off differs by at least 9 from one within a sample of the truth; a reading
        within 2 samples by at most 3. */
    static constexpr unsigned long long maximumDisagreement = 5;

    /**
        The extension of smoothed, numSamples samples of a smoothed response from its time zero
        to the end of the convolution, whose first window samples are the response's window;
        lobe as for Judge; soundAtEnd what SoundAtPeriodEnd tells of the recorded period, and
        unitPeak the smoothed response's peak for a whole sweep of amplitude 1.
    */
    static Extension Extend(const double* smoothed, unsigned long numSamples, unsigned long window, unsigned long lobe,
                            double soundAtEnd, double unitPeak) noexcept;

    /**
        A sound that began before the sweep, in the convolution at timeZero (not smoothed), whose
        before samples before time zero and after samples from it on are readable: the largest
        magnitude more than two samples before time zero (where no sound at time zero or later
        peaks), when nothing larger follows it within two lobes and 16 samples (the flank of
        such a sound) and it peaks as a whole sweep's pulse; 0 otherwise.
    */
    static double EarlierSound(const double* timeZero, unsigned long before, unsigned long after,
                               unsigned long lobe) noexcept;

    /** The amplitude (RMS times sqrt 2) of the sound at the end of a recorded period, a sound
        that the period's end cuts, when the mean energy of its last 32nd (at least 64 samples),
        or of its last 64, 256, 1024 ... samples, is 20 dB above that of its quietest 32nd: the
        largest of those means; 0 otherwise. */
    static double SoundAtPeriodEnd(const float* period, unsigned long numSamples) noexcept;
    static double SoundAtPeriodEnd(const double* period, unsigned long numSamples) noexcept;

    /**
        Judges numSamples samples of a response whose time of arrival, in samples, is arrival,
        with what its extension tells; lobe is the number of samples after the arrival that
        belong to the arriving sound (the sample rate over the band's top frequency, at least 1).
    */
    Verdict Judge(const float* response, unsigned long numSamples, unsigned long long arrival,
                  const Extension& extension, unsigned long lobe);

    /** "loudspeaker N: no clear arrival in its response (reason): its delays are unreliable";
        empty for a clear verdict. */
    static kel::String Describe(unsigned int speakerNumber, const Verdict& verdict);

private:
    kel::Vector<float> magnitudes;
};
} // namespace Vorn
