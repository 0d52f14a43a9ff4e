// Built with -march=native (see bench/CMakeLists.txt): the references run at this machine's
// full vector width.

#include "ArrayReference.h"

#include <Eigen/Core>

#include <cmath>
#include <complex>
#include <cstring>

namespace reference
{
namespace
{
namespace loop
{
// Computes the same set of array operations in two ways, once with index loops and once with Eigen
// expressions laid over the caller's memory. Each set is handed out as a table of function
// pointers, so a benchmark can run either through identical calls. The tables are filled by
// position, so their entries must follow the field order of Kernels. The functions keep no state
// between calls and work on arrays the caller supplies, with lengths counted in elements.
uint64_t indexOfMinimum(const float* x, uint64_t n)
{
    uint64_t index = 0;
    // Starting at infinity with a strict comparison keeps the first of equal minima and passes
    // over NaN; an empty array gives index 0.
    float smallest = HUGE_VALF;
    for (uint64_t i = 0; i < n; ++i)
        if (x[i] < smallest)
        {
            smallest = x[i];
            index = i;
        }
    return index;
}

template <typename T>
T dot(const T* a, const T* b, uint64_t n)
{
    T sum = 0;
    for (uint64_t i = 0; i < n; ++i)
        sum += a[i] * b[i];
    return sum;
}

void addD(double* x, double c, uint64_t n)
{
    for (uint64_t i = 0; i < n; ++i)
        x[i] += c;
}

template <typename T>
void mulElements(T* x, const T* y, uint64_t n)
{
    for (uint64_t i = 0; i < n; ++i)
        x[i] *= y[i];
}

template <typename T>
void scaleInPlace(T* x, T c, uint64_t n)
{
    for (uint64_t i = 0; i < n; ++i)
        x[i] *= c;
}

// __restrict promises that d and s don't overlap, which lets the compiler vectorize without
// checking for it; overlapping arrays would be undefined behaviour.
template <typename T>
void scaleCopy(T* __restrict d, const T* __restrict s, T c, uint64_t n)
{
    for (uint64_t i = 0; i < n; ++i)
        d[i] = s[i] * c;
}

template <typename T>
void fill(T* x, T v, uint64_t n)
{
    for (uint64_t i = 0; i < n; ++i)
        x[i] = v;
}

template <typename T>
T maximum(const T* x, uint64_t n)
{
    // Minus infinity is the result for an empty array. A NaN element fails the comparison and
    // leaves m as it was.
    T m = -HUGE_VAL;
    for (uint64_t i = 0; i < n; ++i)
        m = x[i] > m ? x[i] : m;
    return m;
}

float maxMagnitude(const float* x, uint64_t n)
{
    float m = 0;
    for (uint64_t i = 0; i < n; ++i)
        m = std::fabs(x[i]) > m ? std::fabs(x[i]) : m;
    return m;
}

double mean(const double* x, uint64_t n)
{
    double sum = 0;
    for (uint64_t i = 0; i < n; ++i)
        sum += x[i];
    // The test for zero avoids 0/0, which would make the mean of an empty array NaN.
    return n == 0 ? 0.0 : sum / static_cast<double>(n);
}

void sinD(double* y, const double* x, uint64_t n)
{
    for (uint64_t i = 0; i < n; ++i)
        y[i] = std::sin(x[i]);
}

void cosD(double* y, const double* x, uint64_t n)
{
    for (uint64_t i = 0; i < n; ++i)
        y[i] = std::cos(x[i]);
}

template <typename TOut, typename TIn>
void convert(TOut* __restrict d, const TIn* __restrict s, uint64_t n)
{
    for (uint64_t i = 0; i < n; ++i)
        d[i] = static_cast<TOut>(s[i]);
}

void fillRealPart(kel::Complex<double>* x, double v, uint64_t n)
{
    for (uint64_t i = 0; i < n; ++i)
    {
        x[i].real = v;
        x[i].imag = 0.0;
    }
}

// Copies what fits and zeroes the rest of d: with count 3 and n 5 it copies three samples and
// clears d[3] and d[4]; with n 2 it copies two and clears nothing. When d equals s the samples are
// already in place, and memcpy must not be given overlapping ranges.
void zeroPad(double* d, const double* s, uint64_t count, uint64_t n)
{
    const uint64_t copied = n < count ? n : count;
    if (d != s)
        std::memcpy(d, s, copied * sizeof(double));
    for (uint64_t i = copied; i < n; ++i)
        d[i] = 0.0;
}
} // namespace loop

namespace eigen
{
// The name before :: is looked up among namespaces and types only, so this finds the library even
// though the header declares a function called Eigen.
template <typename T>
using Out = Eigen::Map<Eigen::Array<T, Eigen::Dynamic, 1>>;
template <typename T>
using In = Eigen::Map<const Eigen::Array<T, Eigen::Dynamic, 1>>;

// The map views the caller's memory without copying, so assigning to it writes straight into x.
template <typename T>
Out<T> out(T* x, uint64_t n)
{
    return Out<T>(x, static_cast<Eigen::Index>(n));
}

template <typename T>
In<T> in(const T* x, uint64_t n)
{
    return In<T>(x, static_cast<Eigen::Index>(n));
}

uint64_t indexOfMinimum(const float* x, uint64_t n)
{
    Eigen::Index index = 0;
    // minCoeff needs at least one element, so an empty array skips it and keeps index 0, as the
    // loop does.
    if (n > 0)
        in(x, n).minCoeff(&index);
    return static_cast<uint64_t>(index);
}

template <typename T>
T dot(const T* a, const T* b, uint64_t n)
{
    // Multiplying arrays works element by element; dot belongs to matrix expressions, hence the
    // views. Eigen may add in another order than the loop, so the last digits can differ.
    return in(a, n).matrix().dot(in(b, n).matrix());
}

void addD(double* x, double c, uint64_t n)
{
    out(x, n) += c;
}

template <typename T>
void mulElements(T* x, const T* y, uint64_t n)
{
    out(x, n) *= in(y, n);
}

template <typename T>
void scaleInPlace(T* x, T c, uint64_t n)
{
    out(x, n) *= c;
}

template <typename T>
void scaleCopy(T* d, const T* s, T c, uint64_t n)
{
    out(d, n) = in(s, n) * c;
}

template <typename T>
void fill(T* x, T v, uint64_t n)
{
    out(x, n).setConstant(v);
}

template <typename T>
T maximum(const T* x, uint64_t n)
{
    // maxCoeff also requires a non-empty array; the fallback matches the loop's result.
    return n == 0 ? T(-HUGE_VAL) : in(x, n).maxCoeff();
}

float maxMagnitude(const float* x, uint64_t n)
{
    return n == 0 ? 0.0f : in(x, n).abs().maxCoeff();
}

double mean(const double* x, uint64_t n)
{
    return n == 0 ? 0.0 : in(x, n).mean();
}

void sinD(double* y, const double* x, uint64_t n)
{
    out(y, n) = in(x, n).sin();
}

void cosD(double* y, const double* x, uint64_t n)
{
    out(y, n) = in(x, n).cos();
}

template <typename TOut, typename TIn>
void convert(TOut* d, const TIn* s, uint64_t n)
{
    // The template keyword is needed because the type of in(s, n) depends on TIn.
    out(d, n) = in(s, n).template cast<TOut>();
}

void fillRealPart(kel::Complex<double>* x, double v, uint64_t n)
{
    // The cast relies on both complex types storing the real part, then the imaginary part, as two
    // adjacent doubles.
    out(reinterpret_cast<std::complex<double>*>(x), n).setConstant(std::complex<double>(v, 0.0));
}

void zeroPad(double* d, const double* s, uint64_t count, uint64_t n)
{
    const uint64_t copied = n < count ? n : count;
    if (d != s)
        out(d, copied) = in(s, copied);
    // When n is at most count the remaining length is 0 and nothing is cleared.
    out(d + copied, n - copied).setZero();
}
} // namespace eigen
} // namespace

const Kernels& Loops()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. For convert the output type comes first: convert<float, double> fills doubleToSingle.
    static const Kernels kernels = {
        loop::indexOfMinimum,       loop::dot<float>,        loop::dot<double>,        loop::addD,
        loop::mulElements<float>,   loop::mulElements<double>, loop::scaleInPlace<float>, loop::scaleInPlace<double>,
        loop::scaleCopy<float>,     loop::scaleCopy<double>, loop::fill<float>,         loop::fill<double>,
        loop::maximum<float>,       loop::maximum<double>,   loop::maxMagnitude,        loop::mean,
        loop::sinD,                 loop::cosD,              loop::convert<float, double>, loop::convert<double, float>,
        loop::fillRealPart,         loop::zeroPad,
    };
    return kernels;
}

const Kernels& Eigen()
{
    static const Kernels kernels = {
        eigen::indexOfMinimum,       eigen::dot<float>,        eigen::dot<double>,        eigen::addD,
        eigen::mulElements<float>,   eigen::mulElements<double>, eigen::scaleInPlace<float>, eigen::scaleInPlace<double>,
        eigen::scaleCopy<float>,     eigen::scaleCopy<double>, eigen::fill<float>,         eigen::fill<double>,
        eigen::maximum<float>,       eigen::maximum<double>,   eigen::maxMagnitude,        eigen::mean,
        eigen::sinD,                 eigen::cosD,              eigen::convert<float, double>, eigen::convert<double, float>,
        eigen::fillRealPart,         eigen::zeroPad,
    };
    return kernels;
}
} // namespace reference
