#pragma once

#include "containers/KelVector.h"
#include "dsp/KelComplexArray.h"
#include "dsp/KelFFTSetup.h"

#include <cstdint>

namespace kel
{
/**
    Fast convolution with a fixed FIR filter: overlap-add on a power-of-two real FFT.

    SetFilter chooses the FFT size from a table of transform costs so that the work for the
    longest announced input is smallest, and keeps the filter's spectrum. Each Process is a
    complete, stateless convolution: its output is the first numSamples samples of the linear
    convolution of the input with the filter. Buffers are sized by SetFilter only; Process
    allocates nothing. One thread uses an object at a time.
*/
template <typename T>
class FFTFiltering
{
public:
    /** N: the initial FFT size, a power of two. */
    explicit FFTFiltering(unsigned int N);
    ~FFTFiltering();

    FFTFiltering(const FFTFiltering&) = delete;
    FFTFiltering& operator=(const FFTFiltering&) = delete;

    /**
        Takes a filter of filterLength taps for inputs of up to maxInputLength samples (longer
        inputs are processed too, in more blocks). An empty filter raises kel::Exception, as do
        sizes beyond the platform's transforms; the object then has no filter.
    */
    void SetFilter(const T* filter, unsigned int filterLength, unsigned int maxInputLength);

    /**
        out = the first numSamples samples of in * filter; out and in are distinct arrays of
        numSamples values. Raises kel::Exception when no filter is set.
    */
    void Process(T* out, const T* in, unsigned int numSamples);

    /**
        The same convolution of an input known to be zero after its first numInputSamples
        values: out = the first numSamples samples of in * filter, where in holds
        numInputSamples values. The blocks are those of Process on the zero-padded input, so the
        output is the same; blocks that hold only zeros are skipped.
    */
    void Process(T* out, unsigned int numSamples, const T* in, unsigned int numInputSamples);

    /**
        A stretch of that convolution: out = its samples firstSample .. firstSample +
        numSamples - 1, the same values as those samples of the call above with firstSample +
        numSamples output samples. Blocks whose output ends before firstSample are skipped.
    */
    void Process(T* out, unsigned int firstSample, unsigned int numSamples, const T* in, unsigned int numInputSamples);
    /** The same with single-precision input samples, each taken exactly into T. */
    void Process(T* out, unsigned int firstSample, unsigned int numSamples, const float* in,
                 unsigned int numInputSamples);

    /**
        The same samples of the convolution when the input fits in one block (at most
        GetHopSize() samples, and firstSample + numSamples at most the FFT size), left in the
        work area: the pointer is at sample firstSample, valid until the next use. Raises
        kel::Exception when no filter is set or the input does not fit.
    */
    const T* ProcessInPlace(unsigned int firstSample, unsigned int numSamples, const T* in,
                            unsigned int numInputSamples);
    const T* ProcessInPlace(unsigned int firstSample, unsigned int numSamples, const float* in,
                            unsigned int numInputSamples);

    unsigned int GetFFTSize() const noexcept { return fftSize; }
    /** Input samples per block; 0 while no filter is set. */
    unsigned int GetHopSize() const noexcept { return hopSize; }

    /**
        The two work areas, free between calls (nothing in them is kept): N values, and N/2 + 1
        complex bins, each from its first cache line on, until SetFilter changes the size. A
        caller may run transforms of its own of up to N points in them.
    */
    T* GetWorkSamples() noexcept;
    Complex<T>* GetWorkBins() noexcept;

    /**
        The FFT size and hop size SetFilter takes for a filter of L taps and inputs of up to
        maxInputLength samples (L >= 1).
    */
    static void ChooseSizes(uint64_t L, uint64_t maxInputLength, uint64_t& fftSizeOut, uint64_t& hopSizeOut);

private:
    void resize(unsigned int N);
    template <typename Input>
    void process(T* out, uint64_t firstSample, uint64_t numSamples, const Input* in, uint64_t numInputSamples);
    template <typename Input>
    const T* processInPlace(uint64_t firstSample, uint64_t numSamples, const Input* in, uint64_t numInputSamples);
    /** One block: samples s .. last of in (at most numIn of them) convolved, its N-sample result in
        the block buffer. */
    template <typename Input>
    void convolveBlock(const Input* in, uint64_t s, uint64_t last, uint64_t numIn);
    void checkFilterSet() const;
    /** Copies count samples into the block buffer and zeroes what an earlier block left after them. */
    template <typename Input>
    void loadBlock(const Input* samples, unsigned long count);

    FFTSetup transform{FFTSetup::Kind::real};
    unsigned int fftSize = 0;
    // Each used from its first cache line on (Allocations::OnCacheLine).
    ComplexArray<T> filterSpectrum; // bins 0 .. N/2 of the filter's DFT, scaled by 1/N
    ComplexArray<T> blockSpectrum;  // bins 0 .. N/2
    Vector<T> blockBuffer;          // a block zero-padded to N, then its result
    unsigned long blockBufferUsed = 0; // the leading samples of blockBuffer that may be non-zero
    unsigned int hopSize = 0;
};
} // namespace kel
