/*
 * Supplies the portable array loops as one table of function pointers and decides at run time
 * which table Array works through. ArrayKernels::Active reads the shared atomic pointer; while it
 * is null, choose asks Best for the widest usable set, fetches its table through Find and
 * publishes it. Use replaces the pointer by the same route. Find consults the processor before it
 * touches a vector table, and Baseline passes on every processor, so a choice is never empty.
 */
#include "math/KelArrayKernels.h"

#include <cmath>

namespace kel
{
namespace
{
// The portable kernels: plain loops the compiler vectorises for the baseline processor.

template <typename T>
void fill(T* x, T v, uint64_t n) noexcept
{
    for (uint64_t i = 0; i < n; ++i)
        x[i] = v;
}

void addD(double* x, double c, uint64_t n) noexcept
{
    for (uint64_t i = 0; i < n; ++i)
        x[i] += c;
}

template <typename T>
void mul(T* x, const T* y, uint64_t n) noexcept
{
    for (uint64_t i = 0; i < n; ++i)
        x[i] *= y[i];
}

template <typename T>
void scale(T* d, const T* s, T c, uint64_t n) noexcept
{
    for (uint64_t i = 0; i < n; ++i)
        d[i] = s[i] * c;
}

template <typename T>
void scaleInPlace(T* x, T c, uint64_t n) noexcept
{
    for (uint64_t i = 0; i < n; ++i)
        x[i] *= c;
}

template <typename T>
void negate(T* d, const T* s, uint64_t n) noexcept
{
    for (uint64_t i = 0; i < n; ++i)
        d[i] = -s[i];
}

// The lane count decides how a sum is rounded, so it comes from ArrayKernels, which the vector
// kernels share: 64 for float, 32 for double.
template <typename T>
constexpr int sumLanes = sizeof(T) == sizeof(float) ? ArrayKernels::floatLanes : ArrayKernels::doubleLanes;

/** The lanes of a sum combined pairwise in halves: lane j takes lane j + width, first operand j. */
template <typename T>
T sumOfLanes(T (&acc)[sumLanes<T>]) noexcept
{
    // With 32 lanes the widths run 16, 8, 4, 2, 1: lane 0 first takes lane 16, then lane 8, which
    // already holds lane 24, and ends with the total.
    for (int width = sumLanes<T> / 2; width > 0; width /= 2)
        for (int j = 0; j < width; ++j)
            acc[j] += acc[j + width];
    return acc[0];
}

/** term(i) added into lane i % lanes for every i below n. */
template <typename T, typename Term>
T sumInLanes(uint64_t n, Term term) noexcept
{
    T acc[sumLanes<T>] = {};
    uint64_t i = 0;
    for (; i + sumLanes<T> <= n; i += sumLanes<T>)
        for (int j = 0; j < sumLanes<T>; ++j)
            acc[j] += term(i + j);
    // Here i is a multiple of the lane count, so the rest starts again at lane 0: of 70 floats,
    // elements 64 to 69 go to lanes 0 to 5.
    for (int j = 0; i < n; ++i, ++j)
        acc[j] += term(i);
    return sumOfLanes(acc);
}

template <typename T>
T dot(const T* a, const T* b, uint64_t n) noexcept
{
    return sumInLanes<T>(n, [a, b](uint64_t i) { return a[i] * b[i]; });
}

double sumD(const double* x, uint64_t n) noexcept
{
    return sumInLanes<double>(n, [x](uint64_t i) { return x[i]; });
}

/** The larger of m and v by v > m ? v : m (a NaN v is passed over), in independent lanes. */
template <typename T, typename Value>
T largest(T initial, uint64_t n, Value value) noexcept
{
    // 64 bytes of accumulators: 16 floats or 8 doubles. Unlike a sum, a maximum does not depend on
    // how its elements are grouped, so this count need not match the other sets.
    constexpr int lanes = 64 / static_cast<int>(sizeof(T));
    T acc[lanes];
    for (auto& a : acc)
        a = initial;
    uint64_t i = 0;
    for (; i + lanes <= n; i += lanes)
        for (int j = 0; j < lanes; ++j)
        {
            // Keep v on the left of the comparison: a NaN v compares false and leaves the lane as
            // it was.
            const T v = value(i + j);
            acc[j] = v > acc[j] ? v : acc[j];
        }
    for (; i < n; ++i)
    {
        const T v = value(i);
        acc[0] = v > acc[0] ? v : acc[0];
    }
    T m = acc[0];
    for (int j = 1; j < lanes; ++j)
        m = acc[j] > m ? acc[j] : m;
    return m;
}

template <typename T>
T maximum(const T* x, uint64_t n) noexcept
{
    return largest<T>(-HUGE_VAL, n, [x](uint64_t i) { return x[i]; });
}

float maxMagnitudeF(const float* x, uint64_t n) noexcept
{
    return largest<float>(0.0f, n, [x](uint64_t i) { return std::fabs(x[i]); });
}

uint64_t indexOfMinimumF(const float* x, uint64_t n) noexcept
{
    uint64_t index = 0;
    // Starting at infinity with a strict comparison keeps the first of equal values, and leaves
    // index at 0 when nothing is below infinity.
    float smallest = HUGE_VALF;
    for (uint64_t i = 0; i < n; ++i)
        if (x[i] < smallest)
        {
            smallest = x[i];
            index = i;
        }
    return index;
}

template <typename TOut, typename TIn>
void convert(TOut* __restrict d, const TIn* __restrict s, uint64_t n) noexcept
{
    for (uint64_t i = 0; i < n; ++i)
        d[i] = static_cast<TOut>(s[i]);
}

void fillRealPart(Complex<double>* x, double v, uint64_t n) noexcept
{
    for (uint64_t i = 0; i < n; ++i)
    {
        x[i].real = v;
        x[i].imag = 0.0;
    }
}

// The entries are matched to the members of ArrayKernels by position. Neighbours such as fillD and
// addD have the same signature, so a swap would still compile.
const ArrayKernels baselineKernels = {
    fill<float>,    fill<double>,    addD,          mul<float>,      mul<double>,           scale<float>,
    scale<double>,  scaleInPlace<float>, scaleInPlace<double>, negate<float>, negate<double>, dot<float>,
    dot<double>,    sumD,            maximum<float>, maximum<double>, maxMagnitudeF,         indexOfMinimumF,
    convert<float, double>, convert<double, float>, fillRealPart,
};

bool processorRuns(ArrayInstructionSet set) noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    // The compiler's own check also asks the system whether it saves the wider registers.
    __builtin_cpu_init();
    switch (set)
    {
    case ArrayInstructionSet::Baseline:
        return true;
    case ArrayInstructionSet::Avx2:
        return __builtin_cpu_supports("avx2") != 0;
    case ArrayInstructionSet::Avx512:
        return __builtin_cpu_supports("avx512f") != 0;
    }
    return false;
#else
    return set == ArrayInstructionSet::Baseline;
#endif
}
} // namespace

const ArrayKernels& GetBaselineArrayKernels() noexcept
{
    return baselineKernels;
}

const ArrayKernels* ArrayKernels::Find(ArrayInstructionSet set) noexcept
{
    // The getters of the wider sets are compiled with those instructions enabled, so they are
    // called only once the processor is known to run them.
    if (!processorRuns(set))
        return nullptr;
    switch (set)
    {
    case ArrayInstructionSet::Baseline:
        return &baselineKernels;
    case ArrayInstructionSet::Avx2:
        return GetAvx2ArrayKernels();
    case ArrayInstructionSet::Avx512:
        return GetAvx512ArrayKernels();
    }
    return nullptr;
}

ArrayInstructionSet ArrayKernels::Best() noexcept
{
    if (Find(ArrayInstructionSet::Avx512) != nullptr)
        return ArrayInstructionSet::Avx512;
    if (Find(ArrayInstructionSet::Avx2) != nullptr)
        return ArrayInstructionSet::Avx2;
    return ArrayInstructionSet::Baseline;
}

std::atomic<const ArrayKernels*> ArrayKernels::active{nullptr};

// Find cannot return null here, because Best names only a set that Find has just accepted, or
// Baseline.
const ArrayKernels& ArrayKernels::choose() noexcept
{
    // Threads that meet here together choose the same table.
    const ArrayKernels* kernels = Find(Best());
    // Pairs with the acquire load in Active.
    active.store(kernels, std::memory_order_release);
    return *kernels;
}

bool ArrayKernels::Use(ArrayInstructionSet set) noexcept
{
    // The table is looked up before anything is stored, so a refused set leaves the current one in
    // use.
    const ArrayKernels* kernels = Find(set);
    if (kernels == nullptr)
        return false;
    active.store(kernels, std::memory_order_release);
    return true;
}
} // namespace kel
