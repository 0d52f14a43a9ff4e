/*
 * Checks the filter and the spectral inversion against Python's scipy and numpy, and against
 * outputs worked out by hand. For a reference run the test writes its inputs to files,
 * RunReference executes the embedded script with the case names as arguments, and the script
 * leaves results under the same names for the test to load. Inputs are not kept in between but
 * generated again, so RandomSignal has to return the same values for the same size and seed.
 */
#include "dsp/KelFiltering.h"
#include "dsp/KelFrequencyInversion.h"

#include "common/KelException.h"

#include "DspTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kel::Filtering;
using kel::FrequencyInversion;
using namespace dsp_test;

namespace
{
// For every name, y_ and zf_ come from a run starting at the state zi_, and y0_ from a run
// starting at rest. The prefixes and the 8-byte little-endian format have to match what the tests
// save and load.
const char* const scipyFilter = R"(
import sys
import numpy as np
import scipy.signal
folder = sys.argv[1]
for name in sys.argv[2:]:
    load = lambda what: np.fromfile(f'{folder}/{what}_{name}', dtype='<f8')
    b, a, x, zi = load('b'), load('a'), load('x'), load('zi')
    y, zf = scipy.signal.lfilter(b, a, x, zi=zi)
    y.tofile(f'{folder}/y_{name}')
    zf.tofile(f'{folder}/zf_{name}')
    scipy.signal.lfilter(b, a, x).tofile(f'{folder}/y0_{name}')
)";

// The transform size N is read from the part of the name before the underscore. The slice cuts a
// longer signal to N, and rfft pads a shorter one. The plain 1 / X does not treat a zero bin
// specially, so the reference suits signals without one.
const char* const numpyInversion = R"(
import sys
import numpy as np
folder = sys.argv[1]
for name in sys.argv[2:]:
    N = int(name.split('_')[0])
    x = np.fromfile(f'{folder}/x_{name}', dtype='<f8')
    X = np.fft.rfft(x[:N], N)
    np.fft.irfft(1 / X, N).tofile(f'{folder}/inv_{name}')
)";

/** A stable denominator: the product of first-order sections with poles inside the unit circle. */
std::vector<double> stableDenominator(size_t order, double a0, uint64_t seed)
{
    // The poles end up at 0.9 * p, which is inside the unit circle as long as |p| stays below 1 /
    // 0.9.
    const auto poles = RandomSignal(order, seed);
    std::vector<double> a = {1.0};
    for (double p : poles)
    {
        // Multiplies the polynomial by (1 - 0.9 p z^-1), which adds one coefficient. From {1}, p =
        // 0.5 gives {1, -0.45}, and p = -0.5 then gives {1, 0, -0.2025}.
        std::vector<double> next(a.size() + 1, 0.0);
        for (size_t i = 0; i < a.size(); ++i)
        {
            next[i] += a[i];
            next[i + 1] -= 0.9 * p * a[i];
        }
        a = next;
    }
    // Scaling comes last: a[0] becomes a0 while the poles stay where they were.
    for (double& v : a)
        v *= a0;
    return a;
}
} // namespace

// Works in two passes, so that a single Python run serves all cases. One Filtering object then
// goes through the orders up and down, which would expose anything left over from a previous call.
TEST(Filtering, AgreesWithScipyLfilterForEveryOrder)
{
    struct Case
    {
        size_t nb, na;
        double a0;
    };
    // Orders 1 to 6 take the unrolled kernels, 7 and 9 the general one; a0 of 1 takes the
    // direct path, a power of two normalises exactly, 3 by a rounded reciprocal.
    const Case cases[] = {{2, 2, 1.0}, {3, 3, 1.0}, {4, 4, 2.0}, {5, 5, 1.0}, {6, 6, 0.5}, {7, 7, 1.0},
                          {8, 8, 1.0}, {10, 10, 4.0}, {5, 2, 1.0}, {2, 6, 1.0}, {9, 1, 1.0}, {4, 4, 3.0}};
    const unsigned int n = 500;
    std::vector<std::string> names;
    for (const Case& c : cases)
    {
        // a0 is doubled so that 0.5 survives the conversion to int. It has to be in the name
        // because two cases share the counts 4 and 4: they become 4_4_4 and 4_4_6.
        const std::string name = std::to_string(c.nb) + "_" + std::to_string(c.na) + "_" + std::to_string(int(c.a0 * 2));
        // The state holds one value less than the longer coefficient list, the length lfilter
        // demands of zi.
        const size_t P = std::max(c.nb, c.na);
        kel_test::SaveValues(PathOf("b_" + name), RandomSignal(c.nb, c.nb));
        kel_test::SaveValues(PathOf("a_" + name), stableDenominator(c.na - 1, c.a0, c.na));
        kel_test::SaveValues(PathOf("x_" + name), RandomSignal(n, 77));
        kel_test::SaveValues(PathOf("zi_" + name), RandomSignal(P - 1, 99));
        names.push_back(name);
    }
    RunReference(scipyFilter, names);

    Filtering<double> filtering;
    for (size_t i = 0; i < names.size(); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(names[i]);
        const size_t P = std::max(c.nb, c.na);
        // Sizes and seeds must repeat those of the first loop, or the filter would run on other
        // data than scipy did.
        const auto b = RandomSignal(c.nb, c.nb);
        const auto a = stableDenominator(c.na - 1, c.a0, c.na);
        const auto x = RandomSignal(n, 77);
        const auto zi = RandomSignal(P - 1, 99);
        const auto y = kel_test::LoadValues<double>(PathOf("y_" + names[i]));
        const auto zf = kel_test::LoadValues<double>(PathOf("zf_" + names[i]));
        const auto y0 = kel_test::LoadValues<double>(PathOf("y0_" + names[i]));
        ASSERT_EQ(y.size(), n);
        // scipy divides by a[0] where we multiply by its reciprocal (exact for powers of two),
        // and takes an FIR filter as a convolution (another order of the additions).
        const double tolerance = c.a0 == 3.0 ? 1e-13 : c.na == 1 ? 1e-15 : 0.0;

        // The final state starts at -1 rather than 0, so an entry the filter fails to write is
        // noticed.
        std::vector<double> out(n), state(P - 1, -1.0);
        filtering.Filter(out.data(), state.data(), b.data(), c.nb, a.data(), c.na, x.data(), n, zi.data());
        EXPECT_LE(MaxRealDifference(out.data(), y.data(), n), tolerance);
        EXPECT_LE(MaxRealDifference(state.data(), zf.data(), P - 1), tolerance);

        // From a zero state, and in place.
        std::vector<double> inPlace = x;
        filtering.Filter(inPlace.data(), b.data(), c.nb, a.data(), c.na, inPlace.data(), n);
        EXPECT_LE(MaxRealDifference(inPlace.data(), y0.data(), n), tolerance);
        filtering.Filter(out.data(), b.data(), c.nb, a.data(), c.na, x.data(), n);
        // Exact equality: running in place may not change a single bit of the output.
        EXPECT_EQ(out, inPlace);

        // The state may be updated where it is: the initial state array is the final one.
        std::vector<double> shared = zi;
        filtering.Filter(out.data(), shared.data(), b.data(), c.nb, a.data(), c.na, x.data(), n, shared.data());
        EXPECT_LE(MaxRealDifference(shared.data(), zf.data(), P - 1), tolerance);
    }
}

// The inputs and expected outputs are short binary fractions, so doubles hold them exactly and
// EXPECT_EQ can be used without a tolerance.
TEST(Filtering, ClosedFormsAndOddCoefficientCounts)
{
    Filtering<double> filtering;
    const std::vector<double> x = {1.0, -2.0, 4.0, 0.5, 3.0};
    const unsigned int n = 5;
    std::vector<double> y(n, 99.0);

    // With one coefficient on either side the filter is a plain gain, here 2 / 4 = 0.5.
    const double b2[1] = {2.0}, a4[1] = {4.0};
    filtering.Filter(y.data(), b2, 1, a4, 1, x.data(), n);
    EXPECT_EQ(y, (std::vector<double>{0.5, -1.0, 2.0, 0.25, 1.5}));

    // Each output is the sum of a sample and its predecessor: 1, -2 + 1 = -1, 4 - 2 = 2, and so
    // on.
    const double b11[2] = {1.0, 1.0}, a1[1] = {1.0};
    filtering.Filter(y.data(), b11, 2, a1, 1, x.data(), n);
    EXPECT_EQ(y, (std::vector<double>{1.0, -1.0, 2.0, 4.5, 3.5}));

    // a = [2, 1], b = [2]: y[i] = x[i] - 0.5 y[i - 1].
    const double a21[2] = {2.0, 1.0};
    // Step by step: 1, then -2 - 0.5 = -2.5, then 4 + 1.25 = 5.25, then 0.5 - 2.625 = -2.125, then
    // 3 + 1.0625 = 4.0625.
    filtering.Filter(y.data(), b2, 1, a21, 2, x.data(), n);
    EXPECT_EQ(y, (std::vector<double>{1.0, -2.5, 5.25, -2.125, 4.0625}));

    // An empty denominator under a longer numerator is a = [1].
    filtering.Filter(y.data(), b11, 2, nullptr, 0, x.data(), n);
    EXPECT_EQ(y, (std::vector<double>{1.0, -1.0, 2.0, 4.5, 3.5}));
    // An empty numerator filters to zeros.
    filtering.Filter(y.data(), nullptr, 0, a21, 2, x.data(), n);
    EXPECT_EQ(y, (std::vector<double>(n, 0.0)));

    // One coefficient against none writes nothing.
    std::fill(y.begin(), y.end(), 99.0);
    // The 99s tell an untouched output from one filled with zeros, which is what the empty
    // numerator above produces.
    filtering.Filter(y.data(), b2, 1, nullptr, 0, x.data(), n);
    filtering.Filter(y.data(), nullptr, 0, a4, 1, x.data(), n);
    filtering.Filter(y.data(), nullptr, 0, nullptr, 0, x.data(), n);
    EXPECT_EQ(y, (std::vector<double>(n, 99.0)));

    // A zero a[0] cannot be normalised. It is tried with a longer filter and with the pure gain,
    // then through the overload that takes a state.
    const double a0[2] = {0.0, 1.0}, zero[1] = {0.0};
    EXPECT_THROW(filtering.Filter(y.data(), b11, 2, a0, 2, x.data(), n), kel::Exception);
    EXPECT_THROW(filtering.Filter(y.data(), b2, 1, zero, 1, x.data(), n), kel::Exception);
    try
    {
        std::vector<double> state(1);
        filtering.Filter(y.data(), state.data(), b11, 2, a0, 2, x.data(), n, nullptr);
        FAIL() << "no exception";
    }
    catch (const kel::Exception& e)
    {
        EXPECT_EQ(e.GetMessage(), "invalid filter: a[0] is 0");
    }
}

// An impulse at d has a spectrum of pure phases, whose reciprocal is its conjugate: an impulse at
// -d, taken modulo N.
TEST(FrequencyInversion, InvertsImpulsesAndAgreesWithNumpy)
{
    const unsigned long N = 64;
    FrequencyInversion<double> inversion(N);
    std::vector<double> out(N);
    for (unsigned long d : {0ul, 1ul, 5ul, 63ul})
    {
        SCOPED_TRACE(d);
        // The signal ends at the impulse itself, so the inversion has to pad it with zeros up to
        // N.
        std::vector<double> impulse(d + 1, 0.0);
        impulse[d] = 1.0;
        inversion.process(out.data(), N, impulse.data(), impulse.size());
        // For N = 64, d = 0 stays at 0, d = 1 lands on 63 and d = 63 on 1.
        for (unsigned long i = 0; i < N; ++i)
            EXPECT_NEAR(out[i], i == (N - d) % N ? 1.0 : 0.0, 1e-15) << i;
    }

    // A bin that is exactly zero stays zero: x = [1, 0, 1, 0] has X = [2, 0, 2, 0].
    const double x[4] = {1.0, 0.0, 1.0, 0.0};
    inversion.process(out.data(), 4, x, 4);
    // The inverted spectrum is [0.5, 0, 0.5, 0]. Its inverse transform gives (0.5 + 0.5) / 4 =
    // 0.25 at the even positions and 0 at the odd ones.
    const double expected[4] = {0.25, 0.0, 0.25, 0.0};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(out[i], expected[i]) << i;

    // Random signals, cut (n > N) and zero-padded (n < N), sizes changing on one object.
    std::vector<std::string> names;
    struct Case
    {
        unsigned long N, n;
    };
    // The third size is far above the 64 the object was built with, and the last is far below it.
    const Case cases[] = {{1024, 300}, {256, 1000}, {131072, 65536}, {2, 2}};
    for (const Case& c : cases)
    {
        const std::string name = std::to_string(c.N) + "_" + std::to_string(c.n);
        kel_test::SaveValues(PathOf("x_" + name), RandomSignal(c.n, c.n));
        names.push_back(name);
    }
    RunReference(numpyInversion, names);
    for (size_t i = 0; i < names.size(); ++i)
    {
        SCOPED_TRACE(names[i]);
        const auto signal = RandomSignal(cases[i].n, cases[i].n);
        const auto reference = kel_test::LoadValues<double>(PathOf("inv_" + names[i]));
        ASSERT_EQ(reference.size(), cases[i].N);
        std::vector<double> result(cases[i].N);
        inversion.process(result.data(), cases[i].N, signal.data(), cases[i].n);
        // The tolerance scales with the largest reference value, because a bin close to zero makes
        // its reciprocal, and with it the result, large.
        double largest = 0;
        for (double v : reference)
            largest = std::max(largest, std::fabs(v));
        EXPECT_LE(MaxRealDifference(result.data(), reference.data(), cases[i].N), 1e-10 * largest);
    }

    // Sizes that are not powers of two are refused; the object keeps working.
    EXPECT_THROW(inversion.process(out.data(), 48, x, 4), kel::Exception);
    EXPECT_THROW(inversion.process(out.data(), 0, x, 4), kel::Exception);
    inversion.process(out.data(), 4, x, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(out[i], expected[i]) << i;
}
