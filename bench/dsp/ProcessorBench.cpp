#include "dsp/KelAudioProcessorWithOscInAudioInterrupt.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
constexpr double blockRate = 48000.0;

/**
    Plays its one input on every output: the least work a processor does with a block, around
    which the framework's own per-block costs show (queue drain, activity analysis, conversions).
*/
class FanOut : public kel::AudioProcessorWithOscInAudioInterrupt
{
public:
    using kel::AudioProcessorWithOscInAudioInterrupt::AudioProcessorWithOscInAudioInterrupt;

    void Process(kel::AudioBufferBase<float>& out, const kel::AudioBufferBase<float>& in) override
    {
        for (unsigned int c = 0; c < out.GetNumChannels(); ++c)
            std::memcpy(out.GetWritePointer(c), in.GetReadPointer(0), sizeof(float) * out.GetNumSamples());
    }
};

void shapes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"outputs", "samples"});
    for (int64_t outputs : {1, 8, 250})
        for (int64_t samples : {64, 512})
            b->Args({outputs, samples});
}

/** The block period at 48 kHz, in the unit of the time column: the time per block must stay far below it. */
void reportAgainstThePeriod(benchmark::State& state, unsigned int samples)
{
    state.counters["period_ns"] = 1e9 * samples / blockRate;
}

/** Host channels, each block's worth apart as a host lays them out. */
struct HostChannels
{
    HostChannels(unsigned int outputs, unsigned int samples) : in(samples, 0.25), out(outputs * samples)
    {
        ins.push_back(in.data());
        for (unsigned int c = 0; c < outputs; ++c)
            outs.push_back(out.data() + c * samples);
    }
    std::vector<double> in, out;
    std::vector<const double*> ins;
    std::vector<double*> outs;
};
} // namespace

static void PerformDouble(benchmark::State& state)
{
    const auto outputs = static_cast<unsigned int>(state.range(0));
    const auto samples = static_cast<unsigned int>(state.range(1));
    FanOut p(1, outputs);
    p.Configure(blockRate, samples, true);
    HostChannels host(outputs, samples);
    for (auto _ : state)
    {
        p.Perform(host.outs.data(), outputs, host.ins.data(), 1, samples);
        benchmark::ClobberMemory();
    }
    reportAgainstThePeriod(state, samples);
}
BENCHMARK(PerformDouble)->Apply(shapes);

// Reference: the same block copied straight from the host's input to its outputs in double precision.
static void CopyDoubleReference(benchmark::State& state)
{
    const auto outputs = static_cast<unsigned int>(state.range(0));
    const auto samples = static_cast<unsigned int>(state.range(1));
    HostChannels host(outputs, samples);
    for (auto _ : state)
    {
        for (unsigned int c = 0; c < outputs; ++c)
            std::memcpy(host.outs[c], host.ins[0], sizeof(double) * samples);
        benchmark::ClobberMemory();
    }
    reportAgainstThePeriod(state, samples);
}
BENCHMARK(CopyDoubleReference)->Apply(shapes);
