#include "dsp/KelRealFFTMac.h"

#include "dsp/KelFFTSetup.h"

#include "VdspFft.h"

namespace kel
{
template <typename T>
struct RealFFTMac<T>::Pimpl
{
    unsigned int halfSize = 0;
    FFTSetup setup{FFTSetup::Kind::real};
    T inverseScale = 1;
};

template <typename T>
RealFFTMac<T>::RealFFTMac(unsigned int N) : pimpl(std::make_unique<Pimpl>())
{
    SetSize(N, true);
}

template <typename T>
RealFFTMac<T>::~RealFFTMac() = default;

template <typename T>
void RealFFTMac<T>::SetSize(unsigned int N, bool force)
{
    Pimpl& p = *pimpl;
    if (N == p.setup.GetSize() && !force)
        return;
    p.setup.Prepare(N, "RealFFTMac::SetSize", force);
    p.halfSize = N / 2;
    p.inverseScale = T(1) / static_cast<T>(N);
}

template <typename T>
unsigned int RealFFTMac<T>::GetSize() const noexcept
{
    return pimpl->setup.GetSize();
}

template <typename T>
void RealFFTMac<T>::fft(Complex<T>* out, const T* in, T scale)
{
    const Pimpl& p = *pimpl;
    // Bins 0 .. N/2 from the platform, the upper half as their conjugates.
    vdspRealForwardD(p.setup.Get(), in, reinterpret_cast<double*>(out), 2 * scale);
    const unsigned int N = p.setup.GetSize();
    for (unsigned int k = 1; k < p.halfSize; ++k)
        out[N - k] = Complex<T>{out[k].real, -out[k].imag};
}

template <typename T>
void RealFFTMac<T>::ifft(T* out, const Complex<T>* in)
{
    const Pimpl& p = *pimpl;
    vdspRealInverseD(p.setup.Get(), reinterpret_cast<const double*>(in), out, p.inverseScale);
}

template class RealFFTMac<double>;
} // namespace kel
