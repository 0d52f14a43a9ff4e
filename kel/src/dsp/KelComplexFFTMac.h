#pragma once

#include "math/KelComplex.h"

#include <memory>

namespace kel
{
/**
    The complex FFT of a power-of-two size N (1 included) on the platform's transform: fft is
    the unscaled DFT, ifft the inverse scaled by 1/N. out may be in (in place). The set-up is
    made when the size changes and reused otherwise. One thread uses an object at a time.
*/
template <typename T>
class ComplexFFTMac
{
public:
    /** Prepares size N (forced); see SetSize for the sizes refused. */
    explicit ComplexFFTMac(unsigned int N);
    ~ComplexFFTMac();

    ComplexFFTMac(const ComplexFFTMac&) = delete;
    ComplexFFTMac& operator=(const ComplexFFTMac&) = delete;

    /**
        Prepares size N unless it is the current size and force is false. A size that is 0 or
        not a power of two raises kel::Exception; the object then keeps its previous size.
    */
    void SetSize(unsigned int N, bool force);
    unsigned int GetSize() const noexcept;

    /** N values in, N values out. */
    void fft(Complex<T>* out, const Complex<T>* in);
    void ifft(Complex<T>* out, const Complex<T>* in);

private:
    struct Pimpl;
    std::unique_ptr<Pimpl> pimpl;
};
} // namespace kel
