// Every array kernel against a plain loop and Eigen built for this machine, at four sizes, with
// memcpy and memset of the same bytes as the memory-bandwidth references. Names read
// <kernel>/<ours|loop|eigen>/<count>; run with --benchmark_enable_random_interleaving=true and
// repetitions (for example --benchmark_repetitions=20 --benchmark_min_time=0.02) to interleave
// the three and to get the "min" statistic.

#include "ArrayReference.h"

#include "math/KelArray.h"
#include "math/KelArrayKernels.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using kel::Array;

namespace
{
const reference::Kernels& ours()
{
    // The gains avoid the shortcut values 0, 1 and -1, so every multiplication is measured.
    static const reference::Kernels kernels = {
        [](const float* x, uint64_t n) { return Array::GetIndexOfMinimumValue(x, n); },
        [](const float* a, const float* b, uint64_t n) { return Array::DotProd(a, b, n); },
        [](const double* a, const double* b, uint64_t n) { return Array::DotProd(a, b, n); },
        [](double* x, double c, uint64_t n) { Array::Add(x, c, n); },
        [](float* x, const float* y, uint64_t n) { Array::Mul(x, y, n); },
        [](double* x, const double* y, uint64_t n) { Array::Mul(x, y, n); },
        [](float* x, float c, uint64_t n) { Array::Mul(x, c, n); },
        [](double* x, double c, uint64_t n) { Array::Mul(x, c, n); },
        [](float* d, const float* s, float c, uint64_t n) { Array::Mul(d, s, c, n); },
        [](double* d, const double* s, double c, uint64_t n) { Array::Mul(d, s, c, n); },
        [](float* x, float v, uint64_t n) { Array::Fill(x, v, n); },
        [](double* x, double v, uint64_t n) { Array::Fill(x, v, n); },
        [](const float* x, uint64_t n) { return Array::GetMaximumValue(x, n); },
        [](const double* x, uint64_t n) { return Array::GetMaximumValue(x, n); },
        [](const float* x, uint64_t n) { return Array::MaximumMagnitude(x, n); },
        [](const double* x, uint64_t n) { return Array::MeanValue(x, n); },
        [](double* y, const double* x, uint64_t n) { Array::Sin(y, x, n); },
        [](double* y, const double* x, uint64_t n) { Array::Cos(y, x, n); },
        [](float* d, const double* s, uint64_t n) { Array::DoubleToSingle(d, s, n); },
        [](double* d, const float* s, uint64_t n) { Array::SingleToDouble(d, s, n); },
        [](kel::Complex<double>* x, double v, uint64_t n) { Array::FillRealPart(x, v, n); },
        [](double* d, const double* s, uint64_t count, uint64_t n) { Array::ZeroPad<double, double>(d, s, count, n); },
    };
    return kernels;
}

/** The runs one measurement works on; inputs keep their magnitude however often a kernel runs. */
struct Runs
{
    explicit Runs(size_t n) : n(n), af(n), bf(n), df(n), ad(n), bd(n), dd(n), complex(n)
    {
        for (size_t i = 0; i < n; ++i)
        {
            const double v = 0.001 * static_cast<double>((i * 7919) % 1000) - 0.5;
            const double sign = (i & 1) != 0 ? -1.0 : 1.0;
            af[i] = static_cast<float>(v);
            ad[i] = v;
            bf[i] = static_cast<float>(sign);
            bd[i] = sign;
        }
    }

    size_t n;
    std::vector<float> af, bf, df;
    std::vector<double> ad, bd, dd;
    std::vector<kel::Complex<double>> complex;
};

struct Case
{
    const char* name;
    size_t bytesPerValue; // bytes read and written per value, for the rate column
    void (*run)(const reference::Kernels& k, Runs& r);
};

const Case cases[] = {
    {"IndexOfMinimum<float>", 4,
     [](const reference::Kernels& k, Runs& r) { benchmark::DoNotOptimize(k.indexOfMinimum(r.af.data(), r.n)); }},
    {"DotProd<float>", 8,
     [](const reference::Kernels& k, Runs& r) { benchmark::DoNotOptimize(k.dotF(r.af.data(), r.bf.data(), r.n)); }},
    {"DotProd<double>", 16,
     [](const reference::Kernels& k, Runs& r) { benchmark::DoNotOptimize(k.dotD(r.ad.data(), r.bd.data(), r.n)); }},
    {"AddScalar<double>", 16, [](const reference::Kernels& k, Runs& r) { k.addD(r.dd.data(), 0.25, r.n); }},
    {"MulElements<float>", 12, [](const reference::Kernels& k, Runs& r) { k.mulElementsF(r.af.data(), r.bf.data(), r.n); }},
    {"MulElements<double>", 24,
     [](const reference::Kernels& k, Runs& r) { k.mulElementsD(r.ad.data(), r.bd.data(), r.n); }},
    {"MulScalarInPlace<float>", 8, [](const reference::Kernels& k, Runs& r) { k.scaleInPlaceF(r.af.data(), -1.0000001f, r.n); }},
    {"MulScalarInPlace<double>", 16,
     [](const reference::Kernels& k, Runs& r) { k.scaleInPlaceD(r.ad.data(), -1.0000001, r.n); }},
    {"MulScalarCopy<float>", 8, [](const reference::Kernels& k, Runs& r) { k.scaleCopyF(r.df.data(), r.af.data(), 0.5f, r.n); }},
    {"MulScalarCopy<double>", 16,
     [](const reference::Kernels& k, Runs& r) { k.scaleCopyD(r.dd.data(), r.ad.data(), 0.5, r.n); }},
    {"Fill<float>", 4, [](const reference::Kernels& k, Runs& r) { k.fillF(r.df.data(), 0.25f, r.n); }},
    {"Fill<double>", 8, [](const reference::Kernels& k, Runs& r) { k.fillD(r.dd.data(), 0.25, r.n); }},
    {"Maximum<float>", 4, [](const reference::Kernels& k, Runs& r) { benchmark::DoNotOptimize(k.maxF(r.af.data(), r.n)); }},
    {"Maximum<double>", 8, [](const reference::Kernels& k, Runs& r) { benchmark::DoNotOptimize(k.maxD(r.ad.data(), r.n)); }},
    {"MaximumMagnitude<float>", 4,
     [](const reference::Kernels& k, Runs& r) { benchmark::DoNotOptimize(k.maxMagnitudeF(r.af.data(), r.n)); }},
    {"Mean<double>", 8, [](const reference::Kernels& k, Runs& r) { benchmark::DoNotOptimize(k.meanD(r.ad.data(), r.n)); }},
    {"Sin<double>", 16, [](const reference::Kernels& k, Runs& r) { k.sinD(r.dd.data(), r.ad.data(), r.n); }},
    {"Cos<double>", 16, [](const reference::Kernels& k, Runs& r) { k.cosD(r.dd.data(), r.ad.data(), r.n); }},
    {"DoubleToSingle", 12, [](const reference::Kernels& k, Runs& r) { k.doubleToSingle(r.df.data(), r.ad.data(), r.n); }},
    {"SingleToDouble", 12, [](const reference::Kernels& k, Runs& r) { k.singleToDouble(r.dd.data(), r.af.data(), r.n); }},
    {"FillRealPart", 16, [](const reference::Kernels& k, Runs& r) { k.fillRealPart(r.complex.data(), 0.25, r.n); }},
    {"ZeroPad<double>", 12,
     [](const reference::Kernels& k, Runs& r) { k.zeroPad(r.dd.data(), r.ad.data(), r.n / 2, r.n); }},
};

/** A case measured with one set of kernels; with an instruction set put in use first, if forced. */
void measure(benchmark::State& state, const Case& c, const reference::Kernels& kernels, bool force,
             kel::ArrayInstructionSet set)
{
    if (force)
        kel::ArrayKernels::Use(set);
    Runs runs(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
    {
        c.run(kernels, runs);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * static_cast<int64_t>(c.bytesPerValue));
    kel::ArrayKernels::Use(kel::ArrayKernels::Best());
}

/** Copying and setting n doubles: the bandwidth the kernels meet at the larger sizes. */
void measureMemcpy(benchmark::State& state)
{
    Runs runs(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
    {
        std::memcpy(runs.dd.data(), runs.ad.data(), runs.n * sizeof(double));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * 16);
}

void measureMemset(benchmark::State& state)
{
    Runs runs(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
    {
        std::memset(runs.dd.data(), 0, runs.n * sizeof(double));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * 8);
}

/** The four sizes, and the fastest repetition: on a shared machine the least disturbed one. */
void sizes(benchmark::internal::Benchmark* b)
{
    for (int64_t n : {64, 512, 4096, 1 << 17})
        b->Arg(n);
    b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

const bool registered = [] {
    benchmark::RegisterBenchmark("Memcpy<double>", measureMemcpy)->Apply(sizes);
    benchmark::RegisterBenchmark("Memset<double>", measureMemset)->Apply(sizes);
    // ours: the kernels Array chooses; avx2 and baseline: narrower sets, forced where this
    // processor runs them and Array would not choose them anyway.
    using kel::ArrayInstructionSet;
    using kel::ArrayKernels;
    struct Variant
    {
        const char* name;
        const reference::Kernels& kernels;
        bool force;
        ArrayInstructionSet set;
    };
    std::vector<Variant> variants = {{"ours", ours(), false, ArrayInstructionSet::Baseline}};
    for (const auto& [name, set] : {std::pair{"avx2", ArrayInstructionSet::Avx2}, std::pair{"baseline", ArrayInstructionSet::Baseline}})
        if (ArrayKernels::Best() != set && ArrayKernels::Find(set) != nullptr)
            variants.push_back({name, ours(), true, set});
    variants.push_back({"loop", reference::Loops(), false, ArrayInstructionSet::Baseline});
    variants.push_back({"eigen", reference::Eigen(), false, ArrayInstructionSet::Baseline});
    for (const Case& c : cases)
        for (const auto& v : variants)
            benchmark::RegisterBenchmark((std::string(c.name) + "/" + v.name).c_str(), measure, c, v.kernels, v.force, v.set)
                ->Apply(sizes);
    return true;
}();
} // namespace
