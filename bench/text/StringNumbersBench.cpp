/*
 * Times turning an int or a double into an owned string through kel::String, with std::to_chars as
 * a reference throughout and snprintf as a second one for integers and two decimals. Each
 * benchmark walks the same small table of inputs from its start, one value per iteration, so the
 * times within a group can be compared. The references also build a std::string from their stack
 * buffer, so that both sides pay for a finished string and not just for the digits.
 */
#include "text/KelString.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Both tables must keep eight entries, as the loops index them with i++ & 7: i = 7 reads the last
// entry and i = 8 wraps to the first.
const int integers[] = {7, 19, 440, -12345, 48000, 2147483647, -99, 1000000};
const double doubles[] = {0.125, 3.14159, -273.15, 44100.0, 1e-3, 12345.678, -0.5, 99.995};

double fastest(const std::vector<double>& v)
{
    // Needs at least one value, since min_element of an empty vector gives end().
    return *std::min_element(v.begin(), v.end());
}
} // namespace

static void IntegerKelString(benchmark::State& state)
{
    size_t i = 0;
    for (auto _ : state)
    {
        kel::String s(integers[i++ & 7]);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(IntegerKelString);

static void IntegerSnprintf(benchmark::State& state)
{
    size_t i = 0;
    for (auto _ : state)
    {
        char buffer[24];
        // The longest int text, "-2147483648", takes 11 characters and the terminator, so 24 bytes
        // hold any value and n is the length written.
        const int n = std::snprintf(buffer, sizeof(buffer), "%d", integers[i++ & 7]);
        std::string s(buffer, static_cast<size_t>(n));
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(IntegerSnprintf);

static void IntegerToChars(benchmark::State& state)
{
    size_t i = 0;
    for (auto _ : state)
    {
        char buffer[24];
        const auto r = std::to_chars(buffer, buffer + sizeof(buffer), integers[i++ & 7]);
        // to_chars writes no terminating zero, so r.ptr marks the end of the text.
        std::string s(buffer, r.ptr);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(IntegerToChars);

static void DoubleTwoDecimalsKelString(benchmark::State& state)
{
    size_t i = 0;
    for (auto _ : state)
    {
        kel::String s(doubles[i++ & 7], 2u);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(DoubleTwoDecimalsKelString);

static void DoubleTwoDecimalsSnprintf(benchmark::State& state)
{
    size_t i = 0;
    for (auto _ : state)
    {
        char buffer[64];
        // The longest text here has 8 characters ("44100.00"). A value added to the table must fit
        // in 64 bytes, because n counts the full text even when snprintf cuts it.
        const int n = std::snprintf(buffer, sizeof(buffer), "%.2f", doubles[i++ & 7]);
        std::string s(buffer, static_cast<size_t>(n));
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(DoubleTwoDecimalsSnprintf);

static void DoubleTwoDecimalsToChars(benchmark::State& state)
{
    size_t i = 0;
    for (auto _ : state)
    {
        char buffer[64];
        const auto r = std::to_chars(buffer, buffer + sizeof(buffer), doubles[i++ & 7], std::chars_format::fixed, 2);
        std::string s(buffer, r.ptr);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(DoubleTwoDecimalsToChars);

static void DoubleGeneralKelString(benchmark::State& state)
{
    size_t i = 0;
    for (auto _ : state)
    {
        kel::String s(doubles[i++ & 7]);
        benchmark::DoNotOptimize(s);
    }
}
// The fastest repetition (with --benchmark_repetitions): on a shared machine the least disturbed.
BENCHMARK(DoubleGeneralKelString)->ComputeStatistics("min", fastest);

static void DoubleGeneralToChars(benchmark::State& state)
{
    size_t i = 0;
    for (auto _ : state)
    {
        char buffer[64];
        // Six significant digits, as "%g" gives: 12345.678 becomes "12345.7" and 1e-3 becomes
        // "0.001".
        const auto r = std::to_chars(buffer, buffer + sizeof(buffer), doubles[i++ & 7], std::chars_format::general, 6);
        std::string s(buffer, r.ptr);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(DoubleGeneralToChars)->ComputeStatistics("min", fastest);
