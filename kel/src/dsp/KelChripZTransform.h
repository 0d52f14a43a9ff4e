#pragma once

#include "dsp/KelComplexArray.h"
#include "dsp/KelComplexFFTMac.h"

namespace kel
{
/**
    The chirp-Z (Bluestein) transform of N real samples for any N >= 1: the DFT as a linear
    convolution of the input, weighted by a chirp, with the reciprocal chirp, computed by complex
    power-of-two transforms of M points, M the smallest power of two >= 2N - 1. The chirp is kept
    while N and the direction stay the same.
*/
template <typename T>
class ChripZTransform
{
public:
    /** Sizes the work and the complex transform for N. */
    explicit ChripZTransform(unsigned int N);
    ~ChripZTransform();

    ChripZTransform(const ChripZTransform&) = delete;
    ChripZTransform& operator=(const ChripZTransform&) = delete;

    /**
        out[k] = sum over n of x[n] e^(-+2 pi i k n / N) for k = 0 .. N - 1 (minus when forward),
        unscaled. N samples in, N bins out; N = 0 writes nothing.
    */
    template <typename TIn>
    void processOptimized(Complex<T>* out, const TIn* x, unsigned int N, bool forward);

    /** Sizes the work sequence, the kernel, the chirp and the complex transform for N. */
    void prepare(unsigned int N);

    /** M for N: the smallest power of two >= 2N - 1 (1 for N = 0); raises above 32 bits. */
    static unsigned int GetConvolutionSize(unsigned int N);

private:
    void computeChirp(unsigned int N, bool forward);

    ComplexArray<T> chirp;
    ComplexArray<T> work;
    ComplexArray<T> kernel;
    ComplexFFTMac<T> transform;
    unsigned int cachedLength = 0;
    bool cachedDirection = true;
};
} // namespace kel
