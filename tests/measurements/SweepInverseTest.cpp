#include "measurements/VornSweep.h"

#include "dsp/KelFrequencyInversion.h"

#include "MeasurementTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using Vorn::Sweep;
using namespace dsp_test;
using namespace measurement_test;

namespace
{
/** The calibration's sweep: logarithmic, 50 Hz to 20 kHz over L samples, t1 = L / rate. */
Sweep CalibrationSweep(unsigned int L, double rate)
{
    Sweep sweep;
    sweep.f0 = 50;
    sweep.f1 = 20000;
    sweep.t1 = L / rate;
    return sweep;
}

kel::Vector<double> Samples(Sweep& sweep, unsigned int L, double rate)
{
    kel::Vector<double> x = kel::Vector<double>::Linspace(0.0, (L - 1) / rate, L);
    sweep.Generate(x.Data(), x.Data(), L);
    return x;
}

double NoiseGainDb(const kel::Vector<double>& h)
{
    double energy = 0;
    for (double v : h)
        energy += v * v;
    return 10 * std::log10(energy);
}

// The sweep's spectrum X and the inverse's H over N = 2L points (numpy): the product X H must be
// 1 at every bin up to f1, and |X|^2 / (|X|^2 + m (1 - W)) above it, m the mean of |X|^2 from
// f0 to f1 and W the half-cosine over the sixth of an octave above f1.
const char* const productCheck = R"(
import sys
import numpy as np
folder = sys.argv[1]
rate, f0, f1 = map(float, sys.argv[2:5])
x = np.fromfile(folder + '/sweep', dtype='<f8')
h = np.fromfile(folder + '/inverse', dtype='<f8')
N = 2 * len(x)
assert len(h) == N
X = np.fft.rfft(x, N)
H = np.fft.rfft(h)
f = np.arange(N // 2 + 1) * rate / N
P = np.abs(X) ** 2
m = P[(f >= f0) & (f <= f1)].mean()
with np.errstate(divide='ignore'):
    W = np.where(f <= f1, 1.0, np.where(f < 2 ** (1 / 6) * f1, (1 + np.cos(6 * np.pi * np.log2(f / f1))) / 2, 0.0))
expected = P / (P + m * (1 - W))
band = f <= f1
np.array([np.max(np.abs(X[band] * H[band] - 1)),
          np.max(np.abs(X[~band] * H[~band] - expected[~band])) if (~band).any() else 0.0,
          np.count_nonzero(band)]).tofile(folder + '/errors')
)";
} // namespace

TEST(SweepInverse, ExactInTheBandRegularisedAbove)
{
    struct Row
    {
        unsigned int L;
        double rate, f0, f1;
        double noiseGainDb; // of the regularised inverse; 0: not checked
    };
    // The calibration's default sweep (order 16): without the regularisation its noise gains
    // would be -23 dB, +21 dB and +45 dB. Then a band whose both ends fall on bins.
    const double bin = 48000.0 / 8192;
    const Row rows[] = {{65536, 44100, 50, 20000, -38.7},
                        {65536, 48000, 50, 20000, -39.4},
                        {65536, 96000, 50, 20000, -45.4},
                        {4096, 48000, 10 * bin, 2000 * bin, 0}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.L) + " at " + std::to_string(row.rate));
        const unsigned int L = row.L;
        Sweep sweep = CalibrationSweep(L, row.rate);
        sweep.f0 = row.f0;
        sweep.f1 = row.f1;
        const kel::Vector<double> x = Samples(sweep, L, row.rate);
        kel::Vector<double> inverse;
        sweep.GenerateInverse(inverse, x, row.rate);
        ASSERT_EQ(inverse.Size(), 2u * L);

        kel_test::SaveValues(PathOf("sweep"), x.GetItems());
        kel_test::SaveValues(PathOf("inverse"), inverse.GetItems());
        RunReference(productCheck, {ToText(row.rate), ToText(row.f0), ToText(row.f1)});
        const std::vector<double> errors = kel_test::LoadValues<double>(PathOf("errors"));
        ASSERT_EQ(errors.size(), 3u);
        EXPECT_LT(errors[0], 1e-12);
        EXPECT_LT(errors[1], 1e-12);
        EXPECT_EQ(errors[2], std::floor(row.f1 * 2 * L / row.rate + 1e-9) + 1);

        if (row.noiseGainDb == 0)
            continue;
        EXPECT_NEAR(NoiseGainDb(inverse), row.noiseGainDb, 0.5);
        kel::Vector<double> exact;
        exact.Resize(2 * L);
        kel::FrequencyInversion<double>(2 * L).process(exact.Data(), 2 * L, x.Data(), L);
        RecordProperty("noise_gain_db_" + std::to_string(static_cast<int>(row.rate)),
                       std::to_string(NoiseGainDb(inverse)) + " (exact inverse: " +
                           std::to_string(NoiseGainDb(exact)) + ")");
        EXPECT_GT(NoiseGainDb(exact), NoiseGainDb(inverse) + 15);
    }
}

TEST(SweepInverse, BandsOutsideTheSpectrum)
{
    // f1 above Nyquist: every bin is in the band, the inverse is the exact one. f0 above f1: no
    // bin gives the mean, nothing is added.
    struct Row
    {
        double f0, f1;
        bool exact;
    };
    const Row rows[] = {{50, 30000, true}, {9000, 8000, true}, {50, 8000, false}};
    const unsigned int L = 4096;
    const double rate = 44100;
    for (const Row& row : rows)
    {
        Sweep sweep;
        sweep.t1 = L / rate;
        sweep.f0 = 50;
        sweep.f1 = 20000;
        const kel::Vector<double> x = Samples(sweep, L, rate);
        sweep.f0 = row.f0;
        sweep.f1 = row.f1;
        kel::Vector<double> inverse;
        sweep.GenerateInverse(inverse, x, rate);
        kel::Vector<double> exact;
        exact.Resize(2 * L);
        kel::FrequencyInversion<double>(2 * L).process(exact.Data(), 2 * L, x.Data(), L);
        EXPECT_EQ(inverse == exact, row.exact) << row.f0 << " " << row.f1;
    }
}

TEST(SweepInverse, SizesAndSilence)
{
    Sweep sweep;
    kel::Vector<double> inverse;
    kel::Vector<double> x;
    x.Resize(1024);
    // The inversion object is reused across lengths.
    kel::FrequencyInversion<double> inversion(16);
    sweep.GenerateInverse(inverse, x, 44100, inversion);
    ASSERT_EQ(inverse.Size(), 2048u);
    for (double v : inverse)
        ASSERT_EQ(v, 0.0);

    x.Clear();
    sweep.GenerateInverse(inverse, x, 44100, inversion);
    EXPECT_TRUE(inverse.IsEmpty());
    sweep.GenerateInverse(inverse, x, 44100);
    EXPECT_TRUE(inverse.IsEmpty());

    x = kel::Vector<double>::Linspace(0.0, 255 / 44100.0, 256);
    sweep.t1 = 256 / 44100.0;
    sweep.Generate(x.Data(), x.Data(), 256);
    kel::Vector<double> again;
    sweep.GenerateInverse(inverse, x, 44100, inversion);
    sweep.GenerateInverse(again, x, 44100);
    EXPECT_EQ(inverse.Size(), 512u);
    EXPECT_EQ(inverse, again);
}

TEST(SweepInverse, PassBandWeight)
{
    Sweep sweep;
    sweep.f1 = 20000;
    EXPECT_EQ(sweep.GetInversePassBandWeight(0), 1.0);
    EXPECT_EQ(sweep.GetInversePassBandWeight(20000), 1.0);
    EXPECT_NEAR(sweep.GetInversePassBandWeight(20000 * std::pow(2.0, 1.0 / 12)), 0.5, 1e-12);
    EXPECT_NEAR(sweep.GetInversePassBandWeight(20000 * std::pow(2.0, 1.0 / 6) * (1 - 1e-12)), 0.0, 1e-12);
    EXPECT_EQ(sweep.GetInversePassBandWeight(20000 * std::pow(2.0, 1.0 / 6)), 0.0);
    EXPECT_EQ(sweep.GetInversePassBandWeight(48000), 0.0);
    double previous = 1.0;
    for (double f = 20000; f < 23000; f += 10)
    {
        const double w = sweep.GetInversePassBandWeight(f);
        ASSERT_LE(w, previous) << f;
        previous = w;
    }
}
