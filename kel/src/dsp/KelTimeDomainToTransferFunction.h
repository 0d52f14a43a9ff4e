#pragma once

#include "dsp/KelComplexArray.h"
#include "dsp/KelRealFFTAnySize.h"

namespace kel
{
/** The DFT of a signal at any length N, zero-padded or cut to N samples. */
template <typename T>
class TimeDomainToTransferFunction
{
public:
    TimeDomainToTransferFunction();
    ~TimeDomainToTransferFunction();

    TimeDomainToTransferFunction(const TimeDomainToTransferFunction&) = delete;
    TimeDomainToTransferFunction& operator=(const TimeDomainToTransferFunction&) = delete;

    /** out = the N bins of the DFT of the first min(n, N) samples of x padded with zeros to N
        (N = 0 raises kel::Exception). */
    void process(ComplexArray<T>& out, const T* x, unsigned long n, unsigned int N);

private:
    RealFFTAnySize<T> transform;
};
} // namespace kel
