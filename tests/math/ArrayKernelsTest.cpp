// Every instruction set's kernels against the scalar rule of each operation, bit for bit: runs
// of every length up to a few vectors and longer ones, starting at every alignment, with NaNs,
// infinities, signed zeros, subnormals and ties; nothing outside a run may change.

#include "ArrayTestSupport.h"

#include "math/KelArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using kel::Array;
using namespace array_test;

namespace
{
// The unsigned integer as wide as T, in which a NaN's exact pattern can be written down.
template <typename T>
using Bits = std::conditional_t<sizeof(T) == 8, uint64_t, uint32_t>;

// Copies the pattern as it is. A cast would convert the integer's value to a number instead.
template <typename T>
T fromBits(Bits<T> bits)
{
    T v;
    std::memcpy(&v, &bits, sizeof(T));
    return v;
}

/** A run of n values at a chosen distance (in elements) from a 64-byte boundary, with marked
    values on both sides that no operation may touch. */
template <typename T>
class GuardedRun
{
public:
    // The extra 64 bytes of elements make up for the search for a boundary. In the worst case for
    // floats, 15 elements to the boundary and an offset of 15, 34 marked values still follow the
    // run.
    GuardedRun(size_t n, size_t offset) : n(n), storage(n + 2 * guard + 64 / sizeof(T))
    {
        size_t start = 0;
        // Ends within 16 floats or 8 doubles, because the storage is aligned to the element's size
        // and each step advances by one element.
        while (reinterpret_cast<uintptr_t>(storage.data() + start) % 64 != 0)
            ++start;
        // The guard of 48 elements is a whole number of 64-byte blocks for both types, so the
        // offset alone sets the alignment. Offset 9 puts floats 36 bytes past a boundary; doubles
        // wrap to 9 % 8 = 1, which is 8 bytes. Another guard size must stay a multiple of 16.
        first = start + guard + offset % (64 / sizeof(T));
        // The run itself is marked too, so an element that an operation fails to write keeps a NaN
        // instead of a plausible number.
        for (auto& v : storage)
            v = marker();
    }

    T* data() { return storage.data() + first; }
    std::vector<T> values() const { return {storage.begin() + first, storage.begin() + first + n}; }
    // Expects exactly n values; more would overwrite the guard behind the run.
    void set(const std::vector<T>& v) { std::copy(v.begin(), v.end(), storage.begin() + first); }

    /** True when every value outside the run still holds the marker. */
    bool guardsIntact() const
    {
        // Compares bytes, because a NaN is unequal even to itself under ==.
        for (size_t i = 0; i < storage.size(); ++i)
            if ((i < first || i >= first + n) && std::memcmp(&storage[i], &markerBits, sizeof(T)) != 0)
                return false;
        return true;
    }

private:
    static constexpr size_t guard = 48;
    // A signalling NaN with a payload of our own.
    static constexpr Bits<T> markerBits = sizeof(T) == 8 ? Bits<T>(0x7ff4deadbeef0001ull) : Bits<T>(0x7fa5a5a5u);
    static T marker() { return fromBits<T>(markerBits); }

    size_t n;
    std::vector<T> storage;
    size_t first = 0;
};

/** Values of every kind: NaNs with payloads and signs, infinities, zeros of both signs,
    subnormals, extremes, ordinary numbers, and many repeated ones. */
template <typename T>
std::vector<T> mixedValues(size_t n, std::mt19937_64& rng)
{
    using L = std::numeric_limits<T>;
    // A quarter of the smallest normal number is subnormal, which adds one that is not the very
    // smallest.
    const T specials[] = {L::quiet_NaN(), -L::quiet_NaN(), fromBits<T>(sizeof(T) == 8 ? Bits<T>(0x7ff8000000000123ull) : Bits<T>(0x7fc00123u)),
                          L::infinity(), -L::infinity(), T(0), -T(0), L::denorm_min(), -L::denorm_min(), L::min() / 4,
                          L::max(), -L::max(), L::min(), T(1), T(-1), T(0.5)};
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_int_distribution<size_t> special(0, sizeof(specials) / sizeof(specials[0]) - 1);
    std::uniform_int_distribution<int> small(-3, 3);
    std::uniform_int_distribution<int> exponent(-30, 30);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::vector<T> v(n);
    for (auto& x : v)
    {
        // About one value in ten is special, three in ten are small integers that repeat often,
        // and the rest spread over magnitudes up to 2^30. The generator is passed on by reference,
        // so successive calls give different values while a fixed seed keeps a run repeatable.
        const int k = kind(rng);
        if (k == 0)
            x = specials[special(rng)];
        else if (k <= 3)
            x = static_cast<T>(small(rng)); // ties
        else
            x = static_cast<T>(std::ldexp(mantissa(rng), exponent(rng)));
    }
    return v;
}

// The scalar rules, written as one sequential pass.

template <typename T>
T maximumRule(const std::vector<T>& x)
{
    // An empty run gives minus infinity. A NaN fails the comparison and is passed over, and of
    // equal values the first stays: -0 followed by +0 gives -0, so a kernel must also get the
    // zero's sign right.
    T m = -std::numeric_limits<T>::infinity();
    for (T v : x)
        m = v > m ? v : m;
    return m;
}

float maxMagnitudeRule(const std::vector<float>& x)
{
    // An empty run, or one of NaNs only, gives 0. For -3, NaN, 2 the result is 3.
    float m = 0;
    for (float v : x)
        m = std::fabs(v) > m ? std::fabs(v) : m;
    return m;
}

// The strict comparison keeps the first of equal minima and passes over NaNs: for NaN, 2, -1, -1
// the index is 2. When nothing is below infinity, as in an empty run, the index is 0.
uint64_t indexOfMinimumRule(const std::vector<float>& x)
{
    uint64_t index = 0;
    float smallest = std::numeric_limits<float>::infinity();
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i] < smallest)
        {
            smallest = x[i];
            index = i;
        }
    return index;
}

/** Element i added into lane i % lanes, then lane j takes lane j + w for w = lanes / 2 ... 1. */
template <typename T>
T laneSumRule(size_t n, const std::function<T(size_t)>& term)
{
    // Rounding makes a sum depend on the order of its additions, so the number of lanes is fixed
    // per type and does not follow the width of the instruction set's vectors. With 4 lanes and 6
    // terms, lane 0 holds t0 + t4 and lane 1 holds t1 + t5. Lanes 2 and 3 are then added into 0
    // and 1, and lane 1 into 0.
    constexpr int lanes = sizeof(T) == 4 ? ArrayKernels::floatLanes : ArrayKernels::doubleLanes;
    T acc[lanes] = {};
    for (size_t i = 0; i < n; ++i)
        acc[i % lanes] += term(i);
    // Halving reaches every lane only when their number is a power of two.
    for (int w = lanes / 2; w > 0; w /= 2)
        for (int j = 0; j < w; ++j)
            acc[j] += acc[j + w];
    return acc[0];
}

template <typename T>
T scaleRule(T v, T c)
{
    // Zero gives +0 for every value, also where a multiplication would give NaN (infinity or NaN
    // times 0) or -0 (a negative value times 0). A factor of -0 compares equal and lands here too.
    if (c == T(0))
        return T(0);
    if (c == T(1))
        return v;
    // Negation flips the sign of a NaN as well, which a multiplication by -1 need not do. A factor
    // that is NaN fails all three comparisons and goes to the multiplication.
    if (c == T(-1))
        return -v;
    return v * c;
}

std::vector<size_t> lengths()
{
    std::vector<size_t> n;
    // Up to 70 covers the empty run, runs shorter than one vector, and every possible remainder
    // after whole vectors of 16 floats.
    for (size_t i = 0; i <= 70; ++i)
        n.push_back(i);
    // One below, at and above larger powers of two, where unrolled loops hand over to their
    // remainders, and a long run that is not a multiple of 64.
    for (size_t i : {127, 128, 129, 191, 255, 256, 1000})
        n.push_back(i);
    return n;
}

// Distances from a 64-byte boundary: every count of leading elements before a whole vector
// of doubles, and most of floats.
constexpr size_t offsets[] = {0, 1, 3, 5, 7, 8, 9, 13, 15};

template <typename T>
std::string where(const char* operation, size_t n, size_t offset)
{
    std::ostringstream s;
    s << operation << "<" << (sizeof(T) == 4 ? "float" : "double") << "> n=" << n << " offset=" << offset;
    return s.str();
}

// An ASSERT leaves only this function, so after a failure the caller goes on with its next
// operation. The expected values must not outnumber the run's.
template <typename T>
void expectRun(const GuardedRun<T>& run, const std::vector<T>& expected, const std::string& what)
{
    ASSERT_TRUE(run.guardsIntact()) << what << ": a value outside the run changed";
    const auto got = run.values();
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_TRUE(SameValue(got[i], expected[i])) << what << " [" << i << "]: " << got[i] << " vs " << expected[i];
}

/** In-place and copying forms of the element-wise operations of one type. */
template <typename T>
void checkElementWise(std::mt19937_64& rng)
{
    // The shortcuts 0 and 1 never reach the kernels; -1 negates.
    const T factors[] = {T(-0.75), T(-1), std::numeric_limits<T>::quiet_NaN()};
    for (size_t n : lengths())
        for (size_t offset : offsets)
        {
            const auto x = mixedValues<T>(n, rng);
            const auto y = mixedValues<T>(n, rng);
            // Source and destination lie 3 elements apart in alignment, so they are never both on
            // a 64-byte boundary and a kernel cannot rely on aligning one to have the other
            // aligned.
            GuardedRun<T> run(n, offset), source(n, offset + 3);
            std::vector<T> expected(n);

            run.set(x);
            Array::Mul(run.data(), y.data(), n);
            for (size_t i = 0; i < n; ++i)
                expected[i] = x[i] * y[i];
            expectRun(run, expected, where<T>("Mul(x, y)", n, offset));

            run.set(x);
            // Both operands are the same memory, so each element must be read before its square is
            // written over it.
            Array::Mul(run.data(), run.data(), n);
            for (size_t i = 0; i < n; ++i)
                expected[i] = x[i] * x[i];
            expectRun(run, expected, where<T>("Mul(x, x)", n, offset));

            for (T c : factors)
            {
                // The forms with a factor share one rule, so the expected values are worked out
                // once per factor.
                for (size_t i = 0; i < n; ++i)
                    expected[i] = scaleRule(x[i], c);
                const std::string factor = " c=" + std::to_string(c);
                run.set(x);
                Array::Mul(run.data(), c, n);
                expectRun(run, expected, where<T>("Mul(x, c)", n, offset) + factor);

                // The operation before worked in place, so the input has to be put back.
                run.set(x);
                Array::Mul(run.data(), run.data(), c, n);
                expectRun(run, expected, where<T>("Mul(x, x, c)", n, offset) + factor);

                source.set(x);
                Array::Mul(run.data(), source.data(), c, n);
                expectRun(run, expected, where<T>("Mul(d, s, c)", n, offset) + factor);
                ASSERT_TRUE(source.guardsIntact());

                run.set(x);
                Array::Fill(run.data(), c, n);
                expectRun(run, std::vector<T>(n, c), where<T>("Fill", n, offset) + factor);
            }
        }
}

TEST_P(EveryInstructionSet, ElementWiseOperationsFollowTheScalarRule)
{
    // The fixed seed gives the same values for each instruction set and on each run, so a failure
    // can be repeated.
    std::mt19937_64 rng(7);
    checkElementWise<float>(rng);
    checkElementWise<double>(rng);
}

TEST_P(EveryInstructionSet, AddConversionsAndComplexFillFollowTheScalarRule)
{
    std::mt19937_64 rng(11);
    // Both zeros test the case where nothing is added, and -1e300 swamps ordinary values so that
    // the sum is rounded.
    const double addends[] = {2.5, 0.0, -0.0, -1e300, std::numeric_limits<double>::infinity()};
    for (size_t n : lengths())
        for (size_t offset : offsets)
        {
            const auto x = mixedValues<double>(n, rng);
            GuardedRun<double> run(n, offset);
            std::vector<double> expected(n);
            for (double c : addends)
            {
                run.set(x);
                Array::Add(run.data(), c, n);
                // Adding a zero of either sign must leave the values as they are. A real addition
                // of +0 would turn -0 into +0.
                for (size_t i = 0; i < n; ++i)
                    expected[i] = c == 0.0 ? x[i] : x[i] + c;
                expectRun(run, expected, where<double>("Add", n, offset) + " c=" + std::to_string(c));
            }

            // Doubles beyond the float range, and between floats, round as a scalar conversion.
            GuardedRun<float> singles(n, offset + 1);
            // The largest double becomes a float infinity, and the smallest subnormal double
            // becomes a zero that keeps its sign.
            Array::DoubleToSingle(singles.data(), x.data(), n);
            std::vector<float> expectedSingles(n);
            for (size_t i = 0; i < n; ++i)
                expectedSingles[i] = static_cast<float>(x[i]);
            expectRun(singles, expectedSingles, where<float>("DoubleToSingle", n, offset));

            const auto f = mixedValues<float>(n, rng);
            Array::SingleToDouble(run.data(), f.data(), n);
            for (size_t i = 0; i < n; ++i)
                expected[i] = static_cast<double>(f[i]);
            expectRun(run, expected, where<double>("SingleToDouble", n, offset));

            // n complex values are 2n doubles; the run starts at an odd or even double.
            GuardedRun<double> pairs(2 * n, offset);
            Array::FillRealPart(reinterpret_cast<kel::Complex<double>*>(pairs.data()), -0.5, n);
            // The imaginary parts must become 0 as well. The pairs are not set beforehand and
            // still hold the marker, so these zeros can only come from the call: n = 3 gives -0.5,
            // 0, -0.5, 0, -0.5, 0.
            std::vector<double> expectedPairs(2 * n, 0.0);
            for (size_t i = 0; i < n; ++i)
                expectedPairs[2 * i] = -0.5;
            expectRun(pairs, expectedPairs, where<double>("FillRealPart", n, offset));
        }
}

template <typename T>
std::vector<T> tiesAndZeros(size_t n, std::mt19937_64& rng)
{
    // Small integers and both zeros, so that the largest and smallest values repeat.
    std::uniform_int_distribution<int> pick(0, 7);
    // -3 and -2 stand twice in the table and so come up more often. In a run with a zero the
    // maximum is a zero, and which sign it has depends on which zero comes first.
    const T values[] = {T(-3), T(-2), T(-1), -T(0), T(0), T(-3), std::numeric_limits<T>::quiet_NaN(), T(-2)};
    std::vector<T> v(n);
    for (auto& x : v)
        x = values[pick(rng)];
    return v;
}

TEST_P(EveryInstructionSet, SearchesFollowTheScalarRule)
{
    std::mt19937_64 rng(13);
    for (size_t n : lengths())
        for (size_t offset : offsets)
            for (int data = 0; data < 3; ++data)
            {
                SCOPED_TRACE(where<float>("searches", n, offset) + " data " + std::to_string(data));
                // Data 0 is the broad mixture, data 1 has many ties, and data 2 is data 1 with its
                // negative numbers replaced below.
                std::vector<float> x = data == 0 ? mixedValues<float>(n, rng) : tiesAndZeros<float>(n, rng);
                // -0 is not less than 0, and neither is a NaN, so both stay. What remains is minus
                // infinity, the two zeros and NaNs.
                if (data == 2)
                    for (auto& v : x)
                        v = v < 0 ? -std::numeric_limits<float>::infinity() : v; // the zeros are the largest
                GuardedRun<float> run(n, offset);
                run.set(x);
                const float* p = run.data();
                const float m = Array::GetMaximumValue(p, n);
                EXPECT_TRUE(SameValue(m, maximumRule(x))) << m << " vs " << maximumRule(x);
                EXPECT_TRUE(SameValue(Array::MaximumMagnitude(p, n), maxMagnitudeRule(x)));
                EXPECT_EQ(Array::GetIndexOfMinimumValue(p, n), indexOfMinimumRule(x));

                // Each float converts to a double exactly, so ties and the signs of zeros carry
                // over to the search in doubles.
                std::vector<double> xd(x.begin(), x.end());
                GuardedRun<double> runD(n, offset);
                runD.set(xd);
                const double md = Array::GetMaximumValue(runD.data(), n);
                EXPECT_TRUE(SameValue(md, maximumRule(xd))) << md << " vs " << maximumRule(xd);
            }
}

TEST_P(EveryInstructionSet, SumsFollowTheLaneRule)
{
    std::mt19937_64 rng(17);
    for (size_t n : lengths())
        for (size_t offset : offsets)
        {
            SCOPED_TRACE(where<double>("sums", n, offset));
            // Ordinary values: sums of them depend on the order of the additions.
            std::uniform_real_distribution<double> u(-1.0, 1.0);
            std::vector<double> a(n), b(n);
            std::vector<float> af(n), bf(n);
            for (size_t i = 0; i < n; ++i)
            {
                // The scale climbs from 2^-20 at i = 0 to 2^19 at i = 39 and then starts over.
                // Adding such unequal magnitudes in another order rounds differently, which
                // exposes a kernel that strays from the lanes.
                a[i] = std::ldexp(u(rng), static_cast<int>(i % 40) - 20);
                b[i] = u(rng);
                af[i] = static_cast<float>(a[i]);
                bf[i] = static_cast<float>(b[i]);
            }
            // The second operand starts 5 elements further on, so the two never share an
            // alignment.
            GuardedRun<double> ra(n, offset), rb(n, offset + 5);
            GuardedRun<float> rfa(n, offset), rfb(n, offset + 5);
            ra.set(a);
            rb.set(b);
            rfa.set(af);
            rfb.set(bf);

            // The product is rounded to T when the term is returned, and only then added. A kernel
            // that fuses both steps into one rounding would differ in the last bits.
            const double dot = laneSumRule<double>(n, [&](size_t i) { return a[i] * b[i]; });
            EXPECT_TRUE(SameValue(Array::DotProd(ra.data(), rb.data(), n), dot));
            const float dotF = laneSumRule<float>(n, [&](size_t i) { return af[i] * bf[i]; });
            EXPECT_TRUE(SameValue(Array::DotProd(rfa.data(), rfb.data(), n), dotF));
            // An empty run has the mean 0; the division would give 0 / 0, a NaN.
            const double mean = n == 0 ? 0.0 : laneSumRule<double>(n, [&](size_t i) { return a[i]; }) / static_cast<double>(n);
            EXPECT_TRUE(SameValue(Array::MeanValue(ra.data(), n), mean));

            // Special values flow through the sums as through the scalar additions.
            const auto s = mixedValues<double>(n, rng);
            // Only the first operand is replaced. The second still holds the ordinary values of b,
            // so the special ones meet finite factors.
            ra.set(s);
            const double dotS = laneSumRule<double>(n, [&](size_t i) { return s[i] * b[i]; });
            EXPECT_TRUE(SameValue(Array::DotProd(ra.data(), rb.data(), n), dotS));
        }
}

// Runs each TEST_P above once for every entry of everySet, with SetName supplying the name shown
// for it.
INSTANTIATE_TEST_SUITE_P(ArrayKernels, EveryInstructionSet, ::testing::ValuesIn(everySet), SetName);

/** The processor's features as the system reports them. */
std::vector<std::string> cpuFlags()
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    // Only the first line that starts with "flags" is used. Where the file or such a line does not
    // exist, the result is empty and the test below is skipped instead of failing.
    while (std::getline(cpuinfo, line))
        if (line.rfind("flags", 0) == 0)
        {
            std::istringstream words(line.substr(line.find(':') + 1));
            std::vector<std::string> flags;
            std::string w;
            while (words >> w)
                flags.push_back(w);
            return flags;
        }
    return {};
}
} // namespace

TEST(ArrayKernelsChoice, TheWidestSetTheSystemReportsIsInUse)
{
    const auto flags = cpuFlags();
    if (flags.empty())
        GTEST_SKIP() << "no processor flags in /proc/cpuinfo";
    // Compares whole words, so "avx2" is not found in a longer or shorter flag that merely
    // resembles it.
    const auto has = [&](const char* flag) { return std::find(flags.begin(), flags.end(), flag) != flags.end(); };

    // The system lists AVX-512F and AVX2 only when it also saves their registers.
    EXPECT_EQ(ArrayKernels::Find(ArrayInstructionSet::Avx512) != nullptr, has("avx512f"));
    EXPECT_EQ(ArrayKernels::Find(ArrayInstructionSet::Avx2) != nullptr, has("avx2"));
    // The baseline must be there whatever the flags say, since it is what remains when neither
    // wider set is reported.
    EXPECT_NE(ArrayKernels::Find(ArrayInstructionSet::Baseline), nullptr);
    // Asks for the widest set first: a processor with both flags expects Avx512, one with avx2
    // alone expects Avx2.
    const ArrayInstructionSet expected = has("avx512f") ? ArrayInstructionSet::Avx512
                                         : has("avx2")  ? ArrayInstructionSet::Avx2
                                                        : ArrayInstructionSet::Baseline;
    // Comparing names makes a failure readable. The next check compares addresses, so the kernels
    // in use must be the very object that Find returns for that set.
    EXPECT_EQ(NameOf(ArrayKernels::Best()), NameOf(expected));
    EXPECT_EQ(&ArrayKernels::Active(), ArrayKernels::Find(expected));
}
