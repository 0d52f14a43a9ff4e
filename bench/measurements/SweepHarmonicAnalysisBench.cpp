/*
 * Times the harmonic analysis on a synthetic recording, a generated sweep put through a mild
 * quadratic distortion, and beside it a single FFT of the sweep's length. Generating the signals
 * stays outside the timed loops. Both benchmarks report L items per iteration, so their item rates
 * compare directly.
 */
#include "measurements/VornSweepHarmonicAnalysis.h"

#include "measurements/VornSweepGenerator.h"

#include "dsp/KelAudioBuffer.h"
#include "dsp/KelRealFFTMac.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

// The harmonic-distortion analysis of one recorded channel (22 bands, one windowed FFT each)
// for L = 2^16 .. 2^22 at 48 kHz, against one forward real FFT of L points.
namespace
{
constexpr double rate = 48000.0;
constexpr unsigned int block = 512;

void lengths(benchmark::internal::Benchmark* b)
{
    b->ArgName("order");
    for (int64_t order = 16; order <= 22; ++order)
        b->Arg(order);
    b->Unit(benchmark::kMillisecond);
}
} // namespace

static void HarmonicAnalysis(benchmark::State& state)
{
    const unsigned int L = 1u << state.range(0);
    Vorn::SweepGenerator generator;
    generator.Configure(rate, block, false);
    generator.SetLength(L);
    generator.SetPause(L);
    generator.SetT1(L / rate);
    generator.SetF0(50);
    generator.SetF1(20000);
    generator.UpdateNow();
    const kel::AudioBuffer<float>& sequence = generator.RenderTotalSignal();
    // Room for one leading block, then L samples of sweep and L of pause: 131584 samples at order
    // 16. The rendered sequence must fit in 2L.
    kel::AudioBuffer<float> recording(1, 2 * L + block);
    for (unsigned long i = 0; i < sequence.GetNumSamples(); ++i)
    {
        // The squared term adds a second harmonic and an offset: 0.5 becomes 0.525 and -0.5
        // becomes -0.475.
        const float x = sequence.GetReadPointer(0)[i];
        recording.GetWritePointer(0)[block + i] = x + 0.1f * x * x;
    }
    kel::Vector<unsigned long long> arrivals;
    // Arrival zero fits a recording delayed by nothing but the leading block.
    arrivals.PushBack(0);
    Vorn::SweepHarmonicAnalysis analysis(generator);
    for (auto _ : state)
        benchmark::DoNotOptimize(analysis.Process(recording, arrivals, rate, block).thd.data.Data());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * L);
}
BENCHMARK(HarmonicAnalysis)->Apply(lengths);

// Reference: one forward real FFT of L points.
static void FFTOfTheSweepLength(benchmark::State& state)
{
    const unsigned int L = 1u << state.range(0);
    kel::RealFFTMac<double> fft(L);
    std::vector<double> x(L);
    // The product runs from left to right in double; i * i on its own would wrap in 32 bits from i
    // = 65536 on.
    for (unsigned int i = 0; i < L; ++i)
        x[i] = std::sin(0.001 * i * i);
    std::vector<kel::Complex<double>> spectrum(L);
    for (auto _ : state)
    {
        fft.fft(spectrum.data(), x.data(), 0.5);
        benchmark::DoNotOptimize(spectrum.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * L);
}
BENCHMARK(FFTOfTheSweepLength)->Apply(lengths);
