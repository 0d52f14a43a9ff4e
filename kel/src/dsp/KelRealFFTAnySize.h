#pragma once

#include "containers/KelVector.h"
#include "dsp/KelChripZTransform.h"
#include "dsp/KelRealFFTMac.h"

#include <memory>

namespace kel
{
/**
    The exact DFT of N real samples for any N >= 1: the power-of-two real transform when N is a
    power of two, the chirp-Z transform otherwise, and the one-term sum for N = 1. Each transform
    is made on first need and kept for the life of the object.
*/
template <typename T>
class RealFFTAnySize
{
public:
    explicit RealFFTAnySize(unsigned int N);
    ~RealFFTAnySize();

    RealFFTAnySize(const RealFFTAnySize&) = delete;
    RealFFTAnySize& operator=(const RealFFTAnySize&) = delete;

    /** Prepares the transform for the current size (N = 0 raises). */
    void initialize();

    /** Takes N and prepares it; on failure the previous size stays. */
    void SetSize(unsigned int N);
    unsigned int GetSize() const noexcept { return size; }

    /** N samples in, the N bins of their DFT out; in and out do not overlap. */
    void fft(Complex<T>* out, const T* in);

    /** The zero-padding buffer of callers that transform shorter or longer inputs. */
    Vector<T>& GetWorkVector() noexcept { return workVector; }

private:
    unsigned int size;
    std::unique_ptr<RealFFTMac<T>> powerOfTwoTransform;
    std::unique_ptr<ChripZTransform<T>> chirpZTransform;
    Vector<T> workVector;
};
} // namespace kel
