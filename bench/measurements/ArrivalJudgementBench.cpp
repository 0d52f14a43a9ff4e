#include "measurements/VornArrivalJudge.h"
#include "measurements/VornSweepDeconvolution.h"
#include "measurements/VornSweepGenerator.h"

#include "dsp/KelFFTFiltering.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

// What the judgment of an arrival costs beside the deconvolution it follows, for L = 2^12 ..
// 2^18 at 48 kHz: the convolution of one recorded period with the 2L-sample inverse as the
// deconvolution computes it (the response's window, from sample 2L on), the same with the
// samples past the window that the judgment reads, and the judgment itself on that response.
// Run with --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true.
namespace
{
constexpr double rate = 48000.0;
constexpr double f1 = 20000.0;

/** The recording of one period (sweep and pause of L samples each) heard 600 samples late, the
    convolver set to the inverse, and the response of that period's window with what follows. */
struct Period
{
    explicit Period(unsigned int order) : L(1u << order)
    {
        generator.SetSamplerate(rate, false);
        generator.SetLength(L);
        generator.SetT1(L / rate);
        generator.SetF0(50);
        generator.SetF1(f1);
        generator.UpdateNow();
        const kel::Vector<double>& sweep = generator.GetSweepSamples();
        recording.assign(2 * L, 0.0f);
        for (unsigned int i = 0; i + 600 < 2 * L && i < L; ++i)
            recording[i + 600] = 0.5f * static_cast<float>(sweep[i]);
        const unsigned int c = 4 * L - 1;
        convolver.SetFilter(generator.GetInverseSamples().Data(), 2 * L, c);
        past = static_cast<unsigned int>(Vorn::SweepDeconvolution::lobesPastWindow * lobe);
        output.assign(L + past, 0.0);
        Convolve(L + past);
        response.assign(output.begin(), output.begin() + L);
        following.assign(output.begin() + L, output.end());
        arrival = Vorn::SweepDeconvolution::FindTimeOfArrival(response.data(), L);
    }

    void Convolve(unsigned int count)
    {
        convolver.Process(output.data(), 2 * L, count, recording.data(), 2 * L);
    }

    const unsigned int L;
    const unsigned long lobe = static_cast<unsigned long>(std::ceil(rate / f1));
    unsigned int past = 0;
    Vorn::SweepGenerator generator;
    kel::FFTFiltering<double> convolver{512};
    std::vector<float> recording;
    std::vector<double> output;
    std::vector<float> response;
    std::vector<float> following;
    unsigned long long arrival = 0;
};

void orders(benchmark::internal::Benchmark* b)
{
    b->ArgName("order");
    for (int64_t order = 12; order <= 18; ++order)
        b->Arg(order);
    b->Unit(benchmark::kMicrosecond);
}
} // namespace

static void ConvolutionOfTheWindow(benchmark::State& state)
{
    Period period(static_cast<unsigned int>(state.range(0)));
    for (auto _ : state)
    {
        period.Convolve(period.L);
        benchmark::DoNotOptimize(period.output.data());
    }
}
BENCHMARK(ConvolutionOfTheWindow)->Apply(orders);

static void ConvolutionOfTheWindowAndPastIt(benchmark::State& state)
{
    Period period(static_cast<unsigned int>(state.range(0)));
    for (auto _ : state)
    {
        period.Convolve(period.L + period.past);
        benchmark::DoNotOptimize(period.output.data());
    }
    state.counters["past"] = period.past;
}
BENCHMARK(ConvolutionOfTheWindowAndPastIt)->Apply(orders);

static void JudgementOfTheArrival(benchmark::State& state)
{
    Period period(static_cast<unsigned int>(state.range(0)));
    Vorn::ArrivalJudge judge;
    for (auto _ : state)
    {
        const Vorn::ArrivalJudge::Verdict verdict =
            judge.Judge(period.response.data(), period.L, period.following.data(), period.past, period.arrival,
                        period.lobe);
        benchmark::DoNotOptimize(verdict);
    }
}
BENCHMARK(JudgementOfTheArrival)->Apply(orders);
