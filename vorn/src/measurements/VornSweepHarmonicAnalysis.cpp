/*
 * Measures harmonic distortion and noise, band by band, from the raw recording of a sweep. Process
 * stores the offset and builds the bands, then for each channel fills the per-band member vectors
 * and copies them into that channel's row of the results. Within a band, the sweep law picks the
 * stretch of samples, which is windowed, zero-padded and transformed, and the bin bounds then
 * split the spectrum into harmonics and noise. Segment, window, spectrum, bin bounds and level
 * vectors are members reused for every band and channel, so one object can serve only one analysis
 * at a time.
 */
#include "measurements/VornSweepHarmonicAnalysis.h"

#include "measurements/VornSweepGenerator.h"

#include "dsp/KelWindowFunction.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Vorn
{
namespace
{
/** The band width in octaves; the edges sit half of it either side of the centre. */
double bandWidthInOctaves(kel::OctaveBand::Type type)
{
    return type == kel::OctaveBand::thirdOctave ? 1.0 / 3.0 : type == kel::OctaveBand::halfOctave ? 0.5 : 1.0;
}

/** Smallest power of two not below n (n >= 1). */
unsigned long nextPowerOfTwo(unsigned long n) noexcept
{
    // Doubles from 1, so n = 5 gives 8 and n = 8 stays 8.
    unsigned long N = 1;
    while (N < n)
        N <<= 1;
    return N;
}

/** The level floor of every harmonic and of the noise. */
constexpr double minimumLevel = 1e-10;
} // namespace

// The generator is held by reference and must outlive this object.
SweepHarmonicAnalysis::SweepHarmonicAnalysis(const SweepGenerator& sweepGenerator) : generator(sweepGenerator)
{
    // Type and size are set before update. The 64 is only a starting length: processOneChannel
    // resizes the window to each segment.
    window.type = kel::WindowFunction::GetWindowType("hanning");
    window.window.Resize(64);
    window.update();
}

SweepHarmonicAnalysis::~SweepHarmonicAnalysis() = default;

//==============================================================================
SweepHarmonicAnalysisResults SweepHarmonicAnalysis::Process(const kel::AudioBuffer<float>& recording,
                                                            const kel::Vector<unsigned long long>& timesOfArrival,
                                                            double sampleRate)
{
    return Process(recording, timesOfArrival, sampleRate, generator.GetMaxBlockSize());
}

SweepHarmonicAnalysisResults SweepHarmonicAnalysis::Process(const kel::AudioBuffer<float>& recording,
                                                            const kel::Vector<unsigned long long>& timesOfArrival,
                                                            double sampleRate, unsigned long long offset)
{
    // Kept in a member because processOneChannel reads it from there; a direct call to that method
    // uses the offset of the last Process.
    recordingOffset = offset;
    // Must come before the results are built, since their column count is the number of bands
    // generated here.
    generateBands();
    const unsigned int numChannels = recording.GetNumChannels();
    SweepHarmonicAnalysisResults results(numChannels, static_cast<unsigned int>(bandFrequencies.Size()));
    for (unsigned int i = 0; i < numChannels; ++i)
    {
        processOneChannel(recording, i < timesOfArrival.Size() ? timesOfArrival[i] : 0, sampleRate, i);
        // The next channel overwrites the per-band vectors, so the row is copied now. After
        // Process the getters show the last channel only.
        setResultsForChannel(results, i);
    }
    return results;
}

void SweepHarmonicAnalysis::generateBands()
{
    kel::OctaveBand::Generate(bandFrequencies, lowestBandFrequency, highestBandFrequency, bandType);
    const unsigned long numBands = bandFrequencies.Size();
    for (auto& levels : harmonicLevels)
        levels.Resize(numBands);
    noiseLevels.Resize(numBands);
    thd.Resize(numBands);
    thdPlusNoise.Resize(numBands);
}

//==============================================================================
void SweepHarmonicAnalysis::processOneChannel(const kel::AudioBuffer<float>& recording,
                                              unsigned long long timeOfArrival, double sampleRate,
                                              unsigned int channel)
{
    // For a third-octave band the factors are about 0.891 and 1.122, so a 1000 Hz band runs from
    // about 891 to 1122 Hz.
    const double lowEdge = std::pow(2.0, -bandWidthInOctaves(bandType) / 2.0);
    const double highEdge = std::pow(2.0, bandWidthInOctaves(bandType) / 2.0);
    const unsigned long long recordingLength = recording.GetNumSamples();
    const float* samples = channel < recording.GetNumChannels() ? recording.GetReadPointer(channel) : nullptr;
    const unsigned long numBands = bandFrequencies.Size();

    for (unsigned long b = 0; b < numBands; ++b)
    {
        const double fLow = bandFrequencies[b] * lowEdge;
        const double fHigh = bandFrequencies[b] * highEdge;

        unsigned long u = 0;
        unsigned long t = 0;
        getSegment(fLow, fHigh, u, t);
        // Both ends are included and u <= t, so n is at least 1.
        const unsigned long n = t - u + 1;
        const unsigned long N = nextPowerOfTwo(n);

        // n samples from where the band's stretch of the sweep arrives, then zeros up to N.
        segment.samples.Resize(N);
        segment.sampleRate = sampleRate;
        double* x = segment.samples.Data();
        // u is counted at the generator's rate but indexes the recording directly, so the two
        // rates have to match for the segment to fall on the band.
        const unsigned long long start = recordingOffset + timeOfArrival + u;
        for (unsigned long i = 0; i < n; ++i)
            x[i] = samples != nullptr && start + i < recordingLength ? static_cast<double>(samples[start + i]) : 0.0;
        // The segment's storage is reused, so the tail is cleared of what an earlier band may have
        // left there.
        std::fill(x + n, x + N, 0.0);

        // The window spans the n recorded samples, not the padded N, so the taper ends where the
        // zeros begin. It is recomputed only when the length changes.
        if (window.window.Size() != n)
        {
            window.window.Resize(n);
            window.update();
        }
        const double* w = window.window.Data();
        for (unsigned long i = 0; i < n; ++i)
            x[i] *= w[i];

        spectrumTransformer.Process(magnitudeSpectrum, segment, static_cast<unsigned int>(N));
        const double* m = magnitudeSpectrum.magnitudes.Data();
        const uint32_t I = static_cast<uint32_t>(N / 2);
        computeBinBounds(fLow, fHigh, sampleRate / 2.0, I);

        for (unsigned int k = 0; k < numHarmonics; ++k)
        {
            const uint32_t lo = binBounds[2 * k];
            const uint32_t hi = binBounds[2 * k + 1];
            double sum = 0.0;
            for (uint32_t j = lo; j <= hi; ++j)
                sum += m[j];
            // A mean, not a sum, so wide and narrow bin ranges compare. The floor also keeps the
            // first harmonic, the later divisor, above zero.
            harmonicLevels[k][b] = std::max(sum / static_cast<double>(hi - lo + 1), minimumLevel);
        }

        double noiseSum = 0.0;
        unsigned long noiseCount = 0;
        for (uint32_t j = 0; j <= I; ++j)
            if (!isInHarmonicRange(j))
            {
                noiseSum += m[j];
                ++noiseCount;
            }
        // The harmonic ranges can cover every bin, as with N = 1; the noise then falls to the
        // floor.
        const double noise = noiseCount > 0 ? noiseSum / static_cast<double>(noiseCount) : 0.0;
        noiseLevels[b] = std::max(noise, minimumLevel);
    }

    for (unsigned long b = 0; b < numBands; ++b)
    {
        double distortion = 0.0;
        for (unsigned int k = 1; k < numHarmonics; ++k)
            distortion += harmonicLevels[k][b] * harmonicLevels[k][b];
        const double h1 = harmonicLevels[0][b];
        // With h1 = 1, harmonics of 0.03 and 0.04 and the rest negligible, THD is 5 %; noise of
        // 0.12 raises THD+N to 13 %. When every level sits at the floor, THD reads 200 %, not 0.
        thd[b] = 100.0 * std::sqrt(distortion) / h1;
        thdPlusNoise[b] = 100.0 * std::sqrt(distortion + noiseLevels[b] * noiseLevels[b]) / h1;
    }
}

void SweepHarmonicAnalysis::getSegment(double fLow, double fHigh, unsigned long& u, unsigned long& t) const noexcept
{
    const unsigned int L = generator.GetLength();
    const double rate = generator.GetSamplerate();
    const double last = L > 0 ? static_cast<double>(L - 1) : 0.0;
    // The sample index of a time, nearest integer, within [0, L - 1]; a time the law cannot
    // reach (below f0 + 1 Hz on the logarithmic law) gives 0.
    const auto index = [&](double seconds) -> unsigned long {
        const double x = seconds * rate;
        // Written as a negated test so that a NaN also gives 0.
        if (!(x > 0.0))
            return 0;
        if (x >= last)
            return static_cast<unsigned long>(last);
        return static_cast<unsigned long>(std::lrint(x));
    };
    u = index(generator.TimeAtFrequency(fLow));
    t = index(generator.TimeAtFrequency(fHigh));
    // A law that falls with time crosses the band the other way round.
    if (t < u)
        std::swap(u, t);
}

void SweepHarmonicAnalysis::computeBinBounds(double fLow, double fHigh, double nyquist, uint32_t I) noexcept
{
    const auto bin = [&](double f) -> uint32_t {
        if (f >= nyquist)
            return I;
        const long j = std::lrint(f / nyquist * static_cast<double>(I));
        return j <= 0 ? 0u : std::min(I, static_cast<uint32_t>(j));
    };
    for (unsigned int k = 0; k < numHarmonics; ++k)
    {
        const double harmonic = static_cast<double>(k + 1);
        binBounds[2 * k] = bin(harmonic * fLow);
        binBounds[2 * k + 1] = bin(harmonic * fHigh);
    }
    // Neighbouring third-octave ranges meet from harmonic 4 on. With a Nyquist of 24000 Hz, I =
    // 4096 and the 1000 Hz band, harmonic 4 covers bins 608 to 766 and harmonic 5 would start at
    // 760; it is raised to 766. The shared edge bin counts in both. Upper bounds never fall with
    // k, so lo <= hi still holds.
    for (unsigned int k = 1; k < numHarmonics; ++k)
        binBounds[2 * k] = std::max(binBounds[2 * k], binBounds[2 * k - 1]);
}

bool SweepHarmonicAnalysis::isInHarmonicRange(uint32_t bin) const noexcept
{
    for (unsigned int k = 0; k < numHarmonics; ++k)
        if (bin >= binBounds[2 * k] && bin <= binBounds[2 * k + 1])
            return true;
    return false;
}

//==============================================================================
void SweepHarmonicAnalysis::setResultsForChannel(SweepHarmonicAnalysisResults& results, unsigned int channel) const
{
    // Entry k is harmonic k + 1, the same order as harmonicLevels.
    kel::Matrix<double>* const levels[numHarmonics] = {&results.harmonic1, &results.harmonic2, &results.harmonic3,
                                                       &results.harmonic4, &results.harmonic5};
    // Rows lie one after another, so a row starts at channel * columns. A channel without a row is
    // skipped, and surplus values or columns are left alone.
    const auto copyRow = [&](kel::Matrix<double>& matrix, const kel::Vector<double>& values) {
        if (channel >= matrix.rows)
            return;
        const unsigned long n = std::min<unsigned long>(values.Size(), matrix.columns);
        std::copy(values.Data(), values.Data() + n, matrix.data.Data() + channel * matrix.columns);
    };
    for (unsigned int k = 0; k < numHarmonics; ++k)
        copyRow(*levels[k], harmonicLevels[k]);
    copyRow(results.noise, noiseLevels);
    copyRow(results.thd, thd);
    copyRow(results.thdnoise, thdPlusNoise);
    copyRow(results.freq, bandFrequencies);
}
} // namespace Vorn
