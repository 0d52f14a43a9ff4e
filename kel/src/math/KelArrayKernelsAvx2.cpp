// Built with -mavx2 (kel/CMakeLists.txt): runs only where ArrayKernels::Find has checked that the
// processor and the system support AVX2.

#include "math/KelArrayKernels.h"

#if defined(__AVX2__)

#include "math/KelArrayVectorKernels.h"

#include <immintrin.h>

namespace kel
{
namespace
{
// Eight float lanes for the vector kernels. A mask is a whole register with every bit of a chosen
// lane set; the blends look only at each lane's sign bit, while the casts between float and
// integer registers change no bits.
struct Float256
{
    using Scalar = float;
    using Reg = __m256;
    using Mask = __m256;
    using Index = __m256i;
    static constexpr int width = 8;
    // Masked stores (vmaskmov) are microcoded on some processors.
    static constexpr bool quickMasks = false;

    static Reg set1(float v) noexcept { return _mm256_set1_ps(v); }
    static Reg load(const float* p) noexcept { return _mm256_loadu_ps(p); }
    static void store(float* p, Reg v) noexcept { _mm256_storeu_ps(p, v); }
    static Mask firstLanes(int count) noexcept
    {
        // Lane j is set where count > j: a count of 3 sets lanes 0, 1 and 2, 0 sets none and 8
        // sets all.
        return _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_set1_epi32(count), iota()));
    }
    static Reg loadMasked(const float* p, Mask m, Reg fill) noexcept
    {
        // The masked load puts zero in the lanes it skips, so the blend has to bring in fill: a
        // search for the smallest value needs infinity there, since a zero could win.
        return _mm256_blendv_ps(fill, _mm256_maskload_ps(p, _mm256_castps_si256(m)), m);
    }
    static void storeMasked(float* p, Reg v, Mask m) noexcept { _mm256_maskstore_ps(p, _mm256_castps_si256(m), v); }
    static Reg add(Reg a, Reg b) noexcept { return _mm256_add_ps(a, b); }
    // The sum is formed in every lane, then the blend restores acc where the mask is clear.
    static Reg addMasked(Reg acc, Reg t, Mask m) noexcept { return _mm256_blendv_ps(acc, _mm256_add_ps(acc, t), m); }
    static Reg mul(Reg a, Reg b) noexcept { return _mm256_mul_ps(a, b); }
    // The instruction returns its second operand when either one is NaN. The kernels therefore
    // pass the new value as a and the accumulator as b; swapped, a NaN element would replace the
    // maximum so far.
    static Reg max(Reg a, Reg b) noexcept { return _mm256_max_ps(a, b); }
    // Flipping the sign bit turns +0 into -0, as unary minus does; subtracting from zero would
    // give +0.
    static Reg negate(Reg a) noexcept { return _mm256_xor_ps(a, _mm256_castsi256_ps(_mm256_set1_epi32(INT32_MIN))); }
    static Reg abs(Reg a) noexcept { return _mm256_and_ps(a, _mm256_castsi256_ps(_mm256_set1_epi32(INT32_MAX))); }
    static float sumLanes(Reg v) noexcept
    {
        // The halves are added in the order of the portable sumOfLanes: lane 0 takes lane 4, then
        // lane 2 (with 6), then lane 1 (with 3, 5 and 7). Another order, such as adding neighbours
        // first, could round differently.
        const __m128 h4 = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
        const __m128 h2 = _mm_add_ps(h4, _mm_movehl_ps(h4, h4));
        return _mm_cvtss_f32(_mm_add_ss(h2, _mm_shuffle_ps(h2, h2, 1)));
    }

    static Index iota() noexcept { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
    static Index indexSet1(int32_t v) noexcept { return _mm256_set1_epi32(v); }
    static Index indexAdd(Index a, Index b) noexcept { return _mm256_add_epi32(a, b); }
    static void storeIndex(int32_t* p, Index v) noexcept { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static Mask less(Reg a, Reg b) noexcept { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
    static Mask equal(Reg a, Reg b) noexcept { return _mm256_cmp_ps(a, b, _CMP_EQ_OQ); }
    // Neither operand is NaN here: the search starts from infinity and takes a value only after
    // less has accepted it.
    static Reg min(Reg a, Reg b) noexcept { return _mm256_min_ps(a, b); }
    static Index indexMin(Index a, Index b) noexcept { return _mm256_min_epi32(a, b); }
    // The blend takes its second argument where the mask is set, hence b before a.
    static Reg select(Mask m, Reg a, Reg b) noexcept { return _mm256_blendv_ps(b, a, m); }
    static Index selectIndex(Mask m, Index a, Index b) noexcept
    {
        return _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(b), _mm256_castsi256_ps(a), m));
    }
};

// Four double lanes. The index operations and abs are absent because the table below uses the
// search and the largest magnitude for floats only.
struct Double256
{
    using Scalar = double;
    using Reg = __m256d;
    using Mask = __m256d;
    static constexpr int width = 4;
    static constexpr bool quickMasks = false;

    static Reg set1(double v) noexcept { return _mm256_set1_pd(v); }
    // The first value fills the even lanes, so a vector of pairs must be stored from a real part
    // onwards.
    static Reg pairs(double first, double second) noexcept { return _mm256_setr_pd(first, second, first, second); }
    static Reg load(const double* p) noexcept { return _mm256_loadu_pd(p); }
    static void store(double* p, Reg v) noexcept { _mm256_storeu_pd(p, v); }
    static Mask firstLanes(int count) noexcept
    {
        // The comparison is made in 64-bit lanes so that each result covers a whole double.
        return _mm256_castsi256_pd(_mm256_cmpgt_epi64(_mm256_set1_epi64x(count), _mm256_setr_epi64x(0, 1, 2, 3)));
    }
    static Reg loadMasked(const double* p, Mask m, Reg fill) noexcept
    {
        return _mm256_blendv_pd(fill, _mm256_maskload_pd(p, _mm256_castpd_si256(m)), m);
    }
    static void storeMasked(double* p, Reg v, Mask m) noexcept { _mm256_maskstore_pd(p, _mm256_castpd_si256(m), v); }
    static Reg add(Reg a, Reg b) noexcept { return _mm256_add_pd(a, b); }
    static Reg addMasked(Reg acc, Reg t, Mask m) noexcept { return _mm256_blendv_pd(acc, _mm256_add_pd(acc, t), m); }
    static Reg mul(Reg a, Reg b) noexcept { return _mm256_mul_pd(a, b); }
    static Reg max(Reg a, Reg b) noexcept { return _mm256_max_pd(a, b); }
    static Reg negate(Reg a) noexcept
    {
        return _mm256_xor_pd(a, _mm256_castsi256_pd(_mm256_set1_epi64x(INT64_MIN)));
    }
    static double sumLanes(Reg v) noexcept
    {
        // Lanes 0 and 2 and lanes 1 and 3 are added first, then the two results, as in the last
        // two rounds of sumOfLanes.
        const __m128d h2 = _mm_add_pd(_mm256_castpd256_pd128(v), _mm256_extractf128_pd(v, 1));
        return _mm_cvtsd_f64(_mm_add_sd(h2, _mm_unpackhi_pd(h2, h2)));
    }
};

void doubleToSingle(float* d, const double* s, uint64_t n) noexcept
{
    // Four doubles become four floats, so each store is 16 bytes and alignment is counted for that
    // size, not for the 32 bytes read.
    vectorKernels::convert<4, 16>(d, s, n, [](float* to, const double* from) {
        _mm_storeu_ps(to, _mm256_cvtpd_ps(_mm256_loadu_pd(from)));
    });
}

void singleToDouble(double* d, const float* s, uint64_t n) noexcept
{
    vectorKernels::convert<4, 32>(d, s, n, [](double* to, const float* from) {
        _mm256_storeu_pd(to, _mm256_cvtps_pd(_mm_loadu_ps(from)));
    });
}

using namespace vectorKernels;

// Entries follow the member order of ArrayKernels. The sums need PairOf because four plain vectors
// hold only 32 floats or 16 doubles, half the lanes required; sumInLanes checks this when it is
// compiled.
const ArrayKernels avx2Kernels = {
    fill<Float256>,
    fill<Double256>,
    add<Double256>,
    mul<Float256>,
    mul<Double256>,
    scale<Float256>,
    scale<Double256>,
    scaleInPlace<Float256>,
    scaleInPlace<Double256>,
    negate<Float256>,
    negate<Double256>,
    // The sums keep their lanes in four pairs of vectors: eight independent chains.
    dot<PairOf<Float256>, ArrayKernels::floatLanes>,
    dot<PairOf<Double256>, ArrayKernels::doubleLanes>,
    sum<PairOf<Double256>, ArrayKernels::doubleLanes>,
    maximum<Float256>,
    maximum<Double256>,
    maxMagnitude<Float256>,
    indexOfMinimum<Float256>,
    doubleToSingle,
    singleToDouble,
    fillRealPart<Double256>,
};
} // namespace

const ArrayKernels* GetAvx2ArrayKernels() noexcept
{
    return &avx2Kernels;
}
} // namespace kel

#else

namespace kel
{
const ArrayKernels* GetAvx2ArrayKernels() noexcept
{
    // Find passes this null on, so Best falls back to Baseline and Use refuses the set.
    return nullptr;
}
} // namespace kel

#endif
