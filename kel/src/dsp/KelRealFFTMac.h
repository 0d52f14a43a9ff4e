#pragma once

#include "math/KelComplex.h"

#include <memory>

namespace kel
{
/**
    The real FFT of a power-of-two size N (1 included) on the platform's transform.

    fft gives the full spectrum of N bins, 2 * scale * DFT(in) (callers pass 0.5 for the exact
    DFT), conjugate-symmetric; ifft reads bins 0 .. N/2 only (the imaginary parts of bins 0 and
    N/2 are taken as zero) and gives their inverse DFT scaled by 1/N, so fft (scale 0.5) then
    ifft returns the input. The set-up and its buffers are made when the size changes and reused
    otherwise: transforms of one size allocate nothing. One thread uses an object at a time.
*/
template <typename T>
class RealFFTMac
{
public:
    /** Prepares size N (forced); see SetSize for the sizes refused. */
    explicit RealFFTMac(unsigned int N);
    ~RealFFTMac();

    RealFFTMac(const RealFFTMac&) = delete;
    RealFFTMac& operator=(const RealFFTMac&) = delete;

    /**
        Prepares size N unless it is the current size and force is false. A size that is 0 or
        not a power of two raises kel::Exception; the object then keeps its previous size.
    */
    void SetSize(unsigned int N, bool force);
    unsigned int GetSize() const noexcept;

    /** in: N samples; out: N bins, 2 * scale * DFT(in). in and out do not overlap. */
    void fft(Complex<T>* out, const T* in, T scale);
    /** in: bins 0 .. N/2 (the others are not read); out: N samples. in and out do not overlap. */
    void ifft(T* out, const Complex<T>* in);

private:
    struct Pimpl;
    std::unique_ptr<Pimpl> pimpl;
};
} // namespace kel
