#pragma once

#include <cstdint>

struct VdspFFTSetupD_;

namespace kel
{
/**
    The platform set-up of one power-of-two transform, real or complex, shared by the FFT
    wrappers of the library (their sources only: the platform header stays out of the library's
    headers). Prepare plans a new size and keeps the set-up while the size stays the same.
*/
class FFTSetup
{
public:
    enum class Kind
    {
        real,
        complex
    };

    explicit FFTSetup(Kind kind) noexcept : kind(kind) {}
    ~FFTSetup();

    FFTSetup(const FFTSetup&) = delete;
    FFTSetup& operator=(const FFTSetup&) = delete;

    /**
        Plans the transform of N points. N must be a power of two (1 included): 0 or any other
        size raises kel::Exception "FFT size is not a power of two : " and the size, one above
        32 bits "FFT size too large : " and the size; a set-up that cannot be made raises
        "out of memory". The previous set-up stays on failure; a set-up of size N stays as it
        is unless replan asks for a new one.
        owner names the calling operation in the exception's location.
    */
    void Prepare(uint64_t N, const char* owner, bool replan = false);

    VdspFFTSetupD_* Get() const noexcept { return setup; }
    /** 0 until prepared. */
    unsigned int GetSize() const noexcept { return size; }

    static bool IsPowerOfTwo(uint64_t N) noexcept { return N != 0 && (N & (N - 1)) == 0; }

private:
    Kind kind;
    VdspFFTSetupD_* setup = nullptr;
    unsigned int size = 0;
};
} // namespace kel
