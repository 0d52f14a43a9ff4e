#include "osc/KelCommonPatterns.h"
#include "osc/KelOscAddressMap.h"
#include "osc/KelOscAddressPattern.h"
#include "utils/KelApiInfos.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

// Every allocation through operator new of this test executable is counted per thread.
namespace
{
thread_local long numAllocations = 0;

void* countedAllocation(std::size_t size)
{
    ++numAllocations;
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size)
{
    return countedAllocation(size);
}

void* operator new[](std::size_t size)
{
    return countedAllocation(size);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

using kel::CommonPatterns;
using kel::OscAddress;
using kel::OscAddressMap;
using kel::OscAddressPattern;
using kel::String;

namespace
{
/** A message pattern against a fixed address, as the dispatch does it: one hash without
    wildcards, word by word with them. */
bool patternMatches(const OscAddressPattern& pattern, const OscAddress& address)
{
    if (!pattern.HasWildcards())
        return pattern.GetTextHash() == address.GetTextHash();
    const unsigned long n = pattern.GetNumComponents();
    if (n != address.GetNumComponents())
        return false;
    for (unsigned long i = 0; i < n; ++i)
        if (!OscAddressPattern::matchOscPattern(pattern.GetComponents()[i], address.GetComponents()[i]))
            return false;
    return true;
}
} // namespace

TEST(OscAllocations, CacheHitsAndDispatchOfFixedAddressesDoNotAllocate)
{
    kel::ApiInfos::PreInitializeOscSymbols();
    OscAddressMap& cache = OscAddressMap::GetGlobalSymbols();
    const String longText("/snapshot/hidesondeactivate");
    const std::vector<const OscAddress*> fixed = {
        &CommonPatterns::dsp(),  &CommonPatterns::dsp_cpu(), &CommonPatterns::preset(), &CommonPatterns::post(),
        &CommonPatterns::set(),  &CommonPatterns::snapshot(), &CommonPatterns::gain(),  &CommonPatterns::mute(),
        &CommonPatterns::slash(), &CommonPatterns::background_color()};
    const std::vector<OscAddressPattern> incoming = {
        OscAddressPattern("/dsp/cpu"), OscAddressPattern("/preset/load"), OscAddressPattern("/gain"),
        OscAddressPattern("/dsp/*"), OscAddressPattern("/{gain,mute}"), OscAddressPattern("/ga?n"),
        OscAddressPattern("/[a-z]*/color"), OscAddressPattern("/")};
    const OscAddress source("/source/12/gain");
    const OscAddressPattern sourcePattern("/source/[1-16]/gain");
    const OscAddressPattern sourceAsPattern(source);
    const String worstPattern("*a*a*a*a*a*a*a*a*b");
    const String longWord("abababababababababababababababababab");

    const long before = numAllocations;
    int numMatched = 0;
    for (int round = 0; round < 3; ++round)
    {
        numMatched += cache["/dsp/mute"].GetNumComponents() == 2;
        numMatched += cache[longText].GetNumComponents() == 2;
        numMatched += cache["/reverb/interpolation/time"].GetNumComponents() == 3;
        for (const OscAddressPattern& pattern : incoming)
            for (const OscAddress* address : fixed)
            {
                numMatched += patternMatches(pattern, *address);
                numMatched += pattern.StartsWith(*address);
                numMatched += pattern.EndsWith(*address);
            }
        numMatched += patternMatches(sourcePattern, source);
        numMatched += sourcePattern.NumPatternRoute(sourceAsPattern) == 3;
        numMatched += OscAddressPattern::matchOscPattern(worstPattern, longWord);
    }
    EXPECT_EQ(numAllocations, before);
    EXPECT_GT(numMatched, 30);

    // The counter sees a miss.
    cache["/not/yet/there/at/all"];
    EXPECT_GT(numAllocations, before);
}
