/*
 * Runs the loudspeaker delay calibration against simulated rooms and records how far its readings
 * lie from the known delays. MakeGrid draws reproducible configurations; Run plays one through the
 * calibration and the room block by block, then writes the measured delays, sweep starts and
 * warnings back into it. Classify grades each loudspeaker by its error, given a lead that
 * CleanReadingLead obtains from a single noise-free run. Delays are in samples throughout, while
 * the calibration reports milliseconds.
 */
#include "ArrivalGrid.h"

#include "MaxSimRoom.h"

#include "measurements/VornSpeakersDelayCalibration.h"

#include "dsp/KelAudioBuffer.h"
#include "utils/KelMaxConsoleNotifier.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

namespace arrival_grid
{
namespace
{
/** The warnings of a run, from the deconvolution thread. */
class WarningLog : public kel::MaxConsoleNotifier::Listener
{
public:
    void Post(const kel::MaxConsoleNotifier&, const kel::MaxConsoleNotifier::Notification& kind,
              const kel::String& text) override
    {
        if (kind != kel::MaxConsoleNotifier::Notification::warning)
            return;
        // Post may run on the deconvolution thread while the audio loop goes on, so both accesses
        // to the lines take the lock.
        const std::lock_guard<std::mutex> lock(mutex);
        lines.emplace_back(text.GetChars());
    }

    std::vector<std::string> Take()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        // The lines are moved out before the lock is released, which leaves the log empty for
        // later warnings.
        return std::move(lines);
    }

private:
    std::mutex mutex;
    std::vector<std::string> lines;
};

/** The loudspeaker number a warning names ("loudspeaker 3: ..."), 0 when none. */
unsigned int speakerNamed(const std::string& line)
{
    const std::string prefix = "loudspeaker ";
    if (line.compare(0, prefix.size(), prefix) != 0)
        return 0;
    // strtoul stops at the first character that is not a digit, so "loudspeaker 12: ..." gives 12,
    // and a text without a number gives 0.
    return static_cast<unsigned int>(std::strtoul(line.c_str() + prefix.size(), nullptr, 10));
}

// Latest arrival of any path in samples, reflections included; Run sizes its ring-out from it.
// Without loudspeakers it is 0.
double longestPath(const Configuration& configuration)
{
    double longest = 0.0;
    for (const Speaker& speaker : configuration.speakers)
    {
        longest = std::max(longest, speaker.delay);
        for (const auto& reflection : speaker.reflections)
            longest = std::max(longest, reflection.first);
    }
    return longest;
}
} // namespace

std::string Configuration::Describe() const
{
    std::ostringstream text;
    text << samplerate << " Hz, vector " << blockSize << ", order " << order << ", noise " << noiseDb << " dB, seed "
         << seed;
    return text.str();
}

std::vector<Configuration> MakeGrid(unsigned int numConfigurations, unsigned int speakersPerConfiguration,
                                     uint64_t seed)
{
    // One generator feeds every draw, so the order and number of draws are part of the result: an
    // extra draw changes the configurations that follow.
    std::mt19937_64 random(seed);
    const double rates[] = {44100.0, 48000.0, 96000.0};
    const unsigned int blockSizes[] = {32, 64, 128, 256, 512, 1024};
    std::uniform_int_distribution<int> pick(0, 1 << 20);
    std::uniform_real_distribution<double> unit(0.0, 1.0);

    std::vector<Configuration> grid(numConfigurations);
    for (Configuration& configuration : grid)
    {
        configuration.samplerate = rates[pick(random) % 3];
        configuration.blockSize = blockSizes[pick(random) % 6];
        // Orders 12 to 18, that is sweeps of 4096 to 262144 samples.
        configuration.order = 12 + static_cast<unsigned int>(pick(random) % 7);
        // A quarter of the configurations sit at exactly -70 dB; the rest spread evenly from -70
        // up to -15 dB.
        configuration.noiseDb = unit(random) < 0.25 ? -70.0 : -70.0 + 55.0 * unit(random);
        configuration.seed = random();
        const double sweepLength = std::ldexp(1.0, static_cast<int>(configuration.order));
        configuration.speakers.resize(speakersPerConfiguration);
        for (Speaker& speaker : configuration.speakers)
        {
            // The window's end on purpose: 4 in 10 within 40 samples of it, 3 in 10 up to 600
            // samples after it; one in twelve of the others silent.
            const double kind = unit(random);
            // For order 12 the first kind falls between 4056 and 4136 samples and the second
            // between 4136 and 4696. The remaining kind spans 0.5 to 45 ms, or 24 to 2160 samples
            // at 48 kHz.
            if (kind < 0.4)
                speaker.delay = sweepLength - 40.0 + 80.0 * unit(random);
            else if (kind < 0.7)
                speaker.delay = sweepLength + 40.0 + 560.0 * unit(random);
            else
                speaker.delay = (0.0005 + 0.0445 * unit(random)) * configuration.samplerate;
            // Half of the delays are whole samples, the others keep their fraction.
            if (unit(random) < 0.5)
                speaker.delay = std::round(speaker.delay);
            // Audible gains run from 0.02 to 1.2, evenly in decibels; a draw of 0.5 gives about
            // 0.155. The test for silence draws a number only when kind is 0.7 or more.
            speaker.gain = kind < 0.7 || unit(random) > 1.0 / 12.0 ? 0.02 * std::pow(60.0, unit(random)) : 0.0;
            const int numReflections = pick(random) % 3;
            // Up to two reflections, 0.3 to 20.3 ms after the direct sound and below 0.9 of its
            // gain, so the direct path stays the strongest. A silent loudspeaker gets silent
            // reflections.
            for (int r = 0; r < numReflections; ++r)
                speaker.reflections.emplace_back(speaker.delay + (0.0003 + 0.02 * unit(random)) * configuration.samplerate,
                                                 speaker.gain * 0.9 * unit(random));
        }
    }
    return grid;
}

// Returns true once the calibration has passed the last loudspeaker, false when five minutes run
// out first. Results are written back in both cases.
bool Run(Configuration& configuration)
{
    const auto numSpeakers = static_cast<unsigned int>(configuration.speakers.size());
    const unsigned int blockSize = configuration.blockSize;
    Vorn::SpeakersDelayCalibration calibration(numSpeakers);
    calibration.Configure(configuration.samplerate, blockSize, true);
    // One entry for each channel of the buffers below: one input and numSpeakers outputs.
    std::vector<short> connected(1 + numSpeakers, 1);
    calibration.SetInletsAndOutletsStatus(connected.data(), false);
    calibration.SetSequenceOrder(configuration.order);
    WarningLog log;
    calibration.AddMaxConsoleListener(&log);

    std::vector<maxsim::Room::Speaker> paths(numSpeakers);
    for (unsigned int s = 0; s < numSpeakers; ++s)
    {
        const Speaker& speaker = configuration.speakers[s];
        paths[s].direct = {speaker.delay, speaker.gain};
        for (const auto& reflection : speaker.reflections)
            paths[s].reflections.push_back({reflection.first, reflection.second});
    }
    maxsim::Room room(paths, configuration.noiseDb, configuration.seed);
    room.Prepare(blockSize);

    // As in the host: each block's microphone is what the room made of the previous block.
    kel::AudioBuffer<float> in(1, blockSize);
    kel::AudioBuffer<float> out(numSpeakers, blockSize);
    std::vector<std::vector<double>> played(numSpeakers, std::vector<double>(blockSize, 0.0));
    std::vector<const double*> playedPointers;
    // These pointers stay valid only while the channel vectors keep their size; runBlock
    // overwrites their samples in place.
    for (const auto& channel : played)
        playedPointers.push_back(channel.data());
    std::vector<double> microphone(blockSize, 0.0);
    // The microphone block is read before the room overwrites it, which gives the one-block delay.
    // A silent block skips the calibration and feeds zeros to the room, so the room's tail decays
    // without advancing the measurement.
    const auto runBlock = [&](bool silent) {
        std::copy(microphone.begin(), microphone.end(), in.GetWritePointer(0));
        out.Zero();
        if (!silent)
            calibration.Perform(out, in);
        for (unsigned int s = 0; s < numSpeakers; ++s)
            std::copy(out.GetReadPointer(s), out.GetReadPointer(s) + blockSize, played[s].begin());
        room.Process(playedPointers.data(), static_cast<int>(numSpeakers), microphone.data(), blockSize);
    };
    // Rounded up to whole blocks: a longest path of 4136 samples with blocks of 512 needs 11,
    // before the sinc length is added.
    const auto ringOutBlocks = static_cast<unsigned long>(
        std::ceil((longestPath(configuration) + 2.0 * blockSize + maxsim::Room::kSincHalfLength) / blockSize));

    const Vorn::SweepMeasurement& measurement = calibration.GetMeasurement();
    calibration.Start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    bool completed = false;
    uint64_t blocks = 0;
    while (std::chrono::steady_clock::now() < deadline)
    {
        runBlock(false);
        ++blocks;
        const int current = calibration.GetCurrentSpeaker();
        // Only the first measuring block of a loudspeaker is noted, a negative sweepStart meaning
        // none yet. The counter has already moved on, hence blocks - 1: the fifth block of 256
        // samples starts at 1024.
        if (measurement.IsMeasuring() && current >= 0 && current < static_cast<int>(numSpeakers)
            && configuration.speakers[static_cast<size_t>(current)].sweepStart < 0.0)
            configuration.speakers[static_cast<size_t>(current)].sweepStart = static_cast<double>((blocks - 1) * blockSize);
        if (measurement.IsMeasuring())
            continue;
        // The recording is over: the audio waits for the deconvolution thread to end.
        while ((measurement.GetDeconvolver().IsWorking() || measurement.IsBusy())
               && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (calibration.GetCurrentSpeaker() >= static_cast<int>(numSpeakers))
        {
            completed = true;
            break;
        }
        // Lets the last sweep fade from the room so that it does not leak into the next recording.
        // These blocks count too, which keeps later sweepStart values on the room's time line.
        for (unsigned long b = 0; configuration.ringOut && b < ringOutBlocks; ++b, ++blocks)
            runBlock(true);
    }
    // The log is destroyed before the calibration, so it must be unregistered first.
    calibration.RemoveMaxConsoleListener(&log);

    const kel::Vector<double> measured = calibration.GetMeasuredDelays();
    // Milliseconds to samples: 10 ms at 48 kHz becomes 480.
    for (unsigned int s = 0; s < numSpeakers; ++s)
        configuration.speakers[s].measured = measured[s] * configuration.samplerate / 1000.0;
    for (const std::string& line : log.Take())
    {
        const unsigned int named = speakerNamed(line);
        // Warnings count loudspeakers from 1. Lines that name none, or one out of range, are
        // dropped.
        if (named >= 1 && named <= numSpeakers)
            configuration.speakers[named - 1].warnings.push_back(line);
    }
    return completed;
}

// An error of up to 2 samples is within, above 2 and up to 10 is between, and anything larger is
// off. A silent loudspeaker is off whatever its reading, as there is no arrival to find.
Truth Classify(const Speaker& speaker, double lead)
{
    const double error = std::fabs(speaker.Error(lead));
    if (speaker.IsSilent() || error > 10.0)
        return Truth::off;
    return error <= 2.0 ? Truth::within : Truth::between;
}

// The constant offset of a reading at this sample rate, true delay minus measured delay: if 300
// samples read as 298.5, the lead is 1.5. The noise at -1000 dB is negligible, and 300 lies far
// inside the 4096-sample sweep, so neither disturbs the reading.
double CleanReadingLead(double samplerate)
{
    Configuration clean;
    clean.samplerate = samplerate;
    clean.order = 12;
    clean.noiseDb = -1000.0;
    clean.speakers.resize(1);
    clean.speakers[0].delay = 300.0;
    Run(clean);
    return clean.speakers[0].delay - clean.speakers[0].measured;
}
} // namespace arrival_grid
