#include "dsp/KelTimeDomainToMagnitude.h"

#include <cmath>

namespace kel
{
template <typename T>
void TimeDomainToMagnitude<T>::Process(MagnitudeSpectrum<T>& out, const MonoImpulseResponse<T>& response,
                                       unsigned int N)
{
    converter.process(transferFunction, response.samples.Data(), response.samples.Size(), N);
    sampleRate = response.sampleRate;
    const unsigned long K = transferFunction.Size() / 2;
    out.magnitudes.Resize(K + 1);
    const T floor = T(2.220446049250313e-16);
    for (unsigned long k = 0; k <= K; ++k)
    {
        const Complex<T>& X = transferFunction[k];
        const T m = std::sqrt(X.real * X.real + X.imag * X.imag);
        out.magnitudes[k] = m < floor ? floor : m;
    }
}

template class TimeDomainToMagnitude<double>;
} // namespace kel
