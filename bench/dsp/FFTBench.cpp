#include "dsp/KelFFTFiltering.h"
#include "dsp/KelRealFFTMac.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace
{
std::vector<double> signal(size_t n, unsigned seed)
{
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> x(n);
    for (double& v : x)
        v = uniform(rng);
    return x;
}

/** fftw_malloc'd doubles, the best case for FFTW. */
struct FftwArray
{
    explicit FftwArray(size_t n) : p(static_cast<double*>(fftw_malloc(sizeof(double) * n))) { std::fill(p, p + n, 0.0); }
    ~FftwArray() { fftw_free(p); }
    FftwArray(const FftwArray&) = delete;
    FftwArray& operator=(const FftwArray&) = delete;
    double* p;
};

void powerOfTwoSizes(benchmark::internal::Benchmark* b)
{
    for (int64_t k : {16, 17, 18})
        b->Arg(int64_t(1) << k);
}
} // namespace

// Ours: the full N-bin spectrum (scale 0.5) and back, scaled 1/N.
static void RealFFTMacForwardInverse(benchmark::State& state)
{
    const unsigned int N = static_cast<unsigned int>(state.range(0));
    const auto x = signal(N, 1);
    std::vector<kel::Complex<double>> X(N);
    std::vector<double> y(N);
    kel::RealFFTMac<double> fft(N);
    for (auto _ : state)
    {
        fft.fft(X.data(), x.data(), 0.5);
        fft.ifft(y.data(), X.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(RealFFTMacForwardInverse)->Apply(powerOfTwoSizes)->Unit(benchmark::kMicrosecond);

// FFTW called directly: r2c into the half spectrum, c2r back, scaled 1/N.
static void FftwForwardInverse(benchmark::State& state)
{
    const int N = static_cast<int>(state.range(0));
    const auto x0 = signal(N, 1);
    FftwArray x(N), y(N), X(2 * (N / 2 + 1));
    std::copy(x0.begin(), x0.end(), x.p);
    auto* spectrum = reinterpret_cast<fftw_complex*>(X.p);
    fftw_plan forward = fftw_plan_dft_r2c_1d(N, x.p, spectrum, FFTW_ESTIMATE);
    fftw_plan inverse = fftw_plan_dft_c2r_1d(N, spectrum, y.p, FFTW_ESTIMATE);
    const double scale = 1.0 / N;
    for (auto _ : state)
    {
        fftw_execute(forward);
        fftw_execute(inverse);
        for (int i = 0; i < N; ++i)
            y.p[i] *= scale;
        benchmark::ClobberMemory();
    }
    fftw_destroy_plan(forward);
    fftw_destroy_plan(inverse);
}
BENCHMARK(FftwForwardInverse)->Apply(powerOfTwoSizes)->Unit(benchmark::kMicrosecond);

//==============================================================================
// The deconvolution of the calibration's default sweep: L = 131072 taps, 262143 samples.
namespace
{
constexpr unsigned int filterLength = 131072;
constexpr unsigned int inputLength = 262143;
} // namespace

static void FFTFilteringProcess(benchmark::State& state)
{
    const auto h = signal(filterLength, 2);
    const auto x = signal(inputLength, 3);
    std::vector<double> y(inputLength);
    kel::FFTFiltering<double> filtering(2);
    filtering.SetFilter(h.data(), filterLength, inputLength);
    for (auto _ : state)
    {
        filtering.Process(y.data(), x.data(), inputLength);
        benchmark::ClobberMemory();
    }
    state.counters["N"] = filtering.GetFFTSize();
    state.counters["hop"] = filtering.GetHopSize();
}
BENCHMARK(FFTFilteringProcess)->Unit(benchmark::kMillisecond);

// The same overlap-add written on FFTW directly, with the FFT size and hop our choice takes.
static void FftwOverlapAdd(benchmark::State& state)
{
    const auto h = signal(filterLength, 2);
    const auto x = signal(inputLength, 3);
    std::vector<double> y(inputLength);
    const int N = 262144;
    const int hop = N - static_cast<int>(filterLength - 1);
    const int bins = N / 2 + 1;
    FftwArray block(N), result(N), H(2 * bins), X(2 * bins);
    auto* Hc = reinterpret_cast<fftw_complex*>(H.p);
    auto* Xc = reinterpret_cast<fftw_complex*>(X.p);
    fftw_plan forward = fftw_plan_dft_r2c_1d(N, block.p, Xc, FFTW_ESTIMATE);
    fftw_plan inverse = fftw_plan_dft_c2r_1d(N, Xc, result.p, FFTW_ESTIMATE);
    std::copy(h.begin(), h.end(), block.p);
    fftw_execute_dft_r2c(forward, block.p, Hc);
    for (int k = 0; k < 2 * bins; ++k)
        H.p[k] /= N;
    for (auto _ : state)
    {
        std::fill(y.begin(), y.end(), 0.0);
        for (int s = 0; s < static_cast<int>(inputLength); s += hop)
        {
            const int count = std::min(hop, static_cast<int>(inputLength) - s);
            std::copy(x.begin() + s, x.begin() + s + count, block.p);
            std::fill(block.p + count, block.p + N, 0.0);
            fftw_execute(forward);
            for (int k = 0; k < bins; ++k)
            {
                const double re = Xc[k][0] * Hc[k][0] - Xc[k][1] * Hc[k][1];
                const double im = Xc[k][0] * Hc[k][1] + Xc[k][1] * Hc[k][0];
                Xc[k][0] = re;
                Xc[k][1] = im;
            }
            fftw_execute(inverse);
            const int out = std::min(N, static_cast<int>(inputLength) - s);
            for (int i = 0; i < out; ++i)
                y[s + i] += result.p[i];
        }
        benchmark::ClobberMemory();
    }
    fftw_destroy_plan(forward);
    fftw_destroy_plan(inverse);
}
BENCHMARK(FftwOverlapAdd)->Unit(benchmark::kMillisecond);

// scipy.signal.fftconvolve of the same sizes, timed by Python in the same run (its own figure
// per call is reported as the iteration time).
static void ScipyFftconvolve(benchmark::State& state)
{
    const char* script =
        "import timeit, numpy as np, scipy.signal as s\n"
        "rng = np.random.default_rng(1)\n"
        "h = rng.uniform(-1, 1, 131072); x = rng.uniform(-1, 1, 262143)\n"
        "s.fftconvolve(x, h)\n"
        "print(min(timeit.repeat(lambda: s.fftconvolve(x, h)[:262143], number=1, repeat=20)))\n";
    const std::string command = std::string("/usr/bin/python3 -c '") + script + "'";
    double seconds = -1;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        if (std::fscanf(pipe, "%lf", &seconds) != 1)
            seconds = -1;
        pclose(pipe);
    }
    if (seconds < 0)
    {
        state.SkipWithError("python3 with scipy is not available");
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(seconds);
}
BENCHMARK(ScipyFftconvolve)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
