/*
 * Counts the process's heap use and each thread's allocations by replacing the C allocation
 * functions and the global operator new and delete, and prepares recorded measurements for
 * benchmarks. An operator new goes through allocate, whose std::malloc call lands in the malloc
 * defined here, so it adds to the byte totals and once to the thread's count. A direct malloc adds
 * to the count alone. Byte totals are atomics shared by the threads, while the allocation count is
 * thread-local and needs no locking.
 */
#include "MeasurementBenchSupport.h"

#include "dsp/KelAudioBuffer.h"
#include "osc/KelOscMessage.h"

#include <malloc.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

// Live and peak heap bytes of the whole process (operator new and delete), and the allocations
// of each thread counted at the C library's level (malloc and its kin, operator new included).
extern "C" {
// The C library's own entry points: the replacements below forward to them, since calling malloc
// from inside malloc would recurse without end.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace
{
std::atomic<long long> liveBytes{0};
std::atomic<long long> peakBytes{0};
thread_local long allocationsOfThisThread = 0;

void* allocate(std::size_t size)
{
    // A request for zero bytes takes one, so a null result can only mean failure.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr)
        throw std::bad_alloc();
    // The usable size is counted, not the requested one, because release can read the same figure
    // back from the block and subtract exactly what was added.
    const long long live = liveBytes += static_cast<long long>(malloc_usable_size(p));
    long long peak = peakBytes.load();
    // A failed exchange reloads peak with the value another thread stored, so the loop ends once
    // this total is stored or a higher one stands.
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

extern "C" {
void* malloc(std::size_t size)
{
    ++allocationsOfThisThread;
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size)
{
    ++allocationsOfThisThread;
    return __libc_calloc(count, size);
}

void* realloc(void* p, std::size_t size)
{
    ++allocationsOfThisThread;
    return __libc_realloc(p, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    ++allocationsOfThisThread;
    return __libc_memalign(alignment, size);
}

void* memalign(std::size_t alignment, std::size_t size)
{
    ++allocationsOfThisThread;
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** p, std::size_t alignment, std::size_t size)
{
    // With 8-byte pointers, 4 fails the first test; 24 passes it but fails the second, as 24 & 23
    // is 16. A rejected call is not counted and leaves *p untouched.
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    ++allocationsOfThisThread;
    *p = __libc_memalign(alignment, size);
    return *p == nullptr ? ENOMEM : 0;
}
}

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

namespace measurement_bench
{
long long LiveHeapBytes() noexcept
{
    return liveBytes.load();
}

long long PeakHeapBytes() noexcept
{
    return peakBytes.load();
}

void ResetPeakHeap() noexcept
{
    // The peak restarts from the live bytes, not from zero, so the peak less the live bytes at the
    // reset is the extra heap held since.
    peakBytes = liveBytes.load();
}

long AllocationsOfThisThread() noexcept
{
    return allocationsOfThisThread;
}

double ThreadCpuSeconds() noexcept
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void WaitIdle(const Vorn::SweepMeasurement& m)
{
    m.GetDeconvolver().WaitForWork();
    while (m.IsBusy())
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

std::unique_ptr<Vorn::SweepMeasurement> RecordedMeasurement(unsigned int order, unsigned int block)
{
    auto m = std::make_unique<Vorn::SweepMeasurement>(1, 1);
    m->Configure(48000.0, block, true);
    m->SetSequenceOrder(order);
    kel::OscMessage mode{kel::OscAddressPattern("/options/mode")};
    mode.Add(kel::String("test"));
    m->ProcessMessage(mode, kel::MessageFlag());
    kel::OscMessage loop{kel::OscAddressPattern("/options/loop")};
    loop.Add(false);
    m->ProcessMessage(loop, kel::MessageFlag());
    std::vector<short> counts{1, 1};
    m->SetInletsAndOutletsStatus(counts.data(), false);
    kel::AudioBuffer<float> out(1, block);
    kel::AudioBuffer<float> in(1, block);
    std::vector<float> played;
    m->StartMeasurement();
    // This loop takes the place of the audio host: it calls Perform until the recording ends,
    // feeding back what earlier blocks played.
    while (m->IsStartPending() || m->IsMeasuring())
    {
        for (unsigned int s = 0; s < block; ++s)
        {
            // At 512 samples a block, the second block's s = 88 gives t = 600 and hears played[0]
            // at half level. The block must not exceed 600 samples, or t - 600 would reach output
            // that has not been played yet.
            const size_t t = played.size() + s;
            in.GetWritePointer(0)[s] = t >= 600 ? 0.5f * played[t - 600] : 0.0f;
        }
        m->Perform(out, in);
        played.insert(played.end(), out.GetReadPointer(0), out.GetReadPointer(0) + block);
    }
    WaitIdle(*m);
    return m;
}

void Orders(benchmark::internal::Benchmark* b)
{
    b->ArgName("order");
    for (int64_t order = 12; order <= 22; ++order)
        b->Arg(order);
}
} // namespace measurement_bench
