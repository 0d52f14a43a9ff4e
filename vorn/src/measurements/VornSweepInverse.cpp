#include "measurements/VornSweep.h"

#include "dsp/KelFrequencyInversion.h"

#include <algorithm>
#include <cmath>

namespace Vorn
{
double Sweep::GetInversePassBandWeight(double frequency) const noexcept
{
    if (frequency <= f1)
        return 1.0;
    // 6 pi log2(f / f1) runs from 0 to pi over one sixth of an octave.
    constexpr double sixthOfOctave = 1.122462048309373; // 2^(1/6)
    if (frequency >= sixthOfOctave * f1)
        return 0.0;
    constexpr double sixPi = 18.84955592153876;
    return 0.5 * (1.0 + std::cos(sixPi * std::log2(frequency / f1)));
}

template <typename T>
void Sweep::GenerateInverse(kel::Vector<T>& inverse, const kel::Vector<T>& sweep, double samplerate,
                            kel::FrequencyInversion<T>& inversion) const
{
    const unsigned long N = 2 * sweep.Size();
    // Every value is written: the storage of an earlier, longer inverse is let go first.
    if (inverse.Capacity() > N)
        kel::Vector<T>().SwapWith(inverse);
    inverse.Resize(N);
    if (N == 0)
        return;

    // Bins 0 .. N/2 at k x samplerate / N: the mean of |X|^2 is taken from f0 to f1, and added
    // to the denominator in proportion to 1 - W above f1.
    const unsigned long numBins = N / 2 + 1;
    kel::Vector<T> profile;
    profile.Resize(numBins);
    unsigned long first = numBins;
    unsigned long last = 0;
    const double binWidth = samplerate / static_cast<double>(N);
    for (unsigned long k = 0; k < numBins; ++k)
    {
        const double f = static_cast<double>(k) * binWidth;
        profile[k] = static_cast<T>(1.0 - GetInversePassBandWeight(f));
        if (f >= f0 && f <= f1)
        {
            first = std::min(first, k);
            last = k;
        }
    }

    typename kel::FrequencyInversion<T>::Regularisation regularisation;
    regularisation.profile = profile.Data();
    regularisation.first = first;
    regularisation.last = last;
    inversion.process(inverse.Data(), N, sweep.Data(), sweep.Size(), &regularisation);
}

template <typename T>
void Sweep::GenerateInverse(kel::Vector<T>& inverse, const kel::Vector<T>& sweep, double samplerate) const
{
    kel::FrequencyInversion<T> inversion(sweep.IsEmpty() ? 2 : 2 * sweep.Size());
    GenerateInverse(inverse, sweep, samplerate, inversion);
}

template void Sweep::GenerateInverse<double>(kel::Vector<double>&, const kel::Vector<double>&, double,
                                             kel::FrequencyInversion<double>&) const;
template void Sweep::GenerateInverse<double>(kel::Vector<double>&, const kel::Vector<double>&, double) const;
} // namespace Vorn
