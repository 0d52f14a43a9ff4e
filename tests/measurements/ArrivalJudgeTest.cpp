#include "ArrivalGrid.h"

#include "measurements/VornArrivalJudge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

// The judge of a response's arrival on made-up responses, then the calibration's warnings
// against the truth in the simulated room: a small part of the grid of bench_arrivals and the
// cases that the calibration used to report as delays without a word.
using Vorn::ArrivalJudge;

namespace
{
/** Gaussian noise of RMS 1e-3, a pulse of 3 samples at position with the given peak (0: none). */
std::vector<float> response(unsigned long length, unsigned long position, float peak, uint64_t seed)
{
    std::mt19937_64 random(seed);
    std::normal_distribution<float> noise(0.0f, 1e-3f);
    std::vector<float> x(length);
    for (float& v : x)
        v = noise(random);
    if (peak != 0.0f)
    {
        x[position - 1] += 0.5f * peak;
        x[position] += peak;
        x[position + 1] += 0.5f * peak;
    }
    return x;
}

/** Adds a sound band-limited to 20 kHz at 44.1 kHz (a Hann-windowed sinc, +-32 samples) peaking
    at the fractional position with the given gain, as the smoothed response shows a path. */
void addPulse(std::vector<double>& x, double position, double gain)
{
    const double pi = 3.14159265358979323846;
    const double band = 2.0 * 20000.0 / 44100.0;
    for (long n = static_cast<long>(position) - 32; n <= static_cast<long>(position) + 33; ++n)
    {
        const double t = static_cast<double>(n) - position;
        if (n < 0 || n >= static_cast<long>(x.size()) || std::fabs(t) >= 33.0)
            continue;
        const double sinc = t == 0.0 ? 1.0 : std::sin(pi * band * t) / (pi * band * t);
        x[static_cast<size_t>(n)] += gain * band * sinc * 0.5 * (1.0 + std::cos(pi * t / 33.0));
    }
}

std::vector<double> noiseOf(unsigned long length, double rms, uint64_t seed)
{
    std::mt19937_64 random(seed);
    std::normal_distribution<double> noise(0.0, rms);
    std::vector<double> x(length);
    for (double& v : x)
        v = noise(random);
    return x;
}

constexpr unsigned long windowLength = 4096;
constexpr unsigned long extendedLength = 2 * windowLength - 1;
constexpr unsigned long lobe = 3;
} // namespace

TEST(ArrivalJudge, ExtensionsOfMadeUpResponses)
{
    // The smoothed response from time zero to the end of the convolution (a window of 4096
    // samples, then 4095 more), as the deconvolution hands it over.
    struct Row
    {
        const char* name;
        std::vector<double> x;
        /** The amplitude of the sound the period ends on (0: none). */
        double soundAtEnd;
        unsigned long long arrival;
        unsigned long long loudest;
        bool apart;
        bool standsOut;
        unsigned long long lastSound;
        bool readOnACutSound = false;
        /** Whether the window's reading lands on a whole sweep's pulse. */
        bool pulse = true;
    };
    const auto quiet = [] { return noiseOf(extendedLength, 1e-6, 3); };
    std::vector<double> inside = quiet();
    addPulse(inside, 1000.0, 1.0);
    std::vector<double> past = quiet();
    addPulse(past, 5000.0, 1.0);
    // What the period's cut end leaves from time zero on (a decaying tone), before the broad
    // pulse of the part of a sweep that the period holds, peaking past the window.
    std::vector<double> heldInPart = quiet();
    for (unsigned long n = 0; n < 600; ++n)
        heldInPart[n] += 0.3 * std::exp(-static_cast<double>(n) / 150.0) * std::sin(0.8 * static_cast<double>(n) + 1.0);
    for (unsigned long n = 5000; n < 7000; ++n)
        heldInPart[n] += std::exp(-std::pow((static_cast<double>(n) - 6000.0) / 250.0, 2.0))
                         * std::cos(2.0 * 3.14159265358979323846 * (static_cast<double>(n) - 6000.0) / 900.0);
    // A direct sound half a sample off the grid, and a reflection of 0.9 of it on the grid past
    // the window: the reflection's largest sample is the larger one.
    std::vector<double> fractional = quiet();
    addPulse(fractional, 1000.5, 1.0);
    addPulse(fractional, 4100.0, 0.9);
    ASSERT_GT(*std::max_element(fractional.begin() + 4090, fractional.begin() + 4110),
              *std::max_element(fractional.begin() + 990, fractional.begin() + 1010));
    std::vector<double> reflected = quiet();
    addPulse(reflected, 1000.0, 1.0);
    addPulse(reflected, 3000.0, 0.5);
    addPulse(reflected, 6000.0, 0.05);
    // What the cut end of a period that holds a sound in part leaves from time zero on, louder
    // than that sound's broad pulse (the noise's own cut adds to it); the sound at the end has
    // the amplitude 1, whose whole sweep would peak at 0.907 (addPulse's peak).
    std::vector<double> cutSmear = noiseOf(extendedLength, 1e-5, 5);
    for (unsigned long n = 0; n < 2000; ++n)
        cutSmear[n] += 1e-3 * std::exp(-static_cast<double>(n) / 300.0) * std::sin(0.7 * static_cast<double>(n) + 1.0);
    for (unsigned long n = 7000; n < extendedLength; ++n)
        cutSmear[n] += 2e-4 * std::sin(0.002 * static_cast<double>(n - 7000));
    std::vector<double> louderPast = quiet();
    addPulse(louderPast, 1000.0, 0.5);
    addPulse(louderPast, 6000.0, 1.0);
    // A direct sound half a sample off the grid, and a reflection of twice its level just past
    // the window (a loudspeaker behind a column): the reflection is the loudest, the reading
    // still lands on a whole pulse.
    std::vector<double> behindAColumn = quiet();
    addPulse(behindAColumn, 1000.5, 0.5);
    addPulse(behindAColumn, 4101.0, 0.99);
    // Two pulses two samples apart: one sound too wide for a single path.
    std::vector<double> doubled = quiet();
    addPulse(doubled, 1000.0, 1.0);
    addPulse(doubled, 1005.0, -0.8);
    const std::vector<Row> rows = {
        {"a sound inside the window", inside, 0.0, 1000, 1000, false, true, 1000},
        {"a sound past the window", past, 0.0, 5000, 5000, false, true, 5000, false, false},
        {"a sound that the period holds in part", heldInPart, 0.0, 0, 6000, true, true, 6192, false, false},
        {"a half-sample sound and a reflection of 0.9 on the grid past the window", fractional, 0.0, 999, 1000, false,
         true, 4100},
        {"reflections of 0.5 and of 0.05", reflected, 0.0, 1000, 1000, false, true, 3000},
        {"a louder sound past the window", louderPast, 0.0, 1000, 6000, true, true, 6000},
        {"a half-sample sound, a reflection of twice it just past the window", behindAColumn, 0.0, 1000, 4101, true, true,
         4101},
        {"a sound of two paths five samples apart", doubled, 0.0, 998, 1000, false, true, 1005, false, false},
        {"a sound inside the window, the period ending on the same sound", inside, 1.0, 1000, 1000, false, true, 8190},
        {"the smear of a cut sound", cutSmear, 1.0, 0, 0, false, true, 8190, true, false},
        {"a sound inside the window, a cut sound 19 dB louder", inside, std::pow(10.0, 19.0 / 20.0), 1000, 1000, false,
         true, 8190, false},
        {"a sound inside the window, a cut sound 21 dB louder", inside, std::pow(10.0, 21.0 / 20.0), 1000, 1000, false,
         true, 8190, true},
        {"noise", noiseOf(extendedLength, 1e-3, 4), 0.0, 0, 0, false, false, 8190, false, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const ArrivalJudge::Extension e =
            ArrivalJudge::Extend(row.x.data(), row.x.size(), windowLength, lobe, row.soundAtEnd, 0.907);
        EXPECT_EQ(e.readOnACutSound, row.readOnACutSound);
        EXPECT_EQ(e.readOnAPulse, row.pulse);
        EXPECT_FALSE(e.silent);
        if (row.standsOut)
        {
            EXPECT_EQ(e.arrival, row.arrival);
            EXPECT_NEAR(static_cast<double>(e.loudest), static_cast<double>(row.loudest), 1.0);
        }
        EXPECT_EQ(e.loudestApartPastWindow, row.apart);
        EXPECT_EQ(e.arrivalStandsOut, row.standsOut);
        EXPECT_NEAR(static_cast<double>(e.lastSound), static_cast<double>(row.lastSound), 1.0);
    }

    // Past the window the recording meets the inverse sweep only in part: the noise fades, some
    // 10 dB for every eighth of the window, and the median of the whole extension lies far
    // under the window's noise. A noise peak just past the window (16 dB above the window's
    // median) is no sound; a louder pulse there than the direct sound in the window is.
    std::vector<double> fading = noiseOf(extendedLength, 1e-3, 6);
    for (unsigned long n = windowLength; n < extendedLength; ++n)
        fading[n] *= std::pow(10.0, -10.0 / 20.0 * static_cast<double>(n - windowLength) / 512.0);
    std::vector<double> noisePeak = fading;
    for (unsigned long k = 0; k < 5; ++k) // broad, as the smoothing leaves a peak
        noisePeak[windowLength + 18 + k] = std::vector<double>{2e-3, 3e-3, 4.2e-3, 3e-3, 2e-3}[k];
    std::vector<double> soundPast = fading;
    addPulse(soundPast, 1000.0, 0.02);
    addPulse(soundPast, windowLength + 300.0, 0.06);
    for (const auto& [name, x, apart] :
         {std::make_tuple("a noise peak past the window", noisePeak, false),
          std::make_tuple("a sound past the window", soundPast, true)})
    {
        SCOPED_TRACE(name);
        const ArrivalJudge::Extension e = ArrivalJudge::Extend(x.data(), x.size(), windowLength, lobe, 0.0, 0.907);
        EXPECT_EQ(e.loudestApartPastWindow, apart);
        EXPECT_EQ(e.arrivalStandsOut, apart);
        // The last sound, which times the next loudspeaker, still stands against the whole
        // extension's median: noise alone does not hold the next one back to the end.
        EXPECT_LT(e.lastSound, windowLength + 1024) << e.lastSound;
        ArrivalJudge judge;
        const std::vector<float> window(x.begin(), x.begin() + windowLength);
        const unsigned long long arrival = std::min<unsigned long long>(e.arrival, windowLength - 1);
        EXPECT_EQ(judge.Judge(window.data(), window.size(), arrival, e, lobe).finding,
                  apart ? ArrivalJudge::Finding::late : ArrivalJudge::Finding::weak);
    }

    const std::vector<double> zeros(extendedLength, 0.0);
    const ArrivalJudge::Extension none = ArrivalJudge::Extend(zeros.data(), zeros.size(), windowLength, lobe, 0.0, 0.9);
    EXPECT_TRUE(none.silent);
    EXPECT_EQ(none.lastSound, 0u);
    EXPECT_TRUE(ArrivalJudge::Extend(nullptr, 0, windowLength, lobe, 0.0, 0.9).silent);
}

TEST(ArrivalJudge, AReadingWhoseSoundSpreadsLikeACutSweepsSmearIsNoPulse)
{
    // The reading's sound (0.5) with other samples 4 to 9 samples after its peak, so that the two
    // lobes beside the peak hold a given part of the energy of the lobe around it, and a louder
    // sound past the window: below 0.15 the reading is a whole pulse (a reflection louder than
    // the direct sound leaves it so); from 0.15 on it spreads as the smear of a cut sweep does,
    // and the reading is late.
    const auto energy = [](const std::vector<double>& x, long from, long to) {
        double sum = 0.0;
        for (long i = from; i <= to; ++i)
            sum += x[static_cast<size_t>(i)] * x[static_cast<size_t>(i)];
        return sum;
    };
    for (const double spread : {0.1, 0.14, 0.16, 0.2, 0.25, 0.29, 0.4})
    {
        SCOPED_TRACE(spread);
        std::vector<double> x = noiseOf(extendedLength, 1e-6, 3);
        addPulse(x, 1000.0, 0.5);
        addPulse(x, 6000.0, 1.0);
        const long peak = 1000;
        const double main = energy(x, peak - 3, peak + 3);
        // The six samples after the lobe alternate, their energy making up the rest.
        const double rest = spread * main - energy(x, peak - 9, peak - 4);
        ASSERT_GT(rest, 0.0);
        for (long k = 4; k <= 9; ++k)
            x[static_cast<size_t>(peak + k)] = (k % 2 == 0 ? 1.0 : -1.0) * std::sqrt(rest / 6.0);
        ASSERT_NEAR((energy(x, peak - 9, peak - 4) + energy(x, peak + 4, peak + 9)) / energy(x, peak - 3, peak + 3),
                    spread, 0.01);
        const ArrivalJudge::Extension e = ArrivalJudge::Extend(x.data(), x.size(), windowLength, lobe, 0.0, 0.907);
        EXPECT_EQ(e.arrival, 1000u);
        EXPECT_TRUE(e.loudestApartPastWindow);
        EXPECT_EQ(e.readOnAPulse, spread < 0.15);
        ArrivalJudge judge;
        const std::vector<float> window(x.begin(), x.begin() + windowLength);
        EXPECT_EQ(judge.Judge(window.data(), window.size(), e.arrival, e, lobe).finding,
                  spread < 0.15 ? ArrivalJudge::Finding::clear : ArrivalJudge::Finding::late);
    }
}

TEST(ArrivalJudge, FindingsOnMadeUpResponses)
{
    struct Row
    {
        const char* name;
        std::vector<float> x;
        unsigned long long arrival;
        ArrivalJudge::Extension extension;
        ArrivalJudge::Finding finding;
    };
    // Extensions: the arrival read again, whether it stands out, whether the loudest sound lies
    // apart past the window, the last sound, silent.
    const auto read = [](unsigned long long arrival, bool standsOut = true) {
        ArrivalJudge::Extension e;
        e.arrival = arrival;
        e.arrivalStandsOut = standsOut;
        e.silent = false;
        return e;
    };
    ArrivalJudge::Extension apart = read(999);
    apart.loudestApartPastWindow = true;
    ArrivalJudge::Extension apartOnAPulse = apart;
    apartOnAPulse.readOnAPulse = true;
    // Sounds that began before the sweep: louder than the pulse (0.1), weaker, and one that does
    // not stand out of the noise (RMS 1e-3).
    const auto before = [&](double earlierSound, const ArrivalJudge::Extension& e) {
        ArrivalJudge::Extension withEarlier = e;
        withEarlier.earlierSound = earlierSound;
        return withEarlier;
    };
    ArrivalJudge::Extension cut = read(999);
    cut.readOnACutSound = true;
    ArrivalJudge::Extension silent;
    std::vector<float> zeros(4096, 0.0f);
    const std::vector<float> pulse = response(4096, 1000, 0.1f, 1);
    const std::vector<Row> rows = {
        {"a clear pulse", pulse, 999, read(999), ArrivalJudge::Finding::clear},
        {"read again 5 samples later", pulse, 999, read(1004), ArrivalJudge::Finding::clear},
        {"read again 6 samples later", pulse, 999, read(1005), ArrivalJudge::Finding::late},
        {"read again 6 samples earlier", pulse, 999, read(993), ArrivalJudge::Finding::late},
        {"read again far past the window", pulse, 999, read(6000), ArrivalJudge::Finding::late},
        {"read again far past the window on noise", pulse, 999, read(6000, false), ArrivalJudge::Finding::clear},
        {"a louder sound apart past the window", pulse, 999, apart, ArrivalJudge::Finding::late},
        {"a louder sound apart past the window, read on a whole pulse", pulse, 999, apartOnAPulse,
         ArrivalJudge::Finding::clear},
        {"an earlier sound 6.5 dB louder than the pulse", pulse, 999, before(0.21, read(999)),
         ArrivalJudge::Finding::earlier},
        {"an earlier sound 5.5 dB louder than the pulse", pulse, 999, before(0.19, read(999)),
         ArrivalJudge::Finding::clear},
        {"an earlier sound, read late", pulse, 999, before(0.3, read(1005)), ArrivalJudge::Finding::late},
        {"noise only, an earlier sound that stands out", response(4096, 0, 0.0f, 4), 17, before(0.02, read(17, false)),
         ArrivalJudge::Finding::earlier},
        {"noise only, an earlier sound that does not", response(4096, 0, 0.0f, 4), 17, before(0.004, read(17, false)),
         ArrivalJudge::Finding::weak},
        {"read on what a cut sound leaves", pulse, 999, cut, ArrivalJudge::Finding::late},
        {"the arrival on noise before the pulse", pulse, 400, read(400), ArrivalJudge::Finding::weak},
        {"a pulse 17 dB above the median", response(4096, 1000, 0.005f, 2), 999, read(999), ArrivalJudge::Finding::weak},
        {"noise only", response(4096, 0, 0.0f, 4), 17, read(17, false), ArrivalJudge::Finding::weak},
        {"noise only, a sound past the window", response(4096, 0, 0.0f, 4), 17, read(5000), ArrivalJudge::Finding::late},
        {"noise only, a louder sound apart past it", response(4096, 0, 0.0f, 4), 17, apart, ArrivalJudge::Finding::late},
        {"zeros", zeros, 0, silent, ArrivalJudge::Finding::silent},
        {"no samples", {}, 0, silent, ArrivalJudge::Finding::silent},
        {"zeros, a sound past them", zeros, 0, read(5000), ArrivalJudge::Finding::late},
        {"an arrival past the end", response(64, 10, 0.1f, 5), 500, read(500), ArrivalJudge::Finding::weak},
    };
    ArrivalJudge judge;
    for (const Row& row : rows)
    {
        const ArrivalJudge::Verdict verdict = judge.Judge(row.x.data(), row.x.size(), row.arrival, row.extension, lobe);
        EXPECT_EQ(verdict.finding, row.finding) << row.name << " (" << verdict.levelAboveNoise << " dB)";
    }

    // The level is the sound at the arrival over the median magnitude: a median of 0 is +inf.
    std::vector<float> sparse(100, 0.0f);
    sparse[10] = 1.0f;
    EXPECT_EQ(judge.Judge(sparse.data(), sparse.size(), 10, read(10), 3).levelAboveNoise, HUGE_VAL);
    std::vector<float> steps(101);
    for (size_t i = 0; i < steps.size(); ++i)
        steps[i] = i % 2 == 0 ? 0.01f : -0.01f;
    steps[50] = 1.0f;
    const ArrivalJudge::Verdict verdict = judge.Judge(steps.data(), steps.size(), 49, read(49), 1);
    EXPECT_EQ(verdict.finding, ArrivalJudge::Finding::clear);
    EXPECT_NEAR(verdict.levelAboveNoise, 40.0, 1e-4);
    EXPECT_EQ(judge.Judge(steps.data(), steps.size(), 47, read(47), 1).finding, ArrivalJudge::Finding::weak);
}

TEST(ArrivalJudge, PeriodsEndingOnASound)
{
    // A period of 8192 samples: its last 256 against its quietest 256; a tone of amplitude 1.
    const auto tone = [](unsigned long from, unsigned long to, double noiseRms) {
        std::vector<double> x = noiseOf(8192, noiseRms, 9);
        for (unsigned long n = from; n < to; ++n)
            x[n] += std::sin(0.05 * static_cast<double>(n));
        return x;
    };
    struct Row
    {
        const char* name;
        std::vector<double> period;
        double amplitude;
        double tolerance;
    };
    const std::vector<Row> rows = {
        {"silence", std::vector<double>(8192, 0.0), 0.0, 0.0},
        {"noise", noiseOf(8192, 1e-3, 2), 0.0, 0.0},
        {"a sound that ends before the last 256 samples", tone(100, 7936, 0.0), 0.0, 0.0},
        {"a sound cut by the end", tone(7000, 8192, 1e-3), 1.0, 0.03},
        {"a sound cut 40 samples after it began", tone(8152, 8192, 1e-3), 0.75, 0.25},
        {"a sound 30 dB under the noise", tone(7000, 8192, 30.0), 0.0, 0.0},
        {"a sound throughout", tone(0, 8192, 1e-3), 0.0, 0.0},
    };
    for (const Row& row : rows)
    {
        EXPECT_NEAR(ArrivalJudge::SoundAtPeriodEnd(row.period.data(), row.period.size()), row.amplitude, row.tolerance)
            << row.name;
        const std::vector<float> single(row.period.begin(), row.period.end());
        EXPECT_NEAR(ArrivalJudge::SoundAtPeriodEnd(single.data(), single.size()), row.amplitude, row.tolerance)
            << row.name << " (float)";
    }
    // Within the last 256 samples: a sound ending there after a quiet start.
    const std::vector<double> late = tone(4000, 7940, 0.0);
    EXPECT_GT(ArrivalJudge::SoundAtPeriodEnd(late.data(), late.size()), 0.0);
    // A long period whose last 300 samples hold a sound 23 dB above the noise: its last 32nd
    // (2048 samples) holds less than 20 dB more than the quietest.
    std::vector<double> longPeriod = noiseOf(65536, 1e-2, 5);
    for (unsigned long n = 65536 - 300; n < 65536; ++n)
        longPeriod[n] += 0.2 * std::sin(0.05 * static_cast<double>(n));
    EXPECT_NEAR(ArrivalJudge::SoundAtPeriodEnd(longPeriod.data(), longPeriod.size()), 0.2, 0.02);
    EXPECT_EQ(ArrivalJudge::SoundAtPeriodEnd(static_cast<const float*>(nullptr), 0), 0.0);
}

TEST(ArrivalJudge, SoundsThatBeganBeforeTheSweep)
{
    // The convolution (not smoothed) from 600 samples before time zero to 600 after, lobe 3:
    // what peaks more than 2 samples before time zero as a whole pulse, nothing larger within 2
    // lobes and 16 samples after it, began before the sweep; a sound at time zero or later peaks
    // there (a sample early between samples) and rises from up to that far back; a smear or a
    // tone is no pulse.
    constexpr unsigned long before = 600;
    constexpr unsigned long after = 600;
    const auto convolution = [](double earlier, double at, double own) {
        std::vector<double> x = noiseOf(before + after, 1e-5, 8);
        if (earlier != 0.0)
            addPulse(x, before - at, earlier);
        if (own != 0.0)
            addPulse(x, before + 2.0, own);
        return x;
    };
    std::vector<double> tone = noiseOf(before + after, 1e-5, 8);
    for (unsigned long n = 0; n < before; ++n)
        tone[n] += 0.2 * std::sin(0.9 * static_cast<double>(n));
    // What a sweep with f1 above the Nyquist frequency leaves before time zero at 8 kHz: a burst
    // near that frequency, of one sample's lobe.
    std::vector<double> burst = noiseOf(before + after, 1e-5, 8);
    const double near[] = {-0.28, 0.35, -0.39, -0.13, -0.21, 1.0, -0.99, 0.14, 0.17, -0.04, 0.63, -0.5, 0.3};
    for (unsigned long k = 0; k < 13; ++k)
        burst[before - 250 + k] += 0.02 * near[k];
    struct Row
    {
        const char* name;
        std::vector<double> x;
        unsigned long lobe;
        double expected;
    };
    const std::vector<Row> rows = {
        {"nothing", noiseOf(before + after, 1e-5, 8), 3, 0.0},
        {"a pulse 100 samples before time zero", convolution(0.3, 100.0, 1.0), 3, 0.27},
        {"a pulse 100.5 samples before it", convolution(0.3, 100.5, 0.0), 3, 0.19},
        {"a pulse 580 samples before it", convolution(0.3, 580.0, 0.0), 3, 0.27},
        {"a pulse 20 samples before it", convolution(0.3, 20.0, 0.0), 3, 0.27},
        {"a pulse 3.5 samples before it", convolution(0.3, 3.5, 0.0), 3, 0.19},
        {"a pulse half a sample before it", convolution(0.3, 0.5, 0.0), 3, 0.0},
        // A sound at time zero or later whose pulse peaks a sample or two early.
        {"a pulse a sample before it", convolution(0.3, 1.0, 0.0), 3, 0.0},
        {"a pulse 1.5 samples before it", convolution(0.3, 1.5, 0.0), 3, 0.0},
        {"a pulse two samples before it", convolution(0.3, 2.0, 0.0), 3, 0.0},
        {"the sound at time zero only", convolution(0.0, 0.0, 1.0), 3, 0.0},
        {"a weaker pulse 30 samples before the sound at time zero, within its flank", convolution(0.05, 30.0, 1.0), 3, 0.0},
        {"a tone", tone, 3, 0.0},
        {"a burst near the Nyquist frequency", burst, 1, 0.0},
    };
    for (const Row& row : rows)
        EXPECT_NEAR(ArrivalJudge::EarlierSound(row.x.data() + before, before, after, row.lobe), row.expected, 0.01)
            << row.name;
}

TEST(ArrivalJudge, WarningTexts)
{
    struct Row
    {
        unsigned int speaker;
        ArrivalJudge::Verdict verdict;
        const char* text;
    };
    const std::vector<Row> rows = {
        {1, {ArrivalJudge::Finding::clear, 50.0}, ""},
        {2, {ArrivalJudge::Finding::weak, 4.06}, "loudspeaker 2: no clear arrival in its response (peak 4.1 dB above the noise): its delays are unreliable"},
        {12, {ArrivalJudge::Finding::weak, -3.0}, "loudspeaker 12: no clear arrival in its response (peak -3.0 dB above the noise): its delays are unreliable"},
        {3, {ArrivalJudge::Finding::silent, -HUGE_VAL}, "loudspeaker 3: no clear arrival in its response (it is silent): its delays are unreliable"},
        {250, {ArrivalJudge::Finding::late, 60.0}, "loudspeaker 250: no clear arrival in its response (it arrives after the end of the sweep): its delays are unreliable"},
        {4, {ArrivalJudge::Finding::earlier, 30.0}, "loudspeaker 4: no clear arrival in its response (a sound that began before its sweep reaches its recording): its delays are unreliable"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(std::string(ArrivalJudge::Describe(row.speaker, row.verdict).GetChars()), row.text);
}

TEST(ArrivalWarnings, AgreeWithTheTruthOnPartOfTheGrid)
{
    // The first configurations of orders 12 to 14 of the bench's grid.
    std::vector<arrival_grid::Configuration> grid;
    for (arrival_grid::Configuration& configuration : arrival_grid::MakeGrid(60, 3, 11))
        if (configuration.order <= 14 && grid.size() < 8)
            grid.push_back(configuration);
    std::map<double, double> leads;
    unsigned int warned = 0;
    for (arrival_grid::Configuration& configuration : grid)
    {
        SCOPED_TRACE(configuration.Describe());
        if (leads.count(configuration.samplerate) == 0)
            leads[configuration.samplerate] = arrival_grid::CleanReadingLead(configuration.samplerate);
        ASSERT_TRUE(arrival_grid::Run(configuration));
        for (size_t s = 0; s < configuration.speakers.size(); ++s)
        {
            const arrival_grid::Speaker& speaker = configuration.speakers[s];
            const arrival_grid::Truth truth = arrival_grid::Classify(speaker, leads[configuration.samplerate]);
            const std::string what = "loudspeaker " + std::to_string(s + 1) + " at " + std::to_string(speaker.delay)
                                     + " gain " + std::to_string(speaker.gain) + " read "
                                     + std::to_string(speaker.measured);
            if (truth == arrival_grid::Truth::off)
            {
                EXPECT_EQ(speaker.warnings.size(), 1u) << what;
            }
            else if (truth == arrival_grid::Truth::within)
            {
                EXPECT_TRUE(speaker.warnings.empty()) << what << ": " << speaker.warnings.front();
            }
            warned += speaker.warnings.empty() ? 0 : 1;
        }
    }
    EXPECT_GT(warned, 0u);
}

TEST(ArrivalWarnings, NameTheLoudspeakersWithoutAClearArrival)
{
    struct Row
    {
        const char* name;
        double samplerate;
        unsigned int order;
        double noiseDb;
        /** (delay, gain) of each loudspeaker. */
        std::vector<std::pair<double, double>> speakers;
        /** The warning of each loudspeaker, "" for none; a text ending in "*" is a prefix. */
        std::vector<std::string> warnings;
        /** How far from the truth a loudspeaker without a warning may be read, in samples. */
        double within = 0.5;
        /** (loudspeaker from 0, delay, gain) of more paths. */
        std::vector<std::tuple<unsigned int, double, double>> reflections = {};
    };
    const std::string unclear = ": no clear arrival in its response (";
    const std::string late = "it arrives after the end of the sweep): its delays are unreliable";
    const std::vector<Row> rows = {
        {"a silent loudspeaker among two", 44100.0, 12, -60.0, {{441.0, 0.5}, {700.0, 0.0}},
         {"", "loudspeaker 2" + unclear + "peak *"}},
        {"a silent loudspeaker in a silent room", 48000.0, 12, -1000.0, {{300.0, 0.0}, {500.0, 1.0}},
         {"loudspeaker 1" + unclear + "it is silent): its delays are unreliable", ""}},
        {"low orders in noise at -20 dB", 44100.0, 12, -20.0, {{132.0, 0.05}, {500.0, 0.05}, {882.0, 1.0}},
         {"loudspeaker 1" + unclear + "peak *", "loudspeaker 2" + unclear + "peak *", ""}},
        {"order 14 in noise at -20 dB", 48000.0, 14, -20.0, {{480.0, 0.05}, {960.0, 1.0}},
         {"loudspeaker 1" + unclear + "peak *", ""}},
        // The window's end (4096 samples): a sound that peaks on its last sample or just past it is
        // read within 2 samples; one further past it is read on its cut tail.
        {"the window's end at 44.1 kHz", 44100.0, 12, -60.0, {{4095.0, 0.8}, {4097.0, 0.8}, {4104.0, 0.8}, {4150.0, 0.8}},
         {"", "", "loudspeaker 3" + unclear + late, "loudspeaker 4" + unclear + late}, 2.0},
        {"the window's end at 96 kHz", 96000.0, 12, -70.0, {{4096.0, 0.8}, {960.0, 0.8}, {4224.0, 0.8}},
         {"", "", "loudspeaker 3" + unclear + late}, 2.0},
        {"past the window in a room without noise", 48000.0, 12, -1000.0, {{4116.0, 1.0}, {4180.0, 1.0}, {4700.0, 1.0}},
         {"loudspeaker 1" + unclear + late, "loudspeaker 2" + unclear + late, "loudspeaker 3" + unclear + late}},
        // 1.4 to 1.9 sweep lengths away: the period holds the sweep in part, and what its end cuts
        // smears the window from time zero on.
        {"held in part by the period", 44100.0, 12, -60.0, {{5734.0, 1.0}, {7000.0, 1.0}, {7782.0, 1.0}, {300.0, 1.0}},
         {"loudspeaker 1" + unclear + late, "loudspeaker 2" + unclear + late, "loudspeaker 3" + unclear + late, ""}},
        {"held in part by the period at order 14", 48000.0, 14, -1000.0, {{23384.0, 1.0}, {27000.0, 0.5}},
         {"loudspeaker 1" + unclear + late, "loudspeaker 2" + unclear + late}},
        // 200 samples of the sweep's start held at the period's end: in noise, the smear of the
        // cut outweighs the pulse of what is held, and the readings share it.
        {"held in part, its cut outweighing its pulse", 44100.0, 14, -50.0, {{32568.0, 1.0}},
         {"loudspeaker 1" + unclear + late}},
        // f1 above the Nyquist frequency: a lobe of 2 samples.
        {"just past the window at 22.05 kHz", 22050.0, 12, -1000.0, {{4112.0, 1.0}, {4120.0, 1.0}, {4140.0, 1.0}, {4300.0, 1.0}},
         {"loudspeaker 1" + unclear + late, "loudspeaker 2" + unclear + late, "loudspeaker 3" + unclear + late,
          "loudspeaker 4" + unclear + late}},
        {"just past the window at 8 kHz", 8000.0, 12, -70.0, {{4110.0, 1.0}, {2000.0, 1.0}},
         {"loudspeaker 1" + unclear + late, ""}},
        // A lobe of 10 and of 20 samples: read 13 to 25 samples short.
        {"just past the window at 192 kHz", 192000.0, 12, -1000.0, {{4103.0, 1.0}, {2000.0, 1.0}},
         {"loudspeaker 1" + unclear + late, ""}},
        {"just past the window at 384 kHz", 384000.0, 12, -70.0, {{4115.0, 1.0}, {4125.0, 0.5}},
         {"loudspeaker 1" + unclear + late, "loudspeaker 2" + unclear + late}},
        // A direct sound half a sample off the grid and a weaker reflection on the grid just past
        // the window, whose largest sample is the larger one.
        {"a weaker reflection past the window", 44100.0, 12, -60.0, {{1000.5, 1.0}, {1500.5, 1.0}, {2000.5, 0.5}},
         {"", "", ""}, 1.0, {{0, 4100.0, 0.7}, {1, 4100.0, 0.9}, {2, 4500.0, 0.45}}},
        {"a weaker reflection past the window at 48 kHz, order 16", 48000.0, 16, -60.0, {{30000.5, 1.0}},
         {""}, 1.0, {{0, 65540.0, 0.9}}},
    };
    std::map<double, double> leads;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        arrival_grid::Configuration configuration;
        configuration.samplerate = row.samplerate;
        configuration.order = row.order;
        configuration.noiseDb = row.noiseDb;
        for (const auto& speaker : row.speakers)
        {
            configuration.speakers.emplace_back();
            configuration.speakers.back().delay = speaker.first;
            configuration.speakers.back().gain = speaker.second;
        }
        for (const auto& [speaker, delay, gain] : row.reflections)
            configuration.speakers[speaker].reflections.emplace_back(delay, gain);
        ASSERT_TRUE(arrival_grid::Run(configuration));
        if (leads.count(row.samplerate) == 0)
            leads[row.samplerate] = arrival_grid::CleanReadingLead(row.samplerate);
        for (size_t s = 0; s < row.speakers.size(); ++s)
        {
            const std::vector<std::string>& warnings = configuration.speakers[s].warnings;
            const std::string& expected = row.warnings[s];
            if (expected.empty())
            {
                EXPECT_TRUE(warnings.empty()) << "loudspeaker " << s + 1 << ": " << warnings.front();
                // A clear arrival reads its delay less the lead of a clean reading at the rate.
                EXPECT_NEAR(configuration.speakers[s].measured, row.speakers[s].first - leads[row.samplerate],
                            row.within)
                    << "loudspeaker " << s + 1;
                continue;
            }
            ASSERT_EQ(warnings.size(), 1u) << "loudspeaker " << s + 1;
            if (expected.back() == '*')
                EXPECT_EQ(warnings[0].substr(0, expected.size() - 1), expected.substr(0, expected.size() - 1));
            else
                EXPECT_EQ(warnings[0], expected);
        }
    }
}

TEST(ArrivalWarnings, ASilentLoudspeakerInNoiseIsWeakWhateverTheNoise)
{
    // Its response is noise, read on a noise peak: weak, never late, however the noise falls
    // (a noise peak just past the window once read as a late sound in one run in twenty: at
    // seed 13 of the first row, 5 and 14 of the second, 5 and 15 of the third).
    struct Row
    {
        double samplerate;
        unsigned int order;
        double noiseDb;
    };
    const std::vector<Row> rows = {{44100.0, 12, -60.0}, {48000.0, 13, -40.0}, {96000.0, 12, -70.0}};
    for (const Row& row : rows)
        for (uint64_t seed = 1; seed <= 15; ++seed)
        {
            SCOPED_TRACE(std::to_string(row.samplerate) + " Hz, order " + std::to_string(row.order) + ", seed "
                         + std::to_string(seed));
            arrival_grid::Configuration configuration;
            configuration.samplerate = row.samplerate;
            configuration.order = row.order;
            configuration.noiseDb = row.noiseDb;
            configuration.seed = seed;
            configuration.speakers.emplace_back();
            configuration.speakers.back().delay = 700.0;
            configuration.speakers.back().gain = 0.0;
            ASSERT_TRUE(arrival_grid::Run(configuration));
            const std::vector<std::string>& warnings = configuration.speakers[0].warnings;
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_EQ(warnings[0].rfind("loudspeaker 1: no clear arrival in its response (peak ", 0), 0u) << warnings[0];
        }
}

TEST(ArrivalWarnings, TheNextLoudspeakerWaitsForTheLastSoundOfTheOneBefore)
{
    // Order 10 (a sweep of 1024 samples, a recording of 64 + 2048), vectors of 64, the audio
    // running on from the block after each deconvolution, every loudspeaker's sound in the room.
    struct Row
    {
        const char* name;
        std::vector<double> delays;
        /** The samples from the first sweep's start to the second's: at least, at most. */
        double least;
        double most;
        /** The second loudspeaker's warning ("" for none). */
        std::string warning;
        /** (delay, gain) of the first one's reflections. */
        std::vector<std::pair<double, double>> reflections = {};
    };
    const std::string unclear = "loudspeaker 2: no clear arrival in its response (";
    // After a warned loudspeaker, whose sound may lie past its recording, every sound it can
    // make has ended: a direct sound up to 3 sweeps late and reflections up to 4, a sweep long,
    // the microphone's vector, a block and 64 samples (16 lobes of f1 are less) after its sweep
    // began, rounded up to a block.
    const double everySound = 64.0 * std::ceil((5.0 * 1024.0 + 2.0 * 64.0 + 64.0) / 64.0);
    const std::vector<Row> rows = {
        // The first one's sound arrives 2000 + 64 samples after its sweep began and lasts 1024:
        // the second one's recording, which its own sound does not reach, must not open on it.
        {"after a sound that the period holds in part", {2000.0, 2500.0}, everySound, everySound,
         unclear + "it is silent): its delays are unreliable"},
        {"after a sound past the window", {1300.0, 300.0}, everySound, everySound, ""},
        // Past its period, nothing of it in its recording: silent, and its sound comes later.
        {"after a sound past the period", {2600.0, 700.0}, everySound, everySound, ""},
        // A sound inside the window ends within the recording: the next block starts the next one.
        {"after a sound inside the window", {300.0, 500.0}, 2112.0, 2112.0, ""},
        // A clear one whose reflection the period's end cuts: the period ends on a sound, which
        // can last a sweep after the recording's last sample; held past the period, the next
        // sweep also waits for a sound that began by the period's end and the vector after it,
        // a sweep long, and the microphone's vector (B + 3L + 2B samples).
        {"after a reflection that the period's end cuts", {300.0, 500.0}, 3264.0, 3264.0, "", {{1600.0, 0.5}}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        arrival_grid::Configuration configuration;
        configuration.samplerate = 44100.0;
        configuration.order = 10;
        configuration.noiseDb = -1000.0;
        configuration.ringOut = false;
        for (double delay : row.delays)
        {
            configuration.speakers.emplace_back();
            configuration.speakers.back().delay = delay;
        }
        configuration.speakers[0].reflections = row.reflections;
        ASSERT_TRUE(arrival_grid::Run(configuration));
        EXPECT_TRUE(configuration.speakers[0].warnings.empty() != (row.least == everySound));
        const double gap = configuration.speakers[1].sweepStart - configuration.speakers[0].sweepStart;
        EXPECT_GE(gap, row.least);
        EXPECT_LE(gap, row.most);
        if (row.warning.empty())
        {
            EXPECT_TRUE(configuration.speakers[1].warnings.empty()) << configuration.speakers[1].warnings.front();
            EXPECT_NEAR(configuration.speakers[1].measured, row.delays[1] - 1.0, 0.5);
        }
        else
        {
            ASSERT_EQ(configuration.speakers[1].warnings.size(), 1u);
            EXPECT_EQ(configuration.speakers[1].warnings[0], row.warning);
        }
    }
}
