#include "dsp/KelComplexFFTMac.h"

#include "dsp/KelFFTSetup.h"

#include "VdspFft.h"

namespace kel
{
template <typename T>
struct ComplexFFTMac<T>::Pimpl
{
    FFTSetup setup{FFTSetup::Kind::complex};
    T inverseScale = 1;
};

template <typename T>
ComplexFFTMac<T>::ComplexFFTMac(unsigned int N) : pimpl(std::make_unique<Pimpl>())
{
    SetSize(N, true);
}

template <typename T>
ComplexFFTMac<T>::~ComplexFFTMac() = default;

template <typename T>
void ComplexFFTMac<T>::SetSize(unsigned int N, bool force)
{
    Pimpl& p = *pimpl;
    if (N == p.setup.GetSize() && !force)
        return;
    p.setup.Prepare(N, "ComplexFFTMac::SetSize", force);
    p.inverseScale = T(1) / static_cast<T>(N);
}

template <typename T>
unsigned int ComplexFFTMac<T>::GetSize() const noexcept
{
    return pimpl->setup.GetSize();
}

template <typename T>
void ComplexFFTMac<T>::fft(Complex<T>* out, const Complex<T>* in)
{
    vdspComplexForwardD(pimpl->setup.Get(), reinterpret_cast<const double*>(in), reinterpret_cast<double*>(out));
}

template <typename T>
void ComplexFFTMac<T>::ifft(Complex<T>* out, const Complex<T>* in)
{
    vdspComplexInverseD(pimpl->setup.Get(), reinterpret_cast<const double*>(in), reinterpret_cast<double*>(out),
                        pimpl->inverseScale);
}

template class ComplexFFTMac<double>;
} // namespace kel
