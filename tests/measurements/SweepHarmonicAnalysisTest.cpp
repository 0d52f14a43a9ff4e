#include "measurements/VornSweepHarmonicAnalysis.h"

#include "measurements/VornSweepGenerator.h"

#include "common/KelException.h"
#include "common/KelExceptions.h"
#include "dsp/KelAudioBuffer.h"
#include "files/KelFile.h"

#include "MeasurementTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using Vorn::SweepGenerator;
using Vorn::SweepHarmonicAnalysis;
using Vorn::SweepHarmonicAnalysisResults;
using namespace dsp_test;
using namespace measurement_test;

namespace
{
constexpr unsigned int numBands = 22;

/** The calibration's sweep: logarithmic sine, f0 to f1 over L samples (t1 = L / rate). */
void SetUpSweep(SweepGenerator& generator, double rate, unsigned int block, unsigned int L, unsigned int P,
                double f0 = 50.0, double f1 = 20000.0)
{
    generator.Configure(rate, block, false);
    generator.SetLength(L);
    generator.SetPause(P);
    generator.SetF0(f0);
    generator.SetF1(f1);
    generator.SetT1(L / rate);
    generator.UpdateNow();
}

/** One loudspeaker channel: silence until the arrival, then y = x + a x^2 + b x^3 of the sequence. */
struct Channel
{
    unsigned long long arrival;
    double a, b;
    double noise; // uniform, seeded, added everywhere
};

kel::AudioBuffer<float> Record(SweepGenerator& generator, unsigned int offset, const std::vector<Channel>& channels)
{
    const kel::AudioBuffer<float>& sequence = generator.RenderTotalSignal();
    const unsigned long n = sequence.GetNumSamples();
    kel::AudioBuffer<float> recording(static_cast<unsigned int>(channels.size()), n + offset);
    for (unsigned int c = 0; c < channels.size(); ++c)
    {
        const Channel& ch = channels[c];
        float* out = recording.GetWritePointer(c);
        for (unsigned long i = 0; offset + ch.arrival + i < n + offset; ++i)
        {
            const double x = sequence.GetReadPointer(0)[i];
            out[offset + ch.arrival + i] = static_cast<float>(x + ch.a * x * x + ch.b * x * x * x);
        }
        std::mt19937_64 rng(7 + c);
        std::uniform_real_distribution<double> uniform(-1.0, 1.0);
        for (unsigned long i = 0; i < n + offset; ++i)
            out[i] += static_cast<float>(ch.noise * uniform(rng));
    }
    return recording;
}

kel::Vector<unsigned long long> Arrivals(const std::vector<Channel>& channels)
{
    kel::Vector<unsigned long long> arrivals;
    for (const Channel& ch : channels)
        arrivals.PushBack(ch.arrival);
    return arrivals;
}

/** The nine matrices in declaration order (harmonic1 .. harmonic5, noise, thd, thdnoise, freq). */
template <typename Results>
auto& MatrixOf(Results& r, int which)
{
    decltype(&r.freq) all[] = {&r.harmonic1, &r.harmonic2, &r.harmonic3, &r.harmonic4, &r.harmonic5,
                               &r.noise,     &r.thd,       &r.thdnoise,  &r.freq};
    return *all[which];
}

double At(const kel::Matrix<double>& m, unsigned int row, unsigned int column)
{
    return m.data[row * m.columns + column];
}

// The analysis written again in numpy from its description: third-octave bands from 125 Hz
// while below 20 kHz, the stretch of the logarithmic sweep that crosses each band (nearest
// sample, clamped to the sweep), a Hann window over it, the magnitudes of the next power of
// two of DFT points, the five harmonic bin ranges (each lower bin raised to the previous upper
// one), their mean magnitudes, the mean of the other bins as the noise, floors, THD and THD+N.
// Writes channels x 9 x bands values: harmonics 1..5, noise, thd, thd+n, band centre.
const char* const analysisPort = R"(
import sys
import numpy as np
folder = sys.argv[1]
rate, f0, f1 = map(float, sys.argv[2:5])
L, offset, channels = map(int, sys.argv[5:8])
arrivals = [int(v) for v in sys.argv[8:8 + channels]]
rec = np.fromfile(folder + '/recording', dtype='<f4').astype(np.float64).reshape(channels, -1)
bands = []
F = 125.0
while F < 20000.0:
    bands.append(F)
    F *= 2.0 ** (1.0 / 3.0)
def sweep_index(f):
    t = (L / rate) * np.log10(f - f0) / np.log10(f1 - f0)
    return int(min(max(np.rint(t * rate), 0), L - 1))
q = rate / 2
out = np.zeros((channels, 9, len(bands)))
for c in range(channels):
    for b, F in enumerate(bands):
        lo, hi = F * 2.0 ** (-1.0 / 6.0), F * 2.0 ** (1.0 / 6.0)
        u, t = sweep_index(lo), sweep_index(hi)
        n = t - u + 1
        N = 1 << (n - 1).bit_length()
        start = offset + arrivals[c] + u
        seg = rec[c, start:start + n]
        w = 0.5 * (1 - np.cos(2 * np.pi * np.arange(n) / (n - 1))) if n > 1 else np.ones(1)
        m = np.maximum(np.abs(np.fft.rfft(seg * w, N)), 2.0 ** -52)
        I = N // 2
        def bin_of(f):
            return I if f >= q else min(I, int(np.rint(f / q * I)))
        bounds = [[bin_of(k * lo), bin_of(k * hi)] for k in range(1, 6)]
        for k in range(1, 5):
            bounds[k][0] = max(bounds[k][0], bounds[k - 1][1])
        H = [max(m[x:y + 1].mean(), 1e-10) for x, y in bounds]
        inside = np.zeros(I + 1, bool)
        for x, y in bounds:
            inside[x:y + 1] = True
        noise = max(m[~inside].mean() if (~inside).any() else 0.0, 1e-10)
        d = sum(h * h for h in H[1:])
        out[c, :, b] = H + [noise, 100 * np.sqrt(d) / H[0], 100 * np.sqrt(d + noise * noise) / H[0], F]
out.tofile(folder + '/expected')
)";
} // namespace

//==============================================================================
TEST(SweepHarmonicAnalysis, AgreesWithANumpyPortAndTheClosedFormOfAPolynomial)
{
    const double rate = 44100.0;
    const unsigned int L = 1u << 16, P = L, B = 256;
    SweepGenerator generator;
    SetUpSweep(generator, rate, B, L, P);
    // A clean loudspeaker with a strong second harmonic; one with a third, late and noisy.
    const std::vector<Channel> channels = {{0, 0.1, 0.0, 0.0}, {37, 0.02, 0.08, 1e-4}};
    const kel::AudioBuffer<float> recording = Record(generator, B, channels);

    SweepHarmonicAnalysis analysis(generator);
    const SweepHarmonicAnalysisResults results = analysis.Process(recording, Arrivals(channels), rate, B);

    std::vector<float> flat;
    for (unsigned int c = 0; c < recording.GetNumChannels(); ++c)
        flat.insert(flat.end(), recording.GetReadPointer(c), recording.GetReadPointer(c) + recording.GetNumSamples());
    kel_test::SaveValues(PathOf("recording"), flat);
    RunReference(analysisPort, {ToText(rate), "50", "20000", std::to_string(L), std::to_string(B), "2", "0", "37"});
    const std::vector<double> expected = kel_test::LoadValues<double>(PathOf("expected"));
    ASSERT_EQ(expected.size(), 2u * 9 * numBands);

    for (unsigned int c = 0; c < 2; ++c)
        for (int which = 0; which < 9; ++which)
        {
            const kel::Matrix<double>& m = MatrixOf(results, which);
            ASSERT_EQ(m.rows, 2u);
            ASSERT_EQ(m.columns, numBands);
            for (unsigned int b = 0; b < numBands; ++b)
            {
                const double want = expected[(c * 9 + which) * numBands + b];
                // Levels within rounding of the band's fundamental; percentages and centres relative.
                const double scale = which < 6 ? At(results.harmonic1, c, b) : std::fabs(want);
                EXPECT_NEAR(At(m, c, b), want, 1e-9 * scale) << "channel " << c << " matrix " << which << " band " << b;
            }
        }

    // Each harmonic's range is k times wider than the fundamental's, so its mean magnitude is
    // about (A_k / A_1) / sqrt(k): A_2 / A_1 = (a/2) / (1 + 3b/4), A_3 / A_1 = (b/4) / (1 + 3b/4).
    // Bands from 250 Hz whose third harmonic stays below 20 kHz; below 600 Hz the fundamental
    // spans only 3 to 8 bins and the ratios scatter by up to 17 %.
    for (unsigned int c = 0; c < 2; ++c)
    {
        const double a = channels[c].a, b = channels[c].b;
        const double r2 = (a / 2) / (1 + 3 * b / 4) / std::sqrt(2.0);
        const double r3 = (b / 4) / (1 + 3 * b / 4) / std::sqrt(3.0);
        const double thd = 100 * std::sqrt(r2 * r2 + r3 * r3);
        for (unsigned int band = 3; band < numBands; ++band)
        {
            const double F = At(results.freq, c, band);
            if (3 * F * std::pow(2.0, 1.0 / 6.0) > 20000.0)
                break;
            const double tolerance = F < 600.0 ? 0.2 : 0.06;
            const double h1 = At(results.harmonic1, c, band);
            EXPECT_NEAR(At(results.harmonic2, c, band) / h1, r2, tolerance * r2) << "channel " << c << " at " << F;
            if (b > 0)
            {
                EXPECT_NEAR(At(results.harmonic3, c, band) / h1, r3, tolerance * r3) << "channel " << c << " at " << F;
            }
            EXPECT_NEAR(At(results.thd, c, band), thd, tolerance * thd) << "channel " << c << " at " << F;
            EXPECT_GT(At(results.thdnoise, c, band), At(results.thd, c, band));
        }
    }
}

TEST(SweepHarmonicAnalysis, BandsAndResultsShape)
{
    SweepGenerator generator;
    SetUpSweep(generator, 48000.0, 64, 1u << 12, 1u << 12);
    SweepHarmonicAnalysis analysis(generator);
    for (unsigned int channels : {1u, 2u, 3u})
    {
        const kel::AudioBuffer<float> recording(channels, (2u << 12) + 64);
        const SweepHarmonicAnalysisResults results =
            analysis.Process(recording, kel::Vector<unsigned long long>(), 48000.0);
        for (int which = 0; which < 9; ++which)
        {
            EXPECT_EQ(MatrixOf(results, which).rows, channels);
            EXPECT_EQ(MatrixOf(results, which).columns, numBands);
        }
        ASSERT_EQ(analysis.GetBandFrequencies().Size(), numBands);
        for (unsigned int c = 0; c < channels; ++c)
            for (unsigned int k = 0; k < numBands; ++k)
                EXPECT_NEAR(At(results.freq, c, k), 125.0 * std::pow(2.0, k / 3.0), 1e-9);

        // A silent recording: every level at its floor, no distortion over a floored fundamental.
        for (int which = 0; which < 6; ++which)
            EXPECT_EQ(At(MatrixOf(results, which), channels - 1, 5), 1e-10);
        EXPECT_DOUBLE_EQ(At(results.thd, channels - 1, 5), 200.0);
    }

    // Assignment copies every matrix, shape and values.
    SweepHarmonicAnalysisResults copy(1, 1);
    SweepHarmonicAnalysisResults source(2, 3);
    for (int which = 0; which < 9; ++which)
        MatrixOf(source, which).data[5] = which + 1;
    copy = source;
    for (int which = 0; which < 9; ++which)
    {
        ASSERT_EQ(MatrixOf(copy, which).rows, 2u);
        ASSERT_EQ(MatrixOf(copy, which).columns, 3u);
        EXPECT_EQ(MatrixOf(copy, which).data[5], which + 1);
    }
}

TEST(SweepHarmonicAnalysis, BandsBeyondTheSweepAndTheNyquistFrequency)
{
    // f1 = 8 kHz: the bands from 10 kHz lie past the sweep's end, so their stretch is its last
    // sample alone: a one-point window (1, not 0/0) over that one sample, a one-point spectrum
    // whose only bin serves every harmonic.
    const double rate = 44100.0;
    const unsigned int L = 4096, P = 4096, B = 32;
    SweepGenerator generator;
    SetUpSweep(generator, rate, B, L, P, 0.0, 8000.0);
    const unsigned long long arrival = 5;
    kel::AudioBuffer<float> recording(1, L + P + B);
    recording.GetWritePointer(0)[B + arrival + L - 1] = -0.5f;

    SweepHarmonicAnalysis analysis(generator);
    kel::Vector<unsigned long long> arrivals;
    arrivals.PushBack(arrival);
    const SweepHarmonicAnalysisResults results = analysis.Process(recording, arrivals, rate, B);
    for (unsigned int band = 19; band < numBands; ++band)
    {
        for (int which = 0; which < 5; ++which)
            EXPECT_EQ(At(MatrixOf(results, which), 0, band), 0.5) << "band " << band;
        EXPECT_EQ(At(results.noise, 0, band), 1e-10);
        EXPECT_DOUBLE_EQ(At(results.thd, 0, band), 200.0);
    }
    ASSERT_EQ(analysis.GetWindow().Size(), 1u);
    EXPECT_EQ(analysis.GetWindow()[0], 1.0);

    // Up to 8 kHz: at 16 kHz (the last band) on a 22.05 kHz sweep, harmonics 2 to 5 lie above
    // the Nyquist frequency and all take the last bin.
    SetUpSweep(generator, rate, B, L, P, 0.0, 22050.0);
    analysis.Process(recording, arrivals, rate, B);
    const uint32_t I = analysis.GetUpperBin(2);
    EXPECT_LT(analysis.GetUpperBin(1), I);
    EXPECT_GT(I, 0u);
    for (unsigned int k = 2; k <= 5; ++k)
    {
        EXPECT_EQ(analysis.GetLowerBin(k), I);
        EXPECT_EQ(analysis.GetUpperBin(k), I);
    }
    EXPECT_EQ(analysis.GetHarmonicLevels(2)[numBands - 1], analysis.GetHarmonicLevels(5)[numBands - 1]);
}

TEST(SweepHarmonicAnalysis, RecordingOffsetAndShortRecordings)
{
    const double rate = 44100.0;
    const unsigned int L = 1u << 14, P = 1u << 14;
    SweepGenerator generator;
    SetUpSweep(generator, rate, 128, L, P);
    const std::vector<Channel> channels = {{11, 0.1, 0.1, 0.0}};
    const kel::AudioBuffer<float> recording = Record(generator, 128, channels);
    SweepHarmonicAnalysis analysis(generator);

    // Without an offset the first period starts after one block of the generator (its maximum
    // block size); a wrong offset changes the results.
    const SweepHarmonicAnalysisResults byBlock = analysis.Process(recording, Arrivals(channels), rate);
    const SweepHarmonicAnalysisResults explicitOffset = analysis.Process(recording, Arrivals(channels), rate, 128);
    const SweepHarmonicAnalysisResults wrongOffset = analysis.Process(recording, Arrivals(channels), rate, 0);
    EXPECT_EQ(byBlock.thd.data, explicitOffset.thd.data);
    EXPECT_EQ(byBlock.harmonic1.data, explicitOffset.harmonic1.data);
    EXPECT_NE(byBlock.harmonic1.data, wrongOffset.harmonic1.data);

    // Samples past the end of a recording read as zeros: a recording cut in the middle of the
    // sweep keeps the bands before the cut and floors those after it; a missing arrival is 0.
    kel::AudioBuffer<float> cut(2, 128 + 11 + L / 2);
    std::copy(recording.GetReadPointer(0), recording.GetReadPointer(0) + cut.GetNumSamples(), cut.GetWritePointer(0));
    const SweepHarmonicAnalysisResults shortened = analysis.Process(cut, Arrivals(channels), rate, 128);
    EXPECT_EQ(shortened.harmonic1.data[0], explicitOffset.harmonic1.data[0]);
    EXPECT_EQ(shortened.harmonic1.data[numBands - 1], 1e-10);
    EXPECT_EQ(shortened.harmonic1.data[2 * numBands - 1], 1e-10);
}

//==============================================================================
TEST(SweepHarmonicAnalysisResults, MatrixText)
{
    struct Row
    {
        unsigned int rows, columns, decimals;
        std::string text;
    };
    const Row rows[] = {
        {2, 3, 3, "%%\nm = [ ... \n1.000 2.000 3.000 ; ...\n4.000 5.000 6.000  ...\n ];\n\n"},
        {1, 2, 1, "%%\nm = [ ... \n1.0 2.0  ...\n ];\n\n"},
        {0, 22, 3, "%%\nm = [ ... \n ];\n\n"},
    };
    for (const Row& row : rows)
    {
        kel::Matrix<double> m(row.rows, row.columns);
        for (unsigned long i = 0; i < m.count; ++i)
            m.data[i] = static_cast<double>(i + 1);
        std::ostringstream stream;
        SweepHarmonicAnalysisResults::print(stream, m, "m", row.decimals);
        EXPECT_EQ(stream.str(), row.text);
    }
}

TEST(SweepHarmonicAnalysisResults, MatlabScriptTextAndOctave)
{
    SweepHarmonicAnalysisResults results(2, 3);
    for (int which = 0; which < 9; ++which)
    {
        kel::Matrix<double>& m = MatrixOf(results, which);
        for (unsigned long i = 0; i < m.count; ++i)
            m.data[i] = 10 * which + i + 0.25;
    }
    const std::string path = PathOf("impulse_thd.m");
    ASSERT_TRUE(results.SaveAsMatlabScript(kel::File(path.c_str())));
    const std::vector<std::string> lines = kel_test::SplitLines(kel_test::ReadFileBytes(path));

    std::vector<std::string> expected = {
        "",
        "% File impulse_thd.m automatically generated by vorn.rvk~",
        "% on ",
        "",
        "clc;",
        "",
        "fontsize = 12;",
        "",
        "%%",
        "freq_m = [ ... ",
        "80.3 81.3 82.3 ; ...", // halves go up
        "83.3 84.3 85.3  ...",
        " ];",
        "",
        "% analyzed frequencies in Hz (same for each channel)",
    };
    const char* const ordinals[] = {"1st", "2nd", "3rd", "4th", "5th"};
    auto block = [&](const std::string& name, int which) {
        char row1[64], row2[64];
        std::snprintf(row1, sizeof row1, "%d.250 %d.250 %d.250 ; ...", 10 * which, 10 * which + 1, 10 * which + 2);
        std::snprintf(row2, sizeof row2, "%d.250 %d.250 %d.250  ...", 10 * which + 3, 10 * which + 4,
                      10 * which + 5);
        for (const std::string& line : {std::string("%%"), name + " = [ ... ", std::string(row1), std::string(row2),
                                        std::string(" ];"), std::string()})
            expected.push_back(line);
    };
    for (int k = 0; k < 5; ++k)
    {
        block("harmonic" + std::to_string(k + 1) + "_m", k);
        expected.push_back(std::string("% magnitude level of the ") + ordinals[k] +
                           " harmonic, for each channel and frequency band");
        expected.push_back("");
    }
    block("noise_m", 5);
    block("thd_m", 6);
    block("thdnoise_m", 7);

    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i)
    {
        if (i == 2)
        {
            // "% on Mon - 04/05/2020 - 15h19m29s"
            EXPECT_EQ(lines[i].rfind("% on ", 0), 0u);
            EXPECT_EQ(lines[i].size(), std::string("% on Mon - 04/05/2020 - 15h19m29s").size()) << lines[i];
            continue;
        }
        EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
    }

    // Octave runs the script and reads the matrices back.
    int status = -1;
    const std::string script = "run('" + path +
                               "'); printf('VALUES'); printf(' %g', freq_m', harmonic1_m', harmonic5_m', "
                               "thdnoise_m'); printf('\\n');";
    const std::string output =
        kel_test::RunProgram({"octave-cli", "--no-gui", "--norc", "--quiet", "--eval", script}, &status);
    ASSERT_EQ(status, 0) << output;
    const std::string values = output.substr(output.find("VALUES"));
    EXPECT_EQ(values, "VALUES 80.3 81.3 82.3 83.3 84.3 85.3 0.25 1.25 2.25 3.25 4.25 5.25 40.25 41.25 42.25 43.25 "
                      "44.25 45.25 70.25 71.25 72.25 73.25 74.25 75.25\n");
}

TEST(SweepHarmonicAnalysisResults, ScriptFileNames)
{
    // A line break in the name would end the comment and start a line of code.
    SweepHarmonicAnalysisResults results(1, 1);
    const std::string path = PathOf("x\nclear all_thd.m");
    ASSERT_TRUE(results.SaveAsMatlabScript(kel::File(path.c_str())));
    const std::vector<std::string> lines = kel_test::SplitLines(kel_test::ReadFileBytes(path));
    ASSERT_GT(lines.size(), 2u);
    EXPECT_EQ(lines[1], "% File x clear all_thd.m automatically generated by vorn.rvk~");

    // A file that cannot be created: its folder is not made.
    const std::string missing = PathOf("no/such/folder/impulse_thd.m");
    try
    {
        results.SaveAsMatlabScript(kel::File(missing.c_str()));
        FAIL() << "no exception";
    }
    catch (const kel::Exception& e)
    {
        EXPECT_EQ(e.GetMessage().GetStdString(),
                  "Could not open file \"" + missing + "\". Unsupported format? (No such file or directory)");
    }
    EXPECT_FALSE(std::filesystem::exists(PathOf("no")));
}
