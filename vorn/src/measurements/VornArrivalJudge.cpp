#include "measurements/VornArrivalJudge.h"

#include "measurements/VornSweepDeconvolution.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace Vorn
{
namespace
{
/** The median magnitude of at most 1023 samples spread evenly over x: the floor of the noise
    within a fraction of a dB, without a copy of x. */
double sampledMedianMagnitude(const double* x, unsigned long n) noexcept
{
    std::array<double, 1023> picked{};
    const unsigned long count = std::min<unsigned long>(n, picked.size());
    for (unsigned long k = 0; k < count; ++k)
        picked[k] = std::fabs(x[static_cast<unsigned long>(static_cast<unsigned long long>(k) * n / count)]);
    double* const middle = picked.data() + count / 2;
    std::nth_element(picked.data(), middle, picked.data() + count);
    return *middle;
}

template <typename T>
double soundAtPeriodEnd(const T* period, unsigned long n) noexcept
{
    const unsigned long stretch = std::max(n / 32, std::min(n, 64UL));
    if (stretch == 0 || n < 2 * stretch)
        return 0.0;
    const auto energy = [&](unsigned long start, unsigned long count) {
        double sum = 0.0;
        for (unsigned long i = start; i < start + count; ++i)
            sum += static_cast<double>(period[i]) * static_cast<double>(period[i]);
        return sum;
    };
    double quietest = energy(0, stretch);
    for (unsigned long start = stretch; start + stretch <= n; start += stretch)
        quietest = std::min(quietest, energy(start, stretch));
    // A sound cut after a few samples fills only the end of the stretch: the mean energy of the
    // last 64, 256, 1024 ... samples too.
    double loudest = energy(n - stretch, stretch) / static_cast<double>(stretch);
    for (unsigned long tail = std::min(stretch, 64UL); tail < stretch; tail *= 4)
        loudest = std::max(loudest, energy(n - tail, tail) / static_cast<double>(tail));
    if (loudest * static_cast<double>(stretch) <= quietest * std::pow(10.0, ArrivalJudge::minimumLevelAboveNoise / 10.0))
        return 0.0;
    return std::sqrt(2.0 * loudest);
}

/** The energy beside a peak against the energy around it: that of the samples one to three
    lobes from the peak on either side over that of the samples within a lobe of it, counting
    only the samples from first to last (inclusive, relative to x). A whole sweep's pulse holds
    nearly all its energy within a lobe of its peak; the remains of a cut sweep (the smear of
    its cut, the broad pulse of what the period holds of it) and noise spread theirs. A lobe of
    one sample (f1 at or above the Nyquist frequency) counts as two: within one sample a pulse
    and an oscillation near the Nyquist frequency look alike. */
double spreadAround(const double* x, long long first, long long last, long long peak, long long lobe) noexcept
{
    lobe = std::max(lobe, 2LL);
    const auto energy = [&](long long from, long long to) {
        double sum = 0.0;
        for (long long i = std::max(from, first); i <= std::min(to, last); ++i)
            sum += x[i] * x[i];
        return sum;
    };
    const double main = energy(peak - lobe, peak + lobe);
    const double beside = energy(peak - 3 * lobe, peak - lobe - 1) + energy(peak + lobe + 1, peak + 3 * lobe);
    return main > 0.0 ? beside / main : std::numeric_limits<double>::infinity();
}

/** Whether the sound at the reading (its peak the largest magnitude within reach after it) is
    the pulse of a whole sweep. */
bool isWholePulse(const double* x, unsigned long n, unsigned long long reading, unsigned long lobe,
                  unsigned long reach) noexcept
{
    if (reading >= n)
        return false;
    unsigned long long peak = reading;
    for (unsigned long long i = reading; i < std::min<unsigned long long>(reading + reach + 1, n); ++i)
        if (std::fabs(x[i]) > std::fabs(x[peak]))
            peak = i;
    return spreadAround(x, 0, static_cast<long long>(n) - 1, static_cast<long long>(peak), static_cast<long long>(lobe))
           < ArrivalJudge::maximumSpreadOfAPulse;
}

unsigned long long distance(unsigned long long a, unsigned long long b) noexcept
{
    return a > b ? a - b : b - a;
}
} // namespace

double ArrivalJudge::EarlierSound(const double* timeZero, unsigned long before, unsigned long after,
                                  unsigned long lobe) noexcept
{
    // A sound at time zero or later peaks at time zero or later (a sample early between samples);
    // its flank reaches two lobes and the room's or the converters' interpolation some samples
    // further back. The largest magnitude further back than its peak can lie is another sound's
    // when nothing larger follows it within that flank.
    lobe = std::max(lobe, 1UL);
    const long long own = 2 * static_cast<long long>(lobe) + 16;
    const long long first = -static_cast<long long>(before);
    long long peak = first;
    for (long long i = first; i < -2; ++i)
        if (std::fabs(timeZero[i]) > std::fabs(timeZero[peak]))
            peak = i;
    if (peak >= -2 || timeZero[peak] == 0.0)
        return 0.0;
    for (long long i = peak + 1; i <= std::min(peak + own, static_cast<long long>(after) - 1); ++i)
        if (std::fabs(timeZero[i]) > std::fabs(timeZero[peak]))
            return 0.0;
    // A cut sweep's smear before time zero is no sound of its own.
    const double spread = spreadAround(timeZero, first, static_cast<long long>(after) - 1, peak,
                                       static_cast<long long>(lobe));
    return spread < maximumSpreadOfAPulse ? std::fabs(timeZero[peak]) : 0.0;
}

double ArrivalJudge::SoundAtPeriodEnd(const float* period, unsigned long numSamples) noexcept
{
    return soundAtPeriodEnd(period, numSamples);
}

double ArrivalJudge::SoundAtPeriodEnd(const double* period, unsigned long numSamples) noexcept
{
    return soundAtPeriodEnd(period, numSamples);
}

ArrivalJudge::Extension ArrivalJudge::Extend(const double* smoothed, unsigned long numSamples, unsigned long window,
                                             unsigned long lobe, double soundAtEnd, double unitPeak) noexcept
{
    Extension extension;
    double peak = 0.0;
    for (unsigned long i = 0; i < numSamples; ++i)
        peak = std::max(peak, std::fabs(smoothed[i]));
    if (peak == 0.0)
        return extension;
    extension.silent = false;

    // The reading again, and its threshold.
    extension.arrival = SweepDeconvolution::FindTimeOfArrival(smoothed, numSamples);
    const double threshold = peak * static_cast<double>(std::pow(10.0f, -0.9f));

    // The loudest sound: the three blocks of reach samples that hold the most energy (a sound
    // within reach of the middle block keeps all of its energy there, wherever its peak falls
    // between samples), the first of equals; then where it peaks within them.
    const unsigned long reach = std::max(2 * std::max(lobe, 1UL), 8UL);
    const unsigned long numBlocks = (numSamples + reach - 1) / reach;
    const auto blockEnergy = [&](unsigned long block) {
        const unsigned long from = block * reach;
        const unsigned long to = std::min(from + reach, numSamples);
        double sums[4] = {0.0, 0.0, 0.0, 0.0};
        unsigned long i = from;
        for (; i + 4 <= to; i += 4)
            for (unsigned long k = 0; k < 4; ++k)
                sums[k] += smoothed[i + k] * smoothed[i + k];
        for (; i < to; ++i)
            sums[0] += smoothed[i] * smoothed[i];
        return (sums[0] + sums[1]) + (sums[2] + sums[3]);
    };
    double before = 0.0;
    double here = blockEnergy(0);
    double loudestEnergy = -1.0;
    unsigned long loudestBlock = 0;
    for (unsigned long block = 0; block < numBlocks; ++block)
    {
        const double after = block + 1 < numBlocks ? blockEnergy(block + 1) : 0.0;
        if (before + here + after > loudestEnergy)
        {
            loudestEnergy = before + here + after;
            loudestBlock = block;
        }
        before = here;
        here = after;
    }
    const unsigned long from = loudestBlock > 0 ? (loudestBlock - 1) * reach : 0;
    extension.loudest = from;
    for (unsigned long i = from; i < std::min((loudestBlock + 2) * reach, numSamples); ++i)
        if (std::fabs(smoothed[i]) > std::fabs(smoothed[extension.loudest]))
            extension.loudest = i;

    // What stands out of the noise as a clear arrival does: the largest magnitude from a sample
    // on over a lobe (from a reading) or within reach of it (around a sound's energy), against
    // the noise of the window. Past the window the recording meets the inverse sweep only in
    // part and its noise fades: the median of the whole extension lies some 13 dB under the
    // window's noise, over which a noise peak just past the window would stand out.
    const double gain = std::pow(10.0, minimumLevelAboveNoise / 20.0);
    const double clear = sampledMedianMagnitude(smoothed, std::min(window, numSamples)) * gain;
    const auto largest = [&](unsigned long long from, unsigned long long to) {
        double m = 0.0;
        for (unsigned long long i = from; i < std::min<unsigned long long>(to, numSamples); ++i)
            m = std::max(m, std::fabs(smoothed[i]));
        return m;
    };
    const double arrivalSound = largest(extension.arrival, extension.arrival + std::max(lobe, 1UL) + 1);
    extension.arrivalStandsOut = arrivalSound >= clear;
    extension.readOnACutSound = arrivalSound < soundAtEnd * unitPeak * std::pow(10.0, -minimumLevelAboveNoise / 20.0);

    // The sound the extended reading lands on ends where the response falls back under the
    // threshold; the loudest sound past the window and beyond it is another sound.
    unsigned long long end = extension.arrival;
    while (end + 1 < numSamples && std::fabs(smoothed[end + 1]) > threshold)
        ++end;
    const unsigned long long loudest = extension.loudest;
    extension.loudestApartPastWindow = loudest >= window && loudest > end + reach
                                       && largest(loudest - reach, loudest + reach + 1) >= clear;
    extension.readOnAPulse =
        isWholePulse(smoothed, numSamples, SweepDeconvolution::FindTimeOfArrival(smoothed, std::min(window, numSamples)),
                     std::max(lobe, 1UL), reach);

    // The last sound a reading could mark and that stands out of the noise; when nothing stands
    // out, a sound may lie anywhere.
    const double audible = std::max(threshold, sampledMedianMagnitude(smoothed, numSamples) * gain);
    extension.lastSound = numSamples - 1;
    if (peak > audible && soundAtEnd == 0.0)
        while (extension.lastSound > 0 && std::fabs(smoothed[extension.lastSound]) <= audible)
            --extension.lastSound;
    return extension;
}

ArrivalJudge::Verdict ArrivalJudge::Judge(const float* response, unsigned long numSamples, unsigned long long arrival,
                                          const Extension& extension, unsigned long lobe)
{
    Verdict verdict;
    lobe = std::max(lobe, 1UL);
    magnitudes.Resize(numSamples);
    float* m = magnitudes.Data();
    float peak = 0.0f;
    for (unsigned long i = 0; i < numSamples; ++i)
    {
        m[i] = std::fabs(response[i]);
        peak = std::max(peak, m[i]);
    }
    if (peak == 0.0f && extension.silent)
    {
        verdict.finding = Finding::silent;
        verdict.levelAboveNoise = -std::numeric_limits<double>::infinity();
        return verdict;
    }

    float sound = 0.0f;
    float floor = 0.0f;
    if (numSamples > 0)
    {
        const unsigned long first = static_cast<unsigned long>(std::min<unsigned long long>(arrival, numSamples - 1));
        sound = *std::max_element(m + first, m + std::min(numSamples, first + lobe + 1));
        float* const middle = m + numSamples / 2;
        std::nth_element(m, middle, m + numSamples);
        floor = *middle;
    }
    verdict.levelAboveNoise = floor > 0.0f ? 20.0 * std::log10(static_cast<double>(sound) / static_cast<double>(floor))
                                           : std::numeric_limits<double>::infinity();

    // Late when the extended response reads a sound that stands out elsewhere, holds a louder
    // one apart from a reading that is not a whole pulse past the window, or the reading lies on
    // what a cut sound leaves. Otherwise a sound that began before the sweep and stands out,
    // clearly louder than the reading's, may have set it (the window holds its pulse's tail);
    // else a reading on noise is weak.
    const double clear = static_cast<double>(floor) * std::pow(10.0, minimumLevelAboveNoise / 20.0);
    if ((distance(arrival, extension.arrival) > maximumDisagreement && extension.arrivalStandsOut)
        || (extension.loudestApartPastWindow && !extension.readOnAPulse) || extension.readOnACutSound)
        verdict.finding = Finding::late;
    else if (extension.earlierSound > earlierThanTheReading * static_cast<double>(sound)
             && extension.earlierSound >= clear)
        verdict.finding = Finding::earlier;
    else if (verdict.levelAboveNoise < minimumLevelAboveNoise)
        verdict.finding = Finding::weak;
    return verdict;
}

kel::String ArrivalJudge::Describe(unsigned int speakerNumber, const Verdict& verdict)
{
    kel::String reason;
    switch (verdict.finding)
    {
    case Finding::clear:
        return {};
    case Finding::silent:
        reason = "it is silent";
        break;
    case Finding::weak:
        reason = kel::String("peak ") << kel::String(verdict.levelAboveNoise, 1U) << " dB above the noise";
        break;
    case Finding::late:
        reason = "it arrives after the end of the sweep";
        break;
    case Finding::earlier:
        reason = "a sound that began before its sweep reaches its recording";
        break;
    }
    return kel::String("loudspeaker ") << kel::String(speakerNumber) << ": no clear arrival in its response (" << reason
                                       << "): its delays are unreliable";
}
} // namespace Vorn
