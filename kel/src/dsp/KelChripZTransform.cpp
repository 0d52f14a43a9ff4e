#include "dsp/KelChripZTransform.h"

#include "common/KelException.h"

#include <cmath>
#include <cstdint>

namespace kel
{
template <typename T>
ChripZTransform<T>::ChripZTransform(unsigned int N) : transform(2)
{
    prepare(N);
}

template <typename T>
ChripZTransform<T>::~ChripZTransform() = default;

template <typename T>
unsigned int ChripZTransform<T>::GetConvolutionSize(unsigned int N)
{
    const uint64_t needed = N == 0 ? 1 : 2 * uint64_t(N) - 1;
    uint64_t M = 1;
    while (M < needed)
        M *= 2;
    if (M > UINT32_MAX)
        throw Exception(String("FFT size too large : ") << String(static_cast<unsigned long long>(M)),
                        SourceLineInfo(String("ChripZTransform")), true, false);
    return static_cast<unsigned int>(M);
}

template <typename T>
void ChripZTransform<T>::prepare(unsigned int N)
{
    const unsigned int M = GetConvolutionSize(N);
    work.Resize(M);
    kernel.Resize(M);
    chirp.Resize(N == 0 ? 0 : 2 * static_cast<unsigned long>(N) - 1);
    transform.SetSize(M, false);
}

template <typename T>
void ChripZTransform<T>::computeChirp(unsigned int N, bool forward)
{
    const unsigned long length = 2 * static_cast<unsigned long>(N) - 1;
    chirp.Resize(length);
    // e^(-+i pi m^2 / N) has period 2N in m^2: m^2 is reduced modulo 2N exactly, in integers
    // (|m| < N < 2^32, so m^2 < 2^64), and the phase kept within [-pi, pi].
    const uint64_t period = 2 * uint64_t(N);
    const T step = (forward ? T(-M_PI) : T(M_PI)) / static_cast<T>(N);
    for (unsigned long i = 0; i < length; ++i)
    {
        const uint64_t m = i < N ? N - 1 - i : i - (N - 1);
        const uint64_t r = (m * m) % period;
        const T phi = r > N ? -static_cast<T>(period - r) * step : static_cast<T>(r) * step;
        chirp[i] = Complex<T>{std::cos(phi), std::sin(phi)};
    }
    cachedLength = N;
    cachedDirection = forward;
}

template <typename T>
template <typename TIn>
void ChripZTransform<T>::processOptimized(Complex<T>* out, const TIn* x, unsigned int N, bool forward)
{
    if (N == 0)
        return;
    const unsigned int M = GetConvolutionSize(N);
    const unsigned long chirpLength = 2 * static_cast<unsigned long>(N) - 1;
    work.Resize(M);
    if (N != cachedLength || forward != cachedDirection)
        computeChirp(N, forward);
    const Complex<T>* W = chirp.Data();

    // The input weighted by the chirp, zero-padded to M.
    Complex<T>* A = work.Data();
    for (unsigned int n = 0; n < N; ++n)
    {
        const T v = static_cast<T>(x[n]);
        A[n] = Complex<T>{v * W[n + N - 1].real, v * W[n + N - 1].imag};
    }
    for (unsigned int n = N; n < M; ++n)
        A[n] = Complex<T>{0, 0};
    transform.SetSize(M, false);
    transform.fft(A, A);

    // The reciprocal chirp laid out linearly: index i stands for m = i - (N - 1).
    kernel.Resize(M);
    Complex<T>* B = kernel.Data();
    for (unsigned long i = 0; i < chirpLength; ++i)
    {
        const T re = W[i].real;
        const T im = W[i].imag;
        const T d = re * re + im * im;
        B[i] = Complex<T>{re / d, -im / d};
    }
    for (unsigned long i = chirpLength; i < M; ++i)
        B[i] = Complex<T>{0, 0};
    transform.fft(B, B);

    for (unsigned int k = 0; k < M; ++k)
        A[k] = ComplexProduct(A[k], B[k]);
    transform.ifft(A, A);

    for (unsigned int k = 0; k < N; ++k)
        out[k] = ComplexProduct(A[k + N - 1], W[k + N - 1]);
}

template class ChripZTransform<double>;
template void ChripZTransform<double>::processOptimized<double>(Complex<double>*, const double*, unsigned int, bool);
} // namespace kel
