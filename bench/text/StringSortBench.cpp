#include "text/KelStringArray.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
/** Listing-like texts, longer than the short-string buffer, some with leading punctuation. */
kel::StringArray listing(int count)
{
    kel::StringArray array;
    unsigned int seed = 12345;
    for (int i = 0; i < count; ++i)
    {
        seed = seed * 1103515245u + 12345u;
        std::string text = (seed & 0x10000u) != 0 ? "_" : "";
        text += "/documentation/entry/" + std::to_string((seed >> 8) % 100000);
        array.PushBack(kel::String(text.c_str()));
    }
    return array;
}
} // namespace

// The sort order of listings: one comparison per step of the quicksort.
static void StringCompareLexicographically(benchmark::State& state)
{
    const kel::String a("_/documentation/entry/12345");
    const kel::String b("/documentation/entry/12346");
    for (auto _ : state)
        benchmark::DoNotOptimize(a.CompareLexicographically(b, kel::Case::Insensitive));
}
BENCHMARK(StringCompareLexicographically);

static void StringArraySortIndices(benchmark::State& state)
{
    const kel::StringArray array = listing(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(array.GetIndicesToSortIntoAlphabeticalOrder(kel::Case::Sensitive));
}
BENCHMARK(StringArraySortIndices)->Arg(1000);
