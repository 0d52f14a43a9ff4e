// Built with -mavx512f (kel/CMakeLists.txt): runs only where ArrayKernels::Find has checked that
// the processor and the system support AVX-512F. Only AVX-512F instructions are used.

#include "math/KelArrayKernels.h"

#if defined(__AVX512F__)

#include "math/KelArrayVectorKernels.h"

// GCC 12 warns inside its own AVX-512 header, where an intrinsic leaves the lanes of a full mask
// "undefined" (_mm512_undefined_pd and the like), once the intrinsic is inlined here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#else
#include <immintrin.h>
#endif

namespace kel
{
namespace
{
// Sixteen float lanes. A mask is a 16-bit number with bit j for lane j, so masked operations take
// it directly and need no separate blend.
struct Float512
{
    using Scalar = float;
    using Reg = __m512;
    using Mask = __mmask16;
    using Index = __m512i;
    static constexpr int width = 16;
    static constexpr bool quickMasks = true; // mask registers

    static Reg set1(float v) noexcept { return _mm512_set1_ps(v); }
    static Reg load(const float* p) noexcept { return _mm512_loadu_ps(p); }
    static void store(float* p, Reg v) noexcept { _mm512_storeu_ps(p, v); }
    // A count of 3 gives binary 111. The shift is done in 64 bits and then cut to the mask, so a
    // count of 16 gives all sixteen bits and 0 gives none.
    static Mask firstLanes(int count) noexcept { return static_cast<Mask>((1ull << count) - 1u); }
    // For a count of 3, firstLanes(13) is 0x1FFF and its complement, cut to 16 bits, is 0xE000:
    // lanes 13 to 15. Together with vectorEndingWith this reaches the head of a run through an
    // aligned vector that begins before it.
    static Mask lastLanes(int count) noexcept { return static_cast<Mask>(~firstLanes(width - count)); }
    // Lanes outside the mask are not read and cannot fault, so p may lie before the run or the
    // vector may extend past its end.
    static Reg loadMasked(const float* p, Mask m, Reg fill) noexcept { return _mm512_mask_loadu_ps(fill, m, p); }
    static void storeMasked(float* p, Reg v, Mask m) noexcept { _mm512_mask_storeu_ps(p, m, v); }
    static Reg add(Reg a, Reg b) noexcept { return _mm512_add_ps(a, b); }
    // The first argument supplies the lanes outside the mask, so acc keeps its value there.
    static Reg addMasked(Reg acc, Reg t, Mask m) noexcept { return _mm512_mask_add_ps(acc, m, acc, t); }
    static Reg mul(Reg a, Reg b) noexcept { return _mm512_mul_ps(a, b); }
    // As with the 256-bit instruction, a NaN in either operand yields b, so the accumulator has to
    // be the second argument.
    static Reg max(Reg a, Reg b) noexcept { return _mm512_max_ps(a, b); }
    static Reg negate(Reg a) noexcept
    {
        // The exclusive or goes through integer registers because the floating-point form at this
        // width belongs to AVX-512DQ, not AVX-512F.
        return _mm512_castsi512_ps(_mm512_xor_si512(_mm512_castps_si512(a), _mm512_set1_epi32(INT32_MIN)));
    }
    static Reg abs(Reg a) noexcept
    {
        return _mm512_castsi512_ps(_mm512_and_si512(_mm512_castps_si512(a), _mm512_set1_epi32(INT32_MAX)));
    }
    static Reg shiftUp(Reg a, Reg below, int count) noexcept
    {
        // Lane j takes a's lane j - count, or (bit 4 set) below's lane j - count + 16.
        const __m512i lane = _mm512_sub_epi32(iota(), _mm512_set1_epi32(count));
        // With a count of 3, lane 3 asks for 0, which is a's lane 0, while lane 0 asks for -3,
        // which becomes 29: bit 4 is set and the low bits give below's lane 13. A count of 0
        // returns a, and 16 returns below whole.
        return _mm512_permutex2var_ps(a, _mm512_and_si512(lane, _mm512_set1_epi32(31)), below);
    }
    static float sumLanes(Reg v) noexcept
    {
        // Viewed as doubles because AVX-512F can extract the upper half as four doubles, while
        // extracting eight floats needs AVX-512DQ. The bits are unchanged.
        const __m512d bits = _mm512_castps_pd(v);
        // Lane j takes lane j + 8, then j + 4, j + 2 and j + 1, the same halving as the portable
        // sumOfLanes; the order must stay for the rounding to agree.
        const __m256 h8 = _mm256_add_ps(_mm256_castpd_ps(_mm512_castpd512_pd256(bits)),
                                        _mm256_castpd_ps(_mm512_extractf64x4_pd(bits, 1)));
        const __m128 h4 = _mm_add_ps(_mm256_castps256_ps128(h8), _mm256_extractf128_ps(h8, 1));
        const __m128 h2 = _mm_add_ps(h4, _mm_movehl_ps(h4, h4));
        return _mm_cvtss_f32(_mm_add_ss(h2, _mm_shuffle_ps(h2, h2, 1)));
    }

    static Index iota() noexcept { return _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15); }
    static Index indexSet1(int32_t v) noexcept { return _mm512_set1_epi32(v); }
    static Index indexAdd(Index a, Index b) noexcept { return _mm512_add_epi32(a, b); }
    static void storeIndex(int32_t* p, Index v) noexcept { _mm512_storeu_si512(p, v); }
    static Mask less(Reg a, Reg b) noexcept { return _mm512_cmp_ps_mask(a, b, _CMP_LT_OQ); }
    static Mask equal(Reg a, Reg b) noexcept { return _mm512_cmp_ps_mask(a, b, _CMP_EQ_OQ); }
    static Reg min(Reg a, Reg b) noexcept { return _mm512_min_ps(a, b); }
    static Index indexMin(Index a, Index b) noexcept { return _mm512_min_epi32(a, b); }
    // The blend takes its last argument where the mask bit is set, so a comes after b; selectIndex
    // follows the same order.
    static Reg select(Mask m, Reg a, Reg b) noexcept { return _mm512_mask_blend_ps(m, b, a); }
    static Index selectIndex(Mask m, Index a, Index b) noexcept { return _mm512_mask_blend_epi32(m, b, a); }
};

// Eight double lanes with an 8-bit mask. Only the float type carries the index operations, since
// indexOfMinimum works on floats.
struct Double512
{
    using Scalar = double;
    using Reg = __m512d;
    using Mask = __mmask8;
    static constexpr int width = 8;
    static constexpr bool quickMasks = true;

    static Reg set1(double v) noexcept { return _mm512_set1_pd(v); }
    static Reg pairs(double first, double second) noexcept
    {
        // Real parts sit in the even lanes, so fillRealPart starts each vector at an even position
        // among the values.
        return _mm512_setr_pd(first, second, first, second, first, second, first, second);
    }
    static Reg load(const double* p) noexcept { return _mm512_loadu_pd(p); }
    static void store(double* p, Reg v) noexcept { _mm512_storeu_pd(p, v); }
    static Mask firstLanes(int count) noexcept { return static_cast<Mask>((1ull << count) - 1u); }
    // For a count of 3, firstLanes(5) is 0x1F and its complement, cut to 8 bits, is 0xE0: lanes 5
    // to 7.
    static Mask lastLanes(int count) noexcept { return static_cast<Mask>(~firstLanes(width - count)); }
    static Reg loadMasked(const double* p, Mask m, Reg fill) noexcept { return _mm512_mask_loadu_pd(fill, m, p); }
    static void storeMasked(double* p, Reg v, Mask m) noexcept { _mm512_mask_storeu_pd(p, m, v); }
    static Reg add(Reg a, Reg b) noexcept { return _mm512_add_pd(a, b); }
    static Reg addMasked(Reg acc, Reg t, Mask m) noexcept { return _mm512_mask_add_pd(acc, m, acc, t); }
    static Reg mul(Reg a, Reg b) noexcept { return _mm512_mul_pd(a, b); }
    static Reg max(Reg a, Reg b) noexcept { return _mm512_max_pd(a, b); }
    static Reg negate(Reg a) noexcept
    {
        return _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(a), _mm512_set1_epi64(INT64_MIN)));
    }
    static Reg shiftUp(Reg a, Reg below, int count) noexcept
    {
        // Lane j takes a's lane j - count, or (bit 3 set) below's lane j - count + 8.
        const __m512i lane = _mm512_sub_epi64(_mm512_setr_epi64(0, 1, 2, 3, 4, 5, 6, 7), _mm512_set1_epi64(count));
        // With a count of 3, lane 0 asks for -3, which becomes 13: bit 3 selects below, and the
        // low bits its lane 5. Lane 3 takes a's lane 0.
        return _mm512_permutex2var_pd(a, _mm512_and_si512(lane, _mm512_set1_epi64(15)), below);
    }
    static double sumLanes(Reg v) noexcept
    {
        // Halves of four, two and one lanes are added in turn, matching the last three rounds of
        // the portable tree for doubles.
        const __m256d h4 = _mm256_add_pd(_mm512_castpd512_pd256(v), _mm512_extractf64x4_pd(v, 1));
        const __m128d h2 = _mm_add_pd(_mm256_castpd256_pd128(h4), _mm256_extractf128_pd(h4, 1));
        return _mm_cvtsd_f64(_mm_add_sd(h2, _mm_unpackhi_pd(h2, h2)));
    }
};

void doubleToSingle(float* d, const double* s, uint64_t n) noexcept
{
    // Eight doubles become 32 bytes of floats, the size alignment is counted for. With n = 11 and
    // d aligned, the steps start at 0 and 3, so elements 3 to 7 are converted twice; d must
    // therefore not overlap s.
    vectorKernels::convert<8, 32>(d, s, n, [](float* to, const double* from) {
        _mm256_storeu_ps(to, _mm512_cvtpd_ps(_mm512_loadu_pd(from)));
    });
}

void singleToDouble(double* d, const float* s, uint64_t n) noexcept
{
    // The stores are the wide side here: eight floats become 64 bytes of doubles.
    vectorKernels::convert<8, 64>(d, s, n, [](double* to, const float* from) {
        _mm512_storeu_pd(to, _mm512_cvtps_pd(_mm256_loadu_ps(from)));
    });
}

using namespace vectorKernels;

// Positions must follow the members of ArrayKernels. The sums take the plain vector types, since
// four vectors already hold 64 floats or 32 doubles.
const ArrayKernels avx512Kernels = {
    fill<Float512>,
    fill<Double512>,
    add<Double512>,
    mul<Float512>,
    mul<Double512>,
    scale<Float512>,
    scale<Double512>,
    scaleInPlace<Float512>,
    scaleInPlace<Double512>,
    negate<Float512>,
    negate<Double512>,
    dot<Float512, ArrayKernels::floatLanes>,
    dot<Double512, ArrayKernels::doubleLanes>,
    sum<Double512, ArrayKernels::doubleLanes>,
    maximum<Float512>,
    maximum<Double512>,
    maxMagnitude<Float512>,
    indexOfMinimum<Float512>,
    doubleToSingle,
    singleToDouble,
    fillRealPart<Double512>,
};
} // namespace

const ArrayKernels* GetAvx512ArrayKernels() noexcept
{
    return &avx512Kernels;
}
} // namespace kel

#else

namespace kel
{
const ArrayKernels* GetAvx512ArrayKernels() noexcept
{
    // With no table to offer, Best goes on to try AVX2.
    return nullptr;
}
} // namespace kel

#endif
