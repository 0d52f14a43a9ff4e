/*
 * Checks the Sweep signal generator: method name parsing, defaults, fades, gain, phase, the
 * frequency laws, the inverse from frequency to time and parameter validation. Tests set the
 * sweep's public fields and pass a vector of times to a small wrapper that returns the samples.
 * Simple cases are compared with values worked out by hand. The law tests exchange raw binary
 * files with numpy and scipy scripts: the inputs must be saved before the script runs, and its
 * result is loaded afterwards. Generating also writes clamped fade lengths back into the sweep, so
 * a reused sweep carries state from one call to the next.
 */
#include "measurements/VornSweep.h"

#include "common/KelException.h"
#include "containers/KelStringMap.h"

#include "MeasurementTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using Vorn::Sweep;
using namespace dsp_test;
using namespace measurement_test;

namespace
{
/** A sweep whose law is 1 everywhere (linear, f0 = f1 = 0, cosine of phase 0): its samples are the gains. */
Sweep ConstantOne()
{
    // With f0 = f1 = 0 and phi left at 0, the linear phase is 0 at all times, and cos(0) = 1. The
    // cosine is essential here, as a sine would give 0 and hide the gains.
    Sweep sweep;
    sweep.method = Sweep::linear;
    sweep.waveform = false;
    sweep.f0 = 0.0;
    sweep.f1 = 0.0;
    return sweep;
}

/** A sweep of the given law and parameters, the other fields at their defaults. */
Sweep SweepOf(Sweep::Method method, double f0, double f1, double t1, double phi)
{
    // The waveform stays a sine, the gain 1 and the fades 0 unless the caller changes them
    // afterwards.
    Sweep sweep;
    sweep.method = method;
    sweep.f0 = f0;
    sweep.f1 = f1;
    sweep.t1 = t1;
    sweep.phi = phi;
    return sweep;
}

// Takes the sweep by non-const reference because generation stores the clamped fade lengths in it.
// The output has one sample for each time, and an empty time vector gives an empty result.
std::vector<double> Generate(Sweep& sweep, const std::vector<double>& t)
{
    std::vector<double> out(t.size());
    sweep.Generate(out.data(), t.data(), static_cast<unsigned int>(t.size()));
    return out;
}

// The instantaneous frequency of a sweep from the phase of its analytic signal
// (scipy.signal.hilbert), as the mean slope of the phase over +-w samples around each index asked.
const char* const instantaneousFrequency = R"(
import sys
import numpy as np
import scipy.signal
folder, rate, w = sys.argv[1], float(sys.argv[2]), int(sys.argv[3])
x = np.fromfile(folder + '/sweep', dtype='<f8')
at = np.fromfile(folder + '/at', dtype='<i8')
phase = np.unwrap(np.angle(scipy.signal.hilbert(x)))
((phase[at + w] - phase[at - w]) / (2 * w) * rate / (2 * np.pi)).tofile(folder + '/frequency')
)";

/**
    The sweep over L samples at the rate with t1 = L / rate, generated over a longer time vector
    (before 0 and after t1), so that the analytic signal is clean at both ends of the sweep
    itself; returns the instantaneous frequency at the given sample indices of the sweep.
*/
std::vector<double> InstantaneousFrequencies(Sweep& sweep, unsigned int L, double rate,
                                             const std::vector<long long>& indices, unsigned int before,
                                             unsigned int after, int w)
{
    // Sample number before falls on time 0, so earlier samples have negative times and sample
    // before + L falls on t1.
    std::vector<double> t(before + L + after);
    for (size_t i = 0; i < t.size(); ++i)
        t[i] = (static_cast<double>(i) - static_cast<double>(before)) / rate;
    kel_test::SaveValues(PathOf("sweep"), Generate(sweep, t));
    // The indices asked count from the start of the sweep, so the lead-in is added to them. The
    // script reads w samples on both sides: each shifted index must be at least w, or numpy would
    // wrap a negative index to the end of the array, and must stay more than w below the end.
    std::vector<long long> at;
    for (long long i : indices)
        at.push_back(i + before);
    kel_test::SaveValues(PathOf("at"), at);
    // The mean slope over 2w samples is turned from radians per sample into Hz. With w = 64 at
    // 48000 Hz, a 51 Hz tone advances about 0.855 rad over 128 samples, and 0.855 / 128 * 48000 /
    // (2 pi) gives 51 again.
    RunReference(instantaneousFrequency, {std::to_string(rate), std::to_string(w)});
    return kel_test::LoadValues<double>(PathOf("frequency"));
}
} // namespace

//==============================================================================
TEST(Sweep, MethodNames)
{
    struct Row
    {
        const char* name;
        Sweep::Method method;
    };
    const Row rows[] = {{"linear", Sweep::linear},           {"QUADRATIC", Sweep::quadratic},
                        {"polynomial", Sweep::polynomial},   {"logarithmic", Sweep::logarithmic},
                        {"Logarithmic", Sweep::logarithmic}, {"LOG", Sweep::logarithmic},
                        {"\"log\"", Sweep::logarithmic},     {"'linear'", Sweep::linear}};
    // Lookup ignores case and accepts one surrounding pair of single or double quotes; "log" is a
    // second name for the logarithmic method.
    for (const Row& row : rows)
        EXPECT_EQ(Sweep::GetMethod(row.name), row.method) << row.name;

    // The way back from value to name is unique: the logarithmic method gives its long name, not
    // "log". A value outside the enumeration gives an empty text instead of an exception.
    EXPECT_EQ(Sweep::GetMethodName(Sweep::logarithmic), "logarithmic");
    EXPECT_EQ(Sweep::GetMethodName(Sweep::linear), "linear");
    EXPECT_EQ(Sweep::GetMethodName(Sweep::quadratic), "quadratic");
    EXPECT_EQ(Sweep::GetMethodName(Sweep::polynomial), "polynomial");
    EXPECT_EQ(Sweep::GetMethodName(static_cast<Sweep::Method>(7)), "");
    // The comparison includes the order of the keys, so reordering the map fails here too. There
    // are five keys for four methods because of the "log" alias.
    EXPECT_EQ(kel_test::TextsOf(Sweep::getSweepMethodsMap().GetKeys()),
              (std::vector<std::string>{"linear", "quadratic", "polynomial", "logarithmic", "log"}));

    // An already quoted name keeps its quotes without a second pair.
    const std::pair<const char*, const char*> unknown[] = {
        {"cubic", "invalid method : \"cubic\""},
        {"", "invalid method : \"\""},
        {"logarithmicx", "invalid method : \"logarithmicx\""},
        {"\"cubic\"", "invalid method : \"cubic\""},
    };
    for (const auto& row : unknown)
    {
        try
        {
            Sweep::GetMethod(row.first);
            // Reached only when no exception was thrown, which would otherwise let the test pass
            // unnoticed.
            ADD_FAILURE() << row.first;
        }
        catch (const kel::Exception& e)
        {
            EXPECT_STREQ(e.what(), row.second);
            EXPECT_EQ(e.GetLocation().GetFile(), "VornSweep");
            // The reported location is compared exactly, so an exception raised with another line
            // number fails here even if its message is unchanged.
            EXPECT_EQ(e.GetLocation().GetLine(), 51u);
        }
    }
}

// Later tests set only some of the fields and rely on these values, above all on the logarithmic
// law, the sine waveform, t1 = 1 and unit gain.
TEST(Sweep, DefaultsAreTheGeneratorsSweep)
{
    const Sweep sweep;
    EXPECT_EQ(sweep.method, Sweep::logarithmic);
    EXPECT_TRUE(sweep.waveform);
    EXPECT_EQ(sweep.t1, 1.0);
    EXPECT_EQ(sweep.f0, 0.0);
    EXPECT_EQ(sweep.f1, 22050.0);
    EXPECT_EQ(sweep.phi, 0.0);
    EXPECT_EQ(sweep.fadeInLength, 0u);
    EXPECT_EQ(sweep.fadeOutLength, 0u);
    EXPECT_EQ(sweep.gain, 1.0);
    EXPECT_FALSE(sweep.filterEnabled);
    EXPECT_TRUE(sweep.filterCoefficients.IsEmpty());
}

//==============================================================================
TEST(Sweep, FadesAreClampedStoredAndLinear)
{
    struct Row
    {
        unsigned int n, fadeIn, fadeOut;
        std::vector<double> gains;
        unsigned int storedIn, storedOut;
    };
    const double third = 1.0 / 3.0;
    // A fade of N samples rises as i / (N - 1), so 4 samples give 0, 1/3, 2/3, 1, and a fade out
    // mirrors this. A length of 1 has no such slope and just zeroes the end sample, which gives
    // the same samples as a length of 2. Lengths above n are stored as n, down to 0 for an empty
    // output. In the overlapping row the middle gain is 0.5 * 0.5 = 0.25.
    const Row rows[] = {
        {4, 10, 0, {0, third, 2 * third, 1}, 4, 0},
        {4, 4, 0, {0, third, 2 * third, 1}, 4, 0},
        {4, 1, 0, {0, 1, 1, 1}, 1, 0},
        {4, 2, 0, {0, 1, 1, 1}, 2, 0},
        {5, 0, 1, {1, 1, 1, 1, 0}, 0, 1},
        {5, 0, 3, {1, 1, 1, 0.5, 0}, 0, 3},
        {5, 0, 2, {1, 1, 1, 1, 0}, 0, 2},
        {3, 0, 7, {1, 0.5, 0}, 0, 3},
        // Overlapping fades multiply.
        {3, 3, 3, {0, 0.25, 0}, 3, 3},
        {1, 1, 1, {0}, 1, 1},
        {0, 5, 6, {}, 0, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE("n " + std::to_string(row.n) + ", in " + std::to_string(row.fadeIn) + ", out " +
                     std::to_string(row.fadeOut));
        Sweep sweep = ConstantOne();
        sweep.fadeInLength = row.fadeIn;
        sweep.fadeOutLength = row.fadeOut;
        // All samples share the same time, so the expected gains can only come from the sample
        // index, not from the time values.
        const std::vector<double> out = Generate(sweep, std::vector<double>(row.n, 0.25));
        ASSERT_EQ(out.size(), row.gains.size());
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_NEAR(out[i], row.gains[i], 1e-15) << i;
        EXPECT_EQ(sweep.fadeInLength, row.storedIn);
        EXPECT_EQ(sweep.fadeOutLength, row.storedOut);
    }

    // The clamped lengths stay for later generations.
    Sweep sweep = ConstantOne();
    // The 4-sample run cuts the length from 10 to 4, and the 8-sample run then fades over 4
    // samples, reaching 1 at index 3. Had the 10 been kept, that sample would be 3/9.
    sweep.fadeInLength = 10;
    Generate(sweep, std::vector<double>(4, 0.0));
    const std::vector<double> longer = Generate(sweep, std::vector<double>(8, 0.0));
    EXPECT_EQ(sweep.fadeInLength, 4u);
    EXPECT_DOUBLE_EQ(longer[3], 1.0);
    EXPECT_DOUBLE_EQ(longer[2], 2.0 / 3.0);
}

TEST(Sweep, GainScalesTheWholeSweep)
{
    Sweep sweep;
    sweep.f0 = 50;
    sweep.f1 = 20000;
    std::vector<double> t(1000);
    for (size_t i = 0; i < t.size(); ++i)
        t[i] = static_cast<double>(i) / 48000.0;
    const std::vector<double> full = Generate(sweep, t);
    sweep.gain = 0.5;
    const std::vector<double> half = Generate(sweep, t);
    // Exact equality is justified because halving a double of this size changes only its exponent
    // and rounds nothing.
    for (size_t i = 0; i < t.size(); ++i)
        ASSERT_EQ(half[i], 0.5 * full[i]) << i;
    sweep.gain = 0.0;
    for (double v : Generate(sweep, t))
        ASSERT_EQ(v, 0.0);
}

TEST(Sweep, InitialPhaseAndWaveform)
{
    Sweep sweep;
    sweep.f0 = 50;
    sweep.f1 = 20000;
    sweep.t1 = 65536 / 48000.0;
    // At time 0 the law contributes no phase, so only phi remains, in degrees. The sine of 90
    // degrees gives the full gain 0.75, the cosine gives 0 up to rounding of pi / 2, and the
    // cosine of 180 degrees gives -0.75.
    sweep.phi = 90;
    sweep.gain = 0.75;
    EXPECT_DOUBLE_EQ(Generate(sweep, {0.0})[0], 0.75);
    sweep.waveform = false;
    EXPECT_NEAR(Generate(sweep, {0.0})[0], 0.0, 1e-15);
    sweep.phi = 180;
    EXPECT_DOUBLE_EQ(Generate(sweep, {0.0})[0], -0.75);
}

TEST(Sweep, PolynomialMethodIsSilent)
{
    for (bool waveform : {true, false})
    {
        Sweep sweep;
        sweep.method = Sweep::polynomial;
        sweep.waveform = waveform;
        // With this phase a sine at time 0 would be 1, so zeros there cannot come from an
        // oscillator that merely starts at a zero crossing.
        sweep.phi = 90;
        sweep.t1 = 0; // not used by this method
        for (double v : Generate(sweep, {0.0, 0.1, 0.2, 0.3}))
            EXPECT_EQ(v, 0.0);
        EXPECT_EQ(sweep.TimeAtFrequency(1000, 1.0), 0.0);
        EXPECT_EQ(sweep.GetParameterError(), "");
    }
}

//==============================================================================
// The laws against their closed forms evaluated by numpy.
TEST(Sweep, LawsMatchTheirPhaseFormulas)
{
    // Phases are in cycles, hence phi / 360 and the final factor 2 pi. They are the integrals of
    // the frequency laws: f0 + 10^(k t) for the logarithmic one and f0 + (f1 - f0) (t / t1)^x for
    // the others, with x = 1 for linear and x = 2 for quadratic.
    const char* const script = R"(
import sys
import numpy as np
folder = sys.argv[1]
method, f0, f1, t1, phi, sine = sys.argv[2], *map(float, sys.argv[3:7]), sys.argv[7] == '1'
t = np.fromfile(folder + '/t', dtype='<f8')
if method == 'log':
    k = np.log10(f1 - f0) / t1
    phase = (10 ** (k * t) - 1) / (k * np.log(10)) + f0 * t + phi / 360
else:
    x = 1.0 if method == 'linear' else 2.0
    phase = (f1 - f0) * t1 ** -x / (x + 1) * t ** (x + 1) + f0 * t + phi / 360
(np.sin if sine else np.cos)(2 * np.pi * phase).tofile(folder + '/expected')
)";
    struct Row
    {
        Sweep::Method method;
        // Selects the formula in the script: "log" and "linear" are compared literally, and any
        // other text is computed as quadratic.
        const char* name;
        double f0, f1, t1, phi;
        bool sine;
    };
    const Row rows[] = {
        {Sweep::logarithmic, "log", 50, 20000, 65536 / 48000.0, 0, true},
        {Sweep::logarithmic, "log", 0, 22050, 1.0, 30, false},
        {Sweep::logarithmic, "log", 1000, 1002.5, 0.5, -45, true},
        {Sweep::linear, "linear", 20, 20000, 2.0, 0, true},
        {Sweep::linear, "linear", 10000, 100, 1.0, 12, false}, // downwards
        {Sweep::quadratic, "quadratic", 0, 16000, 1.5, 0, true},
    };
    const double rate = 48000.0;
    for (const Row& row : rows)
    {
        // From 0 to t1.
        std::vector<double> t(static_cast<size_t>(row.t1 * rate) + 1);
        for (size_t i = 0; i < t.size(); ++i)
            t[i] = static_cast<double>(i) / rate;
        kel_test::SaveValues(PathOf("t"), t);
        SCOPED_TRACE(std::string(row.name) + " " + std::to_string(row.f0) + " " + std::to_string(row.f1));
        Sweep sweep = SweepOf(row.method, row.f0, row.f1, row.t1, row.phi);
        sweep.waveform = row.sine;
        const std::vector<double> out = Generate(sweep, t);
        // Only t1 avoids std::to_string, which keeps six decimals: 65536 / 48000 = 1.36533333...
        // would become 1.365333, and over thousands of cycles that shifts the phase far beyond the
        // 1e-9 tolerance. The other numbers are exact in six decimals.
        RunReference(script, {row.name, std::to_string(row.f0), std::to_string(row.f1), ToText(row.t1),
                              std::to_string(row.phi), row.sine ? "1" : "0"});
        const std::vector<double> expected = kel_test::LoadValues<double>(PathOf("expected"));
        ASSERT_EQ(expected.size(), out.size());
        // The sines agree to the rounding of phases of some thousand cycles.
        EXPECT_LT(MaxRealDifference(out.data(), expected.data(), out.size()), 1e-9);
    }
}

// The logarithmic law starts at f0 + 1 Hz and reaches f1 at t1 (not f0 at 0: the law is
// f0 + 10^(k t)); the polynomial laws start at f0.
TEST(Sweep, InstantaneousFrequencyAtBothEnds)
{
    // The field before is the lead-in in samples. For the linear row, 4096 samples are 1/16 of the
    // sweep, so the law begins at 1000 - 14000 / 16 = 125 Hz, still positive.
    struct Row
    {
        Sweep::Method method;
        double f0, f1, rate, atStart;
        unsigned int before;
    };
    // Lead-ins as long as the law stays well above 0 Hz before the start.
    const Row rows[] = {
        {Sweep::logarithmic, 50, 20000, 44100, 51, 65536},
        {Sweep::logarithmic, 50, 20000, 48000, 51, 65536},
        {Sweep::logarithmic, 50, 20000, 96000, 51, 65536},
        {Sweep::logarithmic, 500, 15000, 48000, 501, 65536},
        {Sweep::linear, 1000, 15000, 48000, 1000, 4096},
        {Sweep::quadratic, 200, 15000, 48000, 200, 16384},
    };
    const unsigned int L = 65536;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(Sweep::GetMethodName(row.method).GetStdString() + " at " + std::to_string(row.rate));
        Sweep sweep;
        sweep.method = row.method;
        sweep.f0 = row.f0;
        sweep.f1 = row.f1;
        // Ties the duration to the rate, so index 0 is time 0 and index L is exactly t1, where the
        // law must reach f1.
        sweep.t1 = L / row.rate;
        // Long lead-in (the law only tends to f0 before 0), short tail (it passes f1 quickly).
        const std::vector<double> f = InstantaneousFrequencies(sweep, L, row.rate, {0, L}, row.before, 1024, 64);
        ASSERT_EQ(f.size(), 2u);
        // 0.05 Hz tells 51 Hz from f0 = 50 Hz.
        EXPECT_NEAR(f[0], row.atStart, std::max(0.05, row.atStart * 1e-3));
        // The law is steep at this end, so the tolerance is relative: 20 Hz at 20000 Hz.
        EXPECT_NEAR(f[1], row.f1, row.f1 * 1e-3);
    }
}

// TimeAtFrequency inverts the law when the sweep spans its duration (t1 = L / rate).
TEST(Sweep, TimeAtFrequencyInvertsTheLaw)
{
    const double rate = 48000.0;
    const unsigned int L = 65536;
    const double D = L / rate;
    const double frequencies[] = {1000, 5000, 12000};
    for (Sweep::Method method : {Sweep::logarithmic, Sweep::linear, Sweep::quadratic})
    {
        SCOPED_TRACE(Sweep::GetMethodName(method).GetStdString());
        Sweep sweep;
        sweep.method = method;
        sweep.f0 = 50;
        sweep.f1 = 20000;
        sweep.t1 = D;
        std::vector<long long> indices;
        for (double f : frequencies)
        {
            // The time returned is checked against the generated signal itself: it is turned into
            // a sample index, and the frequency measured there must be the one asked for.
            const double t = sweep.TimeAtFrequency(f, D);
            ASSERT_GT(t, 0.0);
            ASSERT_LT(t, D);
            // Rounding to a whole sample costs little: the linear law moves about 0.3 Hz per
            // sample, against a tolerance of 2 Hz at 1000 Hz.
            indices.push_back(std::llround(t * rate));
        }
        // The polynomial laws fall below 0 Hz before their start: no lead-in for them.
        const unsigned int before = method == Sweep::logarithmic ? 65536 : 0;
        // Without a lead-in the indices must themselves be at least w = 64. The linear law reaches
        // 1000 Hz at 950 / 19950 of the sweep, near sample 3121, well clear of that limit.
        const std::vector<double> measured = InstantaneousFrequencies(sweep, L, rate, indices, before, 1024, 64);
        ASSERT_EQ(measured.size(), indices.size());
        for (size_t i = 0; i < indices.size(); ++i)
            EXPECT_NEAR(measured[i], frequencies[i], frequencies[i] * 2e-3) << frequencies[i];

        // Both ends and the closed form.
        EXPECT_NEAR(sweep.TimeAtFrequency(20000, D), D, 1e-12);
        // The logarithmic inverse is D * log10(f - f0) / log10(f1 - f0). Time 0 therefore belongs
        // to f0 + 1 = 51 Hz, while f0 itself would need the logarithm of 0. For 1050 Hz,
        // log10(1000) gives the 3.
        if (method == Sweep::logarithmic)
        {
            EXPECT_NEAR(sweep.TimeAtFrequency(51, D), 0.0, 1e-12);
            EXPECT_NEAR(sweep.TimeAtFrequency(1050, D), D * 3 / std::log10(19950), 1e-12);
        }
        else
            EXPECT_NEAR(sweep.TimeAtFrequency(50, D), 0.0, 1e-12);
    }

    // The duration given, not t1: with another t1 the two differ by design.
    Sweep sweep;
    sweep.f0 = 50;
    sweep.f1 = 20000;
    // Deliberately unlike the duration of 2 passed below, so a result scaled by t1 would be
    // caught. Half the frequency span, 10025 Hz, is reached at half the duration by the linear
    // law; the quadratic law has covered only a quarter of the span by then.
    sweep.t1 = 0.5;
    EXPECT_NEAR(sweep.TimeAtFrequency(20000, 2.0), 2.0, 1e-12);
    sweep.method = Sweep::linear;
    EXPECT_NEAR(sweep.TimeAtFrequency(10025, 2.0), 1.0, 1e-12);
    sweep.method = Sweep::quadratic;
    EXPECT_NEAR(sweep.TimeAtFrequency(50 + 19950 / 4.0, 2.0), 1.0, 1e-12);
}

//==============================================================================
TEST(Sweep, ParameterErrors)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Row
    {
        Sweep::Method method;
        double f0, f1, t1, phi, gain;
        bool valid;
    };
    // The logarithmic law divides by k = log10(f1 - f0) / t1, so a difference of 1 Hz is refused,
    // while 1.0000001 Hz still gives a tiny k of about 4.3e-8. Smaller or negative differences and
    // a t1 that is not positive are refused as well. The polynomial method uses none of this and
    // accepts t1 = 0.
    const Row rows[] = {
        {Sweep::logarithmic, 50, 20000, 1, 0, 1, true},
        {Sweep::logarithmic, 50, 51.0000001, 1, 0, 1, true},
        {Sweep::logarithmic, 50, 51, 1, 0, 1, false}, // k = 0
        {Sweep::logarithmic, 50, 50.5, 1, 0, 1, false},
        {Sweep::logarithmic, 20000, 50, 1, 0, 1, false},
        {Sweep::logarithmic, 50, 20000, 0, 0, 1, false},
        {Sweep::logarithmic, 50, 20000, -1, 0, 1, false},
        {Sweep::linear, 50, 20000, 0, 0, 1, false},
        {Sweep::quadratic, 50, 20000, 0, 0, 1, false},
        {Sweep::linear, 20000, 50, 1, 0, 1, true}, // downwards is fine for the polynomial laws
        {Sweep::linear, 50, 50, 1, 0, 1, true},
        {Sweep::logarithmic, nan, 20000, 1, 0, 1, false},
        {Sweep::logarithmic, 50, inf, 1, 0, 1, false},
        {Sweep::linear, 50, 20000, nan, 0, 1, false},
        {Sweep::linear, 50, 20000, 1, inf, 1, false},
        {Sweep::linear, 50, 20000, 1, 0, nan, false},
        {Sweep::polynomial, 50, 20000, 0, 0, 1, true},
    };
    for (const Row& row : rows)
    {
        Sweep sweep = SweepOf(row.method, row.f0, row.f1, row.t1, row.phi);
        sweep.gain = row.gain;
        const kel::String error = sweep.GetParameterError();
        EXPECT_EQ(error.IsEmpty(), row.valid) << row.method << " " << row.f0 << " " << row.f1 << " " << row.t1;
        if (!row.valid)
            continue;
        // Every accepted setting gives finite samples.
        std::vector<double> t(4800);
        // The times run from 0 to just below t1. For the polynomial row with t1 = 0 they are all
        // 0.
        for (size_t i = 0; i < t.size(); ++i)
            t[i] = static_cast<double>(i) / 4800.0 * std::max(row.t1, 0.0);
        for (double v : Generate(sweep, t))
            ASSERT_TRUE(std::isfinite(v));
    }

    // Each step mends the previous fault before adding the next, so only one message can apply at
    // a time. The NaN case shows precedence: NaN is not greater than 0 either, but it must be
    // reported as not finite.
    Sweep sweep;
    sweep.f0 = 50;
    sweep.f1 = 50.5;
    EXPECT_EQ(sweep.GetParameterError(), "f1 - f0 must be greater than 1 Hz for a logarithmic sweep");
    sweep.f1 = 20000;
    sweep.t1 = 0;
    EXPECT_EQ(sweep.GetParameterError(), "t1 must be greater than 0");
    sweep.t1 = nan;
    EXPECT_EQ(sweep.GetParameterError(), "every sweep parameter must be a finite number");
}
