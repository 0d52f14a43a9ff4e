#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace arrival_grid
{
/** One loudspeaker of a grid: its paths to the microphone and what the calibration made of it. */
struct Speaker
{
    /** Samples after the block the sweep leaves in, fractional allowed; 0 gain: silent. */
    double delay = 0.0;
    double gain = 1.0;
    /** (delay, gain) pairs after the direct path. */
    std::vector<std::pair<double, double>> reflections;

    /** Filled by Run: the measured delay in samples, the warnings naming the loudspeaker, and
        the block its sweep began in (in samples from the run's first block). */
    double measured = 0.0;
    std::vector<std::string> warnings;
    double sweepStart = -1.0;

    /** No direct sound to find: silent. */
    bool IsSilent() const { return gain == 0.0; }
    /** Measured less true, in samples; lead: how early the reading of a clean arrival is. */
    double Error(double lead) const { return measured - (delay - lead); }
};

/** One calibration run: the host's rate and vector size, the sweep's order, the room's noise. */
struct Configuration
{
    double samplerate = 44100.0;
    unsigned int blockSize = 64;
    unsigned int order = 16;
    double noiseDb = -60.0;
    uint64_t seed = 1;
    std::vector<Speaker> speakers;
    /** Whether the audio runs silent blocks between two loudspeakers until the previous one's
        sound has died away; without, the next one starts when the calibration starts it. */
    bool ringOut = true;

    std::string Describe() const;
};

/**
    Configurations drawn from the seed: rates 44.1, 48 and 96 kHz, vectors 32 to 1024, orders
    12 to 18, noise -70 to -15 dB (a quarter at -70 dB), and per loudspeaker a gain of 0.02 to
    1.2 and up to two reflections of up to 0.9 of it; 4 loudspeakers in 10 arrive within 40
    samples of the end of the response window (the sweep's length L), 3 in 10 from L + 40 to
    L + 600 samples, the others from 0.5 to 45 ms, one in twelve of those silent. Delays are
    whole or fractional.
*/
std::vector<Configuration> MakeGrid(unsigned int numConfigurations, unsigned int speakersPerConfiguration,
                                     uint64_t seed);

/**
    Runs the calibration of the configuration in a simulated room (one vector of latency, as in
    the host) and fills each loudspeaker's measured delay and warnings. The noise depends only on
    the seed: the audio is held while a response is deconvolved, and (ringOut) each loudspeaker
    starts after the previous one's sound has died away. False when the run did not complete.
*/
bool Run(Configuration& configuration);

/** The truth of a measured delay. */
enum class Truth
{
    off,     ///< more than 10 samples off, or a silent loudspeaker
    within,  ///< within 2 samples
    between
};
Truth Classify(const Speaker& speaker, double lead);

/** How many samples before a whole-sample delay the calibration reads it in a room without
    noise at that rate (the threshold of the arrival crosses the rising edge of the pulse). */
double CleanReadingLead(double samplerate);
} // namespace arrival_grid
