#include "MeasurementBenchSupport.h"
#include "SweepDeconvolutionBenchAccess.h"

#include "measurements/VornArrivalJudge.h"
#include "measurements/VornSweepMeasurement.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

// The deconvolution of one recording (order 12 .. 22, one input, P = L) against references
// written on FFTW directly, both sides warm (buffers made and touched before the timed loop),
// CPU time of the whole process beside wall time:
// - Deconvolve: ours on its thread (start, convolution, levels, arrival on the smoothed response,
//   the extension past the window for the judgement, end), back to back; DeconvolveAfterAPause:
//   the same with the worker asleep before each call, as in a calibration (one call per
//   loudspeaker, a sweep and a pause apart); DeconvolveAndJudge: Deconvolve, then the response
//   judged with its extension, as the calibration does when the deconvolution ends.
// - DeconvolveWithFftw: the whole linear convolution of one period with the 2L-sample inverse as
//   one real transform of N = 4L points: three transforms per call, the inverse's among them.
// - DeconvolveWithFftwKeepingTheInverse: the inverse's spectrum kept between calls, as ours keeps
//   it: two transforms of N per call.
// - DeconvolveWithFftwKeepingTheInverseAndSmoothing: that, then the arrival as ours takes it (the
//   response's spectrum faded to 0 at f1 over 2L points: one more pair of 2L-point transforms,
//   and the threshold scan). Ours does the judgement's work on top of this.
// - DeconvolveWithFftwKeepingTheInverseSmoothingAndJudging: that, and the judgement's work as
//   ours does it: the convolution past the window (to its end) smoothed the same way in pieces
//   of 2L points that overlap by the smoothing's reach on either side (one more transform pair
//   when P = L), the window's smoothing put before it, then the period's end, the extension and
//   the response judged by ArrivalJudge itself (the judgement's rules are ours on both sides: the
//   reference differs in the transforms and the data moved around them). Before its timing, its
//   smoothed extension is checked against ours, sample by sample, and what it tells too.
namespace
{
using namespace measurement_bench;

void deconvolveOnce(Vorn::SweepMeasurement& m)
{
    m.Deconvolve();
    WaitIdle(m);
}

void Deconvolve(benchmark::State& state)
{
    auto m = RecordedMeasurement(static_cast<unsigned int>(state.range(0)));
    long long extra = 0;
    for (auto _ : state)
    {
        ResetPeakHeap();
        const long long before = LiveHeapBytes();
        deconvolveOnce(*m);
        extra = std::max(extra, PeakHeapBytes() - before);
    }
    // The most heap a call holds at once beyond what the measurement holds before it.
    state.counters["peakMiB"] = static_cast<double>(extra) / (1024.0 * 1024.0);
}

void DeconvolveAfterAPause(benchmark::State& state)
{
    auto m = RecordedMeasurement(static_cast<unsigned int>(state.range(0)));
    for (auto _ : state)
    {
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        state.ResumeTiming();
        deconvolveOnce(*m);
    }
}

void DeconvolveAndJudge(benchmark::State& state)
{
    auto m = RecordedMeasurement(static_cast<unsigned int>(state.range(0)));
    const Vorn::SweepDeconvolution& d = m->GetDeconvolver();
    const double f1 = m->GetGenerator().GetSweep().f1;
    const auto lobe = f1 > 0.0 ? static_cast<unsigned long>(std::ceil(m->GetSamplerate() / f1)) : 1UL;
    Vorn::ArrivalJudge judge;
    const auto judged = [&] {
        const kel::AudioBuffer<float>& responses = d.GetImpulseResponses();
        return judge.Judge(responses.GetReadPointer(0), responses.GetNumSamples(), d.GetTimesOfArrival()[0],
                           d.GetArrivalExtensions()[0], lobe);
    };
    benchmark::DoNotOptimize(judged());
    for (auto _ : state)
    {
        deconvolveOnce(*m);
        benchmark::DoNotOptimize(judged());
    }
}

/** One period of a recording, the inverse and the FFTW buffers and plans of the references. */
struct Reference
{
    explicit Reference(unsigned int order)
        : L(size_t(1) << order), P(L), m(RecordedMeasurement(order)), inverse(m->GetGenerator().GetInverseSamples()),
          recording(m->GetRecorder().GetReadPointer(0, blockSize)), response(std::min(L, P))
    {
        const size_t c = 3 * L + P - 1;
        while (N < c)
            N *= 2;
        x = fftw_alloc_real(N);
        h = fftw_alloc_real(N);
        X = fftw_alloc_complex(N / 2 + 1);
        H = fftw_alloc_complex(N / 2 + 1);
        forwardX = fftw_plan_dft_r2c_1d(static_cast<int>(N), x, X, FFTW_ESTIMATE);
        forwardH = fftw_plan_dft_r2c_1d(static_cast<int>(N), h, H, FFTW_ESTIMATE);
        backward = fftw_plan_dft_c2r_1d(static_cast<int>(N), X, x, FFTW_ESTIMATE);
        // The arrival's smoothing over 2L points, its weights kept as ours keeps them.
        t = fftw_alloc_real(2 * L);
        T = fftw_alloc_complex(L + 1);
        forwardT = fftw_plan_dft_r2c_1d(static_cast<int>(2 * L), t, T, FFTW_ESTIMATE);
        backwardT = fftw_plan_dft_c2r_1d(static_cast<int>(2 * L), T, t, FFTW_ESTIMATE);
        const double f1 = m->GetGenerator().GetSweep().f1;
        const double binWidth = 48000.0 / static_cast<double>(2 * L);
        weights.resize(L + 1);
        for (size_t k = 0; k <= L; ++k)
        {
            const double f = static_cast<double>(k) * binWidth;
            const double w = f <= f1 ? std::cos(3.14159265358979323846 * f / (2.0 * f1)) : 0.0;
            weights[k] = w * w;
        }
        // The judgement's smoothing past the window: its lobe, its reach (16 lobes, at most an
        // eighth of the transform) and the raw samples a piece keeps for the next.
        lobe = f1 > 0.0 ? static_cast<size_t>(std::max(std::ceil(48000.0 / f1), 1.0)) : 1;
        reach = std::min(16 * lobe, 2 * L / 8);
        rawBeforePiece.resize(reach);
    }

    ~Reference()
    {
        for (fftw_plan p : {forwardX, forwardH, backward, forwardT, backwardT})
            fftw_destroy_plan(p);
        for (void* p : {static_cast<void*>(x), static_cast<void*>(h), static_cast<void*>(X), static_cast<void*>(H),
                        static_cast<void*>(t), static_cast<void*>(T)})
            fftw_free(p);
    }

    void inverseSpectrum()
    {
        std::fill(h, h + N, 0.0);
        std::copy(inverse.begin(), inverse.end(), h);
        fftw_execute(forwardH);
    }

    /** The response: samples 2L on of the convolution, as floats. */
    void convolve()
    {
        std::fill(x, x + N, 0.0);
        std::copy(recording, recording + L + P, x);
        fftw_execute(forwardX);
        const double scale = 1.0 / static_cast<double>(N);
        for (size_t k = 0; k <= N / 2; ++k)
        {
            const double re = X[k][0] * H[k][0] - X[k][1] * H[k][1];
            const double im = X[k][0] * H[k][1] + X[k][1] * H[k][0];
            X[k][0] = re * scale;
            X[k][1] = im * scale;
        }
        fftw_execute(backward);
        for (size_t i = 0; i < response.size(); ++i)
            response[i] = static_cast<float>(x[2 * L + i]);
        benchmark::DoNotOptimize(response.data());
    }

    /** The 2L samples of t smoothed in place. */
    void smooth()
    {
        fftw_execute(forwardT);
        const double scale = 1.0 / static_cast<double>(2 * L);
        for (size_t k = 0; k <= L; ++k)
        {
            T[k][0] *= scale * weights[k];
            T[k][1] *= scale * weights[k];
        }
        fftw_execute(backwardT);
    }

    /** The arrival on the smoothed response. */
    size_t arrival()
    {
        const size_t n = response.size();
        std::copy(response.begin(), response.end(), t);
        std::fill(t + n, t + 2 * L, 0.0);
        smooth();
        double peak = 0.0;
        for (size_t i = 0; i < n; ++i)
            peak = std::max(peak, std::abs(t[i]));
        const double threshold = peak * static_cast<double>(std::pow(10.0f, -0.9f));
        for (size_t j = 0; j < n; ++j)
            if (std::abs(t[j]) > threshold)
                return j;
        return 0;
    }

    /** The convolution from time zero to its end (x from 2L on) smoothed in place from reach
        samples before the window's end, in pieces of 2L - 2 reach samples, each transformed with
        reach raw samples on either side; returns where the smoothed samples begin. */
    size_t smoothPastWindow()
    {
        double* e = x + 2 * L;
        const size_t n = extensionLength();
        const size_t window = response.size();
        const size_t from = window > reach ? window - reach : 0;
        const size_t step = 2 * L - 2 * reach;
        for (size_t start = from; start < n; start += step)
        {
            const size_t count = std::min(step, n - start);
            const size_t before = std::min(reach, start);
            const double* raw = start == from ? e + start - before : rawBeforePiece.data() + reach - before;
            std::fill(t, t + (reach - before), 0.0);
            std::copy(raw, raw + before, t + (reach - before));
            const size_t after = std::min(count + reach, n - start);
            std::copy(e + start, e + start + after, t + reach);
            std::fill(t + reach + after, t + 2 * L, 0.0);
            if (start + count < n)
                std::copy(e + start + count - reach, e + start + count, rawBeforePiece.data());
            smooth();
            std::copy(t + reach, t + reach + count, e + start);
        }
        return from;
    }

    /** The arrival, the response judged on the smoothed convolution past the window. */
    Vorn::ArrivalJudge::Verdict arrivalJudged()
    {
        const size_t stitch = smoothPastWindow();
        const size_t found = arrival();
        double* e = x + 2 * L;
        std::copy(t, t + stitch, e);
        // The smoothed peak of a whole sweep of amplitude 1, made on each call as ours makes it.
        double sum = 0.0;
        for (size_t k = 0; k <= L && weights[k] > 0.0; ++k)
            sum += k == 0 || k == L ? weights[k] : 2.0 * weights[k];
        const double unitPeak = sum / static_cast<double>(2 * L);
        const double cut = Vorn::ArrivalJudge::SoundAtPeriodEnd(recording, static_cast<unsigned long>(L + P));
        const Vorn::ArrivalJudge::Extension extension =
            Vorn::ArrivalJudge::Extend(e, static_cast<unsigned long>(extensionLength()),
                                       static_cast<unsigned long>(response.size()), lobe, cut, unitPeak);
        judged = extension;
        judgedArrival = found;
        return judge.Judge(response.data(), static_cast<unsigned long>(response.size()), found, extension, lobe);
    }

    /** The reference reads what ours reads: the same window and arrival, the smoothed extension
        within 10^-12 of its peak (the transforms are FFTW's on both sides) and what it tells. */
    bool readsAsOurs() const
    {
        const Vorn::SweepDeconvolutionBenchAccess access(*m);
        if (access.GetExtensionLength() != extensionLength())
            return false;
        const double* ours = access.SmoothedExtension();
        const double* e = x + 2 * L;
        double peak = 0.0;
        double departure = 0.0;
        for (size_t i = 0; i < extensionLength(); ++i)
        {
            peak = std::max(peak, std::abs(ours[i]));
            departure = std::max(departure, std::abs(ours[i] - e[i]));
        }
        const Vorn::SweepDeconvolution& d = m->GetDeconvolver();
        const Vorn::ArrivalJudge::Extension& told = d.GetArrivalExtensions()[0];
        return departure <= 1e-12 * peak && d.GetImpulseResponses().GetNumSamples() == response.size()
               && d.GetTimesOfArrival()[0] == judgedArrival && told.arrival == judged.arrival
               && told.loudest == judged.loudest && told.lastSound == judged.lastSound
               && told.arrivalStandsOut == judged.arrivalStandsOut
               && told.loudestApartPastWindow == judged.loudestApartPastWindow
               && told.readOnACutSound == judged.readOnACutSound;
    }

    /** From time zero to the convolution's end: 3L + P - 1 - 2L samples. */
    size_t extensionLength() const { return L + P - 1; }

    size_t L;
    size_t P;
    size_t lobe = 1;
    size_t reach = 0;
    std::vector<double> rawBeforePiece;
    Vorn::ArrivalJudge judge;
    Vorn::ArrivalJudge::Extension judged;
    size_t judgedArrival = 0;
    size_t N = 1;
    std::unique_ptr<Vorn::SweepMeasurement> m;
    const kel::Vector<double>& inverse;
    const float* recording;
    std::vector<float> response;
    std::vector<double> weights;
    double* x = nullptr;
    double* h = nullptr;
    double* t = nullptr;
    fftw_complex* X = nullptr;
    fftw_complex* H = nullptr;
    fftw_complex* T = nullptr;
    fftw_plan forwardX, forwardH, backward, forwardT, backwardT;
};

void DeconvolveWithFftw(benchmark::State& state)
{
    Reference r(static_cast<unsigned int>(state.range(0)));
    r.inverseSpectrum();
    r.convolve();
    for (auto _ : state)
    {
        r.inverseSpectrum();
        r.convolve();
    }
}

void DeconvolveWithFftwKeepingTheInverse(benchmark::State& state)
{
    Reference r(static_cast<unsigned int>(state.range(0)));
    r.inverseSpectrum();
    r.convolve();
    for (auto _ : state)
        r.convolve();
}

void DeconvolveWithFftwKeepingTheInverseAndSmoothing(benchmark::State& state)
{
    Reference r(static_cast<unsigned int>(state.range(0)));
    r.inverseSpectrum();
    r.convolve();
    benchmark::DoNotOptimize(r.arrival());
    for (auto _ : state)
    {
        r.convolve();
        benchmark::DoNotOptimize(r.arrival());
    }
}

void DeconvolveWithFftwKeepingTheInverseSmoothingAndJudging(benchmark::State& state)
{
    Reference r(static_cast<unsigned int>(state.range(0)));
    r.inverseSpectrum();
    r.convolve();
    benchmark::DoNotOptimize(r.arrivalJudged());
    if (!r.readsAsOurs())
        state.SkipWithError("the reference's extension differs from ours");
    for (auto _ : state)
    {
        r.convolve();
        benchmark::DoNotOptimize(r.arrivalJudged());
    }
}
} // namespace

BENCHMARK(Deconvolve)->Apply(Orders)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(DeconvolveAfterAPause)->Apply(Orders)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(DeconvolveWithFftw)->Apply(Orders)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(DeconvolveWithFftwKeepingTheInverse)
    ->Apply(Orders)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(DeconvolveWithFftwKeepingTheInverseAndSmoothing)
    ->Apply(Orders)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(DeconvolveAndJudge)->Apply(Orders)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(DeconvolveWithFftwKeepingTheInverseSmoothingAndJudging)
    ->Apply(Orders)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
