#include "math/KelArray.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace kel
{
namespace
{
// Reductions keep independent partial results in lanes, so that the compiler can vectorise
// them without reassociating floating-point arithmetic on its own.
template <typename T>
constexpr int lanes = 64 / static_cast<int>(sizeof(T));

template <typename T>
T sumOfLanes(T (&acc)[lanes<T>]) noexcept
{
    for (int width = lanes<T> / 2; width > 0; width /= 2)
        for (int j = 0; j < width; ++j)
            acc[j] += acc[j + width];
    return acc[0];
}

template <typename T>
T maxOfLanes(const T (&acc)[lanes<T>]) noexcept
{
    T m = acc[0];
    for (int j = 1; j < lanes<T>; ++j)
        m = acc[j] > m ? acc[j] : m;
    return m;
}

/** step(acc[j], i) for every i below n, element i going to lane i % lanes. */
template <typename T, typename Step>
void accumulateInLanes(T (&acc)[lanes<T>], uint64_t n, Step step) noexcept
{
    uint64_t i = 0;
    for (; i + lanes<T> <= n; i += lanes<T>)
        for (int j = 0; j < lanes<T>; ++j)
            step(acc[j], i + j);
    for (int j = 0; i < n; ++i, ++j)
        step(acc[j], i);
}

template <typename T>
T dotProd(const T* __restrict a, const T* __restrict b, uint64_t n) noexcept
{
    T acc[lanes<T>] = {};
    accumulateInLanes(acc, n, [a, b](T& sum, uint64_t i) { sum += a[i] * b[i]; });
    return sumOfLanes(acc);
}

template <typename T>
T maximum(const T* x, uint64_t n) noexcept
{
    T acc[lanes<T>];
    for (auto& a : acc)
        a = -std::numeric_limits<T>::infinity();
    accumulateInLanes(acc, n, [x](T& m, uint64_t i) { m = x[i] > m ? x[i] : m; });
    return maxOfLanes(acc);
}

template <typename T>
void scaleInPlace(T* x, T c, uint64_t n) noexcept
{
    for (uint64_t i = 0; i < n; ++i)
        x[i] *= c;
}

template <typename T>
void scaleCopy(T* __restrict d, const T* __restrict s, T c, uint64_t n) noexcept
{
    for (uint64_t i = 0; i < n; ++i)
        d[i] = s[i] * c;
}

template <typename T>
void negateInPlace(T* x, uint64_t n) noexcept
{
    for (uint64_t i = 0; i < n; ++i)
        x[i] = -x[i];
}

template <typename T>
void negateCopy(T* __restrict d, const T* __restrict s, uint64_t n) noexcept
{
    for (uint64_t i = 0; i < n; ++i)
        d[i] = -s[i];
}

template <typename T>
void multiplyInPlace(T* x, T c, uint64_t n) noexcept
{
    if (n == 0 || c == T(1))
        return;
    if (c == T(0))
        std::memset(x, 0, n * sizeof(T));
    else if (c == T(-1))
        negateInPlace(x, n);
    else
        scaleInPlace(x, c, n);
}

template <typename T>
void multiplyInto(T* d, const T* s, T c, uint64_t n) noexcept
{
    // The in-place case first: the copying loops below take their runs as not aliased.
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
        negateCopy(d, s, n);
    else
        scaleCopy(d, s, c, n);
}

template <typename T>
void multiplyElements(T* x, const T* y, uint64_t n) noexcept
{
    for (uint64_t i = 0; i < n; ++i)
        x[i] *= y[i];
}

template <typename T>
void fill(T* x, T v, uint64_t n) noexcept
{
    for (uint64_t i = 0; i < n; ++i)
        x[i] = v;
}
} // namespace

uint64_t Array::GetIndexOfMinimumValue(const float* x, uint64_t n)
{
    uint64_t index = 0;
    float smallest = std::numeric_limits<float>::infinity();
    for (uint64_t i = 0; i < n; ++i)
    {
        if (x[i] < smallest)
        {
            smallest = x[i];
            index = i;
        }
    }
    return index;
}

float Array::DotProd(const float* a, const float* b, uint64_t n)
{
    return dotProd(a, b, n);
}

double Array::DotProd(const double* a, const double* b, uint64_t n)
{
    return dotProd(a, b, n);
}

void Array::Add(double* x, double c, uint64_t n)
{
    if (c == 0.0)
        return;
    for (uint64_t i = 0; i < n; ++i)
        x[i] += c;
}

void Array::Mul(double* x, const double* y, uint64_t n)
{
    multiplyElements(x, y, n);
}

void Array::Mul(float* x, const float* y, uint64_t n)
{
    multiplyElements(x, y, n);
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
    fill(x, v, n);
}

void Array::Fill(float* x, float v, uint64_t n)
{
    fill(x, v, n);
}

float Array::GetMaximumValue(const float* x, uint64_t n)
{
    return maximum(x, n);
}

double Array::GetMaximumValue(const double* x, uint64_t n)
{
    return maximum(x, n);
}

float Array::MaximumMagnitude(const float* x, uint64_t n)
{
    float acc[lanes<float>] = {};
    accumulateInLanes(acc, n, [x](float& m, uint64_t i) {
        const float magnitude = std::fabs(x[i]);
        m = magnitude > m ? magnitude : m;
    });
    return maxOfLanes(acc);
}

double Array::MeanValue(const double* x, uint64_t n)
{
    if (n == 0)
        return 0.0;
    double acc[lanes<double>] = {};
    accumulateInLanes(acc, n, [x](double& sum, uint64_t i) { sum += x[i]; });
    return sumOfLanes(acc) / static_cast<double>(n);
}

void Array::Sin(double* y, const double* x, uint64_t n)
{
    const int count = static_cast<int>(n);
    for (int i = 0; i < count; ++i)
        y[i] = std::sin(x[i]);
}

void Array::Cos(double* y, const double* x, uint64_t n)
{
    const int count = static_cast<int>(n);
    for (int i = 0; i < count; ++i)
        y[i] = std::cos(x[i]);
}

void Array::DoubleToSingle(float* __restrict d, const double* __restrict s, uint64_t n)
{
    for (uint64_t i = 0; i < n; ++i)
        d[i] = static_cast<float>(s[i]);
}

void Array::SingleToDouble(double* __restrict d, const float* __restrict s, uint64_t n)
{
    for (uint64_t i = 0; i < n; ++i)
        d[i] = static_cast<double>(s[i]);
}

void Array::FillRealPart(Complex<double>* x, double v, uint64_t n)
{
    for (uint64_t i = 0; i < n; ++i)
    {
        x[i].real = v;
        x[i].imag = 0.0;
    }
}
} // namespace kel
