/*
 * Runs arithmetic on plain arrays by handing each operation to the kernel set that
 * ArrayKernels::Active returns. What is settled here are the cases around the kernels: factors of
 * 0, 1 and -1, a zero maximum, and the mean of an empty run. Sin and Cos are the exception and
 * call the standard library per element. The overloaded wrappers for float and double let one
 * template serve both types.
 */
#include "math/KelArray.h"

#include "math/KelArrayKernels.h"

#include <cmath>
#include <cstring>

namespace kel
{
namespace
{
const ArrayKernels& kernels() noexcept
{
    return ArrayKernels::Active();
}

void negate(float* d, const float* s, uint64_t n) noexcept
{
    kernels().negateF(d, s, n);
}

void negate(double* d, const double* s, uint64_t n) noexcept
{
    kernels().negateD(d, s, n);
}

// In place, the kernel takes the arguments as they come: no moving them before the call.
void scaleInPlace(float* x, float c, uint64_t n) noexcept
{
    kernels().scaleInPlaceF(x, c, n);
}

void scaleInPlace(double* x, double c, uint64_t n) noexcept
{
    kernels().scaleInPlaceD(x, c, n);
}

void scale(float* d, const float* s, float c, uint64_t n) noexcept
{
    kernels().scaleF(d, s, c, n);
}

void scale(double* d, const double* s, double c, uint64_t n) noexcept
{
    kernels().scaleD(d, s, c, n);
}

// The wrappers it calls must stay declared above: for pointers to float or double no
// argument-dependent lookup takes place, so an overload added further down would not be found.
template <typename T>
void multiplyInPlace(T* x, T c, uint64_t n) noexcept
{
    if (n == 0 || c == T(1))
        return;
    // A factor of -0.0 compares equal to 0 and also stores +0.0. A NaN factor fails each of these
    // comparisons and reaches the kernel.
    if (c == T(0))
        std::memset(x, 0, n * sizeof(T));
    else if (c == T(-1))
        negate(x, x, n);
    else
        scaleInPlace(x, c, n);
}

template <typename T>
void multiplyInto(T* d, const T* s, T c, uint64_t n) noexcept
{
    // Equal pointers must leave here, because memcpy below does not allow overlapping runs. Runs
    // that overlap only in part are not detected.
    if (d == s)
    {
        multiplyInPlace(d, c, n);
        return;
    }
    if (n == 0)
        return;
    if (c == T(1))
        std::memcpy(d, s, n * sizeof(T));
    else if (c == T(0))
        std::memset(d, 0, n * sizeof(T));
    else if (c == T(-1))
        negate(d, s, n);
    else
        scale(d, s, c, n);
}

/**
    The largest value as one sequential pass of m = v > m ? v : m gives it: the kernels settle
    every value but the sign of a zero maximum, which is that of the first zero of the run.
*/
template <typename T>
T firstOfLargest(T m, const T* x, uint64_t n) noexcept
{
    // The comparison holds for both zeros. In -1, -0.0, +0.0 the kernel may return either zero;
    // the scan returns -0.0, which a sequential pass would keep since +0.0 is not greater. The
    // second pass over the run is spent only when the maximum is zero.
    if (m == T(0))
        for (uint64_t i = 0; i < n; ++i)
            if (x[i] == T(0))
                return x[i];
    return m;
}
} // namespace

uint64_t Array::GetIndexOfMinimumValue(const float* x, uint64_t n)
{
    return kernels().indexOfMinimumF(x, n);
}

float Array::DotProd(const float* a, const float* b, uint64_t n)
{
    return kernels().dotF(a, b, n);
}

double Array::DotProd(const double* a, const double* b, uint64_t n)
{
    return kernels().dotD(a, b, n);
}

void Array::Add(double* x, double c, uint64_t n)
{
    // Skipping is not quite the same as adding: -0.0 + 0.0 would become +0.0, whereas here the
    // element keeps its sign.
    if (c != 0.0)
        kernels().addD(x, c, n);
}

void Array::Mul(double* x, const double* y, uint64_t n)
{
    kernels().mulD(x, y, n);
}

void Array::Mul(float* x, const float* y, uint64_t n)
{
    kernels().mulF(x, y, n);
}

void Array::Mul(double* x, double c, uint64_t n)
{
    multiplyInPlace(x, c, n);
}

void Array::Mul(float* x, float c, uint64_t n)
{
    multiplyInPlace(x, c, n);
}

void Array::Mul(double* d, const double* s, double c, uint64_t n)
{
    multiplyInto(d, s, c, n);
}

void Array::Mul(float* d, const float* s, float c, uint64_t n)
{
    multiplyInto(d, s, c, n);
}

void Array::Fill(double* x, double v, uint64_t n)
{
    kernels().fillD(x, v, n);
}

void Array::Fill(float* x, float v, uint64_t n)
{
    kernels().fillF(x, v, n);
}

float Array::GetMaximumValue(const float* x, uint64_t n)
{
    return firstOfLargest(kernels().maxF(x, n), x, n);
}

double Array::GetMaximumValue(const double* x, uint64_t n)
{
    return firstOfLargest(kernels().maxD(x, n), x, n);
}

float Array::MaximumMagnitude(const float* x, uint64_t n)
{
    return kernels().maxMagnitudeF(x, n);
}

double Array::MeanValue(const double* x, uint64_t n)
{
    // Without this an empty run would divide 0 by 0 and give NaN.
    if (n == 0)
        return 0.0;
    return kernels().sumD(x, n) / static_cast<double>(n);
}

void Array::Sin(double* y, const double* x, uint64_t n)
{
    const int count = static_cast<int>(n);
    // Each element is read before its own slot is written, which is what lets y be x.
    for (int i = 0; i < count; ++i)
        y[i] = std::sin(x[i]);
}

void Array::Cos(double* y, const double* x, uint64_t n)
{
    const int count = static_cast<int>(n);
    for (int i = 0; i < count; ++i)
        y[i] = std::cos(x[i]);
}

void Array::DoubleToSingle(float* d, const double* s, uint64_t n)
{
    kernels().doubleToSingle(d, s, n);
}

void Array::SingleToDouble(double* d, const float* s, uint64_t n)
{
    kernels().singleToDouble(d, s, n);
}

void Array::FillRealPart(Complex<double>* x, double v, uint64_t n)
{
    kernels().fillRealPart(x, v, n);
}
} // namespace kel
