/*
 * Times the matching of OSC addresses at three levels: whole bundles dispatched against a list of
 * fixed addresses, lookups in the global symbol cache, and a single call of the wildcard matcher.
 * The two dispatch benchmarks share one routine, which builds its addresses and bundle before the
 * timed loop, so that only the comparisons are measured. The symbols are pre-initialized before
 * the cache is read, both for building a bundle and for timing lookups.
 */
#include "osc/KelCommonPatterns.h"
#include "osc/KelOscAddressMap.h"
#include "osc/KelOscAddressPattern.h"
#include "osc/KelOscBundle.h"
#include "osc/KelOscMessage.h"
#include "osc/KelOscVocabulary.h"
#include "utils/KelApiInfos.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using kel::CommonPatterns;
using kel::OscAddress;
using kel::OscAddressPattern;
using kel::String;

namespace
{
/** 50 fixed addresses, as a handler chain compares them. */
std::vector<const OscAddress*> fixedAddresses()
{
    // Only pointers are kept, and dispatch uses them after this returns, so the objects behind the
    // accessors must outlive the call. Adding or removing an entry changes the number of
    // comparisons per message.
    return {&CommonPatterns::active(),    &CommonPatterns::angle(),      &CommonPatterns::azim(),
            &CommonPatterns::bypass(),    &CommonPatterns::channel(),    &CommonPatterns::channels(),
            &CommonPatterns::clear(),     &CommonPatterns::close(),      &CommonPatterns::color(),
            &CommonPatterns::crossfade(), &CommonPatterns::delay(),      &CommonPatterns::delays(),
            &CommonPatterns::distance(),  &CommonPatterns::dsp(),        &CommonPatterns::dsp_cpu(),
            &CommonPatterns::dump(),      &CommonPatterns::elev(),       &CommonPatterns::enable(),
            &CommonPatterns::file(),      &CommonPatterns::filter(),     &CommonPatterns::format(),
            &CommonPatterns::frequency(), &CommonPatterns::gain(),       &CommonPatterns::gains(),
            &CommonPatterns::help(),      &CommonPatterns::interpolation(), &CommonPatterns::label(),
            &CommonPatterns::level(),     &CommonPatterns::load(),       &CommonPatterns::mode(),
            &CommonPatterns::mute(),      &CommonPatterns::name(),       &CommonPatterns::number(),
            &CommonPatterns::open(),      &CommonPatterns::order(),      &CommonPatterns::post(),
            &CommonPatterns::preset(),    &CommonPatterns::radius(),     &CommonPatterns::reset(),
            &CommonPatterns::samplerate(), &CommonPatterns::set(),       &CommonPatterns::size(),
            &CommonPatterns::snapshot(),  &CommonPatterns::solo(),       &CommonPatterns::speakers(),
            &CommonPatterns::start(),     &CommonPatterns::status(),     &CommonPatterns::stop(),
            &CommonPatterns::time(),      &CommonPatterns::zoom()};
}

/** A bundle of 100 messages whose patterns come from the vocabulary through the cache, or hold wildcards. */
kel::OscBundle incomingBundle(bool withWildcards)
{
    kel::ApiInfos::PreInitializeOscSymbols();
    std::vector<OscAddressPattern> patterns;
    const char* const wildcards[] = {"/dsp/*", "/ga?n", "/{mute,solo}", "/[a-d]*", "/s*", "/*/cpu", "/*", "/[!x]ain"};
    // i is a vocabulary index stepping by 4, not a message count: the 100 patterns take i from 0
    // to 396, so the modulo by 455 below does not wrap at this size.
    for (unsigned long i = 0; patterns.size() < 100; i += 4)
    {
        if (withWildcards && i % 16 == 0)
            patterns.emplace_back(wildcards[(i / 16) % 8]);
        else
            patterns.emplace_back(kel::OscAddressMap::GetGlobalSymbols()[kel::OscVocabulary::GetTexts()[i % 455]]);
    }
    kel::OscBundle bundle;
    for (const auto& pattern : patterns)
    {
        kel::OscMessage message(pattern);
        message.Add(1.0f);
        bundle.Add(std::move(message));
    }
    return bundle;
}

void dispatch(benchmark::State& state, bool withWildcards)
{
    const auto fixed = fixedAddresses();
    const kel::OscBundle bundle = incomingBundle(withWildcards);
    for (auto _ : state)
    {
        int hits = 0;
        for (unsigned long i = 0; i < bundle.GetNumElements(); ++i)
        {
            // The pointer is dereferenced unchecked, which relies on incomingBundle adding
            // messages only, no nested bundles.
            const kel::OscMessage& message = *bundle[i].GetMessage();
            // There is no exit at the first match, so the work per message is the same 50
            // comparisons whether it hits or not.
            for (const OscAddress* address : fixed)
                hits += message.PatternMatches(*address);
        }
        // Using the sum keeps the compiler from dropping the comparisons.
        benchmark::DoNotOptimize(hits);
    }
    // Items are messages, not comparisons; the 100 has to follow the bundle size set in
    // incomingBundle.
    state.SetItemsProcessed(state.iterations() * 100);
}
} // namespace

/** A bundle of 100 messages without wildcards against 50 fixed addresses (5000 comparisons). */
static void DispatchBundleFixedAddresses(benchmark::State& state)
{
    dispatch(state, false);
}
BENCHMARK(DispatchBundleFixedAddresses);

/** The same with one message in four holding wildcards. */
static void DispatchBundleWithWildcards(benchmark::State& state)
{
    dispatch(state, true);
}
BENCHMARK(DispatchBundleWithWildcards);

/** 100 cache hits of vocabulary texts. */
static void CacheHits100(benchmark::State& state)
{
    kel::ApiInfos::PreInitializeOscSymbols();
    // The texts are copied out before timing, so the loop measures lookups alone. The highest
    // index read is 396.
    std::vector<String> texts;
    for (unsigned long i = 0; i < 100; ++i)
        texts.emplace_back(kel::OscVocabulary::GetTexts()[i * 4]);
    auto& cache = kel::OscAddressMap::GetGlobalSymbols();
    for (auto _ : state)
        for (const auto& text : texts)
            benchmark::DoNotOptimize(&cache[text]);
    state.SetItemsProcessed(state.iterations() * 100);
}
// With two threads, each runs the whole function with its own texts against the one shared cache;
// wall time then shows what sharing costs.
BENCHMARK(CacheHits100)->Threads(1)->Threads(2)->UseRealTime();

/** The worst '*' pattern against a 30-character word, matching and not. */
static void WorstStarPattern(benchmark::State& state)
{
    const String pattern("*a*a*a*a*a*a*a*a*b");
    // Both words have 30 characters. Argument 1 ends in the "b" the pattern needs; argument 0 has
    // none, so the match can only fail, after the eight "*a" parts could be placed in many ways.
    const String word(state.range(0) != 0 ? std::string(29, 'a') + "b" : std::string(30, 'a'));
    for (auto _ : state)
        benchmark::DoNotOptimize(OscAddressPattern::matchOscPattern(pattern, word));
}
BENCHMARK(WorstStarPattern)->Arg(0)->Arg(1);
