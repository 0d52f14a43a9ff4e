#pragma once

#include "containers/KelVector.h"
#include "dsp/KelComplexArray.h"
#include "dsp/KelRealFFTMac.h"

namespace kel
{
/**
    The inverse of a signal in the frequency domain: the signal zero-padded (or cut) to N
    points, transformed, every bin X replaced by conj(X) / |X|^2 (1/X; a zero bin stays zero),
    and transformed back. No band limits, smoothing or fades (an optional regularisation adds to
    the denominators). N is a power of two; the transform
    and buffers are kept while N stays the same.
*/
template <typename T>
class FrequencyInversion
{
public:
    explicit FrequencyInversion(unsigned long N);
    ~FrequencyInversion();

    FrequencyInversion(const FrequencyInversion&) = delete;
    FrequencyInversion& operator=(const FrequencyInversion&) = delete;

    /**
        A regularised inversion: the denominator of bin k (0 .. N/2) becomes
        |X_k|^2 + m profile[k], m the mean of |X|^2 over the bins first .. last (0 when that
        range holds no bin up to N/2). The profile has N/2 + 1 values.
    */
    struct Regularisation
    {
        const T* profile = nullptr;
        unsigned long first = 0;
        unsigned long last = 0;
    };

    /**
        out: the N-sample inverse of the first min(n, N) samples of in; out may be in. Without a
        regularisation every bin is inverted exactly.
    */
    void process(T* out, unsigned long N, const T* in, unsigned long n,
                 const Regularisation* regularisation = nullptr);

private:
    void resize(unsigned long N);

    RealFFTMac<T> transform;
    ComplexArray<T> spectrum;
    Vector<T> inputBuffer;
};
} // namespace kel
