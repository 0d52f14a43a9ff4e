#include "dsp/KelFrequencyInversion.h"

#include "common/KelException.h"
#include "math/KelArray.h"

#include <algorithm>
#include <climits>

namespace kel
{
namespace
{
unsigned int checkedSize(unsigned long N)
{
    if (N > UINT_MAX)
        throw Exception(String("FFT size too large : ") << String(N),
                        SourceLineInfo(String("FrequencyInversion")), true, false);
    return static_cast<unsigned int>(N);
}

/** conj(X) / (X conj(X) + r), the denominator 2^-52 where it is exactly zero. */
template <typename T>
inline Complex<T> invert(const Complex<T>& X, T r = T(0)) noexcept
{
    const T re = X.real;
    const T im = X.imag;
    T dr = re * re + im * im + r;
    const T di = im * re - im * re;
    if (dr == T(0) && di == T(0))
        dr = T(2.220446049250313e-16);
    if (di == T(0))
        return {re / dr, -im / dr};
    // Only reached for non-finite bins: the plain complex quotient.
    const T d = dr * dr + di * di;
    return {(re * dr - im * di) / d, (-im * dr - re * di) / d};
}
} // namespace

template <typename T>
FrequencyInversion<T>::FrequencyInversion(unsigned long N) : transform(checkedSize(N))
{
    spectrum.Resize(N);
    inputBuffer.Resize(N);
}

template <typename T>
FrequencyInversion<T>::~FrequencyInversion() = default;

template <typename T>
void FrequencyInversion<T>::resize(unsigned long N)
{
    // The buffers grow before the transform changes and shrink after: whatever fails, they
    // hold at least the transform's size.
    const unsigned int size = checkedSize(N);
    if (N > spectrum.Size())
    {
        spectrum.Resize(N);
        inputBuffer.Resize(N);
    }
    transform.SetSize(size, false);
    spectrum.Resize(N);
    inputBuffer.Resize(N);
}

template <typename T>
void FrequencyInversion<T>::process(T* out, unsigned long N, const T* in, unsigned long n,
                                    const Regularisation* regularisation)
{
    if (N != transform.GetSize())
        resize(N);
    Array::ZeroPad(inputBuffer.Data(), in, n, N);
    transform.fft(spectrum.Data(), inputBuffer.Data(), T(0.5));
    // The inverse transform reads bins 0 .. N/2 only.
    Complex<T>* X = spectrum.Data();
    if (regularisation == nullptr)
    {
        for (unsigned long k = 0; k <= N / 2; ++k)
            X[k] = invert(X[k]);
    }
    else
    {
        const unsigned long last = std::min(regularisation->last, N / 2);
        T m = T(0);
        if (regularisation->first <= last)
        {
            for (unsigned long k = regularisation->first; k <= last; ++k)
                m += X[k].real * X[k].real + X[k].imag * X[k].imag;
            m /= static_cast<T>(last - regularisation->first + 1);
        }
        const T* profile = regularisation->profile;
        for (unsigned long k = 0; k <= N / 2; ++k)
            X[k] = invert(X[k], m * profile[k]);
    }
    transform.ifft(out, X);
}

template class FrequencyInversion<double>;
} // namespace kel
