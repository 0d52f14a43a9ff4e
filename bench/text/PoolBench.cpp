#include "text/KelHashedString.h"
#include "text/KelPooledHashedString.h"
#include "text/KelPooledHashedStringArray.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <unordered_map>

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

// Tokenising an address whose words are pooled: three hashes and three look-ups without a lock.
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

// Reading back the three texts of a tokenised address: three look-ups without a lock.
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

// The reference for the look-ups above: the same three texts from an unlocked hash map.
static void UnlockedMapTextsOfAddress(benchmark::State& state)
{
    static const auto map = [] {
        std::unordered_map<unsigned long, kel::String> texts;
        for (int i = 0; i < 500; ++i)
        {
            const std::string word = "word" + std::to_string(i);
            texts.emplace(kel::HashedString::HashOf(std::string_view(word)), kel::String(word.c_str()));
        }
        for (const char* word : {"dsp", "mute", "state"})
            texts.emplace(kel::HashedString::HashOf(std::string_view(word)), kel::String(word));
        return texts;
    }();
    const unsigned long hashes[] = {kel::HashedString::HashOf(std::string_view("dsp")),
                                    kel::HashedString::HashOf(std::string_view("mute")),
                                    kel::HashedString::HashOf(std::string_view("state"))};
    for (auto _ : state)
        for (unsigned long hash : hashes)
            benchmark::DoNotOptimize(&map.find(hash)->second);
}
BENCHMARK(UnlockedMapTextsOfAddress)->Threads(1)->Threads(2)->UseRealTime();

// Interning one new word into a pool that already holds 600,000: the cost no longer grows with
// the pool (it was a move of the whole sorted table).
static void PoolInsertNewWordAmong600000(benchmark::State& state)
{
    static std::atomic<long> next{0};
    static const bool filled = [] {
        for (int i = 0; i < 600000; ++i)
        {
            const std::string word = "filler-" + std::to_string(i);
            kel::PooledHashedString::GetGlobalPool().insert(word, kel::HashedString::HashOf(std::string_view(word)));
        }
        return true;
    }();
    benchmark::DoNotOptimize(filled);
    for (auto _ : state)
    {
        const std::string word = "new-word-" + std::to_string(next++);
        benchmark::DoNotOptimize(
            kel::PooledHashedString::GetGlobalPool().insert(word, kel::HashedString::HashOf(std::string_view(word))));
    }
}
BENCHMARK(PoolInsertNewWordAmong600000);
