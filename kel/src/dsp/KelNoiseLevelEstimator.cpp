#include "dsp/KelNoiseLevelEstimator.h"

#include "math/KelArray.h"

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
    reversedEnergies.Resize(n);
    cumulativeEnergies.Resize(n);
    meanEnergies.Resize(n);
    stoppingCriterion.Resize(n);
    T* e = reversedEnergies.Data();
    T* c = cumulativeEnergies.Data();
    T* m = meanEnergies.Data();
    T* q = stoppingCriterion.Data();

    for (unsigned long j = 0; j < n; ++j)
    {
        const T x = samples[n - 1 - j];
        e[j] = x * x;
    }
    c[0] = e[0];
    for (unsigned long i = 1; i < n; ++i)
        c[i] = c[i - 1] + e[i];
    for (unsigned long i = 0; i < n; ++i)
    {
        const T r = T(1) / static_cast<T>(i + 1);
        m[i] = r * c[i];
        q[i] = r * m[i];
    }

    // The first samples from the end are too few for a mean: the search starts at index 5.
    const unsigned long first = n > 5 ? 5 : 0;
    const unsigned long found = first + Array::GetIndexOfMinimumValue(q + first, n - first);
    noiseLevel = std::sqrt(m[found]);
    maximumLevel = std::sqrt(Array::GetMaximumValue(e, n));
    const T floor = T(1.1920929e-07); // 2^-23
    if (noiseLevel < floor)
        noiseLevel = floor;
    dynamic = maximumLevel / noiseLevel;
}

template class NoiseLevelEstimator<float>;
} // namespace kel
