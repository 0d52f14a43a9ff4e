#include "dsp/KelNoiseLevelEstimator.h"

#include <cmath>
#include <limits>

namespace kel
{
template <typename T>
NoiseLevelEstimator<T>::NoiseLevelEstimator(VectorSpan<const T> s)
    : samples(s), noiseLevel(std::numeric_limits<T>::quiet_NaN()), maximumLevel(std::numeric_limits<T>::quiet_NaN()),
      dynamic(std::numeric_limits<T>::quiet_NaN())
{
    update();
}

template <typename T>
void NoiseLevelEstimator<T>::update()
{
    const unsigned long n = samples.Size();
    if (n == 0)
        return;

    // From the last sample backwards, j = 0 .. n - 1: the energy e, its running sum c, the mean
    // m = c / (j + 1) and the criterion q = m / (j + 1), both through r = 1 / (j + 1). The noise
    // is the mean where q is first smallest, NaNs passed over (index 0 of the search when none
    // is below infinity); the first samples from the end are too few for a mean, so the search
    // starts at index 5. The peak energy passes NaNs over too (-inf when all are NaN).
    const T* x = samples.Data();
    const unsigned long first = n > 5 ? 5 : 0;
    T cumulative = 0;
    T largestEnergy = -std::numeric_limits<T>::infinity();
    T smallest = std::numeric_limits<T>::infinity();
    T noiseEnergy = 0;
    for (unsigned long j = 0; j < n; ++j)
    {
        const T sample = x[n - 1 - j];
        const T energy = sample * sample;
        cumulative += energy;
        largestEnergy = energy > largestEnergy ? energy : largestEnergy;
        if (j < first)
            continue;
        const T r = T(1) / static_cast<T>(j + 1);
        const T mean = r * cumulative;
        const T criterion = r * mean;
        if (j == first)
            noiseEnergy = mean;
        if (criterion < smallest)
        {
            smallest = criterion;
            noiseEnergy = mean;
        }
    }
    noiseLevel = std::sqrt(noiseEnergy);
    maximumLevel = std::sqrt(largestEnergy);
    const T floor = T(1.1920929e-07); // 2^-23
    if (noiseLevel < floor)
        noiseLevel = floor;
    dynamic = maximumLevel / noiseLevel;
}

template class NoiseLevelEstimator<float>;
} // namespace kel
