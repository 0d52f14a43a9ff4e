#include "math/KelArray.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using kel::Array;

namespace
{
template <typename T>
std::vector<T> ramp(size_t n)
{
    std::vector<T> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<T>(0.001 * static_cast<double>(i % 1000) - 0.5);
    return v;
}

void sizes(benchmark::internal::Benchmark* b)
{
    for (int64_t n : {64, 512, 4096, 1 << 17})
        b->Arg(n);
}

/** Bytes written (and read) per run of n values, for the rate column. */
void account(benchmark::State& state, size_t bytesPerValue)
{
    state.SetBytesProcessed(state.iterations() * state.range(0) * static_cast<int64_t>(bytesPerValue));
}
} // namespace

// Baseline: copying the same number of doubles.
static void MemcpyDouble(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    const auto s = ramp<double>(n);
    std::vector<double> d(n);
    for (auto _ : state)
    {
        std::memcpy(d.data(), s.data(), n * sizeof(double));
        benchmark::ClobberMemory();
    }
    account(state, sizeof(double));
}
BENCHMARK(MemcpyDouble)->Apply(sizes);

static void MulScalarInPlaceDouble(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    auto x = ramp<double>(n);
    for (auto _ : state)
    {
        Array::Mul(x.data(), 0.999, n);
        benchmark::ClobberMemory();
    }
    account(state, sizeof(double));
}
BENCHMARK(MulScalarInPlaceDouble)->Apply(sizes);

static void MulScalarCopyFloat(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    const auto s = ramp<float>(n);
    std::vector<float> d(n);
    for (auto _ : state)
    {
        Array::Mul(d.data(), s.data(), 0.5f, n);
        benchmark::ClobberMemory();
    }
    account(state, sizeof(float));
}
BENCHMARK(MulScalarCopyFloat)->Apply(sizes);

static void MulElementsDouble(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    auto x = ramp<double>(n);
    const auto y = ramp<double>(n);
    for (auto _ : state)
    {
        Array::Mul(x.data(), y.data(), n);
        benchmark::ClobberMemory();
    }
    account(state, sizeof(double));
}
BENCHMARK(MulElementsDouble)->Apply(sizes);

static void FillDouble(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    std::vector<double> x(n);
    for (auto _ : state)
    {
        Array::Fill(x.data(), 0.25, n);
        benchmark::ClobberMemory();
    }
    account(state, sizeof(double));
}
BENCHMARK(FillDouble)->Apply(sizes);

template <typename T>
static void DotProd(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    const auto a = ramp<T>(n);
    const auto b = ramp<T>(n);
    for (auto _ : state)
        benchmark::DoNotOptimize(Array::DotProd(a.data(), b.data(), n));
    account(state, sizeof(T));
}
BENCHMARK_TEMPLATE(DotProd, float)->Apply(sizes);
BENCHMARK_TEMPLATE(DotProd, double)->Apply(sizes);

static void DoubleToSingle(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    const auto s = ramp<double>(n);
    std::vector<float> d(n);
    for (auto _ : state)
    {
        Array::DoubleToSingle(d.data(), s.data(), n);
        benchmark::ClobberMemory();
    }
    account(state, sizeof(double));
}
BENCHMARK(DoubleToSingle)->Apply(sizes);
