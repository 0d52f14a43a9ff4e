#include "measurements/VornSweepMeasurement.h"

#include "dsp/KelAudioBuffer.h"
#include "osc/KelOscBundle.h"
#include "osc/KelOscMessage.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <thread>
#include <vector>

// Live and peak heap bytes of the whole process, and the allocations of each thread.
namespace
{
std::atomic<long long> liveBytes{0};
std::atomic<long long> peakBytes{0};
thread_local long allocationsOfThisThread = 0;

void* allocate(std::size_t size)
{
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr)
        throw std::bad_alloc();
    ++allocationsOfThisThread;
    const long long live = liveBytes += static_cast<long long>(malloc_usable_size(p));
    long long peak = peakBytes.load();
    while (live > peak && !peakBytes.compare_exchange_weak(peak, live))
    {
    }
    return p;
}

void release(void* p) noexcept
{
    if (p == nullptr)
        return;
    liveBytes -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}
} // namespace

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void operator delete(void* p) noexcept
{
    release(p);
}
void operator delete[](void* p) noexcept
{
    release(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    release(p);
}

namespace
{
constexpr unsigned int blockSize = 512;

/** Waits for the deconvolution thread's work to end (woken by it, no polling); the measurement is
    then idle in test mode without loop (the poll after it is only a safeguard). */
void waitIdle(const Vorn::SweepMeasurement& m)
{
    m.GetDeconvolver().WaitForWork();
    while (m.IsBusy())
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

/** A measurement of the order in test mode without loop (nothing saved), after one recording
    of its own sweep heard 600 samples later. */
std::unique_ptr<Vorn::SweepMeasurement> recordedMeasurement(unsigned int order)
{
    auto m = std::make_unique<Vorn::SweepMeasurement>(1, 1);
    m->Configure(48000.0, blockSize, true);
    m->SetSequenceOrder(order);
    for (const char* option : {"/options/mode", "/options/loop"})
    {
        kel::OscMessage message{kel::OscAddressPattern(option)};
        if (option[9] == 'm')
            message.Add(kel::String("test"));
        else
            message.Add(false);
        m->ProcessMessage(message, kel::MessageFlag());
    }
    std::vector<short> counts{1, 1};
    m->SetInletsAndOutletsStatus(counts.data(), false);
    kel::AudioBuffer<float> out(1, blockSize);
    kel::AudioBuffer<float> in(1, blockSize);
    std::vector<float> played;
    m->StartMeasurement();
    while (m->IsStartPending() || m->IsMeasuring())
    {
        for (unsigned int s = 0; s < blockSize; ++s)
        {
            const size_t t = played.size() + s;
            in.GetWritePointer(0)[s] = t >= 600 ? 0.5f * played[t - 600] : 0.0f;
        }
        m->Perform(out, in);
        played.insert(played.end(), out.GetReadPointer(0), out.GetReadPointer(0) + blockSize);
    }
    waitIdle(*m);
    return m;
}

void orders(benchmark::internal::Benchmark* b)
{
    for (int64_t order = 12; order <= 22; order += 2)
        b->Arg(order);
}
} // namespace

// The deconvolution of one recording on its thread (start, convolution, levels, arrival, end),
// and the most heap it holds at once beyond what the measurement holds before.
static void Deconvolve(benchmark::State& state)
{
    auto m = recordedMeasurement(static_cast<unsigned int>(state.range(0)));
    long long extra = 0;
    for (auto _ : state)
    {
        peakBytes = liveBytes.load();
        const long long before = liveBytes.load();
        m->Deconvolve();
        waitIdle(*m);
        extra = std::max(extra, peakBytes.load() - before);
    }
    state.counters["peakMiB"] = static_cast<double>(extra) / (1024.0 * 1024.0);
}
BENCHMARK(Deconvolve)->Apply(orders)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same convolution of one period with the 2L-sample inverse through FFTW: one real transform
// of the whole linear convolution (plans made beforehand), and its buffers' size.
static void DeconvolveWithFftw(benchmark::State& state)
{
    const auto order = static_cast<unsigned int>(state.range(0));
    const size_t L = size_t(1) << order;
    const size_t P = L;
    const size_t c = 3 * L + P - 1;
    size_t N = 1;
    while (N < c)
        N *= 2;
    auto m = recordedMeasurement(order);
    const kel::Vector<double>& inverse = m->GetGenerator().GetInverseSamples();
    const float* recording = m->GetRecorder().GetReadPointer(0, blockSize);

    double* x = fftw_alloc_real(N);
    double* h = fftw_alloc_real(N);
    fftw_complex* X = fftw_alloc_complex(N / 2 + 1);
    fftw_complex* H = fftw_alloc_complex(N / 2 + 1);
    const fftw_plan forwardX = fftw_plan_dft_r2c_1d(static_cast<int>(N), x, X, FFTW_ESTIMATE);
    const fftw_plan forwardH = fftw_plan_dft_r2c_1d(static_cast<int>(N), h, H, FFTW_ESTIMATE);
    const fftw_plan backward = fftw_plan_dft_c2r_1d(static_cast<int>(N), X, x, FFTW_ESTIMATE);
    std::vector<float> response(std::min(L, P));
    for (auto _ : state)
    {
        std::fill(x, x + N, 0.0);
        std::copy(recording, recording + L + P, x);
        std::fill(h, h + N, 0.0);
        std::copy(inverse.begin(), inverse.end(), h);
        fftw_execute(forwardX);
        fftw_execute(forwardH);
        for (size_t k = 0; k <= N / 2; ++k)
        {
            const double re = X[k][0] * H[k][0] - X[k][1] * H[k][1];
            const double im = X[k][0] * H[k][1] + X[k][1] * H[k][0];
            X[k][0] = re / static_cast<double>(N);
            X[k][1] = im / static_cast<double>(N);
        }
        fftw_execute(backward);
        for (size_t i = 0; i < response.size(); ++i)
            response[i] = static_cast<float>(x[2 * L + i]);
        benchmark::DoNotOptimize(response.data());
    }
    state.counters["peakMiB"] =
        static_cast<double>((2 * N + 2 * (N / 2 + 1) * 2) * sizeof(double)) / (1024.0 * 1024.0);
    fftw_destroy_plan(forwardX);
    fftw_destroy_plan(forwardH);
    fftw_destroy_plan(backward);
    fftw_free(x);
    fftw_free(h);
    fftw_free(X);
    fftw_free(H);
}
BENCHMARK(DeconvolveWithFftw)->Apply(orders)->Unit(benchmark::kMillisecond)->UseRealTime();

// The audio blocks of a measurement (order 16): the one that starts it, the steady ones and the
// one that ends the recording (and starts the thread); the worst of each, and the allocations
// of the steady blocks.
static void AudioBlocks(benchmark::State& state)
{
    auto m = recordedMeasurement(16);
    kel::AudioBuffer<float> out(1, blockSize);
    kel::AudioBuffer<float> in(1, blockSize);
    double worstStart = 0;
    double worstSteady = 0;
    double worstEnd = 0;
    long steadyAllocations = 0;
    for (auto _ : state)
    {
        m->StartMeasurement();
        bool first = true;
        while (m->IsStartPending() || m->IsMeasuring())
        {
            const long allocations = allocationsOfThisThread;
            const auto begin = std::chrono::steady_clock::now();
            m->Perform(out, in);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
            if (first)
                worstStart = std::max(worstStart, seconds);
            else if (!m->IsMeasuring())
                worstEnd = std::max(worstEnd, seconds);
            else
            {
                worstSteady = std::max(worstSteady, seconds);
                steadyAllocations += allocationsOfThisThread - allocations;
            }
            first = false;
        }
        waitIdle(*m);
    }
    state.counters["startBlockUs"] = worstStart * 1e6;
    state.counters["steadyBlockUs"] = worstSteady * 1e6;
    state.counters["endBlockUs"] = worstEnd * 1e6;
    state.counters["steadyAllocations"] = static_cast<double>(steadyAllocations);
}
BENCHMARK(AudioBlocks)->Unit(benchmark::kMillisecond)->Iterations(5);

// A recall carrying a changed "/sweep/order" (order - 1 and order in turn; with argument 3 at 1,
// also a changed "/sweep/f0" and "/sweep/f1") queued while the audio runs, then "/start": the
// worst block from the recall until the measurement plays (also apart: the block that applies the
// recall, and the later ones), how many blocks that took, and the allocations of those blocks per
// recall. Argument 2 at 1 keeps the path taken without the host's audio, where the recall is
// applied at once and the start block makes the sweep.
static void OrderRecall(benchmark::State& state)
{
    const auto order = static_cast<unsigned int>(state.range(0));
    const bool inTheStartBlock = state.range(1) != 0;
    const bool withFrequencies = state.range(2) != 0;
    auto m = recordedMeasurement(order);
    m->SetHostAudioRunning(!inTheStartBlock);
    kel::AudioBuffer<float> out(1, blockSize);
    kel::AudioBuffer<float> in(1, blockSize);
    const auto period = std::chrono::duration<double>(blockSize / 48000.0);
    double worst = 0;
    double worstRecall = 0;
    double worstAfterRecall = 0;
    long blocks = 0;
    long recalls = 0;
    long allocations = 0;
    unsigned int next = order - 1;
    for (auto _ : state)
    {
        kel::OscBundle recall;
        if (withFrequencies)
        {
            recall.AddNewMessage("/sweep/f0", next == order ? 0.0f : 50.0f);
            recall.AddNewMessage("/sweep/f1", next == order ? 20000.0f : 21000.0f);
        }
        recall.AddNewMessage("/sweep/order", static_cast<int>(next));
        recall.AddNewMessage("/options/basename", "recalled");
        m->ProcessOsc(recall, kel::MessageFlag(0), true);
        bool started = false;
        while (!m->IsMeasuring())
        {
            const long allocated = allocationsOfThisThread;
            const auto begin = std::chrono::steady_clock::now();
            m->Perform(out, in);
            const auto spent = std::chrono::steady_clock::now() - begin;
            allocations += allocationsOfThisThread - allocated;
            const double seconds = std::chrono::duration<double>(spent).count();
            worst = std::max(worst, seconds);
            (started ? worstAfterRecall : worstRecall) = std::max(started ? worstAfterRecall : worstRecall, seconds);
            ++blocks;
            if (!started)
            {
                m->StartMeasurement();
                started = true;
            }
            if (spent < period)
                std::this_thread::sleep_for(period - spent);
        }
        m->InterruptMeasurement();
        m->Perform(out, in);
        ++recalls;
        next = next == order ? order - 1 : order;
    }
    state.counters["worstBlockMs"] = worst * 1e3;
    state.counters["recallBlockMs"] = worstRecall * 1e3;
    state.counters["laterBlockMs"] = worstAfterRecall * 1e3;
    state.counters["blocksToStart"] = static_cast<double>(blocks) / static_cast<double>(recalls);
    state.counters["allocations"] = static_cast<double>(allocations) / static_cast<double>(recalls);
}
BENCHMARK(OrderRecall)
    ->ArgsProduct({{16, 22}, {1, 0}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4)
    ->UseRealTime();
