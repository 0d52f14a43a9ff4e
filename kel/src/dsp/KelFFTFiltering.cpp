#include "dsp/KelFFTFiltering.h"

#include "common/KelException.h"
#include "math/KelArray.h"
#include "memory/KelAllocations.h"

#include "VdspFft.h"

#include <algorithm>
#include <cmath>

namespace kel
{
namespace
{
/** The cost of one transform of 2^k points, k = 1 .. 24 (entry k - 1). */
constexpr uint32_t transformCosts[24] = {
    5,      10,     10,      11,      20,      33,       61,       127,      265,      644,      1431,      3197,
    7004,   16193,  32753,   77139,   227000,  693400,   2815500,  8595000,  14821000, 32053000, 75528000, 162820000,
};

constexpr uint64_t longestTabulatedFilter = uint64_t(1) << 24;


uint64_t nextPowerOfTwo(uint64_t n) noexcept
{
    uint64_t N = 1;
    while (N < n)
        N *= 2;
    return N;
}
} // namespace

template <typename T>
FFTFiltering<T>::FFTFiltering(unsigned int N)
{
    resize(N);
}

template <typename T>
FFTFiltering<T>::~FFTFiltering() = default;

template <typename T>
void FFTFiltering<T>::ChooseSizes(uint64_t L, uint64_t maxIn, uint64_t& fftSizeOut, uint64_t& hopSizeOut)
{
    if (L > longestTabulatedFilter)
    {
        // One block per announced input (at least one sample, so that every input advances).
        hopSizeOut = std::max<uint64_t>(maxIn, 1);
        fftSizeOut = nextPowerOfTwo((L - 1) + hopSizeOut);
        return;
    }
    if (L == longestTabulatedFilter)
    {
        // 2^24 points would leave a hop of one sample: one size up instead.
        fftSizeOut = longestTabulatedFilter * 2;
        hopSizeOut = fftSizeOut - (L - 1);
        return;
    }
    int k0 = 1;
    while ((uint64_t(1) << k0) <= L - 1)
        ++k0;
    int best = k0;
    uint64_t bestCost = UINT64_MAX;
    for (int k = k0; k <= 24; ++k)
    {
        const uint64_t hop = (uint64_t(1) << k) - (L - 1);
        const uint64_t blocks =
            static_cast<uint64_t>(std::llrint(std::ceil(static_cast<double>(maxIn) / static_cast<double>(hop))));
        const uint64_t cost = blocks * transformCosts[k - 1];
        if (cost < bestCost) // on equal costs the smaller size stays
        {
            bestCost = cost;
            best = k;
        }
    }
    fftSizeOut = static_cast<uint64_t>(std::exp2(best));
    hopSizeOut = fftSizeOut - (L - 1);
}

template <typename T>
void FFTFiltering<T>::resize(unsigned int N)
{
    // The buffers grow before the transform changes; a smaller size takes storage of its own
    // after (the larger one is let go): whatever fails, they hold at least the current size.
    const unsigned long bins = N / 2 + 1 + Allocations::CacheLineSpare<Complex<T>>;
    const unsigned long samples = N + Allocations::CacheLineSpare<T>;
    if (samples > blockBuffer.Size())
    {
        filterSpectrum.Resize(bins);
        blockSpectrum.Resize(bins);
        blockBuffer.Resize(samples);
    }
    transform.Prepare(N, "FFTFiltering");
    fftSize = N;
    blockBufferUsed = N;
    if (samples < blockBuffer.Size())
    {
        ComplexArray<T> filter, block;
        Vector<T> buffer;
        filter.Resize(bins);
        block.Resize(bins);
        buffer.Resize(samples);
        filterSpectrum.SwapWith(filter);
        blockSpectrum.SwapWith(block);
        blockBuffer.SwapWith(buffer);
    }
}

template <typename T>
T* FFTFiltering<T>::GetWorkSamples() noexcept
{
    blockBufferUsed = fftSize;
    return Allocations::OnCacheLine(blockBuffer.Data());
}

template <typename T>
Complex<T>* FFTFiltering<T>::GetWorkBins() noexcept
{
    return Allocations::OnCacheLine(blockSpectrum.Data());
}

template <typename T>
template <typename Input>
void FFTFiltering<T>::loadBlock(const Input* samples, unsigned long count)
{
    T* buffer = Allocations::OnCacheLine(blockBuffer.Data());
    std::copy(samples, samples + count, buffer);
    if (blockBufferUsed > count)
        std::fill(buffer + count, buffer + blockBufferUsed, T(0));
    blockBufferUsed = count;
}

template <typename T>
void FFTFiltering<T>::SetFilter(const T* filter, unsigned int filterLength, unsigned int maxInputLength)
{
    hopSize = 0;
    if (filterLength == 0)
        throw Exception(String("empty filter"), SourceLineInfo(String("FFTFiltering::SetFilter")), true, false);
    uint64_t N = 0;
    uint64_t hop = 0;
    ChooseSizes(filterLength, maxInputLength, N, hop);
    if (N > UINT32_MAX)
        throw Exception(String("FFT size too large : ") << String(static_cast<unsigned long long>(N)),
                        SourceLineInfo(String("FFTFiltering::SetFilter")), true, false);
    if (N != fftSize)
        resize(static_cast<unsigned int>(N));

    // The spectrum keeps the inverse transform's 1/N (exact: N is a power of two).
    loadBlock(filter, filterLength);
    vdspRealForwardD(transform.Get(), Allocations::OnCacheLine(blockBuffer.Data()),
                     reinterpret_cast<double*>(Allocations::OnCacheLine(filterSpectrum.Data())), 1.0 / static_cast<double>(N));
    hopSize = static_cast<unsigned int>(hop);
}

template <typename T>
void FFTFiltering<T>::Process(T* out, const T* in, unsigned int numSamples)
{
    Process(out, numSamples, in, numSamples);
}

template <typename T>
void FFTFiltering<T>::Process(T* out, unsigned int numSamples, const T* in, unsigned int numInputSamples)
{
    Process(out, 0, numSamples, in, numInputSamples);
}

template <typename T>
void FFTFiltering<T>::Process(T* out, unsigned int firstSample, unsigned int numSamples, const T* in,
                              unsigned int numInputSamples)
{
    process(out, firstSample, numSamples, in, numInputSamples);
}

template <typename T>
void FFTFiltering<T>::Process(T* out, unsigned int firstSample, unsigned int numSamples, const float* in,
                              unsigned int numInputSamples)
{
    process(out, firstSample, numSamples, in, numInputSamples);
}

template <typename T>
const T* FFTFiltering<T>::ProcessInPlace(unsigned int firstSample, unsigned int numSamples, const T* in,
                                         unsigned int numInputSamples)
{
    return processInPlace(firstSample, numSamples, in, numInputSamples);
}

template <typename T>
const T* FFTFiltering<T>::ProcessInPlace(unsigned int firstSample, unsigned int numSamples, const float* in,
                                         unsigned int numInputSamples)
{
    return processInPlace(firstSample, numSamples, in, numInputSamples);
}

template <typename T>
void FFTFiltering<T>::checkFilterSet() const
{
    if (hopSize == 0)
        throw Exception(String("no filter set"), SourceLineInfo(String("FFTFiltering::Process")), true, false);
}

template <typename T>
template <typename Input>
void FFTFiltering<T>::convolveBlock(const Input* in, uint64_t s, uint64_t last, uint64_t numIn)
{
    const unsigned long bins = fftSize / 2 + 1;
    const Complex<T>* H = Allocations::OnCacheLine(filterSpectrum.Data());
    Complex<T>* X = Allocations::OnCacheLine(blockSpectrum.Data());
    T* buffer = Allocations::OnCacheLine(blockBuffer.Data());
    if (last == s)
    {
        // A one-sample block has a flat spectrum.
        const Complex<T> flat{static_cast<T>(in[s]), T(0)};
        for (unsigned long k = 0; k < bins; ++k)
            X[k] = ComplexProduct(flat, H[k]);
    }
    else
    {
        loadBlock(in + s, static_cast<unsigned long>(std::min(last + 1, numIn) - s));
        vdspRealForwardD(transform.Get(), buffer, reinterpret_cast<double*>(X), 1.0);
        for (unsigned long k = 0; k < bins; ++k)
            X[k] = ComplexProduct(X[k], H[k]);
    }
    // The block buffer takes the block's result.
    vdspRealInverseOverwritingD(transform.Get(), reinterpret_cast<double*>(X), buffer);
    blockBufferUsed = fftSize;
}

template <typename T>
template <typename Input>
void FFTFiltering<T>::process(T* out, uint64_t firstSample, uint64_t numSamples, const Input* in,
                              uint64_t numInputSamples)
{
    if (numSamples == 0)
        return;
    checkFilterSet();

    // The blocks are those of the whole output, samples 0 .. n - 1; out holds samples
    // begin .. n - 1.
    const uint64_t begin = firstSample;
    const uint64_t n = begin + numSamples;
    const uint64_t numIn = std::min(numInputSamples, n);
    const uint64_t N = fftSize;
    const T* result = Allocations::OnCacheLine(blockBuffer.Data());

    // Each sample is +0 plus the blocks' terms in block order: the first term is added to +0
    // where it is written (no -0 comes out), the samples no block reaches stay +0.
    uint64_t written = begin;
    for (uint64_t s = 0; s < numIn; s += hopSize)
    {
        if (s + N <= begin)
            continue;
        convolveBlock(in, s, std::min<uint64_t>(s + hopSize - 1, n - 1), numIn);

        // Overlap-add; what falls beyond the last output sample is dropped.
        // Sample t is out[t - begin] and result[t - s].
        const uint64_t from = std::max(s, begin);
        const uint64_t to = std::min(s + N, n);
        const uint64_t added = std::max(from, std::min(written, to));
        std::fill(out + (written - begin), out + (std::max(written, from) - begin), T(0));
        for (uint64_t t = from; t < added; ++t)
            out[t - begin] += result[t - s];
        for (uint64_t t = added; t < to; ++t)
            out[t - begin] = T(0) + result[t - s];
        written = std::max(written, to);
    }
    std::fill(out + (written - begin), out + numSamples, T(0));
}

template <typename T>
template <typename Input>
const T* FFTFiltering<T>::processInPlace(uint64_t firstSample, uint64_t numSamples, const Input* in,
                                         uint64_t numInputSamples)
{
    checkFilterSet();
    const uint64_t n = firstSample + numSamples;
    const uint64_t numIn = std::min(numInputSamples, n);
    if (numIn > hopSize || n > fftSize)
        throw Exception(String("not one block"), SourceLineInfo(String("FFTFiltering::ProcessInPlace")), true,
                        false);
    T* result = Allocations::OnCacheLine(blockBuffer.Data());
    if (numSamples == 0)
        return result + firstSample;
    if (numIn == 0)
    {
        std::fill(result + firstSample, result + n, T(0));
        return result + firstSample;
    }
    // The one block of process: each sample is +0 plus its term.
    convolveBlock(in, 0, std::min<uint64_t>(hopSize - 1, n - 1), numIn);
    for (uint64_t t = firstSample; t < n; ++t)
        result[t] = T(0) + result[t];
    return result + firstSample;
}

template class FFTFiltering<double>;
} // namespace kel
