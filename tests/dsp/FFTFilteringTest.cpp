#include "dsp/KelFFTFiltering.h"

#include "common/KelException.h"

#include "AllocationCount.h"
#include "DspTestSupport.h"
#include "LiveHeap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

using kel::FFTFiltering;
using namespace dsp_test;

namespace
{
const char* const scipyConvolution = R"(
import sys
import numpy as np
import scipy.signal
folder = sys.argv[1]
for name in sys.argv[2:]:
    h = np.fromfile(f'{folder}/h_{name}', dtype='<f8')
    x = np.fromfile(f'{folder}/x_{name}', dtype='<f8')
    scipy.signal.fftconvolve(x, h)[:len(x)].tofile(f'{folder}/y_{name}')
)";

struct Sizes
{
    uint64_t L, maxIn, N, hop;
};
} // namespace

TEST(FFTFiltering, ChoosesTheCheapestSizeForTheLongestInput)
{
    const Sizes rows[] = {
        {1000, 1000, 2048, 1049},
        {131072, 262143, 262144, 131073}, // the calibration's default sweep
        {1, 1, 2, 2},                     // one tap, one block at every size: the smallest wins
        {1, 100000, 128, 128},
        {2, 0, 2, 1},                     // nothing announced: every cost is 0, the first size wins
        {65536, 65536, 131072, 65537},
        {8388608, 8388608, 16777216, 8388609},
        {16777215, 1, 16777216, 2},
        // Exactly 2^24 taps: one size above the table rather than a hop of one sample.
        {16777216, 16777216, 33554432, 16777217},
        {16777216, 1, 33554432, 16777217},
        // Longer filters: one block per announced input.
        {16777217, 1000, 16777216 * 2, 1000},
        {16777217, 16777216, 33554432, 16777216},
        {16777217, 16777217, 67108864, 16777217},
        {16777217, 0, 16777216 * 2, 1},
        // Sizes beyond 32 bits are computed without wrapping.
        {4294967295u, 4294967295u, uint64_t(1) << 33, 4294967295u},
    };
    for (const Sizes& row : rows)
    {
        SCOPED_TRACE("L = " + std::to_string(row.L) + ", maxIn = " + std::to_string(row.maxIn));
        uint64_t N = 0, hop = 0;
        FFTFiltering<double>::ChooseSizes(row.L, row.maxIn, N, hop);
        EXPECT_EQ(N, row.N);
        EXPECT_EQ(hop, row.hop);
    }
}

TEST(FFTFiltering, ProcessIsTheLinearConvolutionCutToTheInput)
{
    struct Case
    {
        unsigned int L, maxIn, n;
    };
    // Inputs longer than announced, a last block of one sample, inputs shorter than the filter.
    const Case cases[] = {{1000, 1000, 1000}, {1000, 1000, 5000}, {1000, 1000, 1050}, {3, 10, 1},
                          {64, 64, 20},       {1, 7, 33},         {257, 4000, 4001}, {4096, 8191, 8191},
                          {131072, 262143, 262143}};
    std::vector<std::string> names;
    for (const Case& c : cases)
    {
        const std::string name = std::to_string(c.L) + "_" + std::to_string(c.maxIn) + "_" + std::to_string(c.n);
        kel_test::SaveValues(PathOf("h_" + name), RandomSignal(c.L, c.L));
        kel_test::SaveValues(PathOf("x_" + name), RandomSignal(c.n, c.n + 1));
        names.push_back(name);
    }
    RunReference(scipyConvolution, names);

    // One object for every case: nothing carries over from one filter or call to the next.
    FFTFiltering<double> filtering(1024);
    for (size_t i = 0; i < names.size(); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(names[i]);
        const auto h = RandomSignal(c.L, c.L);
        const auto x = RandomSignal(c.n, c.n + 1);
        const auto expected = kel_test::LoadValues<double>(PathOf("y_" + names[i]));
        ASSERT_EQ(expected.size(), c.n);
        filtering.SetFilter(h.data(), c.L, c.maxIn);
        uint64_t N = 0, hop = 0;
        FFTFiltering<double>::ChooseSizes(c.L, c.maxIn, N, hop);
        EXPECT_EQ(filtering.GetFFTSize(), N);
        EXPECT_EQ(filtering.GetHopSize(), hop);

        std::vector<double> y(c.n, 1e300);
        filtering.Process(y.data(), x.data(), c.n);
        double largest = 1;
        for (double v : expected)
            largest = std::max(largest, std::fabs(v));
        EXPECT_LE(MaxRealDifference(y.data(), expected.data(), c.n), 1e-14 * largest * std::sqrt(double(c.L)));

        // Stateless and allocation-free: the same output again.
        std::vector<double> again(c.n);
        const long before = kel_test::AllocationsOfThisThread();
        filtering.Process(again.data(), x.data(), c.n);
        EXPECT_EQ(kel_test::AllocationsOfThisThread(), before);
        EXPECT_EQ(again, y);
    }
}

TEST(FFTFiltering, AKnownZeroTailGivesTheZeroPaddedOutputBitForBit)
{
    struct Case
    {
        unsigned int L, maxIn, n, numIn;
    };
    // The input ends inside the first block, on a block boundary, inside a later block, one
    // sample into a block, at the last sample (a one-sample block), not at all, or past n.
    const Case cases[] = {{1000, 1000, 5000, 700},   {1000, 1000, 5000, 1049}, {1000, 1000, 5000, 2500},
                          {1000, 1000, 5000, 1050},  {3, 6, 7, 7},             {3, 6, 7, 0},
                          {257, 4000, 4001, 5000},   {2048, 8191, 8191, 4096}, {1, 7, 33, 20}};
    FFTFiltering<double> filtering(64);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.L) + " taps, n = " + std::to_string(c.n) + ", " + std::to_string(c.numIn) +
                     " input samples");
        const auto h = RandomSignal(c.L, 7);
        filtering.SetFilter(h.data(), c.L, c.maxIn);
        std::vector<double> padded = RandomSignal(c.n, 8);
        std::fill(padded.begin() + std::min(c.numIn, c.n), padded.end(), 0.0);
        std::vector<double> expected(c.n);
        filtering.Process(expected.data(), padded.data(), c.n);

        std::vector<double> input(padded.begin(), padded.begin() + std::min(c.numIn, c.n));
        input.resize(c.numIn, 1e300); // past n: never read into the output
        std::vector<double> y(c.n, 7.0);
        const long before = kel_test::AllocationsOfThisThread();
        filtering.Process(y.data(), c.n, input.data(), c.numIn);
        EXPECT_EQ(kel_test::AllocationsOfThisThread(), before);
        EXPECT_EQ(std::memcmp(y.data(), expected.data(), c.n * sizeof(double)), 0);
    }
}

TEST(FFTFiltering, APartOfTheOutputIsThoseSamplesOfTheWholeOutputBitForBit)
{
    struct Case
    {
        unsigned int L, maxIn, numIn, first, count;
    };
    // L = 1000, maxIn = 1000: N = 2048, hop 1049. The part starts at 0, inside the first block,
    // where only later blocks reach, past the last block's output (zeros), across a one-sample
    // block; a sweep's deconvolution: 2L taps, one period of 2L, the samples from 2L on.
    const Case cases[] = {{1000, 1000, 5000, 0, 5000},    {1000, 1000, 5000, 700, 10},
                          {1000, 1000, 5000, 2100, 2000}, {1000, 1000, 1500, 2500, 3000},
                          {1000, 1000, 700, 1000, 3000},  {3, 6, 7, 5, 2},
                          {1, 7, 33, 10, 23},             {2048, 4095, 2048, 2048, 1024}};
    FFTFiltering<double> filtering(64);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.L) + " taps, " + std::to_string(c.numIn) + " input samples, samples " +
                     std::to_string(c.first) + " + " + std::to_string(c.count));
        const auto h = RandomSignal(c.L, 9);
        filtering.SetFilter(h.data(), c.L, c.maxIn);
        const unsigned int n = c.first + c.count;
        // Single-precision values, also given as floats.
        const auto random = RandomSignal(c.numIn, 10);
        const std::vector<float> floats(random.begin(), random.end());
        const std::vector<double> input(floats.begin(), floats.end());
        std::vector<double> whole(n);
        filtering.Process(whole.data(), n, input.data(), c.numIn);

        std::vector<double> part(c.count, 7.0);
        std::vector<double> fromFloats(c.count, 7.0);
        const long before = kel_test::AllocationsOfThisThread();
        filtering.Process(part.data(), c.first, c.count, input.data(), c.numIn);
        filtering.Process(fromFloats.data(), c.first, c.count, floats.data(), c.numIn);
        EXPECT_EQ(kel_test::AllocationsOfThisThread(), before);
        EXPECT_EQ(std::memcmp(part.data(), whole.data() + c.first, c.count * sizeof(double)), 0);
        EXPECT_EQ(std::memcmp(fromFloats.data(), part.data(), c.count * sizeof(double)), 0);
    }

    // A silent input (-0 samples) through negative taps: +0 everywhere, as +0 plus the terms.
    const std::vector<double> negative(5, -2.0);
    filtering.SetFilter(negative.data(), 5, 100);
    const std::vector<double> silence(100, -0.0);
    const auto allPositiveZeros = [](const std::vector<double>& y) {
        return std::all_of(y.begin(), y.end(), [](double v) { return v == 0.0 && !std::signbit(v); });
    };
    std::vector<double> whole(100, 7.0);
    filtering.Process(whole.data(), silence.data(), 100);
    EXPECT_TRUE(allPositiveZeros(whole));
    std::vector<double> part(60, 7.0);
    filtering.Process(part.data(), 40, 60, silence.data(), 100);
    EXPECT_TRUE(allPositiveZeros(part));
}

TEST(FFTFiltering, AnInputOfOneBlockLeavesProcesssSamplesInTheWorkAreaBitForBit)
{
    struct Case
    {
        unsigned int L, maxIn, numIn, first, count;
    };
    // A sweep's deconvolution (2L taps, one period of 2L, the samples from 2L on), a part from 0
    // to the FFT size's end, an input of one sample (a one-sample block), an empty input.
    const Case cases[] = {{4096, 8191, 4096, 4096, 2048}, {1000, 1000, 700, 0, 2048},
                          {1000, 1000, 1049, 300, 1000},  {1, 7, 1, 0, 1},
                          {5, 40, 0, 3, 5}};
    FFTFiltering<double> filtering(64);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.L) + " taps, " + std::to_string(c.numIn) + " input samples, samples " +
                     std::to_string(c.first) + " + " + std::to_string(c.count));
        const auto h = RandomSignal(c.L, 11);
        filtering.SetFilter(h.data(), c.L, c.maxIn);
        const auto random = RandomSignal(c.numIn, 12);
        const std::vector<float> floats(random.begin(), random.end());
        const std::vector<double> input(floats.begin(), floats.end());
        std::vector<double> expected(c.count);
        filtering.Process(expected.data(), c.first, c.count, input.data(), c.numIn);

        const long before = kel_test::AllocationsOfThisThread();
        const double* fromDoubles = filtering.ProcessInPlace(c.first, c.count, input.data(), c.numIn);
        EXPECT_EQ(std::memcmp(fromDoubles, expected.data(), c.count * sizeof(double)), 0);
        const double* fromFloats = filtering.ProcessInPlace(c.first, c.count, floats.data(), c.numIn);
        EXPECT_EQ(std::memcmp(fromFloats, expected.data(), c.count * sizeof(double)), 0);
        EXPECT_EQ(kel_test::AllocationsOfThisThread(), before);
    }

    // A silent input (-0 samples) through negative taps: +0, as Process gives.
    const std::vector<double> negative(5, -2.0);
    filtering.SetFilter(negative.data(), 5, 100);
    const std::vector<double> silence(50, -0.0);
    const double* y = filtering.ProcessInPlace(10, 50, silence.data(), 50);
    EXPECT_TRUE(std::all_of(y, y + 50, [](double v) { return v == 0.0 && !std::signbit(v); }));

    // More than one block, or samples past the FFT size: refused.
    filtering.SetFilter(negative.data(), 5, 100); // N = 128, hop 124
    const std::vector<double> x(200, 1.0);
    for (const auto& [numIn, first, count] : {std::tuple<unsigned int, unsigned int, unsigned int>{125, 0, 126},
                                              {100, 120, 9}})
        try
        {
            filtering.ProcessInPlace(first, count, x.data(), numIn);
            ADD_FAILURE() << "no exception for " << numIn << " " << first << " " << count;
        }
        catch (const kel::Exception& e)
        {
            EXPECT_EQ(e.GetMessage(), "not one block");
        }
}

TEST(FFTFiltering, WorkAreasUsedInBetweenAndASmallerSizeChangeNoOutput)
{
    // What a caller leaves in the work areas, and a filter of an earlier, larger size, do not
    // reach the output: it is a fresh object's, bit for bit.
    const auto h = RandomSignal(300, 13);
    const auto longFilter = RandomSignal(20000, 14);
    const auto x = RandomSignal(3000, 15);
    const auto fresh = [&](unsigned int numIn) {
        FFTFiltering<double> f(64);
        f.SetFilter(h.data(), 300, 3000);
        std::vector<double> y(3000);
        f.Process(y.data(), 3000, x.data(), numIn);
        return y;
    };

    FFTFiltering<double> filtering(64);
    filtering.SetFilter(longFilter.data(), 20000, 40000);
    const unsigned int largeSize = filtering.GetFFTSize();
    filtering.SetFilter(h.data(), 300, 3000);
    EXPECT_LT(filtering.GetFFTSize(), largeSize);
    for (const unsigned int numIn : {3000u, 2000u, 10u})
    {
        SCOPED_TRACE(numIn);
        double* samples = filtering.GetWorkSamples();
        std::fill(samples, samples + filtering.GetFFTSize(), 1e300);
        kel::Complex<double>* bins = filtering.GetWorkBins();
        std::fill(bins, bins + filtering.GetFFTSize() / 2 + 1, kel::Complex<double>{-1e300, 1e300});
        std::vector<double> y(3000, 7.0);
        filtering.Process(y.data(), 3000, x.data(), numIn);
        const std::vector<double> expected = fresh(numIn);
        EXPECT_EQ(std::memcmp(y.data(), expected.data(), y.size() * sizeof(double)), 0);
    }
}

TEST(FFTFiltering, ASmallerSizeLetsTheLargerStorageGo)
{
    // An object that had a filter of a larger size and then takes a smaller one holds on the heap
    // what an object that only ever had the smaller one holds.
    const auto longFilter = RandomSignal(1 << 17, 14);
    const auto h = RandomSignal(300, 13);
    const auto heldAfter = [&](bool largerFirst) {
        const size_t before = kel_test::LiveHeapBytes();
        FFTFiltering<double> filtering(64);
        if (largerFirst)
            filtering.SetFilter(longFilter.data(), 1 << 17, 1 << 18);
        filtering.SetFilter(h.data(), 300, 3000);
        const size_t after = kel_test::LiveHeapBytes();
        return after > before ? after - before : 0;
    };
    (void)heldAfter(true); // the transforms' plans, made once for the process
    const size_t smallerOnly = heldAfter(false);
    EXPECT_LE(heldAfter(true), smallerOnly + 64 * 1024) << "the smaller size only: " << smallerOnly;
}

TEST(FFTFiltering, OneTapAndTheEdges)
{
    FFTFiltering<double> filtering(8);
    const auto x = RandomSignal(300, 4);
    const double identity[1] = {1.0};
    filtering.SetFilter(identity, 1, 100);
    std::vector<double> y(300);
    filtering.Process(y.data(), x.data(), 300);
    EXPECT_LE(MaxRealDifference(y.data(), x.data(), 300), 1e-15);

    // A filter that is its own delayed copy: the last input sample alone forms a block.
    const double delay[3] = {0.0, 0.0, 1.0};
    filtering.SetFilter(delay, 3, 6); // N = 8, hop 6
    ASSERT_EQ(filtering.GetHopSize(), 6u);
    std::vector<double> z(7, 5.0);
    filtering.Process(z.data(), x.data(), 7);
    EXPECT_NEAR(z[0], 0.0, 1e-15);
    EXPECT_NEAR(z[1], 0.0, 1e-15);
    for (int i = 2; i < 7; ++i)
        EXPECT_NEAR(z[i], x[i - 2], 1e-15) << i;

    // Nothing to do for an empty input: the output stays as it was.
    double untouched = 3.0;
    filtering.Process(&untouched, x.data(), 0);
    EXPECT_EQ(untouched, 3.0);
}

TEST(FFTFiltering, RefusesToRunWithoutAFilter)
{
    FFTFiltering<double> filtering(16);
    std::vector<double> x(10, 1.0), y(10);
    try
    {
        filtering.Process(y.data(), x.data(), 10);
        FAIL() << "no exception";
    }
    catch (const kel::Exception& e)
    {
        EXPECT_EQ(e.GetMessage(), "no filter set");
    }
    try
    {
        filtering.SetFilter(x.data(), 0, 10);
        FAIL() << "no exception";
    }
    catch (const kel::Exception& e)
    {
        EXPECT_EQ(e.GetMessage(), "empty filter");
    }
    // A refused filter leaves none behind.
    filtering.SetFilter(x.data(), 4, 10);
    EXPECT_NO_THROW(filtering.Process(y.data(), x.data(), 10));
    EXPECT_THROW(filtering.SetFilter(x.data(), 0, 10), kel::Exception);
    EXPECT_THROW(filtering.Process(y.data(), x.data(), 10), kel::Exception);
    EXPECT_THROW(FFTFiltering<double>{12}, kel::Exception);
}
