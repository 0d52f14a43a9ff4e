#pragma once

#include "MeasurementProbes.h"
#include "SimulatedLoop.h"

#include "measurements/VornSpeakersDelayCalibration.h"

#include "dsp/KelAudioBuffer.h"
#include "dsp/KelAudioProcessorWithAutoMute.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace calibration_test
{
/**
    The calibration seen by the simulated loop as a processor with one output: each block runs the
    calibration's N outputs and hands on the current loudspeaker's channel, counting the blocks in
    which another channel was not silent.
*/
class CurrentSpeakerTap : public kel::AudioProcessorWithAutoMute
{
public:
    CurrentSpeakerTap(Vorn::SpeakersDelayCalibration& calibration, unsigned int blockSize)
        : kel::AudioProcessorWithAutoMute(1, 1), calibration(calibration),
          outputs(calibration.GetNumOutputs(), blockSize)
    {
    }

    void Process(kel::AudioBufferBase<float>& out, const kel::AudioBufferBase<float>& in) override
    {
        const int current = calibration.GetCurrentSpeaker();
        const auto start = std::chrono::steady_clock::now();
        calibration.Perform(outputs, in);
        processingSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        out.Zero();
        for (unsigned int c = 0; c < outputs.GetNumChannels(); ++c)
        {
            const float* x = outputs.GetReadPointer(c);
            if (static_cast<int>(c) == current)
                std::copy(x, x + out.GetNumSamples(), out.GetWritePointer(0));
            else if (std::any_of(x, x + out.GetNumSamples(), [](float v) { return v != 0.0f; }))
                ++blocksWithAnotherSpeaker;
        }
    }

    Vorn::SpeakersDelayCalibration& calibration;
    kel::AudioBuffer<float> outputs;
    int blocksWithAnotherSpeaker = 0;
    /** Time spent in the calibration's blocks. */
    double processingSeconds = 0.0;
};

/**
    A calibration of N loudspeakers in a room: the simulated loop feeds the microphone from the
    current loudspeaker through that loudspeaker's paths (the previous one's sound has died away
    when the next one starts: the pause is longer than every path), with noise at -60 dB.
*/
class CalibrationLoop
{
public:
    CalibrationLoop(unsigned int numSpeakers, unsigned int order, double rate, unsigned int blockSize)
        : calibration(numSpeakers), tap(calibration, blockSize), loop(1, blockSize), blockSize(blockSize)
    {
        measurement_test::StartLibraryAsTheObjectDoes();
        calibration.Configure(rate, blockSize, true);
        tap.Configure(rate, blockSize, true);
        std::vector<short> counts(1 + numSpeakers, 1);
        calibration.SetInletsAndOutletsStatus(counts.data(), false);
        loop.ConnectAll(tap);
        calibration.SetSequenceOrder(order);
        loop.SetNoise(-60.0, 7);
    }

    /** Direct paths of random lengths (one block plus 0 to 50 ms, whole or fractional samples)
        and one reflection 2 to 5 ms behind. */
    void PlaceSpeakers(uint64_t seed, bool fractional)
    {
        std::mt19937_64 random(seed);
        const double rate = calibration.GetSamplerate();
        std::uniform_real_distribution<double> extra(0.0, 0.05 * rate);
        std::uniform_int_distribution<int> reflection(static_cast<int>(0.002 * rate), static_cast<int>(0.005 * rate));
        paths.assign(calibration.GetNumSpeakers(), {});
        for (auto& speaker : paths)
        {
            const double d = extra(random);
            const double direct = blockSize + (fractional ? d : std::floor(d));
            speaker = {{direct, 0.8}, {std::floor(direct) + reflection(random), 0.35}};
        }
    }

    /** One block with the current loudspeaker's paths. */
    void RunBlock()
    {
        const int current = calibration.GetCurrentSpeaker();
        if (current >= 0 && current < static_cast<int>(paths.size()) && current != routed)
        {
            loop.SetPaths(0, paths[static_cast<size_t>(current)]);
            routed = current;
        }
        const auto start = std::chrono::steady_clock::now();
        loop.RunBlock(tap);
        blockSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    /** Time spent by the simulated room itself (the blocks less the calibration's share). */
    double RoomSeconds() const { return blockSeconds - tap.processingSeconds; }

    /**
        Blocks until the condition holds after one; while the measurement works off the audio
        thread (deconvolving, saving), waits for it instead of running blocks (a start that
        waits for its sweep runs blocks). False after maxBlocks, and at once when the
        calibration has come to rest (nothing started, pending or busy) without it: more blocks
        would change nothing.
    */
    bool RunUntil(const std::function<bool()>& done, int maxBlocks = 1000000)
    {
        const Vorn::SweepMeasurement& m = calibration.GetMeasurement();
        for (int b = 0; b < maxBlocks; ++b)
        {
            RunBlock();
            if (done())
                return true;
            if (!m.IsMeasuring() && Deconvolving())
                measurement_test::WaitUntil([&] { return !Deconvolving() || done(); }, 120.0);
            if (done())
                return true;
            if (!m.IsBusy() && !calibration.IsStartPending())
                return false;
        }
        return false;
    }

    bool Deconvolving() const { return calibration.GetMeasurement().GetDeconvolver().IsWorking(); }
    bool WaitForThreadEnd() const
    {
        return measurement_test::WaitUntil([this] { return !Deconvolving(); }, 120.0);
    }

    Vorn::SpeakersDelayCalibration calibration;
    CurrentSpeakerTap tap;
    measurement_test::SimulatedLoop loop;
    unsigned int blockSize;
    std::vector<std::vector<measurement_test::Path>> paths;
    int routed = -1;
    double blockSeconds = 0.0;
};
} // namespace calibration_test
