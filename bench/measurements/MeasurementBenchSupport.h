#pragma once

#include "measurements/VornSweepMeasurement.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace measurement_bench
{
constexpr unsigned int blockSize = 512;

/** Heap bytes held by the whole process now, and the most held since the last ResetPeak
    (counted by this executable's operator new and delete). */
long long LiveHeapBytes() noexcept;
long long PeakHeapBytes() noexcept;
void ResetPeakHeap() noexcept;
/** How many times this thread has allocated from the C library (malloc, calloc, realloc, the
    aligned forms; operator new included). */
long AllocationsOfThisThread() noexcept;

/** CPU seconds this thread has spent so far. */
double ThreadCpuSeconds() noexcept;

/** Waits for the deconvolution's work to end (woken by it, no polling); the measurement is then
    idle in test mode without loop (the poll after it is only a safeguard). */
void WaitIdle(const Vorn::SweepMeasurement& m);

/** A measurement of the order in test mode without loop (nothing saved), blocks of the size at
    48 kHz, after one recording of its own sweep heard 600 samples later (deconvolved: warm). */
std::unique_ptr<Vorn::SweepMeasurement> RecordedMeasurement(unsigned int order, unsigned int block = blockSize);

/** Orders 12, 13 .. 22. */
void Orders(benchmark::internal::Benchmark* b);
} // namespace measurement_bench
