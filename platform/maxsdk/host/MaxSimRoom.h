#pragma once

#include <atomic>
#include <cstdint>
#include <random>
#include <vector>

namespace maxsim
{
/** A simulated listening room: every loudspeaker signal reaches the microphone through its own
    delay (in samples, fractional delays through a windowed-sinc interpolator), gain and optional
    reflections, plus seeded white noise at a chosen level. Process is a pure delay line: the
    microphone sample n holds the loudspeaker samples n - delay. */
class Room
{
public:
    struct Path
    {
        double delay = 0.0; ///< samples, >= 0
        double gain = 1.0;
    };

    struct Speaker
    {
        Path direct;
        std::vector<Path> reflections;
    };

    /** Half length of the interpolator: a fractional delay reads this many samples on each side. */
    static constexpr int kSincHalfLength = 16;

    /** Smallest fractional delay (the interpolator may not read samples that are not there yet). */
    static constexpr double kMinimumFractionalDelay = kSincHalfLength - 1;

    /** noiseLevelDb: RMS level of the noise in dB relative to a full-scale RMS of 1; below -300
        (for example -infinity) there is no noise. Throws std::invalid_argument for a negative
        delay, a fractional delay below kMinimumFractionalDelay or a non-finite value. */
    Room(std::vector<Speaker> speakers, double noiseLevelDb, uint64_t seed);

    /** Other paths (checked as the constructor does), for the next Prepare; the noise goes on
        where it is. Not while the room processes. */
    void SetSpeakers(std::vector<Speaker> speakers);

    int GetNumSpeakers() const { return static_cast<int>(speakers.size()); }
    double GetNoiseLevelDb() const { return noiseLevelDb; }

    /** Allocates the delay lines for blocks of up to maxFrames samples and clears them: one ring
        a loudspeaker, of the smallest power of 2 of at least the longest integer delay + 17 +
        maxFrames doubles (the rings of an earlier Prepare are freed first). */
    void Prepare(long maxFrames);
    /** Whether Prepare is under way (any thread may ask). */
    bool IsPreparing() const { return preparing.load(); }

    /** One block: outputs[i] is loudspeaker i (missing ones are silent, extra ones ignored). A
        loudspeaker whose history holds only zeros as far back as its longest path reads is
        passed over: it would add nothing but zeros. */
    void Process(const double* const* outputs, int numOutputs, double* microphone, long frames);

    /** The interpolator's weight for the sample k places before the integer delay, at the given
        fraction of a sample (0 <= fraction < 1): a Blackman-windowed sinc. */
    static double InterpolatorWeight(int k, double fraction);

private:
    struct Tap
    {
        long integerDelay = 0;
        double gain = 0.0;
        std::vector<double> weights; ///< empty for a whole-sample delay
    };

    /** The taps and reaches of these loudspeakers' paths; throws for a path the room cannot play
        and then changes nothing. */
    void makeTaps(const std::vector<Speaker>& paths);
    double nextNoise();

    std::vector<Speaker> speakers;
    std::vector<std::vector<Tap>> taps; // per speaker
    double noiseLevelDb;
    double noiseRms;
    std::mt19937_64 generator;
    bool hasSpareNoise = false;
    double spareNoise = 0.0;

    std::vector<std::vector<double>> history; // per speaker, ring buffers
    std::vector<long> reach;          // per speaker: how far back from a sample its paths read
    std::vector<uint64_t> soundEnd;   // per speaker: one past the last sample that was not zero (0: none)
    std::vector<size_t> audible;      // the speakers this block reads (reserved in Prepare)
    size_t historyMask = 0;
    long preparedFrames = 0;
    uint64_t written = 0; // samples written to the rings so far
    std::atomic<bool> preparing{false};
};
} // namespace maxsim
