#include "dsp/KelRealFFTAnySize.h"

#include <cmath>

namespace kel
{
namespace
{
/** As the transforms count it: 0 is a power of two too (and is refused by the transform). */
bool isPowerOfTwo(unsigned int N) noexcept
{
    return (N & (0u - N)) == N;
}
} // namespace

template <typename T>
RealFFTAnySize<T>::RealFFTAnySize(unsigned int N) : size(N)
{
    initialize();
}

template <typename T>
RealFFTAnySize<T>::~RealFFTAnySize() = default;

template <typename T>
void RealFFTAnySize<T>::initialize()
{
    if (isPowerOfTwo(size))
    {
        if (powerOfTwoTransform == nullptr)
            powerOfTwoTransform = std::make_unique<RealFFTMac<T>>(size);
        powerOfTwoTransform->SetSize(size, false);
    }
    else
    {
        if (chirpZTransform == nullptr)
            chirpZTransform = std::make_unique<ChripZTransform<T>>(size);
        chirpZTransform->prepare(size);
    }
}

template <typename T>
void RealFFTAnySize<T>::SetSize(unsigned int N)
{
    const unsigned int previous = size;
    size = N;
    try
    {
        initialize();
    }
    catch (...)
    {
        size = previous;
        throw;
    }
}

template <typename T>
void RealFFTAnySize<T>::fft(Complex<T>* out, const T* in)
{
    if (size == 1)
    {
        // The one-term sum: in[0] e^(-0i) added to (0, 0).
        const T c = std::cos(-T(0));
        const T s = std::sin(-T(0));
        out[0] = Complex<T>{T(0) + in[0] * c, T(0) + in[0] * s};
    }
    else if (isPowerOfTwo(size))
        powerOfTwoTransform->fft(out, in, T(0.5));
    else
        chirpZTransform->processOptimized(out, in, size, true);
}

template class RealFFTAnySize<double>;
} // namespace kel
