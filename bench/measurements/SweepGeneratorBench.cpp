#include "measurements/VornSweepGenerator.h"

#include "dsp/KelFrequencyInversion.h"
#include "dsp/KelRealFFTMac.h"
#include "math/KelArray.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

// The regeneration of the sweep and its inverse, for L = 2^16 .. 2^22 at 48 kHz: the whole of
// UpdateNow, its two steps apart, and the floor of the inverse (one forward and one inverse real
// FFT of 2L points, the work of an exact frequency inversion without its bin loop).
namespace
{
constexpr double rate = 48000.0;

void lengths(benchmark::internal::Benchmark* b)
{
    b->ArgName("order");
    for (int64_t order = 16; order <= 22; ++order)
        b->Arg(order);
    b->Unit(benchmark::kMillisecond);
}

unsigned int lengthOf(const benchmark::State& state)
{
    return 1u << state.range(0);
}

void configure(Vorn::SweepGenerator& generator, unsigned int L)
{
    generator.SetSamplerate(rate, false);
    generator.SetLength(L);
    generator.SetT1(L / rate);
    generator.SetF0(50);
    generator.SetF1(20000);
    generator.UpdateNow();
}

void reportSamples(benchmark::State& state, unsigned int L)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * L);
}
} // namespace

static void UpdateNow(benchmark::State& state)
{
    const unsigned int L = lengthOf(state);
    Vorn::SweepGenerator generator;
    configure(generator, L);
    for (auto _ : state)
    {
        generator.MarkSweepOutOfDate();
        generator.UpdateNow();
        benchmark::DoNotOptimize(generator.GetInverseSamples().Data());
    }
    reportSamples(state, L);
}
BENCHMARK(UpdateNow)->Apply(lengths);

static void SweepLaw(benchmark::State& state)
{
    const unsigned int L = lengthOf(state);
    Vorn::SweepGenerator generator;
    configure(generator, L);
    Vorn::Sweep sweep = generator.GetSweep();
    for (auto _ : state)
    {
        kel::Vector<double> x = kel::Vector<double>::Linspace(0.0, (L - 1) / rate, L);
        sweep.Generate(x.Data(), x.Data(), L);
        benchmark::DoNotOptimize(x.Data());
    }
    reportSamples(state, L);
}
BENCHMARK(SweepLaw)->Apply(lengths);

static void RegularisedInverse(benchmark::State& state)
{
    const unsigned int L = lengthOf(state);
    Vorn::SweepGenerator generator;
    configure(generator, L);
    const Vorn::Sweep& sweep = generator.GetSweep();
    kel::FrequencyInversion<double> inversion(2 * L);
    kel::Vector<double> inverse;
    for (auto _ : state)
    {
        sweep.GenerateInverse(inverse, generator.GetSweepSamples(), rate, inversion);
        benchmark::DoNotOptimize(inverse.Data());
    }
    reportSamples(state, L);
}
BENCHMARK(RegularisedInverse)->Apply(lengths);

// Reference: the exact inverse of the same sweep (no regularisation).
static void ExactInverse(benchmark::State& state)
{
    const unsigned int L = lengthOf(state);
    Vorn::SweepGenerator generator;
    configure(generator, L);
    kel::FrequencyInversion<double> inversion(2 * L);
    kel::Vector<double> inverse;
    inverse.Resize(2 * L);
    for (auto _ : state)
    {
        inversion.process(inverse.Data(), 2 * L, generator.GetSweepSamples().Data(), L);
        benchmark::DoNotOptimize(inverse.Data());
    }
    reportSamples(state, L);
}
BENCHMARK(ExactInverse)->Apply(lengths);

// Reference: one forward and one inverse real FFT of 2L points.
static void FFTPair(benchmark::State& state)
{
    const unsigned int L = lengthOf(state);
    kel::RealFFTMac<double> fft(2 * L);
    std::vector<double> x(2 * L, 0.0), y(2 * L);
    for (unsigned int i = 0; i < L; ++i)
        x[i] = std::sin(0.001 * i * i);
    std::vector<kel::Complex<double>> spectrum(2 * L);
    for (auto _ : state)
    {
        fft.fft(spectrum.data(), x.data(), 0.5);
        fft.ifft(y.data(), spectrum.data());
        benchmark::DoNotOptimize(y.data());
    }
    reportSamples(state, L);
}
BENCHMARK(FFTPair)->Apply(lengths);
