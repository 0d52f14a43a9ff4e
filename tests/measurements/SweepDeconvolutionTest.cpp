#include "MeasurementProbes.h"
#include "MeasurementTestSupport.h"
#include "SimulatedLoop.h"

#include "measurements/VornSweepMeasurement.h"

#include "osc/KelOscMessage.h"

#include "dsp/KelFFTFiltering.h"
#include "osc/KelOscBundle.h"
#include "text/KelStringArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using measurement_test::DeconvolutionProbe;
using measurement_test::SimulatedLoop;
using measurement_test::WaitUntil;

namespace
{
constexpr unsigned int blockSize = 512;

/** A measurement with the calibration's sweep (50 Hz to 20 kHz, order 16, one cycle) at the rate. */
std::unique_ptr<Vorn::SweepMeasurement> MakeMeasurement(double rate, unsigned int numInputs = 1)
{
    auto m = std::make_unique<Vorn::SweepMeasurement>(numInputs, 250);
    m->Configure(rate, blockSize, true);
    EXPECT_TRUE(m->ProcessMessage(measurement_test::Message("/sweep/f0", 50.0), kel::MessageFlag()));
    EXPECT_TRUE(m->ProcessMessage(measurement_test::Message("/sweep/f1", 20000.0), kel::MessageFlag()));
    m->SetSequenceOrder(16);
    return m;
}

/** Starts a measurement, runs the loop until the recording is over, waits for the thread. */
void Measure(Vorn::SweepMeasurement& m, SimulatedLoop& loop)
{
    loop.ConnectAll(m);
    m.StartMeasurement();
    const uint64_t blocks = m.GetSequenceLength() / blockSize + 4;
    ASSERT_TRUE(loop.RunUntil(m, [&] { return !m.IsMeasuring() && !m.IsStartPending(); }, blocks));
    ASSERT_TRUE(WaitUntil([&] { return !m.IsBusy(); }, 120.0));
}

/** The time of arrival of one measurement through a room with one path. */
long long ArrivalThrough(double rate, double delay, double gain, double noiseDb, uint64_t seed = 1)
{
    auto m = MakeMeasurement(rate);
    DeconvolutionProbe probe;
    m->AddListener(&probe);
    SimulatedLoop loop(1, blockSize);
    loop.SetPath(0, delay, gain);
    loop.SetNoise(noiseDb, seed);
    Measure(*m, loop);
    EXPECT_EQ(probe.NumCalls(), 1u);
    if (probe.NumCalls() != 1)
        return -1;
    return static_cast<long long>(probe.Calls()[0][0]);
}
} // namespace

//==============================================================================
// The arrival rule itself.

TEST(SweepDeconvolutionArrival, RuleOnGivenSamples)
{
    struct Case
    {
        const char* what;
        std::vector<float> x;
        unsigned long long expected;
    };
    const float peak = 1.0f;
    const float justBelow = 0.1258925f * 0.999f;
    const float justAbove = 0.1258925f * 1.001f;
    const std::vector<Case> cases = {
        {"all zero", {0, 0, 0, 0}, 0},
        {"empty", {}, 0},
        {"peak first", {peak, 0.5f, 0, 0}, 0},
        {"first crossing before the peak", {0, justBelow, justAbove, peak, 0}, 2},
        {"negative samples count by magnitude", {0, 0, -0.2f, peak, 0}, 2},
        {"equal to the threshold does not cross", {0, std::pow(10.0f, -0.9f), peak, 0}, 2},
        {"only the last sample crosses", {0, 0, 0, peak}, 0},
        {"crossing on the last but one", {0, 0, peak, 0}, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Vorn::SweepDeconvolution::FindTimeOfArrival(c.x.data(), c.x.size()), c.expected) << c.what;
}

//==============================================================================
// The simulated loop: the sweep played, delayed, scaled and noisy, recorded block by block.

TEST(SweepDeconvolutionLoop, WholeSampleDelaysArriveOneBlockAndOneOrThreeSamplesEarly)
{
    struct Case
    {
        double rate;
        double delay;
        long long expected;
    };
    const std::vector<Case> cases = {
        {44100, 700, 700 - 512 - 1},
        {44100, 4410 + 512, 4410 - 1},
        {48000, 612, 100 - 1},
        {48000, 2000, 2000 - 512 - 1},
        {96000, 1000, 1000 - 512 - 3},
        {96000, 5000, 5000 - 512 - 3},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ArrivalThrough(c.rate, c.delay, 1.0, -INFINITY), c.expected) << c.rate << " Hz, d = " << c.delay;
    }
}

TEST(SweepDeconvolutionLoop, FractionalDelaysStayWithinTheirBounds)
{
    struct Case
    {
        double rate;
        double fraction;
        double low;
        double high;
    };
    const std::vector<Case> cases = {
        {44100, 0.25, -1.9, -0.75}, {48000, 0.5, -1.9, -0.75}, {96000, 0.25, -3.85, -2.5}, {96000, 0.75, -3.85, -2.5}};
    for (const Case& c : cases)
        {
            const double delay = 900.0 + c.fraction;
            const double error = static_cast<double>(ArrivalThrough(c.rate, delay, 1.0, -INFINITY)) - (delay - blockSize);
            EXPECT_GE(error, c.low) << c.rate << " Hz, d = " << delay;
            EXPECT_LE(error, c.high) << c.rate << " Hz, d = " << delay;
        }
}

TEST(SweepDeconvolutionLoop, NoisyQuietLoudspeakerHasNoGrossError)
{
    const double rates[] = {44100, 48000, 96000};
    for (const double rate : rates)
    {
        const long long expected = 1500 - blockSize - (rate > 50000 ? 3 : 1);
        const long long toa = ArrivalThrough(rate, 1500, 0.05, -20.0, 7);
        EXPECT_LE(std::llabs(toa - expected), 2) << rate << " Hz";
    }
}

//==============================================================================
// The response against numpy and scipy, and the results as OSC.

namespace
{
/**
    Averages the C periods of each recorded channel from offset B, convolves them with the inverse
    sweep (scipy's fftconvolve) and compares samples 2L .. 2L + n - 1 with the responses: writes
    the largest difference relative to the largest response sample, per channel.
*/
const char* const responseCheck = R"(
import sys
import numpy as np
from scipy.signal import fftconvolve
folder, L, P, C, B, channels, n = sys.argv[1], *map(int, sys.argv[2:8])
recording = np.fromfile(folder + '/recording', dtype='<f4').reshape(channels, -1).astype(np.float64)
inverse = np.fromfile(folder + '/inverse', dtype='<f8')
responses = np.fromfile(folder + '/responses', dtype='<f4').reshape(channels, -1).astype(np.float64)
errors = []
for c in range(channels):
    periods = recording[c, B:B + C * (L + P)].reshape(C, L + P)
    full = fftconvolve(periods.mean(axis=0), inverse)
    expected = full[2 * L:2 * L + n]
    errors.append(np.max(np.abs(expected - responses[c])) / np.max(np.abs(expected)))
np.array(errors, dtype='<f8').tofile(folder + '/errors')
)";
} // namespace

TEST(SweepDeconvolutionLoop, ResponsesAgreeWithScipyAndResultsHaveTheirForm)
{
    // Two microphones, three cycles of a short sweep; the second hears the loudspeaker later and
    // quieter, with some noise so that the periods differ.
    auto m = MakeMeasurement(48000, 2);
    ASSERT_TRUE(m->ProcessMessage(measurement_test::Message("/sweep/cycles", 3), kel::MessageFlag()));
    m->SetSequenceOrder(12);
    ASSERT_EQ(m->GetNumCycles(), 3u);

    // Both inputs hear the one output: the loop's microphone feeds both inlets through a view.
    class TwoMicrophones : public kel::AudioProcessorWithAutoMute
    {
    public:
        explicit TwoMicrophones(Vorn::SweepMeasurement& inner) : kel::AudioProcessorWithAutoMute(1, 1), m(inner) {}
        void Process(kel::AudioBufferBase<float>& out, const kel::AudioBufferBase<float>& in) override
        {
            const unsigned long n = in.GetNumSamples();
            both.Resize(2, n);
            std::copy(in.GetReadPointer(0), in.GetReadPointer(0) + n, both.GetWritePointer(0));
            for (unsigned long s = 0; s < n; ++s)
                both.GetWritePointer(1)[s] = s >= 40 ? 0.5f * in.GetReadPointer(0)[s - 40] : 0.0f;
            m.Perform(out, both);
        }
        Vorn::SweepMeasurement& m;
        kel::AudioBuffer<float> both{2, blockSize};
    };
    TwoMicrophones host(*m);
    SimulatedLoop loop(1, blockSize);
    loop.ConnectAll(host);
    loop.ConnectAll(*m);
    loop.SetPath(0, 800, 0.8);
    loop.SetNoise(-40.0, 3);
    DeconvolutionProbe probe;
    m->AddListener(&probe);
    m->StartMeasurement();
    ASSERT_TRUE(loop.RunUntil(host, [&] { return !m->IsMeasuring() && !m->IsStartPending(); }, 200));
    ASSERT_TRUE(WaitUntil([&] { return !m->IsBusy(); }, 60.0));
    ASSERT_EQ(probe.NumCalls(), 1u);

    const unsigned int L = m->GetSweepLength();
    const unsigned int P = m->GetPause();
    const kel::AudioBuffer<float>& recording = m->GetRecorder().GetRecording();
    const kel::AudioBuffer<float>& responses = m->GetDeconvolver().GetImpulseResponses();
    ASSERT_EQ(recording.GetNumSamples(), (L + P) * 3 + blockSize);
    ASSERT_EQ(responses.GetNumSamples(), std::min(L, P));
    std::vector<float> recorded;
    std::vector<float> deconvolved;
    for (unsigned int c = 0; c < 2; ++c)
    {
        recorded.insert(recorded.end(), recording.GetReadPointer(c), recording.GetReadPointer(c) + recording.GetNumSamples());
        deconvolved.insert(deconvolved.end(), responses.GetReadPointer(c), responses.GetReadPointer(c) + responses.GetNumSamples());
    }
    const kel::Vector<double>& inverse = m->GetGenerator().GetInverseSamples();
    kel_test::SaveValues(dsp_test::PathOf("recording"), recorded);
    kel_test::SaveValues(dsp_test::PathOf("inverse"), std::vector<double>(inverse.begin(), inverse.end()));
    kel_test::SaveValues(dsp_test::PathOf("responses"), deconvolved);
    dsp_test::RunReference(responseCheck, {std::to_string(L), std::to_string(P), "3", std::to_string(blockSize), "2",
                                           std::to_string(responses.GetNumSamples())});
    const std::vector<double> errors = kel_test::LoadValues<double>(dsp_test::PathOf("errors"));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_LT(errors[0], 1e-5);
    EXPECT_LT(errors[1], 1e-5);

    // The second microphone hears the sound 40 samples later.
    const std::vector<unsigned long long> toa = probe.Calls()[0];
    ASSERT_EQ(toa.size(), 2u);
    EXPECT_EQ(toa[0], 800u - blockSize - 1);
    EXPECT_EQ(toa[1], toa[0] + 40);

    // Results: four messages per input, in order; the arrival as a 64-bit integer.
    const kel::StringArray results = m->GetDeconvolver().GetResultsAsOscBundle().ToStringArray();
    ASSERT_EQ(results.Size(), 8u);
    const char* const addresses[] = {"/ir/1/dynamic", "/ir/1/noise", "/ir/1/max", "/ir/1/tod",
                                     "/ir/2/dynamic", "/ir/2/noise", "/ir/2/max", "/ir/2/tod"};
    for (unsigned int i = 0; i < 8; ++i)
    {
        const std::string line = results[i].GetChars();
        EXPECT_EQ(line.substr(0, line.find(' ')), addresses[i]);
    }
    EXPECT_EQ(m->GetDeconvolver().GetResultsAsOscBundle()[3].GetMessage()->GetArgument(0).GetTypeTag(), 'h');
    EXPECT_EQ(results[7], kel::String("/ir/2/tod ") << kel::String(toa[1]));

    // Figures: four bar charts under /figure/1 .. /figure/4; the arrival in milliseconds.
    const kel::StringArray figures = m->GetDeconvolver().GetFiguresAsOscBundle().ToStringArray();
    ASSERT_EQ(figures.Size(), 40u);
    EXPECT_EQ(figures[0], kel::String("/figure/1/curve/number 1"));
    EXPECT_EQ(figures[3], kel::String("/figure/1/xtick/label \"#1\" \"#2\""));
    EXPECT_EQ(figures[4], kel::String("/figure/1/curve/1/style \"bar\""));
    EXPECT_EQ(figures[8], kel::String("/figure/1/title \"Signal / Noise Ratio\""));
    EXPECT_EQ(figures[9], kel::String("/figure/1/xlim 0 3"));
    const kel::OscBundle figureBundle = m->GetDeconvolver().GetFiguresAsOscBundle();
    const kel::OscMessage& xy = *figureBundle[31].GetMessage();
    ASSERT_EQ(xy.GetNumArguments(), 4u);
    EXPECT_NEAR(xy.GetArgument(1).GetDoubleValue(), static_cast<double>(toa[0]) * 1000.0 / 48000.0, 1e-4);
}

//==============================================================================
// The harmonic-distortion analysis after the deconvolution.

TEST(SweepDeconvolutionLoop, HarmonicAnalysisOfADistortingLoop)
{
    // y = x + a x^2: the second harmonic is a/2 of the first, and the analysis' wider averaging
    // range for harmonic k makes it about (a/2)/sqrt(2) of the first band's level.
    const double a = 0.2;
    const auto thdAt1kHz = [&](bool distorting) {
        // A short sweep, so that a misplaced segment (by one block) misses the band.
        auto m = MakeMeasurement(48000);
        m->SetSequenceOrder(14);
        EXPECT_TRUE(m->ProcessMessage(measurement_test::Message("/options/thdanalysis", true), kel::MessageFlag()));
        SimulatedLoop loop(1, blockSize);
        loop.SetPath(0, 700, 0.5);
        if (distorting)
            loop.SetShaper([a](double x) { return x + a * x * x; });
        Measure(*m, loop);
        const Vorn::SweepHarmonicAnalysisResults& results = m->GetDeconvolver().GetHarmonicResults();
        EXPECT_EQ(results.thd.rows, 1u);
        EXPECT_EQ(results.thd.columns, 22u);
        // Band 9: 125 x 2^3 = 1000 Hz.
        EXPECT_NEAR(results.freq.data[9], 1000.0, 1e-6);
        return results.thd.data[9];
    };
    // The loop plays 0.5 x the sweep: the second harmonic of 0.5 a x^2 relative to the first.
    const double expected = 100.0 * (a * 0.5 / 2.0) / std::sqrt(2.0);
    EXPECT_NEAR(thdAt1kHz(true), expected, 0.2 * expected);
    EXPECT_LT(thdAt1kHz(false), 0.2 * expected);
}

TEST(SweepDeconvolutionLoop, DistortionScriptBesideTheResponseFile)
{
    auto m = MakeMeasurement(44100);
    ASSERT_TRUE(m->GetDeconvolver().SaveTHDResults(kel::File(dsp_test::PathOf("impulse.wav").c_str())));
    const std::vector<std::string> lines =
        kel_test::SplitLines(kel_test::ReadFileBytes(dsp_test::PathOf("impulse_thd.m")));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "% File impulse_thd.m automatically generated by vorn.rvk~");
}

//==============================================================================
// The convolution itself: the response is the whole linear convolution of the averaged period
// (zero-padded to c = 3L + P - 1 samples) with the inverse, from index 2L, bit for bit, also when
// the filter's spectrum is kept from one recording to the next and when the inverse changes.

namespace
{
std::vector<float> WholeConvolutionResponse(const Vorn::SweepMeasurement& m)
{
    const uint64_t L = m.GetSweepLength();
    const uint64_t P = m.GetPause();
    const std::vector<double> out = measurement_test::WholeConvolution(m);
    std::vector<float> response(std::min(L, P));
    for (size_t i = 0; i < response.size(); ++i)
        response[i] = static_cast<float>(out[2 * L + i]);
    return response;
}
} // namespace

TEST(SweepDeconvolutionLoop, ResponseIsTheWholeConvolutionFromTwoLBitForBit)
{
    struct Case
    {
        const char* what;
        unsigned int order;
        int pause; // < 0: the order's own
        int cycles;
        double noiseDb;
    };
    // Orders whose whole convolution takes one block or two; pauses shorter than the sweep;
    // averaged cycles; a silent microphone; pauses long enough that a period takes several of
    // the convolver's blocks.
    const Case cases[] = {
        {"order 12", 12, -1, 1, -50.0},         {"order 13, 3 cycles", 13, -1, 3, -40.0},
        {"order 10, pause 100", 10, 100, 1, -60.0}, {"order 11, pause 1500", 11, 1500, 2, -60.0},
        {"order 9, silence", 9, -1, 1, -INFINITY},  {"order 10, pause 5000", 10, 5000, 1, -60.0},
        {"order 10, pause 7000, 2 cycles", 10, 7000, 2, -50.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto m = MakeMeasurement(48000);
        m->SetSequenceOrder(c.order);
        ASSERT_TRUE(m->ProcessMessage(measurement_test::Message("/sweep/cycles", c.cycles), kel::MessageFlag()));
        if (c.pause >= 0)
        {
            ASSERT_TRUE(m->ProcessMessage(measurement_test::Message("/sweep/pause", c.pause), kel::MessageFlag()));
        }
        SimulatedLoop loop(1, blockSize);
        loop.SetPath(0, std::isinf(c.noiseDb) ? 0.0 : 700.0, std::isinf(c.noiseDb) ? 0.0 : 0.7);
        loop.SetNoise(c.noiseDb, 5);
        // Twice with the same sweep (the filter's spectrum is kept), then with another inverse.
        for (int run = 0; run < 3; ++run)
        {
            SCOPED_TRACE("run " + std::to_string(run));
            if (run == 2)
            {
                ASSERT_TRUE(m->ProcessMessage(measurement_test::Message("/sweep/f1", 16000.0), kel::MessageFlag()));
            }
            Measure(*m, loop);
            const std::vector<float> expected = WholeConvolutionResponse(*m);
            const kel::AudioBuffer<float>& responses = m->GetDeconvolver().GetImpulseResponses();
            ASSERT_EQ(responses.GetNumSamples(), expected.size());
            EXPECT_EQ(std::memcmp(responses.GetReadPointer(0), expected.data(), expected.size() * sizeof(float)), 0);
        }
    }
}

//==============================================================================
// The extension past the window: the whole convolution from time zero to its end (scipy),
// smoothed by the response's own weights as one linear filter (numpy), read by the arrival's rule
// and searched for its loudest sound; ours smooths the samples past the window in pieces after
// the window's own smoothing.

namespace Vorn
{
class SweepDeconvolutionTestAccess
{
public:
    /** The last channel's smoothed extension, as the judgement read it. */
    static std::vector<double> Extension(const SweepMeasurement& m)
    {
        const SweepDeconvolution& d = m.GetDeconvolver();
        return {d.judgedExtension, d.judgedExtension + d.judgedExtensionLength};
    }
};
} // namespace Vorn

namespace
{
/** For each case i (its recording_i, inverse_i, ours_i and its argument "L,P,B,lobe,rate,f1"),
    writes the arrival and the loudest sound of the reference to extension_i, then the largest
    difference between ours and the reference's smoothed samples over its peak, and the sample
    where it lies. */
const char* const extensionCheck = R"(
import sys
import numpy as np
from scipy.signal import fftconvolve
folder = sys.argv[1]
for i, sizes in enumerate(sys.argv[2:]):
    L, P, B, lobe, rate, f1 = map(float, sizes.split(','))
    L, P, B, lobe = int(L), int(P), int(B), int(lobe)
    recording = np.fromfile(folder + '/recording_%d' % i, dtype='<f4').astype(np.float64)
    inverse = np.fromfile(folder + '/inverse_%d' % i, dtype='<f8')
    x = fftconvolve(recording[B:B + L + P], inverse)[2 * L:]
    N = 2 * L
    f = np.arange(N // 2 + 1) * rate / N
    k = np.fft.irfft(np.where(f <= f1, np.cos(np.pi * f / (2 * f1)) ** 2, 0.0), N)
    M = N // 2 - 1
    h = np.concatenate([k[N - M:], k[:M + 1]])
    y = np.convolve(x, h)[M:M + len(x)]
    a = np.abs(y)
    threshold = a.max() * float(np.float32(10.0) ** np.float32(-0.9))
    arrival = int(np.argmax(a > threshold))
    reach = max(2 * lobe, 8)
    energy = np.convolve(y * y, np.ones(2 * reach + 1))[reach:reach + len(y)]
    centre = int(np.argmax(energy))
    low = max(centre - reach, 0)
    loudest = low + int(np.argmax(a[low:centre + reach + 1]))
    ours = np.fromfile(folder + '/ours_%d' % i, dtype='<f8')
    difference = np.abs(ours - y) if len(ours) == len(y) else np.array([np.inf])
    worst = int(np.argmax(difference))
    np.array([arrival, loudest, difference[worst] / a.max(), worst], dtype='<f8').tofile(folder + '/extension_%d' % i)
)";
} // namespace

TEST(SweepDeconvolutionLoop, ExtensionReadsTheWholeConvolutionSmoothed)
{
    struct Case
    {
        const char* what;
        unsigned int order;
        int pause; // < 0: the order's own
        double delay;
        double noiseDb;
        double rate = 48000.0;
    };
    // Inside the window, past it, held in part by the period; a pause of several pieces of the
    // smoothing's transform (of 2L - 2 x 16 lobes from 16 lobes before the window's end), a sound
    // at the start of the second piece; a pause shorter than the sweep (the window is the pause).
    const Case cases[] = {
        {"order 12, inside", 12, -1, 1200.0, -60.0},
        {"order 12, past the window", 12, -1, 4700.5, -60.0},
        {"order 12, held in part", 12, -1, 6500.0, -70.0},
        {"order 10, pause 5000", 10, 5000, 3900.0, -60.0},
        {"order 10, pause 5000, a sound where a piece begins", 10, 5000, 864.0 + 1728.0 + 4.0, -60.0, 192000.0},
        {"order 10, pause 300", 10, 300, 800.0, -60.0},
    };
    std::vector<std::string> sizes;
    std::vector<Vorn::ArrivalJudge::Extension> extensions;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto m = MakeMeasurement(c.rate);
        m->SetSequenceOrder(c.order);
        if (c.pause >= 0)
        {
            ASSERT_TRUE(m->ProcessMessage(measurement_test::Message("/sweep/pause", c.pause), kel::MessageFlag()));
        }
        SimulatedLoop loop(1, blockSize);
        loop.SetPath(0, c.delay + blockSize, 0.7);
        loop.SetNoise(c.noiseDb, 5);
        Measure(*m, loop);

        const std::string index = std::to_string(extensions.size());
        const kel::AudioBuffer<float>& recording = m->GetRecorder().GetRecording();
        kel_test::SaveValues(dsp_test::PathOf("recording_" + index),
                             std::vector<float>(recording.GetReadPointer(0),
                                                recording.GetReadPointer(0) + recording.GetNumSamples()));
        const kel::Vector<double>& inverse = m->GetGenerator().GetInverseSamples();
        kel_test::SaveValues(dsp_test::PathOf("inverse_" + index), std::vector<double>(inverse.begin(), inverse.end()));
        const auto lobe = static_cast<unsigned int>(std::ceil(c.rate / 20000.0));
        sizes.push_back(std::to_string(m->GetSweepLength()) + "," + std::to_string(m->GetPause()) + ","
                        + std::to_string(blockSize) + "," + std::to_string(lobe) + "," + std::to_string(c.rate)
                        + ",20000");
        extensions.push_back(m->GetDeconvolver().GetArrivalExtensions()[0]);
        kel_test::SaveValues(dsp_test::PathOf("ours_" + index), Vorn::SweepDeconvolutionTestAccess::Extension(*m));
    }
    dsp_test::RunReference(extensionCheck, sizes);
    for (size_t i = 0; i < extensions.size(); ++i)
    {
        SCOPED_TRACE(cases[i].what);
        const std::vector<double> expected = kel_test::LoadValues<double>(dsp_test::PathOf("extension_" + std::to_string(i)));
        ASSERT_EQ(expected.size(), 4u);
        EXPECT_EQ(static_cast<double>(extensions[i].arrival), expected[0]);
        EXPECT_EQ(static_cast<double>(extensions[i].loudest), expected[1]);
        // The smoothed samples themselves, the seams of the pieces and of the window's own
        // smoothing included (the pieces' 16 lobes of reach leave under 1e-5 of the peak).
        EXPECT_LT(expected[2], 1e-4) << "at sample " << expected[3];
    }
}
