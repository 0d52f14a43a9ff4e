#include "dsp/KelMagnitudeSpectrum.h"
#include "dsp/KelMonoImpulseResponse.h"
#include "dsp/KelOctaveBand.h"
#include "dsp/KelTimeDomainToMagnitude.h"
#include "dsp/KelTimeDomainToTransferFunction.h"

#include "common/KelException.h"

#include "DspTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using kel::OctaveBand;
using namespace dsp_test;

namespace
{
const char* const numpyReferences = R"(
import sys
import numpy as np
folder = sys.argv[1]
def bands(fmin, fmax, r):
    out = []
    f = fmin
    while fmax > f:
        out.append(f)
        f = r * f
    return np.array(out, dtype=np.float64)
bands(125, 20000, 2 ** (1 / 3)).tofile(f'{folder}/third')
bands(31.5, 16000, 2 ** 0.5).tofile(f'{folder}/half')
bands(20, 20000, 2.0).tofile(f'{folder}/octave')
bands(1e300, np.inf, 2.0).tofile(f'{folder}/overflow')
for n, N in [(1000, 1000), (1000, 4096), (300, 1024), (5000, 1000), (4097, 4097), (7, 1)]:
    x = np.fromfile(f'{folder}/r_{n}', dtype='<f8')
    xp = np.zeros(N)
    m = min(n, N)
    xp[:m] = x[:m]
    np.maximum(np.abs(np.fft.rfft(xp, N)), 2.0 ** -52).tofile(f'{folder}/mag_{n}_{N}')
    np.fft.fft(xp).tofile(f'{folder}/tf_{n}_{N}')
)";

std::vector<double> bandsOf(double fmin, double fmax, OctaveBand::Type type)
{
    kel::Vector<double> out;
    out.PushBack(-1.0); // emptied first
    OctaveBand::Generate(out, fmin, fmax, type);
    return std::vector<double>(out.begin(), out.end());
}

void expectRelativelyClose(const std::vector<double>& ours, const std::vector<double>& reference, double relative)
{
    ASSERT_EQ(ours.size(), reference.size());
    for (size_t i = 0; i < ours.size(); ++i)
        ASSERT_NEAR(ours[i], reference[i], relative * std::fabs(reference[i])) << i;
}
} // namespace

TEST(OctaveBand, BandFrequenciesAgreeWithNumpy)
{
    for (int n : {1000, 300, 5000, 4097, 7})
        kel_test::SaveValues(PathOf("r_" + std::to_string(n)), RandomSignal(n, n));
    RunReference(numpyReferences);

    const auto third = bandsOf(125, 20000, OctaveBand::thirdOctave);
    ASSERT_EQ(third.size(), 22u);
    EXPECT_EQ(third.front(), 125.0);
    EXPECT_NEAR(third[1], 157.49, 0.005);
    EXPECT_NEAR(third[2], 198.43, 0.005);
    EXPECT_NEAR(third[3], 250.0, 1e-9);
    EXPECT_NEAR(third.back(), 16000.0, 1e-8);
    expectRelativelyClose(third, kel_test::LoadValues<double>(PathOf("third")), 0);
    expectRelativelyClose(bandsOf(31.5, 16000, OctaveBand::halfOctave), kel_test::LoadValues<double>(PathOf("half")), 0);
    expectRelativelyClose(bandsOf(20, 20000, OctaveBand::octave), kel_test::LoadValues<double>(PathOf("octave")), 0);
    // Any other type value is octaves; an infinite top ends when the bands overflow.
    expectRelativelyClose(bandsOf(20, 20000, static_cast<OctaveBand::Type>(7)),
                          kel_test::LoadValues<double>(PathOf("octave")), 0);
    expectRelativelyClose(bandsOf(1e300, INFINITY, OctaveBand::octave), kel_test::LoadValues<double>(PathOf("overflow")),
                          0);

    // fmin >= fmax, and a first band at or below 0 Hz (which would never reach fmax): empty.
    EXPECT_TRUE(bandsOf(1000, 1000, OctaveBand::octave).empty());
    EXPECT_TRUE(bandsOf(2000, 1000, OctaveBand::thirdOctave).empty());
    EXPECT_TRUE(bandsOf(0, 1000, OctaveBand::octave).empty());
    EXPECT_TRUE(bandsOf(-5, 1000, OctaveBand::halfOctave).empty());
    EXPECT_TRUE(bandsOf(std::numeric_limits<double>::quiet_NaN(), 1000, OctaveBand::octave).empty());
}

TEST(TimeDomainToMagnitude, MagnitudesOfTheCutOrPaddedResponse)
{
    for (int n : {1000, 300, 5000, 4097, 7})
        kel_test::SaveValues(PathOf("r_" + std::to_string(n)), RandomSignal(n, n));
    RunReference(numpyReferences);

    kel::TimeDomainToMagnitude<double> converter;
    EXPECT_EQ(converter.GetSampleRate(), 44100.0);
    kel::MagnitudeSpectrum<double> spectrum;
    // Sizes in an order that switches between the power-of-two and the chirp-Z transforms.
    const std::pair<int, unsigned int> cases[] = {{1000, 1000}, {1000, 4096}, {300, 1024},
                                                  {5000, 1000}, {4097, 4097}, {7, 1}};
    for (const auto& c : cases)
    {
        const std::string name = std::to_string(c.first) + "_" + std::to_string(c.second);
        SCOPED_TRACE(name);
        kel::MonoImpulseResponse<double> response;
        const auto samples = RandomSignal(c.first, c.first);
        for (double v : samples)
            response.samples.PushBack(v);
        response.sampleRate = 48000.0 + c.second;
        spectrum.sampleRate = 96000.0;

        converter.Process(spectrum, response, c.second);
        const auto reference = kel_test::LoadValues<double>(PathOf("mag_" + name));
        ASSERT_EQ(spectrum.magnitudes.Size(), c.second / 2 + 1);
        ASSERT_EQ(reference.size(), c.second / 2 + 1);
        for (unsigned long k = 0; k < reference.size(); ++k)
            ASSERT_NEAR(spectrum.magnitudes[k], reference[k], 1e-11 * std::sqrt(double(c.first))) << k;
        // The converter takes the response's rate; the spectrum keeps its own.
        EXPECT_EQ(converter.GetSampleRate(), response.sampleRate);
        EXPECT_EQ(spectrum.sampleRate, 96000.0);

        const auto transfer = LoadComplex("tf_" + name);
        ASSERT_EQ(converter.GetTransferFunction().Size(), c.second);
        EXPECT_LE(MaxDifference(converter.GetTransferFunction(), transfer, c.second), 1e-11 * std::sqrt(double(c.first)));
    }
}

TEST(TimeDomainToMagnitude, SilenceAndOnePoint)
{
    kel::TimeDomainToMagnitude<double> converter;
    kel::MagnitudeSpectrum<double> spectrum;
    kel::MonoImpulseResponse<double> silent;
    silent.samples.Resize(100);
    for (unsigned int N : {64u, 100u})
    {
        converter.Process(spectrum, silent, N);
        ASSERT_EQ(spectrum.magnitudes.Size(), N / 2 + 1);
        for (double m : spectrum.magnitudes)
            EXPECT_EQ(m, 2.220446049250313e-16);
    }

    kel::MonoImpulseResponse<double> one;
    one.samples.PushBack(-0.25);
    one.samples.PushBack(9.0); // cut away at N = 1
    converter.Process(spectrum, one, 1);
    ASSERT_EQ(spectrum.magnitudes.Size(), 1u);
    EXPECT_EQ(spectrum.magnitudes[0], 0.25);
    one.samples[0] = 0.0;
    converter.Process(spectrum, one, 1);
    EXPECT_EQ(spectrum.magnitudes[0], 2.220446049250313e-16);

    EXPECT_THROW(converter.Process(spectrum, one, 0), kel::Exception);
    // Still usable afterwards.
    converter.Process(spectrum, silent, 8);
    EXPECT_EQ(spectrum.magnitudes.Size(), 5u);
}

TEST(TimeDomainToTransferFunction, ZeroPadsAndCuts)
{
    kel::TimeDomainToTransferFunction<double> converter;
    kel::ComplexArray<double> out;
    const double x[3] = {1.0, 2.0, 3.0};
    converter.process(out, x, 3, 4); // DFT of [1, 2, 3, 0]
    ASSERT_EQ(out.Size(), 4u);
    const double expected[4][2] = {{6, 0}, {-2, -2}, {2, 0}, {-2, 2}};
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_NEAR(out[k].real, expected[k][0], 1e-15) << k;
        EXPECT_NEAR(out[k].imag, expected[k][1], 1e-15) << k;
    }
    converter.process(out, x, 3, 2); // DFT of [1, 2]
    ASSERT_EQ(out.Size(), 2u);
    EXPECT_NEAR(out[0].real, 3.0, 1e-15);
    EXPECT_NEAR(out[1].real, -1.0, 1e-15);
}
