#include "measurements/VornArrivalJudge.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Vorn
{
ArrivalJudge::Verdict ArrivalJudge::Judge(const float* response, unsigned long numSamples, const float* past,
                                          unsigned long numPast, unsigned long long arrival, unsigned long lobe)
{
    Verdict verdict;
    lobe = std::max(lobe, 1UL);
    const unsigned long total = numSamples + numPast;
    magnitudes.Resize(total);
    float* m = magnitudes.Data();
    for (unsigned long i = 0; i < numSamples; ++i)
        m[i] = std::fabs(response[i]);
    for (unsigned long i = 0; i < numPast; ++i)
        m[numSamples + i] = std::fabs(past[i]);
    const unsigned long peak = static_cast<unsigned long>(std::max_element(m, m + total) - m);
    if (numSamples == 0 || m[peak] == 0.0f)
    {
        verdict.finding = Finding::silent;
        verdict.levelAboveNoise = -std::numeric_limits<double>::infinity();
        return verdict;
    }

    const unsigned long first = static_cast<unsigned long>(std::min<unsigned long long>(arrival, numSamples - 1));
    const unsigned long last = std::min(total, first + lobe + 1);
    const float sound = *std::max_element(m + first, m + last);

    float* const middle = m + numSamples / 2;
    std::nth_element(m, middle, m + numSamples);
    const float floor = *middle;
    verdict.levelAboveNoise = floor > 0.0f ? 20.0 * std::log10(static_cast<double>(sound) / static_cast<double>(floor))
                                           : std::numeric_limits<double>::infinity();

    // The arrival is read on the rising edge of a sound, within a lobe before its peak.
    if (peak >= numSamples && peak - first > 2 * lobe)
        verdict.finding = Finding::late;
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
    }
    return kel::String("loudspeaker ") << kel::String(speakerNumber) << ": no clear arrival in its response (" << reason
                                       << "): its delays are unreliable";
}
} // namespace Vorn
