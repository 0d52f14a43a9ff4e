#pragma once

#include "dsp/KelAudioBuffer.h"
#include "dsp/KelAudioProcessorWithAutoMute.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <thread>
#include <vector>

namespace measurement_test
{
/** One path from a loudspeaker to the microphone: a delay in samples (fractional allowed) and a gain. */
struct Path
{
    double delay = 0.0;
    double gain = 1.0;
};

/**
    A room around a processor with one microphone input and some loudspeaker outputs: block by
    block, the processor runs on the microphone signal, and its outputs reach the microphone
    through each loudspeaker's paths, summed, plus seeded Gaussian noise (RMS 10^(dB/20)).

    Every path is at least one block long (delay >= block size), so each block's input is made
    from outputs of earlier blocks only. Fractional delays go through a windowed sinc.
*/
class SimulatedLoop
{
public:
    /** Half the length of the fractional-delay kernel, in samples. */
    static constexpr int halfKernel = 32;

    SimulatedLoop(unsigned int numOutputs, unsigned int blockSize)
        : blockSize(blockSize), paths(numOutputs), outputs(numOutputs), in(1, blockSize), out(numOutputs, blockSize)
    {
    }

    /** Replaces the loudspeaker's paths; nothing reaches the microphone from a loudspeaker without one. */
    void SetPaths(unsigned int output, std::vector<Path> newPaths) { paths[output] = std::move(newPaths); }
    void SetPath(unsigned int output, double delay, double gain) { SetPaths(output, {Path{delay, gain}}); }
    /** Noise from now on; a level of -inf (the default) is silence. */
    void SetNoise(double levelInDecibels, uint64_t seed)
    {
        noiseRms = std::isinf(levelInDecibels) ? 0.0 : std::pow(10.0, levelInDecibels / 20.0);
        noise.seed(seed);
    }

    /** A memoryless distortion of what the paths bring, before the noise (none by default). */
    void SetShaper(std::function<double(double)> newShaper) { shaper = std::move(newShaper); }

    /** Tells the processor that every inlet and outlet has a cord. */
    void ConnectAll(kel::AudioProcessorWithAutoMute& processor) const
    {
        std::vector<short> counts(processor.GetNumInputs() + processor.GetNumOutputs(), 1);
        processor.SetInletsAndOutletsStatus(counts.data(), false);
    }

    /** One block: the microphone from the outputs so far, then the processor's block. */
    void RunBlock(kel::AudioProcessorBase& processor)
    {
        float* mic = in.GetWritePointer(0);
        for (unsigned int s = 0; s < blockSize; ++s)
            mic[s] = static_cast<float>(microphoneAt(time + s));
        out.Zero();
        processor.Perform(out, in);
        for (unsigned int o = 0; o < outputs.size(); ++o)
            outputs[o].insert(outputs[o].end(), out.GetReadPointer(o), out.GetReadPointer(o) + blockSize);
        time += blockSize;
    }

    /**
        Blocks until done() holds after one (true), or maxBlocks were run (false). What waits for the
        deconvolution thread needs wall time, not blocks: past maxBlocks the loop goes on one block a
        millisecond until 30 s have passed since the call, so a loaded machine does not fail it.
    */
    bool RunUntil(kel::AudioProcessorBase& processor, const std::function<bool()>& done, uint64_t maxBlocks)
    {
        const auto start = std::chrono::steady_clock::now();
        for (uint64_t b = 0;; ++b)
        {
            if (b >= maxBlocks)
            {
                if (std::chrono::steady_clock::now() - start > std::chrono::seconds(30))
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            RunBlock(processor);
            if (done())
                return true;
        }
    }

    /** Everything the loudspeaker played so far. */
    const std::vector<float>& GetOutput(unsigned int output) const { return outputs[output]; }
    /** The microphone signal of the last block. */
    const kel::AudioBuffer<float>& GetLastInput() const { return in; }
    uint64_t GetTime() const { return time; }

private:
    double played(unsigned int output, int64_t t) const
    {
        const std::vector<float>& x = outputs[output];
        return t >= 0 && static_cast<uint64_t>(t) < x.size() ? static_cast<double>(x[static_cast<size_t>(t)]) : 0.0;
    }

    /** x(t - delay), with a Blackman-windowed sinc for the fractional part. */
    double delayed(unsigned int output, uint64_t t, double delay) const
    {
        const double position = static_cast<double>(t) - delay;
        const double whole = std::floor(position);
        const double fraction = position - whole;
        const auto base = static_cast<int64_t>(whole);
        if (fraction == 0.0)
            return played(output, base);
        const double pi = 3.14159265358979323846;
        double sum = 0.0;
        for (int k = -halfKernel + 1; k <= halfKernel; ++k)
        {
            const double x = static_cast<double>(k) - fraction;
            const double sinc = std::sin(pi * x) / (pi * x);
            const double w = (x + halfKernel) / (2.0 * halfKernel);
            const double window = 0.42 - 0.5 * std::cos(2.0 * pi * w) + 0.08 * std::cos(4.0 * pi * w);
            sum += played(output, base + k) * sinc * window;
        }
        return sum;
    }

    double microphoneAt(uint64_t t)
    {
        double value = 0.0;
        for (unsigned int o = 0; o < paths.size(); ++o)
            for (const Path& path : paths[o])
                value += path.gain * delayed(o, t, path.delay);
        if (shaper)
            value = shaper(value);
        if (noiseRms > 0.0)
            value += noiseRms * gaussian(noise);
        return value;
    }

    unsigned int blockSize;
    std::vector<std::vector<Path>> paths;
    std::vector<std::vector<float>> outputs;
    kel::AudioBuffer<float> in;
    kel::AudioBuffer<float> out;
    uint64_t time = 0;
    double noiseRms = 0.0;
    std::function<double(double)> shaper;
    std::mt19937_64 noise{1};
    std::normal_distribution<double> gaussian{0.0, 1.0};
};
} // namespace measurement_test
