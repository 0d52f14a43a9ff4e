/*
 * Compares the windows that Windowing fills in, and the Bessel function I0, with values computed
 * by SciPy. A Python script writes raw doubles to one file per window name and length; the tests
 * load these files and set them against what windowOf returns, sample by sample. RunReference
 * therefore has to come before the matching LoadValues. Edge cases that need no reference, such as
 * empty and one-point windows, parameters past their limits and unknown types, are checked against
 * literal values. The lookup by name is compared as plain numbers, which fixes the numbering of
 * WindowFunction::Type as well.
 */
#include "dsp/KelBessel.h"
#include "dsp/KelWindowFunction.h"
#include "dsp/KelWindowing.h"

#include "common/KelException.h"

#include "DspTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using kel::WindowFunction;
using kel::Windowing;
using namespace dsp_test;

namespace
{
// Every reference window of every length, one file per (name, N). Our "nuttall" is a general
// cosine window of its own coefficients; scipy's nuttall is our "blackmannuttall".
const char* const scipyWindows = R"(
import sys
import numpy as np
import scipy.signal.windows as w
import scipy.special
folder = sys.argv[1]
def save(name, N, values):
    np.asarray(values, dtype=np.float64).tofile(f'{folder}/{name}_{N}')
for N in map(int, sys.argv[2:]):
    i = np.arange(N, dtype=np.float64)
    D = N - 1
    save('hamming', N, w.hamming(N))
    save('hann', N, w.hann(N))
    save('blackman', N, w.blackman(N))
    save('bartlett', N, w.bartlett(N))
    save('barthann', N, w.barthann(N))
    save('bohman', N, w.bohman(N))
    save('parzen', N, w.parzen(N))
    save('boxcar', N, w.boxcar(N))
    save('blackmanharris', N, w.blackmanharris(N, sym=False))
    save('tukey50', N, w.tukey(N, 0.5))
    save('tukey30', N, w.tukey(N, 0.3))
    save('tukey95', N, w.tukey(N, 0.95))
    save('gauss50', N, w.gaussian(N, std=(N - 1) * 0.5 / 2))
    save('gauss30', N, w.gaussian(N, std=(N - 1) * 0.3 / 2))
    save('triang', N, w.triang(N) if N % 2 == 0 else np.zeros(0))
    save('blackmannuttall', N, w.nuttall(N))
    save('nuttall', N, w.general_cosine(N, [0.355768, 0.487396, 0.144232, 0.012604]))
    save('flattop', N, w.general_cosine(N, [1, 1.93, 1.29, 0.388, 0.032]))
    save('taylor', N, w.taylor(N, nbar=4, sll=30, norm=False))
    save('kaiser', N, w.kaiser(N, beta=10))
    save('kaiser4', N, w.kaiser(N, beta=4))
    save('cosine', N, np.sin(2 * np.pi * i / D))
    save('lanczos', N, np.sinc(2 * np.pi * i / D - 1))
    save('welch', N, 1 - ((i - D / 2) / (D / 2)) ** 2)
    s = D // 2
    k = np.arange(-s, s + 1, dtype=np.float64)
    if s > 0:
        hp = 0.5 * (1 + np.cos(np.pi * k / s)) * np.exp(-0.5 * np.abs(k) / s)
        save('hannpoisson', N, np.concatenate([hp, [0.0] * (N - len(hp))]))
    else:
        save('hannpoisson', N, np.zeros(0))
x = np.linspace(-50, 50, 2001)
np.concatenate([x, scipy.special.i0(x)]).tofile(f'{folder}/i0')
)";

// Puts parameter into the one field that which selects, then lets update() compute N values.
// "gauss" sets gaussWidth, "kaiser" sets kaiserAlpha and anything else sets shapeParameter; the
// fields not selected keep their defaults. Kaiser callers pass SciPy's beta, which is pi times
// alpha, so a parameter of 10 becomes an alpha of about 3.183.
std::vector<double> windowOf(WindowFunction::Type type, size_t N, double parameter = 0.5, const char* which = "")
{
    Windowing<double> w;
    w.type = type;
    if (std::string(which) == "gauss")
        w.gaussWidth = parameter;
    else if (std::string(which) == "kaiser")
        w.kaiserAlpha = parameter / M_PI;
    else
        w.shapeParameter = parameter;
    // update() works on the length it finds, so the resize has to come first; N = 0 ends as an
    // empty vector.
    w.window.Resize(N);
    w.update();
    return std::vector<double>(w.window.begin(), w.window.end());
}
} // namespace

TEST(Windowing, AgreesWithScipyWindows)
{
    // Covers the smallest lengths, odd and even ones, and both sides of a power of two. Lengths 0
    // and 1 stay out because the script divides by D = N - 1; ShortWindowsAndOtherEdges handles
    // them.
    const std::vector<size_t> sizes = {2, 3, 4, 5, 6, 7, 8, 16, 17, 64, 255, 256, 1001};
    std::vector<std::string> args;
    for (size_t N : sizes)
        args.push_back(std::to_string(N));
    // The script takes its folder from the first argument and reads every further one as a length,
    // hence the conversion to text.
    RunReference(scipyWindows, args);

    // One comparison: the name the script saved under, then the arguments for windowOf, then the
    // allowed error.
    struct Row
    {
        const char* reference;
        WindowFunction::Type type;
        double parameter;
        // Selects the field for parameter as in windowOf; the empty text means shapeParameter.
        const char* which;
        double tolerance; // relative to 1, the windows' scale
    };
    // The parameters have to repeat those in the script. For gauss50 the script uses a deviation
    // of (N - 1) * 0.5 / 2, which is 1 for N = 5, and passes 0.5 here. A tolerance of 0, as for
    // boxcar, asks for exact equality.
    const Row rows[] = {
        {"hamming", WindowFunction::hamming, 0.5, "", 4e-15},
        {"hann", WindowFunction::hann, 0.5, "", 4e-15},
        {"blackman", WindowFunction::blackman, 0.5, "", 4e-15},
        {"bartlett", WindowFunction::bartlett, 0.5, "", 4e-15},
        {"barthann", WindowFunction::bartlettHann, 0.5, "", 4e-15},
        {"bohman", WindowFunction::bohman, 0.5, "", 1e-13}, // built step by step
        {"parzen", WindowFunction::parzen, 0.5, "", 4e-15},
        {"boxcar", WindowFunction::rectangular, 0.5, "", 0},
        {"blackmanharris", WindowFunction::blackmanHarris, 0.5, "", 4e-15},
        {"tukey50", WindowFunction::tukey, 0.5, "", 4e-15},
        {"tukey30", WindowFunction::tukey, 0.3, "", 4e-15},
        {"tukey95", WindowFunction::tukey, 0.95, "", 4e-15},
        {"gauss50", WindowFunction::gauss, 0.5, "gauss", 4e-15},
        {"gauss30", WindowFunction::gauss, 0.3, "gauss", 4e-15},
        {"triang", WindowFunction::triangular, 0.5, "", 4e-15},
        {"blackmannuttall", WindowFunction::blackmanNuttall, 0.5, "", 4e-15},
        {"nuttall", WindowFunction::nuttall, 0.5, "", 4e-15},
        {"flattop", WindowFunction::flatTop, 0.5, "", 1e-14},
        {"taylor", WindowFunction::taylor, 0.5, "", 1e-14},
        {"kaiser", WindowFunction::kaiser, 10.0, "kaiser", 1e-6}, // the polynomial I0
        {"kaiser4", WindowFunction::kaiser, 4.0, "kaiser", 1e-6},
        {"cosine", WindowFunction::cosine, 0.5, "", 4e-15},
        {"lanczos", WindowFunction::lanczos, 0.5, "", 4e-15},
        {"welch", WindowFunction::welch, 0.5, "", 4e-15},
        {"hannpoisson", WindowFunction::hannPoisson, 0.5, "", 4e-15},
    };
    for (const Row& row : rows)
        for (size_t N : sizes)
        {
            SCOPED_TRACE(std::string(row.reference) + " N = " + std::to_string(N));
            // The name follows the script's save(), for example hann_16.
            const auto reference = kel_test::LoadValues<double>(PathOf(row.reference + std::string("_") + std::to_string(N)));
            // The script saves an empty array where it has no comparable window: for triang of odd
            // N, and for hannpoisson when s = (N - 1) // 2 is 0, as it is for N = 2.
            if (reference.empty())
                continue; // scipy's triang of odd length is another window; Hann-Poisson of 2 is 0/0 there
            // The loop below indexes reference up to N - 1, so a wrong count has to stop the test
            // here.
            ASSERT_EQ(reference.size(), N);
            const auto ours = windowOf(row.type, N, row.parameter, row.which);
            // The tolerance is absolute up to a reference of 1 and grows with the value beyond
            // that. The flattop peak is 1 + 1.93 + 1.29 + 0.388 + 0.032 = 4.64, so its 1e-14
            // becomes 4.64e-14 there.
            for (size_t i = 0; i < N; ++i)
                ASSERT_NEAR(ours[i], reference[i], row.tolerance * std::max(1.0, std::fabs(reference[i]))) << i;
        }
}

TEST(Windowing, ShortWindowsAndOtherEdges)
{
    const auto hann = windowOf(WindowFunction::hann, 5);
    // With N = 5 the steps are quarters of a period: 0.5 * (1 - cos(2 pi i / 4)) gives 0, 0.5, 1,
    // 0.5, 0.
    const double hannExpected[5] = {0, 0.5, 1, 0.5, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(hann[i], hannExpected[i], 2e-16) << i;
    const auto hamming = windowOf(WindowFunction::hamming, 5);
    // The ends of a Hamming window are 0.54 - 0.46 = 0.08, not 0.
    EXPECT_NEAR(hamming.front(), 0.08, 1e-16);
    EXPECT_NEAR(hamming.back(), 0.08, 1e-16);
    const auto cosine = windowOf(WindowFunction::cosine, 5);
    // This window is a whole sine period, sin(2 pi i / 4), so its second half is negative.
    const double cosineExpected[5] = {0, 1, 0, -1, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(cosine[i], cosineExpected[i], 1e-15) << i;
    // Compared exactly: the ends have to be true zeros, without a rounding rest.
    EXPECT_EQ(windowOf(WindowFunction::bohman, 3), (std::vector<double>{0, 1, 0}));
    EXPECT_EQ(windowOf(WindowFunction::bohman, 2), (std::vector<double>{0, 0}));
    // Index 4 is the centre of nine points, where a Kaiser window is 1 for every alpha. The
    // default alpha is in use here, as "kaiser" is not passed.
    EXPECT_NEAR(windowOf(WindowFunction::kaiser, 9)[4], 1.0, 1e-15);

    // Periodic Blackman-Harris does not end on its first value; Blackman-Nuttall does.
    const auto bh = windowOf(WindowFunction::blackmanHarris, 16);
    // The periodic form divides by N, so the last of 16 points mirrors the second one: about
    // 0.0031 against 0.00006 at the start.
    EXPECT_GT(std::fabs(bh.back() - bh.front()), 1e-3);
    const auto bn = windowOf(WindowFunction::blackmanNuttall, 16);
    EXPECT_NEAR(bn.back(), bn.front(), 1e-17);

    // Tukey at its limits: rectangular and Hann.
    EXPECT_EQ(windowOf(WindowFunction::tukey, 9, 0.0), std::vector<double>(9, 1.0));
    // A parameter outside 0 to 1 acts as the nearer limit: -1 gives the same values as 0, and 3
    // below the same as 1.
    EXPECT_EQ(windowOf(WindowFunction::tukey, 9, -1.0), std::vector<double>(9, 1.0));
    EXPECT_EQ(windowOf(WindowFunction::tukey, 9, 1.0), windowOf(WindowFunction::hann, 9));
    EXPECT_EQ(windowOf(WindowFunction::tukey, 9, 3.0), windowOf(WindowFunction::hann, 9));

    // Hann-Poisson of even length ends on 0; of two points it is its centre and that 0.
    EXPECT_EQ(windowOf(WindowFunction::hannPoisson, 6).back(), 0.0);
    // For six points s = 5 // 2 = 2, so the formula covers k = -2 to 2 and the sixth value is the
    // added 0. For two points s is 0, which leaves the centre alone before that 0.
    EXPECT_EQ(windowOf(WindowFunction::hannPoisson, 2), (std::vector<double>{1, 0}));

    // One point: [1] where the formula divides by N - 1; the others keep their value.
    for (int t = 0; t <= 20; ++t)
    {
        SCOPED_TRACE(t);
        // Relies on the types being numbered 0 to 20 without a gap; a new type has to extend both
        // loops and the unknown values further down.
        const auto type = static_cast<WindowFunction::Type>(t);
        const auto w = windowOf(type, 1);
        ASSERT_EQ(w.size(), 1u);
        // Being periodic, this window divides by N = 1 and yields its plain sum at i = 0, which is
        // 0.00006 instead of 1.
        if (type == WindowFunction::blackmanHarris)
            EXPECT_NEAR(w[0], 0.35875 - 0.48829 + 0.14128 - 0.01168, 1e-16);
        else if (type == WindowFunction::taylor)
            EXPECT_EQ(w[0], windowOf(type, 3)[1]); // the formula's value at the centre, 1 + 2 (F1 + F2 + F3)
        else
            EXPECT_EQ(w[0], 1.0);
        // A 0/0 from N - 1 = 0 would surface as NaN.
        EXPECT_FALSE(std::isnan(w[0]));
    }

    // Empty stays empty; an unknown type leaves the values; the length never changes.
    for (int t = 0; t <= 20; ++t)
        EXPECT_TRUE(windowOf(static_cast<WindowFunction::Type>(t), 0).empty());
    Windowing<double> w;
    w.window.Resize(4);
    // Fills in 7, 8, 9 and 10, so the last value has to read 10 after each update with an unknown
    // type.
    for (unsigned long i = 0; i < 4; ++i)
        w.window[i] = 7.0 + static_cast<double>(i);
    // 21 is the first number after the known types; -1 and 1000 lie further outside.
    for (int bad : {21, -1, 1000})
    {
        w.type = static_cast<WindowFunction::Type>(bad);
        w.update();
        EXPECT_EQ(w.window.Size(), 4u);
        EXPECT_EQ(w.window[3], 10.0);
    }
}

TEST(WindowFunction, NamesAndTheUnknownName)
{
    struct Row
    {
        const char* name;
        int type;
    };
    // Aliases share a number, letter case is ignored, and a pair of double or single quotes around
    // the name is dropped.
    const Row rows[] = {
        {"HANNING", 2},      {"hann", 2},           {"boxcar", 0},        {"Dirichlet", 0},      {"rectwin", 0},
        {"hamming", 1},      {"cosine", 3},         {"sinc", 4},          {"bartlett", 5},       {"triang", 6},
        {"bartlett-hann", 7}, {"barthannwin", 7},   {"blackman", 8},      {"kaiser", 9},         {"nuttallwin", 10},
        {"blackman-harris", 11}, {"blackmannuttall", 12}, {"flattopwin", 13}, {"gausswin", 14}, {"tukeywin", 15},
        {"bohman", 16},      {"taylorwin", 17},     {"parzen", 18},       {"welchwin", 19},      {"hann-poisson", 20},
        {"hannpoisson", 20}, {"\"hanning\"", 2},    {"'welch'", 19},
    };
    for (const Row& row : rows)
        EXPECT_EQ(static_cast<int>(WindowFunction::GetWindowType(row.name)), row.type) << row.name;

    // One letter too many is no match, so prefixes do not count, and a blank does not stand in for
    // the hyphen of "blackman-harris".
    for (const char* unknown : {"hanningg", "", "blackman harris"})
    {
        try
        {
            WindowFunction::GetWindowType(unknown);
            FAIL() << "no exception for " << unknown;
        }
        catch (const kel::Exception& e)
        {
            // The rejected name comes back between quotes, so the empty name still shows as "".
            EXPECT_EQ(e.GetMessage(), kel::String("invalid window type : \"") << unknown << "\"");
            EXPECT_EQ(e.GetLocation().GetFile(), "KelWindowing");
            // The place of the throw is part of the expectation, so moving that statement inside
            // KelWindowing means changing this number.
            EXPECT_EQ(e.GetLocation().GetLine(), 71u);
        }
    }
}

TEST(Bessel, I0AgreesWithScipyWithinThePolynomialError)
{
    // Without lengths the script's loop has nothing to do and just the i0 file is written.
    RunReference(scipyWindows);
    const auto values = kel_test::LoadValues<double>(PathOf("i0"));
    // The file holds 2001 arguments from -50 to 50 in steps of 0.05, followed by their 2001 values
    // of I0.
    ASSERT_EQ(values.size(), 4002u);
    for (size_t i = 0; i < 2001; ++i)
    {
        const double x = values[i];
        // Above 3.75 the tolerance scales with this value: 1.9e-7 / 0.39894228 is a relative error
        // of about 4.8e-7.
        const double reference = values[2001 + i];
        // The published bounds: 1.6e-7 absolute below 3.75 (9.8.1), 1.9e-7 on I0 sqrt(x) e^-x above (9.8.2).
        const double tolerance = std::fabs(x) < 3.75 ? 1.6e-7 : 1.9e-7 / 0.39894228 * reference;
        EXPECT_NEAR(kel::Bessel::ModifiedBesselFunctionFirstKind0(x), reference, tolerance) << x;
    }
    EXPECT_EQ(kel::Bessel::ModifiedBesselFunctionFirstKind0(0.0), 1.0);
    // 3.75 takes the second formula, whose value there is the leading sum times e^3.75 / sqrt(3.75).
    const double secondFormula =
        std::exp(3.75) / std::sqrt(3.75) *
        (0.39894228 + 0.01328592 + 0.00225319 - 0.00157565 + 0.00916281 - 0.02057706 + 0.02635537 - 0.01647633 +
         0.00392377);
    // At x = 3.75 the ratio 3.75 / x is 1, so all its powers are 1 and the polynomial shrinks to
    // the sum of its coefficients. The first formula would miss this tight tolerance, which shows
    // which side the boundary belongs to.
    EXPECT_NEAR(kel::Bessel::ModifiedBesselFunctionFirstKind0(3.75), secondFormula, 1e-14 * secondFormula);
    // I0 is even, and the two signs have to agree exactly.
    EXPECT_EQ(kel::Bessel::ModifiedBesselFunctionFirstKind0(-2.5), kel::Bessel::ModifiedBesselFunctionFirstKind0(2.5));
}
