#include "VdspFft.h"

#include <fftw3.h>

#include <sys/mman.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

struct VdspFFTSetupD_
{
    bool real = false;
    unsigned int n = 0;
    // Real: forward = r2c from data into spectrum, inverse = c2r from spectrum into data.
    // Complex: both in place on data (one plan per direction, so that every array gives the
    // same values); spectrum is not used.
    fftw_plan forward = nullptr;
    fftw_plan inverse = nullptr;
    double* data = nullptr;
    fftw_complex* spectrum = nullptr;
    size_t dataBytes = 0;
    size_t spectrumBytes = 0;
};

namespace
{
/** The FFTW planner is not reentrant: every plan is made and destroyed under this lock. */
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}

constexpr unsigned planFlags = FFTW_ESTIMATE;

/** FFTW's alignment for doubles is 16 bytes: such arrays run the plans made on our buffers. */
inline bool isAligned(const void* p)
{
    return (reinterpret_cast<uintptr_t>(p) & 15u) == 0;
}

inline fftw_complex* asComplex(double* p)
{
    return reinterpret_cast<fftw_complex*>(p);
}

/**
    The set-up's own arrays serve the planning (FFTW_ESTIMATE does not touch them) and the calls
    with unaligned arrays only. Large ones are mapped fresh: they take no memory until such a call
    writes them (heap memory could come back already written, from an earlier use).
*/
constexpr size_t mappedFrom = size_t(1) << 20;

void* allocateArray(size_t bytes)
{
    if (bytes < mappedFrom)
        return fftw_malloc(bytes);
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void freeArray(void* p, size_t bytes)
{
    if (p == nullptr)
        return;
    if (bytes < mappedFrom)
        fftw_free(p);
    else
        munmap(p, bytes);
}

void destroy(VdspFFTSetupD s)
{
    {
        std::lock_guard<std::mutex> guard(plannerLock());
        for (fftw_plan p : {s->forward, s->inverse})
            if (p != nullptr)
                fftw_destroy_plan(p);
    }
    freeArray(s->data, s->dataBytes);
    freeArray(s->spectrum, s->spectrumBytes);
    delete s;
}

VdspFFTSetupD create(unsigned int n, bool real)
{
    if (n == 0 || n > static_cast<unsigned int>(INT_MAX))
        return nullptr;
    VdspFFTSetupD s = new (std::nothrow) VdspFFTSetupD_;
    if (s == nullptr)
        return nullptr;
    s->real = real;
    s->n = n;
    const int size = static_cast<int>(n);
    s->dataBytes = sizeof(double) * (real ? n : 2 * size_t(n));
    s->data = static_cast<double*>(allocateArray(s->dataBytes));
    if (real)
    {
        s->spectrumBytes = sizeof(fftw_complex) * (n / 2 + 1);
        s->spectrum = static_cast<fftw_complex*>(allocateArray(s->spectrumBytes));
    }
    if (s->data != nullptr && (!real || s->spectrum != nullptr))
    {
        std::lock_guard<std::mutex> guard(plannerLock());
        if (real)
        {
            s->forward = fftw_plan_dft_r2c_1d(size, s->data, s->spectrum, planFlags);
            s->inverse = fftw_plan_dft_c2r_1d(size, s->spectrum, s->data, planFlags);
        }
        else
        {
            fftw_complex* a = asComplex(s->data);
            s->forward = fftw_plan_dft_1d(size, a, a, FFTW_FORWARD, planFlags);
            s->inverse = fftw_plan_dft_1d(size, a, a, FFTW_BACKWARD, planFlags);
        }
    }
    if (s->forward == nullptr || s->inverse == nullptr)
    {
        destroy(s);
        return nullptr;
    }
    return s;
}

void scaleValues(double* x, size_t count, double scale)
{
    if (scale == 1.0)
        return;
    for (size_t i = 0; i < count; ++i)
        x[i] *= scale;
}

/** A complex transform of the set-up's size in place on out (in copied there first). */
void runComplex(VdspFFTSetupD s, fftw_plan plan, const double* in, double* out)
{
    const size_t bytes = sizeof(fftw_complex) * s->n;
    if (isAligned(out))
    {
        if (in != out)
            std::memcpy(out, in, bytes);
        fftw_execute_dft(plan, asComplex(out), asComplex(out));
    }
    else
    {
        std::memcpy(s->data, in, bytes);
        fftw_execute_dft(plan, asComplex(s->data), asComplex(s->data));
        std::memcpy(out, s->data, bytes);
    }
}
} // namespace

extern "C" {

VdspFFTSetupD vdspCreateRealSetupD(unsigned int n)
{
    return create(n, true);
}

VdspFFTSetupD vdspCreateComplexSetupD(unsigned int n)
{
    return create(n, false);
}

void vdspDestroySetupD(VdspFFTSetupD setup)
{
    if (setup != nullptr)
        destroy(setup);
}

unsigned int vdspGetSizeD(VdspFFTSetupD setup)
{
    return setup->n;
}

void vdspRealForwardD(VdspFFTSetupD s, const double* in, double* out, double scale)
{
    const size_t n = s->n;
    const size_t bins = n / 2 + 1;
    double* source = const_cast<double*>(in); // an out-of-place r2c plan keeps its input
    if (!isAligned(in))
    {
        std::memcpy(s->data, in, sizeof(double) * n);
        source = s->data;
    }
    if (isAligned(out))
        fftw_execute_dft_r2c(s->forward, source, asComplex(out));
    else
    {
        fftw_execute_dft_r2c(s->forward, source, s->spectrum);
        std::memcpy(out, s->spectrum, sizeof(fftw_complex) * bins);
    }
    scaleValues(out, 2 * bins, scale);
    out[1] = 0.0;
    if (n % 2 == 0)
        out[2 * (bins - 1) + 1] = 0.0;
}

void vdspRealInverseD(VdspFFTSetupD s, const double* in, double* out, double scale)
{
    const size_t n = s->n;
    const size_t bins = n / 2 + 1;
    double* spectrum = reinterpret_cast<double*>(s->spectrum); // c2r overwrites its input: work on a copy
    if (scale == 1.0)
        std::memcpy(spectrum, in, sizeof(fftw_complex) * bins);
    else
        for (size_t i = 0; i < 2 * bins; ++i)
            spectrum[i] = in[i] * scale;
    spectrum[1] = 0.0;
    if (n % 2 == 0)
        spectrum[2 * (bins - 1) + 1] = 0.0;
    if (isAligned(out))
        fftw_execute_dft_c2r(s->inverse, s->spectrum, out);
    else
    {
        fftw_execute_dft_c2r(s->inverse, s->spectrum, s->data);
        std::memcpy(out, s->data, sizeof(double) * n);
    }
}

void vdspRealInverseOverwritingD(VdspFFTSetupD s, double* spectrum, double* out)
{
    if (!isAligned(spectrum) || !isAligned(out))
    {
        vdspRealInverseD(s, spectrum, out, 1.0);
        return;
    }
    const size_t n = s->n;
    spectrum[1] = 0.0;
    if (n % 2 == 0)
        spectrum[2 * (n / 2) + 1] = 0.0;
    fftw_execute_dft_c2r(s->inverse, asComplex(spectrum), out);
}

void vdspComplexForwardD(VdspFFTSetupD s, const double* in, double* out)
{
    runComplex(s, s->forward, in, out);
}

void vdspComplexInverseD(VdspFFTSetupD s, const double* in, double* out, double scale)
{
    runComplex(s, s->inverse, in, out);
    scaleValues(out, 2 * size_t(s->n), scale);
}

} // extern "C"
