#pragma once

#include "dsp/KelComplexArray.h"
#include "dsp/KelMagnitudeSpectrum.h"
#include "dsp/KelMonoImpulseResponse.h"
#include "dsp/KelTimeDomainToTransferFunction.h"

namespace kel
{
/** The magnitude spectrum of an impulse response at any FFT length. */
template <typename T>
class TimeDomainToMagnitude
{
public:
    TimeDomainToMagnitude() = default;

    /**
        out's magnitudes = |X[k]| for k = 0 .. N/2, each at least 2^-52, X the N-point DFT of
        the response (zero-padded or cut to N). The response's sample rate becomes this
        converter's; out's sample rate is left as it is.
    */
    void Process(MagnitudeSpectrum<T>& out, const MonoImpulseResponse<T>& response, unsigned int N);

    const ComplexArray<T>& GetTransferFunction() const noexcept { return transferFunction; }
    double GetSampleRate() const noexcept { return sampleRate; }

private:
    ComplexArray<T> transferFunction;
    double sampleRate = 44100.0;
    TimeDomainToTransferFunction<T> converter;
};
} // namespace kel
