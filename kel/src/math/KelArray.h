#pragma once

#include "math/KelComplex.h"

#include <cstdint>

namespace kel
{
/**
    Operations on runs of floats or doubles (pointer and count) with unit strides, at the
    processor's vector width: they run the kernels of the widest instruction set that this
    processor supports (ArrayKernels), and every set gives the same bits. They allocate nothing
    and take no lock.

    Runs do not overlap unless an operation says so. A count of 0 writes nothing; the
    reductions then give the values stated with each of them.
*/
class Array
{
public:
    /** Index of the first smallest value (NaNs are passed over); 0 for an empty run. */
    static uint64_t GetIndexOfMinimumValue(const float* x, uint64_t n);

    /** Sum of a[i] * b[i]; 0 for an empty run. The order of the additions is free: the
        products are summed in lanes (ArrayKernels::floatLanes, doubleLanes), not in sequence. */
    static float DotProd(const float* a, const float* b, uint64_t n);
    static double DotProd(const double* a, const double* b, uint64_t n);

    /** x[i] += c; nothing when c is 0. */
    static void Add(double* x, double c, uint64_t n);

    /** x[i] *= y[i]; y may be x. */
    static void Mul(double* x, const double* y, uint64_t n);
    static void Mul(float* x, const float* y, uint64_t n);

    /** x[i] *= c. c == 0 stores zero bytes (+0.0, also over NaN and infinities), c == 1 does
        nothing, c == -1 negates. */
    static void Mul(double* x, double c, uint64_t n);
    static void Mul(float* x, float c, uint64_t n);

    /** d[i] = s[i] * c; d may be s (then as the in-place form). Otherwise c == 1 copies,
        c == 0 stores zero bytes, c == -1 negates, tested in that order. */
    static void Mul(double* d, const double* s, double c, uint64_t n);
    static void Mul(float* d, const float* s, float c, uint64_t n);

    static void Fill(double* x, double v, uint64_t n);
    static void Fill(float* x, float v, uint64_t n);

    /** Largest value (NaNs are passed over; of equal values the first, which settles the sign
        of a zero); -infinity for an empty run. */
    static float GetMaximumValue(const float* x, uint64_t n);
    static double GetMaximumValue(const double* x, uint64_t n);

    /** Largest absolute value (NaNs are passed over); 0 for an empty run. */
    static float MaximumMagnitude(const float* x, uint64_t n);

    /** Arithmetic mean (a sum in lanes as DotProd's, then divided by n); 0 for an empty run. */
    static double MeanValue(const double* x, uint64_t n);

    /** y[i] = sin(x[i]) and cos(x[i]); y may be x. The count is taken as a 32-bit int. */
    static void Sin(double* y, const double* x, uint64_t n);
    static void Cos(double* y, const double* x, uint64_t n);

    /** d[i] = s[i] rounded to float, and back. */
    static void DoubleToSingle(float* d, const double* s, uint64_t n);
    static void SingleToDouble(double* d, const float* s, uint64_t n);

    /** Every element becomes (v, 0). */
    static void FillRealPart(Complex<double>* x, double v, uint64_t n);

    /**
        Copies min(count, n) values of s to d (skipped when d is s), then zeroes d from count
        up to n when n > count.
    */
    template <typename TOut, typename TIn>
    static void ZeroPad(TOut* d, const TIn* s, uint64_t count, uint64_t n)
    {
        const uint64_t copied = n < count ? n : count;
        if (copied > 0 && static_cast<const void*>(d) != static_cast<const void*>(s))
            copyConverted(d, s, copied);
        for (uint64_t i = copied; i < n; ++i)
            d[i] = TOut(0);
    }

private:
    template <typename TOut, typename TIn>
    static void copyConverted(TOut* __restrict d, const TIn* __restrict s, uint64_t n)
    {
        for (uint64_t i = 0; i < n; ++i)
            d[i] = static_cast<TOut>(s[i]);
    }
};
} // namespace kel
