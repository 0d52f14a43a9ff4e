/*
 * Checks the array kernels in two ways: against numpy's results for the same random inputs, and
 * against expectations written out by hand for edge cases. For the first, the suite's set-up
 * writes the inputs to files and runs a Python script that leaves a .ref file per result; the test
 * body then repeats its comparisons for the instruction set given as parameter. Single rounded
 * operations must match bit for bit, while sines, cosines and sums get a stated tolerance. The
 * plain tests after it run with whatever instruction set is in use at that moment, and cover
 * scalar shortcuts, padding, empty runs, ties and NaN.
 */
#include "math/KelArray.h"

#include "ArrayTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using kel::Array;
using array_test::BytesOf;

namespace
{
/** Distance in units in the last place; NaN matches NaN only. */
template <typename T>
uint64_t ulpsBetween(T a, T b)
{
    // This has to come before the bit arithmetic, where a NaN would look like an ordinary large
    // number. UINT64_MAX exceeds the limits used here, so a NaN on one side fails.
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b) ? 0 : UINT64_MAX;
    // Also makes +0.0 and -0.0 equal, so this distance does not tell the sign of a zero.
    if (a == b)
        return 0;
    using Bits = std::conditional_t<sizeof(T) == 8, int64_t, int32_t>;
    Bits ia, ib;
    std::memcpy(&ia, &a, sizeof(T));
    std::memcpy(&ib, &b, sizeof(T));
    // Map the sign-magnitude bits onto one ordered line.
    const int64_t la = ia < 0 ? std::numeric_limits<Bits>::min() - static_cast<int64_t>(ia) : ia;
    // A negative value's bits are the type's minimum plus its magnitude, so this gives minus the
    // magnitude: -0.0 maps to 0 and the smallest negative subnormal to -1, which puts it 2 steps
    // from the smallest positive one.
    const int64_t lb = ib < 0 ? std::numeric_limits<Bits>::min() - static_cast<int64_t>(ib) : ib;
    return la > lb ? static_cast<uint64_t>(la - lb) : static_cast<uint64_t>(lb - la);
}

// A failed ASSERT leaves this helper alone, at the first bad element; the calling test goes on
// with its next check.
template <typename T>
void expectWithinUlps(const std::vector<T>& ours, const std::vector<T>& reference, uint64_t maxUlps,
                      const std::string& what)
{
    // The loop indexes both vectors by the first one's size, so a shorter reference has to stop
    // here.
    ASSERT_EQ(ours.size(), reference.size()) << what;
    for (size_t i = 0; i < ours.size(); ++i)
        ASSERT_LE(ulpsBetween(ours[i], reference[i]), maxUlps)
            << what << "[" << i << "]: " << ours[i] << " vs " << reference[i];
}

// Takes the folder, then the lengths. Files hold raw values without a header, so the reader must
// load each .ref with the type saved here: float32 for mulf, scalef, d2s, dotf and maxf, int64 for
// argmin, double for the rest. Some references pack two values: dot holds the product and the sum
// of absolute products, max the maximum and the mean, maxf the maximum and the largest magnitude.
const char* const numpyReference = R"(
import sys
import numpy as np
folder = sys.argv[1]
def load(name, n, dtype):
    return np.fromfile(f'{folder}/{name}_{n}', dtype=dtype)
def save(name, n, values):
    np.asarray(values).tofile(f'{folder}/{name}_{n}.ref')
for n in map(int, sys.argv[2:]):
    a, b, w = load('a', n, '<f8'), load('b', n, '<f8'), load('w', n, '<f8')
    af, bf, q = load('af', n, '<f4'), load('bf', n, '<f4'), load('q', n, '<f4')
    save('mul', n, a * b)
    save('mulf', n, af * bf)
    save('scale', n, a * 2.5)
    save('scalef', n, af * np.float32(-0.75))
    save('add', n, a + 2.5)
    # In extended precision: numpy's own double sine may be several ulps off.
    save('sin', n, np.sin(a.astype(np.longdouble)).astype(np.float64))
    save('cos', n, np.cos(a.astype(np.longdouble)).astype(np.float64))
    with np.errstate(over='ignore'):
        save('d2s', n, w.astype(np.float32))
    save('s2d', n, af.astype(np.float64))
    save('dot', n, np.array([np.dot(a, b), np.sum(np.abs(a * b))]))
    save('dotf', n, np.array([np.dot(af, bf)], dtype=np.float32))
    save('max', n, np.array([a.max(), a.mean()]))
    save('maxf', n, np.array([af.max(), np.abs(af).max()], dtype=np.float32))
    save('argmin', n, np.array([np.argmin(q)], dtype=np.int64))
)";

// Vectors of one common length. The member names double as the file names the script loads, so
// renaming one means changing both.
struct Inputs
{
    std::vector<double> a, b, w;
    std::vector<float> af, bf, q;
};

Inputs makeInputs(uint64_t n, std::mt19937_64& rng)
{
    std::uniform_real_distribution<double> uniform(-10.0, 10.0);
    // With a factor below 10, the top exponent reaches about 1.4e43, past the largest float (about
    // 3.4e38), and the bottom one falls below half the smallest float subnormal, 2^-149.
    std::uniform_int_distribution<int> exponent(-160, 140);
    std::uniform_int_distribution<int> level(-20, 20);
    Inputs in;
    for (uint64_t i = 0; i < n; ++i)
    {
        in.a.push_back(uniform(rng));
        in.b.push_back(uniform(rng));
        in.af.push_back(static_cast<float>(uniform(rng)));
        in.bf.push_back(static_cast<float>(uniform(rng)));
        in.q.push_back(static_cast<float>(level(rng))); // many ties
        // Wide magnitudes: overflow to infinity, subnormals, flush to zero, plus special values.
        const double specials[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                   -0.0, 3.4028235677973366e38, 1.0000000596046448};
        // Of every 16 elements the first five are the specials: length 1 gets the NaN alone,
        // length 7 all five and two random values. The last two specials lie halfway between
        // neighbouring steps of float precision, so they test rounding to even: 1 + 2^-24 must
        // become 1.0f.
        in.w.push_back(i % 16 < 5 ? specials[i % 16] : std::ldexp(uniform(rng), exponent(rng)));
    }
    return in;
}

/** The inputs and numpy's results, made once for every instruction set. */
class ArrayKernelsAgainstNumpy : public array_test::EveryInstructionSet
{
protected:
    static void SetUpTestSuite()
    {
        folder = kel_test::TemporaryFolder();
        // The fixed seed repeats the same inputs on each run. One generator serves all lengths in
        // turn, so changing a length or a draw alters the data that follows.
        std::mt19937_64 rng(20240601);
        std::vector<std::string> args{folder};
        for (uint64_t n : sizes)
        {
            inputs.push_back(makeInputs(n, rng));
            // Valid until the next push_back, which may move the elements.
            const Inputs& in = inputs.back();
            const std::string suffix = "_" + std::to_string(n);
            kel_test::SaveValues(folder + "/a" + suffix, in.a);
            kel_test::SaveValues(folder + "/b" + suffix, in.b);
            kel_test::SaveValues(folder + "/w" + suffix, in.w);
            kel_test::SaveValues(folder + "/af" + suffix, in.af);
            kel_test::SaveValues(folder + "/bf" + suffix, in.bf);
            kel_test::SaveValues(folder + "/q" + suffix, in.q);
            args.push_back(std::to_string(n));
        }
        // One Python process handles all lengths. The status is kept for the test body to assert.
        kel_test::RunPython(numpyReference, args, &status);
    }

    // Lengths on and off multiples of 16, so that whole vector blocks and leftover elements are
    // both exercised: 16 floats fill one 512-bit register, 17 leaves one over, and 4099 is 4096 +
    // 3.
    static inline const std::vector<uint64_t> sizes = {1, 7, 16, 17, 64, 1000, 4099};
    static inline std::vector<Inputs> inputs;
    static inline std::string folder;
    // Stays -1, and so fails the test, unless the script has run.
    static inline int status = -1;
};
} // namespace

TEST_P(ArrayKernelsAgainstNumpy, AgreeWithNumpy)
{
    // Without the script's results there is nothing valid to load below.
    ASSERT_EQ(status, 0);
    for (size_t k = 0; k < sizes.size(); ++k)
    {
        const uint64_t n = sizes[k];
        const Inputs& in = inputs[k];
        const std::string suffix = "_" + std::to_string(n) + ".ref";
        const auto ref = [&](const char* name) { return kel_test::LoadValues<double>(folder + "/" + name + suffix); };
        const auto refF = [&](const char* name) { return kel_test::LoadValues<float>(folder + "/" + name + suffix); };
        SCOPED_TRACE("n = " + std::to_string(n));

        // The in-place forms overwrite their first argument, so a fresh copy is taken before each.
        // One IEEE multiplication has one correctly rounded result, hence the comparison by bytes.
        std::vector<double> x = in.a;
        Array::Mul(x.data(), in.b.data(), n);
        EXPECT_EQ(BytesOf(x), BytesOf(ref("mul")));

        std::vector<float> xf = in.af;
        Array::Mul(xf.data(), in.bf.data(), n);
        EXPECT_EQ(BytesOf(xf), BytesOf(refF("mulf")));

        x = in.a;
        Array::Mul(x.data(), 2.5, n);
        EXPECT_EQ(BytesOf(x), BytesOf(ref("scale")));
        std::vector<double> d(n);
        Array::Mul(d.data(), in.a.data(), 2.5, n);
        EXPECT_EQ(BytesOf(d), BytesOf(ref("scale")));

        xf = in.af;
        Array::Mul(xf.data(), -0.75f, n);
        EXPECT_EQ(BytesOf(xf), BytesOf(refF("scalef")));
        std::vector<float> df(n);
        Array::Mul(df.data(), in.af.data(), -0.75f, n);
        EXPECT_EQ(BytesOf(df), BytesOf(refF("scalef")));

        x = in.a;
        Array::Add(x.data(), 2.5, n);
        EXPECT_EQ(BytesOf(x), BytesOf(ref("add")));

        // In place, as the sweep generator calls them.
        x = in.a;
        Array::Sin(x.data(), x.data(), n);
        expectWithinUlps(x, ref("sin"), 1, "sin");
        Array::Cos(d.data(), in.a.data(), n);
        expectWithinUlps(d, ref("cos"), 1, "cos");

        Array::DoubleToSingle(df.data(), in.w.data(), n);
        // Compared by distance and not by bytes because w contains NaN, whose payload may differ.
        expectWithinUlps(df, refF("d2s"), 0, "DoubleToSingle");
        Array::SingleToDouble(d.data(), in.af.data(), n);
        EXPECT_EQ(BytesOf(d), BytesOf(ref("s2d")));

        // Sums in another order: within the rounding bound of either summation.
        const auto dot = ref("dot");
        // Scaled by the sum of absolute products, since terms of opposite sign can cancel and
        // leave a result near 0. For n = 1000 that sum is around 25000, giving a bound of about
        // 1.1e-8.
        const double bound = 2.0 * static_cast<double>(n) * std::numeric_limits<double>::epsilon() * dot[1];
        EXPECT_NEAR(Array::DotProd(in.a.data(), in.b.data(), n), dot[0], bound);
        // The script saves no such sum for the floats, so it is computed here, in double.
        double sumf = 0;
        for (uint64_t i = 0; i < n; ++i)
            sumf += std::fabs(static_cast<double>(in.af[i]) * in.bf[i]);
        EXPECT_NEAR(Array::DotProd(in.af.data(), in.bf.data(), n), refF("dotf")[0],
                    2.0 * static_cast<double>(n) * std::numeric_limits<float>::epsilon() * sumf);

        const auto maxAndMean = ref("max");
        EXPECT_EQ(Array::GetMaximumValue(in.a.data(), n), maxAndMean[0]);
        double sumAbs = 0;
        for (double v : in.a)
            sumAbs += std::fabs(v);
        // The sum's error grows with n, but the mean divides it by n again, so the factor n of the
        // dot product's bound drops out.
        EXPECT_NEAR(Array::MeanValue(in.a.data(), n), maxAndMean[1],
                    2.0 * std::numeric_limits<double>::epsilon() * sumAbs);
        const auto maxf = refF("maxf");
        EXPECT_EQ(Array::GetMaximumValue(in.af.data(), n), maxf[0]);
        EXPECT_EQ(Array::MaximumMagnitude(in.af.data(), n), maxf[1]);

        const auto argmin = kel_test::LoadValues<int64_t>(folder + "/argmin" + suffix);
        ASSERT_EQ(argmin.size(), 1u);
        // numpy's argmin returns the first of equal minima; with the many ties in q, the kernel
        // must do so too.
        EXPECT_EQ(Array::GetIndexOfMinimumValue(in.q.data(), n), static_cast<uint64_t>(argmin[0]));
    }
}

INSTANTIATE_TEST_SUITE_P(ArrayKernels, ArrayKernelsAgainstNumpy, ::testing::ValuesIn(array_test::everySet),
                         array_test::SetName);

// A factor of 0 must give +0.0 throughout, even where IEEE multiplication would give NaN
// (infinity, NaN) or -0.0 (negative values). A factor of 1 copies the bits, and -1 flips the sign
// bit alone.
TEST(ArrayKernels, ScalarShortcutsOfMul)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> s = {1.5, -2.0, inf, -inf, nan, -0.0, 0.0, 7.25, -3.0};
    const uint64_t n = s.size();
    const std::vector<double> zeros(n, 0.0);
    std::vector<double> negated(n);
    for (uint64_t i = 0; i < n; ++i)
    {
        uint64_t bits;
        std::memcpy(&bits, &s[i], 8);
        // Toggles the sign bit and leaves the rest, so a NaN keeps its payload and 0.0 becomes
        // -0.0.
        bits ^= 1ull << 63;
        std::memcpy(&negated[i], &bits, 8);
    }

    struct Row
    {
        double c;
        // Refers to the vectors above, so a row must not be given a temporary.
        const std::vector<double>& expected;
    };
    const Row rows[] = {{0.0, zeros}, {-0.0, zeros}, {1.0, s}, {-1.0, negated}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.c);
        std::vector<double> x = s;
        Array::Mul(x.data(), row.c, n);
        EXPECT_EQ(BytesOf(x), BytesOf(row.expected));

        // The 99 shows up in the comparison if an element is left unwritten.
        std::vector<double> d(n, 99.0);
        Array::Mul(d.data(), s.data(), row.c, n);
        EXPECT_EQ(BytesOf(d), BytesOf(row.expected));

        // Source and destination may be the same array in the three-operand form.
        x = s;
        Array::Mul(x.data(), x.data(), row.c, n);
        EXPECT_EQ(BytesOf(x), BytesOf(row.expected));

        // The finite values are all exact in float, so narrowing the expected doubles adds no
        // rounding.
        std::vector<float> sf(s.begin(), s.end());
        std::vector<float> expectedF(row.expected.begin(), row.expected.end());
        std::vector<float> df(n, 99.0f);
        Array::Mul(df.data(), sf.data(), static_cast<float>(row.c), n);
        EXPECT_EQ(BytesOf(df), BytesOf(expectedF));
        // Comes last because it overwrites sf, the source of the call before.
        Array::Mul(sf.data(), static_cast<float>(row.c), n);
        EXPECT_EQ(BytesOf(sf), BytesOf(expectedF));
    }

    // Any other factor multiplies, a NaN factor included.
    std::vector<double> x = s;
    Array::Mul(x.data(), nan, n);
    for (double v : x)
        EXPECT_TRUE(std::isnan(v));
}

// In IEEE arithmetic -0.0 + 0.0 is +0.0, so the first element changes if a zero is really added.
// Comparing doubles with == would miss that.
TEST(ArrayKernels, AddOfZeroLeavesEveryBitAlone)
{
    const std::vector<double> s = {-0.0, std::numeric_limits<double>::quiet_NaN(), 1.0, -1.0};
    std::vector<double> x = s;
    Array::Add(x.data(), 0.0, x.size());
    EXPECT_EQ(BytesOf(x), BytesOf(s));
    Array::Add(x.data(), -0.0, x.size());
    EXPECT_EQ(BytesOf(x), BytesOf(s));
}

TEST(ArrayKernels, ZeroPadAndFills)
{
    const double s[] = {1.0, 2.0, 3.0, 4.0, 5.0};
    struct Row
    {
        uint64_t count;
        uint64_t n;
        std::vector<double> expected;
    };
    // ZeroPad copies the smaller of count and n values, writes zeros up to n and leaves the rest.
    // With count 3 and n 5 that is three copies, two zeros and one untouched -1; with count 5 and
    // n 3, three copies and no zeros.
    const Row rows[] = {
        {3, 5, {1, 2, 3, 0, 0, -1}},
        {5, 3, {1, 2, 3, -1, -1, -1}},
        {0, 2, {0, 0, -1, -1, -1, -1}},
        {4, 0, {-1, -1, -1, -1, -1, -1}},
    };
    for (const auto& row : rows)
    {
        std::vector<double> d(6, -1.0);
        Array::ZeroPad<double, double>(d.data(), s, row.count, row.n);
        EXPECT_EQ(d, row.expected) << row.count << " " << row.n;
    }

    // In place: the first values stay, the rest up to n become 0.
    std::vector<double> x = {9, 8, 7, 6, 5, 4};
    Array::ZeroPad<double, double>(x.data(), x.data(), 2, 5);
    EXPECT_EQ(x, (std::vector<double>{9, 8, 0, 0, 0, 4}));

    std::vector<kel::Complex<double>> c(4, kel::Complex<double>{-1.0, -1.0});
    // Sets the imaginary parts to 0 as well; the fourth element keeps its -1 pair.
    Array::FillRealPart(c.data(), 2.5, 3);
    const double* interleaved = &c[0].real;
    EXPECT_EQ(std::vector<double>(interleaved, interleaved + 8), (std::vector<double>{2.5, 0, 2.5, 0, 2.5, 0, -1, -1}));

    std::vector<float> f(5, 1.0f);
    Array::Fill(f.data(), -0.5f, 4);
    EXPECT_EQ(f, (std::vector<float>{-0.5f, -0.5f, -0.5f, -0.5f, 1.0f}));
    std::vector<double> g(3, 1.0);
    Array::Fill(g.data(), 3.0, 2);
    EXPECT_EQ(g, (std::vector<double>{3.0, 3.0, 1.0}));
}

TEST(ArrayKernels, EmptyRunsTouchNothingAndReduceToDefinedValues)
{
    // Null pointers: an empty run must not be read or written at all.
    double* nd = nullptr;
    float* nf = nullptr;
    Array::Mul(nd, nd, 0);
    Array::Mul(nf, nf, 0);
    // Takes the empty run through the factors 0, 1 and -1 as well as an ordinary one.
    for (double c : {0.0, 1.0, -1.0, 2.0})
    {
        Array::Mul(nd, c, 0);
        Array::Mul(nd, static_cast<const double*>(nullptr), c, 0);
        Array::Mul(nd, nd, c, 0);
        Array::Mul(nf, static_cast<float>(c), 0);
        Array::Mul(nf, static_cast<const float*>(nullptr), static_cast<float>(c), 0);
    }
    Array::Add(nd, 1.0, 0);
    Array::Fill(nd, 1.0, 0);
    Array::Fill(nf, 1.0f, 0);
    Array::Sin(nd, nd, 0);
    Array::Cos(nd, nd, 0);
    Array::DoubleToSingle(nf, nd, 0);
    Array::SingleToDouble(nd, nf, 0);
    Array::FillRealPart(nullptr, 1.0, 0);
    Array::ZeroPad<double, double>(nd, nd, 0, 0);
    // n limits the reading too: with n = 0 the source is left alone although count is 3.
    Array::ZeroPad<double, double>(nd, static_cast<const double*>(nullptr), 3, 0);

    // Index 0 is no valid element here, so a caller must check the length itself.
    EXPECT_EQ(Array::GetIndexOfMinimumValue(nf, 0), 0u);
    EXPECT_EQ(Array::DotProd(nf, nf, 0), 0.0f);
    EXPECT_EQ(Array::DotProd(nd, nd, 0), 0.0);
    // Minus infinity is the neutral start of a maximum: any number compared with it later is at
    // least as large.
    EXPECT_EQ(Array::GetMaximumValue(nf, 0), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(Array::GetMaximumValue(nd, 0), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(Array::MaximumMagnitude(nf, 0), 0.0f);
    EXPECT_EQ(Array::MeanValue(nd, 0), 0.0);
}

TEST(ArrayKernels, SearchesSettleTiesAndPassOverNaN)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> x(40, 3.0f);
    // Equal minima in three different blocks of 16, so the lowest index must win across blocks as
    // well as within one.
    x[5] = -2.0f;
    x[21] = -2.0f;
    x[33] = -2.0f;
    EXPECT_EQ(Array::GetIndexOfMinimumValue(x.data(), x.size()), 5u);
    // A NaN in first place catches a search that starts from x[0], since no later value compares
    // less than NaN.
    x[0] = nan;
    x[30] = nan;
    x[17] = -7.0f;
    EXPECT_EQ(Array::GetIndexOfMinimumValue(x.data(), x.size()), 17u);
    EXPECT_EQ(Array::GetMaximumValue(x.data(), x.size()), 3.0f);
    x[12] = -9.5f;
    EXPECT_EQ(Array::MaximumMagnitude(x.data(), x.size()), 9.5f);

    // With nothing but NaN, the results are those of an empty run.
    const std::vector<float> allNaN(20, nan);
    EXPECT_EQ(Array::GetIndexOfMinimumValue(allNaN.data(), allNaN.size()), 0u);
    EXPECT_EQ(Array::GetMaximumValue(allNaN.data(), allNaN.size()), -std::numeric_limits<float>::infinity());
}
