#include "text/KelPooledHashedStringArray.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
/** A pool of the size the address vocabulary gives it, holding the words of the address. */
const kel::String& address()
{
    static const kel::String text = [] {
        for (int i = 0; i < 500; ++i)
            kel::PooledHashedStringArray::TokeniseOsc(kel::String(("/word" + std::to_string(i)).c_str()));
        kel::String result("/dsp/mute/state");
        kel::PooledHashedStringArray::TokeniseOsc(result);
        return result;
    }();
    return text;
}
} // namespace

// Tokenising an address whose words are pooled: three hashes and three shared-lock look-ups.
static void PoolTokeniseKnownAddress(benchmark::State& state)
{
    const kel::String& text = address();
    for (auto _ : state)
    {
        auto tokens = kel::PooledHashedStringArray::TokeniseOsc(text);
        benchmark::DoNotOptimize(tokens);
    }
}
BENCHMARK(PoolTokeniseKnownAddress)->Threads(1)->Threads(2)->UseRealTime();

// Reading back the three texts of a tokenised address: three shared-lock binary searches.
static void PoolTextsOfAddress(benchmark::State& state)
{
    const auto tokens = kel::PooledHashedStringArray::TokeniseOsc(address());
    for (auto _ : state)
    {
        const kel::String& a = tokens[0];
        const kel::String& b = tokens[1];
        const kel::String& c = tokens[2];
        benchmark::DoNotOptimize(&a);
        benchmark::DoNotOptimize(&b);
        benchmark::DoNotOptimize(&c);
    }
}
BENCHMARK(PoolTextsOfAddress)->Threads(1)->Threads(2)->UseRealTime();
