#pragma once

#include "containers/KelVector.h"
#include "dsp/KelComplexArray.h"
#include "dsp/KelRealFFTMac.h"

namespace kel
{
/**
    The inverse of a signal in the frequency domain: the signal zero-padded (or cut) to N
    points, transformed, every bin X replaced by conj(X) / |X|^2 (1/X; a zero bin stays zero),
    and transformed back. No band limits, smoothing or fades. N is a power of two; the transform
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

    /** out: the N-sample inverse of the first min(n, N) samples of in; out may be in. */
    void process(T* out, unsigned long N, const T* in, unsigned long n);

private:
    void resize(unsigned long N);

    RealFFTMac<T> transform;
    ComplexArray<T> spectrum;
    Vector<T> inputBuffer;
};
} // namespace kel
