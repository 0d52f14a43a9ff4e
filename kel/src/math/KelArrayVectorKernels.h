#pragma once

// The array kernels written once over a vector type V, for the sources that are built for one
// instruction set (KelArrayKernelsAvx2.cpp, KelArrayKernelsAvx512.cpp). Everything here has
// internal linkage and uses nothing from the standard library, so no code built for a wider
// set can be shared with (or picked by the linker for) code that runs on any processor.
//
// V gives, for its Scalar type and `width` lanes: Reg, Mask, quickMasks (whether masked loads and
// stores cost no more than whole ones; then also lastLanes(count)), set1, load, store, firstLanes(count)
// (a mask of the first count lanes, 0 to width), loadMasked(p, mask, fill) (fill in the other lanes,
// nothing read there), storeMasked, add, addMasked(acc, term, mask) (other lanes of acc kept),
// mul, max(a, b) (a > b ? a : b per lane, so a NaN a is passed over), negate and abs (sign bit
// flipped, cleared), sumLanes (the lanes combined pairwise in halves, lower lane first) and
// shiftUp(a, below, count) (the lanes of a moved up by count, 0 to width, the top count lanes of
// below under them).
// Float vectors add Index (32-bit lanes), iota, indexSet1, indexAdd, indexMin, storeIndex, less
// and equal (ordered: false with a NaN), min (of values that are not NaN), select(mask, a, b)
// and selectIndex (a where the mask is set, else b) for the search of the smallest value.

#include "math/KelArrayKernels.h"

#include <cstdint>

// Every helper is forced into the kernel that uses it, so that each kernel is one function of
// pointers and scalars, which the compiler ends with vzeroupper. A helper left out of line takes
// the kernel's vectors in registers, returns (or is jumped to) with the upper halves still set,
// and the caller's next SSE instruction then waits for them.
#define KEL_VECTOR_INLINE inline __attribute__((always_inline))

namespace kel
{
namespace
{
namespace vectorKernels
{
/**
    The count of elements before p, stepping element by element, reaches a multiple of `bytes`
    (a store of a whole vector that straddles two cache lines costs twice); 0 when p is not
    aligned to its element.
*/
template <uintptr_t bytes, class T>
KEL_VECTOR_INLINE uint64_t elementsToBoundary(const T* p) noexcept
{
    const auto address = reinterpret_cast<uintptr_t>(p);
    if (address % sizeof(T) != 0)
        return 0;
    return (bytes - address % bytes) % bytes / sizeof(T);
}

template <class V>
KEL_VECTOR_INLINE uint64_t elementsToAlignment(const typename V::Scalar* p) noexcept
{
    return elementsToBoundary<sizeof(typename V::Scalar) * V::width>(p);
}

/**
    The elements a sum or a search takes apart before its first aligned vector: none in short
    runs, where the partial vectors at both ends cost more than the loads that straddle cache lines.
*/
template <class V>
KEL_VECTOR_INLINE uint64_t headOfLongRun(const typename V::Scalar* p, uint64_t n) noexcept
{
    return n >= 16 * V::width ? elementsToAlignment<V>(p) : 0;
}

/**
    The elements an operation in place takes one by one before its first aligned vector: none in
    runs of fewer than eight vectors, whose stores that straddle cache lines cost less, unless the
    run crosses a page (a store that straddles one costs as much as the whole run).
*/
template <class V>
KEL_VECTOR_INLINE uint64_t headInPlace(const typename V::Scalar* p, uint64_t n) noexcept
{
    const auto first = reinterpret_cast<uintptr_t>(p);
    const auto last = first + n * sizeof(typename V::Scalar) - 1;
    return n >= 8 * V::width || (first ^ last) >= 4096 ? elementsToAlignment<V>(p) : 0;
}

/**
    full(i, k) for every vector of a run of n >= width elements, for an operation that may take an
    element twice (what it stores does not depend on what is there; a maximum): the first vector,
    then the whole vectors from the first aligned one (head elements in, as elementsToAlignment
    gives it), then the last vector of the run, which may overlap the one before. k (0 to 3)
    spreads the vectors over four chains, which a reduction keeps independent.
*/
template <uint64_t w, class Full>
KEL_VECTOR_INLINE void forEachOverlappingVector(uint64_t n, uint64_t head, Full full) noexcept
{
    full(0, 3);
    uint64_t i = head != 0 ? head : w;
    for (; i + 4 * w <= n; i += 4 * w)
    {
        full(i, 0);
        full(i + w, 1);
        full(i + 2 * w, 2);
        full(i + 3 * w, 3);
    }
    int k = 0; // fewer than four vectors left: each on a chain of its own
    for (; i + w <= n; i += w)
        full(i, k++);
    if (i < n)
        full(n - w, k);
}

/**
    partial(0, head) for the first head elements (head < width, as elementsToAlignment gives it);
    then full(i, k) for every whole vector from i, four at a time first (k = 0 to 3 numbers the
    four, so that a reduction can keep four independent chains), then one at a time (k = 0); then
    partial(i, count) for the count < width elements left.
*/
template <class V, class Full, class Partial>
KEL_VECTOR_INLINE void forEachVector(uint64_t n, uint64_t head, Full full, Partial partial) noexcept
{
    constexpr uint64_t w = V::width;
    uint64_t i = 0;
    if (head != 0 && head < n)
    {
        partial(0, static_cast<int>(head));
        i = head;
    }
    for (; i + 4 * w <= n; i += 4 * w)
    {
        full(i, 0);
        full(i + w, 1);
        full(i + 2 * w, 2);
        full(i + 3 * w, 3);
    }
    for (; i + w <= n; i += w)
        full(i, 0);
    if (i < n)
        partial(i, static_cast<int>(n - i));
}

/**
    The start of the aligned vector whose last count lanes (0 < count < width) are p[0] to
    p[count - 1], when p is count elements before an aligned vector; what lies before p is reached
    only under a mask.
*/
template <class V, class T>
KEL_VECTOR_INLINE T* vectorEndingWith(T* p, int count) noexcept
{
    return reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(p) - static_cast<uintptr_t>(V::width - count) * sizeof(T));
}

/**
    For an operation that stores the elements of a run, and may store one twice (what it stores
    does not depend on what is there). With quick masks (V::quickMasks): head(count) for the first
    count elements (as elementsToAlignment gives it), stored masked in the aligned vector that ends
    with them, then full(i, k) for the whole vectors and partial(i, count) for the rest: every store
    is aligned, since one that straddles a page, masked or not, costs as much as a short run.
    Without quick masks, runs of a vector or more take overlapping vectors at both ends, shorter
    ones partial(0, n).
*/
template <class V, class Full, class Partial, class Head>
KEL_VECTOR_INLINE void forEachStore(uint64_t n, uint64_t head, Full full, Partial partial, Head headPart) noexcept
{
    if (!V::quickMasks && n >= V::width)
    {
        forEachOverlappingVector<V::width>(n, head, full);
        return;
    }
    uint64_t start = 0;
    if (V::quickMasks && head != 0 && head < n)
    {
        headPart(static_cast<int>(head));
        start = head;
    }
    forEachVector<V>(
        n - start, 0, [=](uint64_t i, int k) { full(start + i, k); },
        [=](uint64_t i, int count) { partial(start + i, count); });
}

template <class V>
void fill(typename V::Scalar* x, typename V::Scalar v, uint64_t n) noexcept
{
    const auto r = V::set1(v);
    forEachStore<V>(
        n, elementsToAlignment<V>(x), [=](uint64_t i, int) { V::store(x + i, r); },
        [=](uint64_t i, int count) { V::storeMasked(x + i, r, V::firstLanes(count)); },
        [=](int count) {
            if constexpr (V::quickMasks)
                V::storeMasked(vectorEndingWith<V>(x, count), r, V::lastLanes(count));
        });
}

/**
    d[i] = op(s[i]) (vectors) or scalarOp(s[i]) (the same operation on one element); d may be s.
    Distinct runs go as forEachStore takes them. In place, the elements before the first aligned
    vector (as headInPlace gives it) and after the last whole one go one by one: a masked load
    waits for a masked store to the same place to reach the cache, and so do the vectors that
    straddle two cache lines in longer runs, which costs more than the loop when the same run is
    worked on again at once.
*/
template <class V, class Op, class ScalarOp>
KEL_VECTOR_INLINE void map(typename V::Scalar* d, const typename V::Scalar* s, uint64_t n, Op op,
                           ScalarOp scalarOp) noexcept
{
    if (d != s)
    {
        forEachStore<V>(
            n, elementsToAlignment<V>(d), [=](uint64_t i, int) { V::store(d + i, op(V::load(s + i))); },
            [=](uint64_t i, int count) {
                if constexpr (V::quickMasks)
                {
                    const auto m = V::firstLanes(count);
                    V::storeMasked(d + i, op(V::loadMasked(s + i, m, V::set1(0))), m);
                }
                else
                    for (uint64_t j = i; j < i + static_cast<uint64_t>(count); ++j)
                        d[j] = scalarOp(s[j]);
            },
            [=](int count) {
                if constexpr (V::quickMasks)
                {
                    const auto m = V::lastLanes(count);
                    const auto from = V::loadMasked(vectorEndingWith<V>(s, count), m, V::set1(0));
                    V::storeMasked(vectorEndingWith<V>(d, count), op(from), m);
                }
            });
        return;
    }
    // In place, only d is read: nothing for the compiler to check for overlap.
    forEachVector<V>(
        n, headInPlace<V>(d, n), [=](uint64_t i, int) { V::store(d + i, op(V::load(d + i))); },
        [=](uint64_t i, int count) {
            for (uint64_t j = i; j < i + static_cast<uint64_t>(count); ++j)
                d[j] = scalarOp(d[j]);
        });
}

template <class V>
void add(typename V::Scalar* x, typename V::Scalar c, uint64_t n) noexcept
{
    using T = typename V::Scalar;
    const auto r = V::set1(c);
    map<V>(
        x, x, n, [=](typename V::Reg v) { return V::add(v, r); }, [=](T v) { return v + c; });
}

template <class V>
void scale(typename V::Scalar* d, const typename V::Scalar* s, typename V::Scalar c, uint64_t n) noexcept
{
    using T = typename V::Scalar;
    const auto r = V::set1(c);
    map<V>(
        d, s, n, [=](typename V::Reg v) { return V::mul(v, r); }, [=](T v) { return v * c; });
}

template <class V>
void scaleInPlace(typename V::Scalar* x, typename V::Scalar c, uint64_t n) noexcept
{
    using T = typename V::Scalar;
    const auto r = V::set1(c);
    map<V>(
        x, x, n, [=](typename V::Reg v) { return V::mul(v, r); }, [=](T v) { return v * c; });
}

template <class V>
void negate(typename V::Scalar* d, const typename V::Scalar* s, uint64_t n) noexcept
{
    using T = typename V::Scalar;
    map<V>(
        d, s, n, [](typename V::Reg v) { return V::negate(v); }, [](T v) { return -v; });
}

/** x[i] *= y[i]; y may be x. */
template <class V>
void mul(typename V::Scalar* x, const typename V::Scalar* y, uint64_t n) noexcept
{
    forEachVector<V>(
        n, headInPlace<V>(x, n), [=](uint64_t i, int) { V::store(x + i, V::mul(V::load(x + i), V::load(y + i))); },
        [=](uint64_t i, int count) {
            for (uint64_t j = i; j < i + static_cast<uint64_t>(count); ++j)
                x[j] *= y[j];
        });
}

/** Every element becomes the pair (v, 0): a run of 2n values. */
template <class V>
void fillRealPart(Complex<double>* x, double v, uint64_t n) noexcept
{
    auto* values = reinterpret_cast<double*>(x); // the first member: the real part
    const auto r = V::pairs(v, 0.0);
    // Vectors start on a real part: an odd step to alignment is not taken.
    const uint64_t head = elementsToAlignment<V>(values);
    if (2 * n >= V::width)
        forEachOverlappingVector<V::width>(2 * n, head % 2 == 0 ? head : 0, [=](uint64_t i, int) { V::store(values + i, r); });
    else if (n > 0)
        V::storeMasked(values, r, V::firstLanes(static_cast<int>(2 * n)));
}

/**
    d[i] = s[i] converted, `step` elements at a time by step(d, s) (storing `alignment` bytes):
    overlapping vectors at both ends, whole aligned ones between; runs shorter than a step go
    element by element.
*/
template <uint64_t step, uintptr_t alignment, class TOut, class TIn, class Step>
KEL_VECTOR_INLINE void convert(TOut* d, const TIn* s, uint64_t n, Step vectorStep) noexcept
{
    if (n < step)
    {
        for (uint64_t i = 0; i < n; ++i)
            d[i] = static_cast<TOut>(s[i]);
        return;
    }
    forEachOverlappingVector<step>(n, elementsToBoundary<alignment>(d), [=](uint64_t i, int) { vectorStep(d + i, s + i); });
}

/** Two vectors of V used as one of twice the width (what a sum needs of it). */
template <class V>
struct PairOf
{
    using Scalar = typename V::Scalar;
    struct Reg
    {
        typename V::Reg lo, hi;
    };
    struct Mask
    {
        typename V::Mask lo, hi;
    };
    static constexpr int width = 2 * V::width;

    static Reg set1(Scalar v) noexcept { return {V::set1(v), V::set1(v)}; }
    static Reg load(const Scalar* p) noexcept { return {V::load(p), V::load(p + V::width)}; }
    static void store(Scalar* p, Reg v) noexcept
    {
        V::store(p, v.lo);
        V::store(p + V::width, v.hi);
    }
    /** The lanes of a moved up by count (0 to width), the top count lanes of below under them. */
    static Reg shiftUp(Reg a, Reg below, int count) noexcept
    {
        Scalar lanes[2 * width];
        store(lanes, below);
        store(lanes + width, a);
        return load(lanes + width - count);
    }
    static Mask firstLanes(int count) noexcept
    {
        return {V::firstLanes(count < V::width ? count : V::width), V::firstLanes(count > V::width ? count - V::width : 0)};
    }
    static Reg loadMasked(const Scalar* p, Mask m, Reg fill) noexcept
    {
        return {V::loadMasked(p, m.lo, fill.lo), V::loadMasked(p + V::width, m.hi, fill.hi)};
    }
    static Reg add(Reg a, Reg b) noexcept { return {V::add(a.lo, b.lo), V::add(a.hi, b.hi)}; }
    static Reg addMasked(Reg acc, Reg t, Mask m) noexcept
    {
        return {V::addMasked(acc.lo, t.lo, m.lo), V::addMasked(acc.hi, t.hi, m.hi)};
    }
    static Reg mul(Reg a, Reg b) noexcept { return {V::mul(a.lo, b.lo), V::mul(a.hi, b.hi)}; }
    /** Lanes j < width / 2 take lane j + width / 2 first, as in the tree of a sum. */
    static Scalar sumLanes(Reg v) noexcept { return V::sumLanes(V::add(v.lo, v.hi)); }
};

/**
    The sum of term(i) with element i in lane i % lanes (lanes = 4 vectors of V), the lanes then
    combined pairwise in halves: the same lanes and tree as the portable kernels, so that every
    instruction set gives the same bits.

    With head (below width) elements taken first, the whole vectors start at element head (aligned
    where head comes from elementsToAlignment): the lanes are then kept turned, lane l in place
    (l - head) % lanes, and turned back before they combine. Each lane takes the same terms in the
    same order either way.
*/
template <class V, int lanes, class Term, class MaskedTerm>
KEL_VECTOR_INLINE typename V::Scalar sumInLanes(uint64_t n, uint64_t head, Term term, MaskedTerm maskedTerm) noexcept
{
    static_assert(lanes == 4 * V::width, "the lanes of a sum fill four vectors");
    constexpr uint64_t w = V::width;
    using Reg = typename V::Reg;
    const Reg zero = V::set1(0);
    Reg a0 = zero, a1 = a0, a2 = a0, a3 = a0;

    // The head's terms are the first of lanes 0 to head - 1, which lie at the top of the last vector.
    const int turn = head < n ? static_cast<int>(head) : 0;
    if (turn != 0)
        a3 = V::add(zero, V::shiftUp(maskedTerm(0, V::firstLanes(turn)), zero, static_cast<int>(w) - turn));

    uint64_t i = static_cast<uint64_t>(turn);
    for (; i + lanes <= n; i += lanes)
    {
        a0 = V::add(a0, term(i));
        a1 = V::add(a1, term(i + w));
        a2 = V::add(a2, term(i + 2 * w));
        a3 = V::add(a3, term(i + 3 * w));
    }

    // The rest (fewer than lanes) goes to the first places; the others stay as they are (a
    // vector with no lane to take reads nothing).
    const auto rest = static_cast<int>(n - i);
    if (rest > 0)
    {
        const auto lanesOf = [rest](int k) {
            const int count = rest - k * V::width;
            return V::firstLanes(count < 0 ? 0 : (count > V::width ? V::width : count));
        };
        const auto m0 = lanesOf(0), m1 = lanesOf(1), m2 = lanesOf(2), m3 = lanesOf(3);
        a0 = V::addMasked(a0, maskedTerm(i, m0), m0);
        a1 = V::addMasked(a1, maskedTerm(i + w, m1), m1);
        a2 = V::addMasked(a2, maskedTerm(i + 2 * w, m2), m2);
        a3 = V::addMasked(a3, maskedTerm(i + 3 * w, m3), m3);
    }

    if (turn != 0)
    {
        const Reg l0 = V::shiftUp(a0, a3, turn), l1 = V::shiftUp(a1, a0, turn), l2 = V::shiftUp(a2, a1, turn);
        a3 = V::shiftUp(a3, a2, turn);
        a0 = l0;
        a1 = l1;
        a2 = l2;
    }
    return V::sumLanes(V::add(V::add(a0, a2), V::add(a1, a3)));
}

template <class V, int lanes>
typename V::Scalar dot(const typename V::Scalar* a, const typename V::Scalar* b, uint64_t n) noexcept
{
    return sumInLanes<V, lanes>(
        n, headOfLongRun<V>(a, n), [=](uint64_t i) { return V::mul(V::load(a + i), V::load(b + i)); },
        [=](uint64_t i, typename V::Mask m) {
            return V::mul(V::loadMasked(a + i, m, V::set1(0)), V::loadMasked(b + i, m, V::set1(0)));
        });
}

template <class V, int lanes>
typename V::Scalar sum(const typename V::Scalar* x, uint64_t n) noexcept
{
    return sumInLanes<V, lanes>(
        n, headOfLongRun<V>(x, n), [=](uint64_t i) { return V::load(x + i); },
        [=](uint64_t i, typename V::Mask m) { return V::loadMasked(x + i, m, V::set1(0)); });
}

/** The largest of initial and value(x[i]), NaNs passed over (the order is free: a max is a max). */
template <class V, class Value>
KEL_VECTOR_INLINE typename V::Scalar largest(const typename V::Scalar* x, uint64_t n, typename V::Scalar initial,
                                  Value value) noexcept
{
    using Reg = typename V::Reg;
    const Reg start = V::set1(initial);
    Reg acc[4] = {start, start, start, start};
    const auto vector = [&](uint64_t i, int k) { acc[k] = V::max(value(V::load(x + i)), acc[k]); };
    const uint64_t head = headOfLongRun<V>(x, n);
    if (head != 0)
        forEachOverlappingVector<V::width>(n, head, vector);
    else
        forEachVector<V>(n, 0, vector, [&](uint64_t i, int count) {
            acc[0] = V::max(value(V::loadMasked(x + i, V::firstLanes(count), start)), acc[0]);
        });
    const Reg m = V::max(V::max(acc[0], acc[1]), V::max(acc[2], acc[3]));

    typename V::Scalar lanes[V::width];
    V::store(lanes, m);
    typename V::Scalar result = initial;
    for (const auto v : lanes)
        result = v > result ? v : result;
    return result;
}

template <class V>
typename V::Scalar maximum(const typename V::Scalar* x, uint64_t n) noexcept
{
    return largest<V>(x, n, -static_cast<typename V::Scalar>(__builtin_inf()), [](typename V::Reg v) { return v; });
}

template <class V>
typename V::Scalar maxMagnitude(const typename V::Scalar* x, uint64_t n) noexcept
{
    return largest<V>(x, n, 0, [](typename V::Reg v) { return V::abs(v); });
}

/**
    The first smallest value of a run of at most 2^30 values (NaNs passed over): when it is below
    smallest, it becomes smallest, its index (from x) becomes index, and the answer is true. Every
    lane keeps its smallest value and the first index where it met it, so that of equal values
    the first wins, as in one sequential pass.
*/
template <class V>
KEL_VECTOR_INLINE bool firstSmallest(const float* x, uint32_t n, float& smallest, uint32_t& index) noexcept
{
    using Reg = typename V::Reg;
    using Index = typename V::Index;
    constexpr int w = V::width;
    const Reg infinity = V::set1(__builtin_inff());
    Reg values[4] = {infinity, infinity, infinity, infinity};
    Index indices[4] = {V::indexSet1(0), V::indexSet1(0), V::indexSet1(0), V::indexSet1(0)};

    const auto step = [&](int k, Reg v, Index at) {
        const auto below = V::less(v, values[k]);
        values[k] = V::select(below, v, values[k]);
        indices[k] = V::selectIndex(below, at, indices[k]);
    };

    const Index iota = V::iota();
    uint32_t i = 0;
    for (; i + 4 * w <= n; i += 4 * w)
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k)
            step(k, V::load(x + i + k * w), V::indexAdd(iota, V::indexSet1(static_cast<int32_t>(i + k * w))));
    for (; i + w <= n; i += w)
        step(0, V::load(x + i), V::indexAdd(iota, V::indexSet1(static_cast<int32_t>(i))));
    if (i < n)
        step(0, V::loadMasked(x + i, V::firstLanes(static_cast<int>(n - i)), infinity),
             V::indexAdd(iota, V::indexSet1(static_cast<int32_t>(i))));

    // The smallest value of all lanes, then the first index among the lanes that hold it.
    const Reg least = V::min(V::min(values[0], values[1]), V::min(values[2], values[3]));
    float lanes[w];
    V::store(lanes, least);
    float m = lanes[0];
    for (int j = 1; j < w; ++j)
        m = lanes[j] < m ? lanes[j] : m;
    if (!(m < smallest))
        return false;

    const Reg target = V::set1(m);
    const Index none = V::indexSet1(INT32_MAX);
    Index first = none;
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k)
        first = V::indexMin(first, V::selectIndex(V::equal(values[k], target), indices[k], none));
    int32_t firstIndices[w];
    V::storeIndex(firstIndices, first);
    int32_t at = firstIndices[0];
    for (int j = 1; j < w; ++j)
        at = firstIndices[j] < at ? firstIndices[j] : at;
    smallest = m;
    index = static_cast<uint32_t>(at);
    return true;
}

template <class V>
uint64_t indexOfMinimum(const float* x, uint64_t n) noexcept
{
    constexpr uint64_t chunk = uint64_t(1) << 30;
    float smallest = __builtin_inff();
    uint64_t best = 0;
    for (uint64_t start = 0; start < n; start += chunk)
    {
        const uint64_t count = n - start < chunk ? n - start : chunk;
        uint32_t index = 0;
        if (firstSmallest<V>(x + start, static_cast<uint32_t>(count), smallest, index))
            best = start + index;
    }
    return best;
}
} // namespace vectorKernels
} // namespace
} // namespace kel

#undef KEL_VECTOR_INLINE
