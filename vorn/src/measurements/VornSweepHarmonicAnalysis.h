#pragma once

#include "measurements/VornSweepHarmonicAnalysisResults.h"

#include "containers/KelVector.h"
#include "dsp/KelAudioBuffer.h"
#include "dsp/KelMagnitudeSpectrum.h"
#include "dsp/KelMonoImpulseResponse.h"
#include "dsp/KelOctaveBand.h"
#include "dsp/KelTimeDomainToMagnitude.h"
#include "dsp/KelWindowing.h"

#include <cstdint>

namespace Vorn
{
class SweepGenerator;

/**
    Harmonic distortion of a recorded sweep, per microphone channel and third-octave band from
    125 Hz to 16 kHz (22 bands).

    The sweep law tells when the sweep crosses each band [F 2^(-1/6), F 2^(1/6)]; that stretch
    of the raw recording is Hann-windowed and transformed, and the mean magnitudes over the
    bins of harmonics 1 to 5 of the band (and over the remaining bins, the noise) give the
    levels, THD and THD+N.

    Runs on the deconvolution thread while nothing plays or records; no lock.
*/
class SweepHarmonicAnalysis
{
public:
    /** The generator gives the sweep law, its length L and its sample rate. */
    explicit SweepHarmonicAnalysis(const SweepGenerator& generator);
    ~SweepHarmonicAnalysis();

    SweepHarmonicAnalysis(const SweepHarmonicAnalysis&) = delete;
    SweepHarmonicAnalysis& operator=(const SweepHarmonicAnalysis&) = delete;

    /**
        Analyses every channel of a raw recording, channel i with timesOfArrival[i] (0 for a
        channel without one). The first recorded period starts at the generator's maximum block
        size (B, with no extra margin). Results: (channels of the recording) x 22 bands.
    */
    SweepHarmonicAnalysisResults Process(const kel::AudioBuffer<float>& recording,
                                         const kel::Vector<unsigned long long>& timesOfArrival,
                                         double sampleRate);
    /** The same with the first recorded period at recordingOffset (B + E as the recording was made). */
    SweepHarmonicAnalysisResults Process(const kel::AudioBuffer<float>& recording,
                                         const kel::Vector<unsigned long long>& timesOfArrival,
                                         double sampleRate, unsigned long long recordingOffset);

    /**
        Fills the per-band levels, THD and THD+N of one channel whose response arrives at
        recording sample (recording offset) + timeOfArrival. Bands must have been generated
        (Process does it). Samples past the end of the recording read as zeros.
    */
    void processOneChannel(const kel::AudioBuffer<float>& recording, unsigned long long timeOfArrival,
                           double sampleRate, unsigned int channel);

    /** Copies the per-band vectors and the band frequencies into row channel of the results. */
    void setResultsForChannel(SweepHarmonicAnalysisResults& results, unsigned int channel) const;

    //==============================================================================
    const kel::Vector<double>& GetBandFrequencies() const noexcept { return bandFrequencies; }
    /** harmonic 1 .. 5 */
    const kel::Vector<double>& GetHarmonicLevels(unsigned int harmonic) const noexcept
    {
        return harmonicLevels[harmonic - 1];
    }
    const kel::Vector<double>& GetNoiseLevels() const noexcept { return noiseLevels; }
    const kel::Vector<double>& GetTHD() const noexcept { return thd; }
    const kel::Vector<double>& GetTHDPlusNoise() const noexcept { return thdPlusNoise; }
    /** The current window (its length is that of the last segment). */
    const kel::Vector<double>& GetWindow() const noexcept { return window.window; }
    /** The lower and upper bins of harmonic 1 .. 5 in the last band analysed. */
    uint32_t GetLowerBin(unsigned int harmonic) const noexcept { return binBounds[2 * (harmonic - 1)]; }
    uint32_t GetUpperBin(unsigned int harmonic) const noexcept { return binBounds[2 * (harmonic - 1) + 1]; }

    static constexpr unsigned int numHarmonics = 5;

private:
    /** Bands from the lowest to the highest frequency; resizes the per-band vectors. */
    void generateBands();
    /** The segment [u, t] of the sweep (sample indices) that crosses [fLow, fHigh]. */
    void getSegment(double fLow, double fHigh, unsigned long& u, unsigned long& t) const noexcept;
    /** Bin bounds of the five harmonics of [fLow, fHigh] for a spectrum of I + 1 bins. */
    void computeBinBounds(double fLow, double fHigh, double nyquist, uint32_t I) noexcept;
    bool isInHarmonicRange(uint32_t bin) const noexcept;

    double lowestBandFrequency = 125.0;
    double highestBandFrequency = 20000.0;
    kel::OctaveBand::Type bandType = kel::OctaveBand::thirdOctave;
    const SweepGenerator& generator;
    kel::Vector<double> bandFrequencies;
    kel::MonoImpulseResponse<double> segment;
    kel::TimeDomainToMagnitude<double> spectrumTransformer;
    kel::MagnitudeSpectrum<double> magnitudeSpectrum;
    uint32_t binBounds[2 * numHarmonics] = {};
    kel::Vector<double> harmonicLevels[numHarmonics];
    kel::Vector<double> noiseLevels;
    kel::Windowing<double> window;
    kel::Vector<double> thd;
    kel::Vector<double> thdPlusNoise;
    /** Where the first recorded period starts in the recording (B + E). */
    unsigned long long recordingOffset = 0;
};
} // namespace Vorn
