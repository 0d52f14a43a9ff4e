#pragma once

#include "math/KelComplex.h"

#include <atomic>
#include <cstdint>

namespace kel
{
/** The instruction sets the array kernels are built for, narrowest first. */
enum class ArrayInstructionSet
{
    Baseline, ///< portable loops (SSE2 on x86-64)
    Avx2,     ///< 256-bit vectors
    Avx512    ///< 512-bit vectors (AVX-512F)
};

/**
    The inner loops of Array for one instruction set. Every set gives the same bits for the same
    input: the element-wise operations are the same IEEE operations, the searches keep their
    rules whatever the order, and the sums split into the same lanes and combine them in the same
    tree (see Array).

    Array takes the widest set that this build has and the processor and the system support,
    chosen on first use without a lock; a set can be forced (to check each one against the same
    expectations).
*/
struct ArrayKernels
{
    /** Lanes of the sums: element i goes to lane i % lanes, lanes combine pairwise in halves. */
    static constexpr int floatLanes = 64;
    static constexpr int doubleLanes = 32;

    void (*fillF)(float* x, float v, uint64_t n);
    void (*fillD)(double* x, double v, uint64_t n);
    void (*addD)(double* x, double c, uint64_t n);
    /** x[i] *= y[i]; y may be x. */
    void (*mulF)(float* x, const float* y, uint64_t n);
    void (*mulD)(double* x, const double* y, uint64_t n);
    /** d[i] = s[i] * c and d[i] = -s[i]; d may be s. */
    void (*scaleF)(float* d, const float* s, float c, uint64_t n);
    void (*scaleD)(double* d, const double* s, double c, uint64_t n);
    /** x[i] *= c: scale with d = s, taking the arguments of an operation in place as they come. */
    void (*scaleInPlaceF)(float* x, float c, uint64_t n);
    void (*scaleInPlaceD)(double* x, double c, uint64_t n);
    void (*negateF)(float* d, const float* s, uint64_t n);
    void (*negateD)(double* d, const double* s, uint64_t n);
    float (*dotF)(const float* a, const float* b, uint64_t n);
    double (*dotD)(const double* a, const double* b, uint64_t n);
    double (*sumD)(const double* x, uint64_t n);
    /** Largest value, NaNs passed over, -infinity when there is none; a zero's sign is not settled. */
    float (*maxF)(const float* x, uint64_t n);
    double (*maxD)(const double* x, uint64_t n);
    /** Largest absolute value, NaNs passed over, 0 when there is none. */
    float (*maxMagnitudeF)(const float* x, uint64_t n);
    /** Index of the first smallest value, NaNs passed over; 0 when no value is below +infinity. */
    uint64_t (*indexOfMinimumF)(const float* x, uint64_t n);
    void (*doubleToSingle)(float* d, const double* s, uint64_t n);
    void (*singleToDouble)(double* d, const float* s, uint64_t n);
    void (*fillRealPart)(Complex<double>* x, double v, uint64_t n);

    /** The kernels in use (chosen on the first call). */
    static const ArrayKernels& Active() noexcept
    {
        const ArrayKernels* kernels = active.load(std::memory_order_acquire);
        return kernels != nullptr ? *kernels : choose();
    }

    /** The widest set this build has and this processor runs. */
    static ArrayInstructionSet Best() noexcept;

    /** The kernels of one set; null when this build or this processor lacks it. */
    static const ArrayKernels* Find(ArrayInstructionSet set) noexcept;

    /** Puts one set in use; false (nothing changed) when it is not available here. */
    static bool Use(ArrayInstructionSet set) noexcept;

private:
    static const ArrayKernels& choose() noexcept;

    /** The kernels in use; null until the first call chooses them. */
    static std::atomic<const ArrayKernels*> active;
};

/** The tables of each set (null where this build does not have the set). */
const ArrayKernels& GetBaselineArrayKernels() noexcept;
const ArrayKernels* GetAvx2ArrayKernels() noexcept;
const ArrayKernels* GetAvx512ArrayKernels() noexcept;
} // namespace kel
