#include "osc/KelCommonPatterns.h"
#include "osc/KelOscAddressMap.h"
#include "osc/KelOscAddressPattern.h"
#include "osc/KelOscMessage.h"
#include "utils/KelApiInfos.h"

#include "AllocationCount.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

using kel::CommonPatterns;
using kel::OscAddress;
using kel::OscAddressMap;
using kel::OscAddressPattern;
using kel::String;

TEST(OscAllocations, CacheHitsAndDispatchOfFixedAddressesDoNotAllocate)
{
    kel::ApiInfos::PreInitializeOscSymbols();
    OscAddressMap& cache = OscAddressMap::GetGlobalSymbols();
    const String longText("/snapshot/hidesondeactivate");
    const std::vector<const OscAddress*> fixed = {
        &CommonPatterns::dsp(),  &CommonPatterns::dsp_cpu(), &CommonPatterns::preset(), &CommonPatterns::post(),
        &CommonPatterns::set(),  &CommonPatterns::snapshot(), &CommonPatterns::gain(),  &CommonPatterns::mute(),
        &CommonPatterns::slash(), &CommonPatterns::background_color()};
    const std::vector<kel::OscMessage> incoming = {
        kel::OscMessage(OscAddressPattern("/dsp/cpu")), kel::OscMessage(OscAddressPattern("/preset/load")),
        kel::OscMessage(OscAddressPattern("/gain")),    kel::OscMessage(OscAddressPattern("/dsp/*")),
        kel::OscMessage(OscAddressPattern("/{gain,mute}")), kel::OscMessage(OscAddressPattern("/ga?n")),
        kel::OscMessage(OscAddressPattern("/[a-z]*/color")), kel::OscMessage(OscAddressPattern("/"))};
    const OscAddress source("/source/12/gain");
    const OscAddressPattern sourcePattern("/source/[1-16]/gain");
    const kel::OscMessage sourceMessage(sourcePattern);
    const OscAddressPattern sourceAsPattern(source);
    const String worstPattern("*a*a*a*a*a*a*a*a*b");
    const String longWord("abababababababababababababababababab");

    const long before = kel_test::AllocationsOfThisThread();
    int numMatched = 0;
    for (int round = 0; round < 3; ++round)
    {
        numMatched += cache["/dsp/mute"].GetNumComponents() == 2;
        numMatched += cache[longText].GetNumComponents() == 2;
        numMatched += cache["/reverb/interpolation/time"].GetNumComponents() == 3;
        for (const kel::OscMessage& message : incoming)
            for (const OscAddress* address : fixed)
            {
                numMatched += message.PatternMatches(*address);
                numMatched += message.GetPattern().StartsWith(*address);
                numMatched += message.PatternEndsWith(*address);
            }
        numMatched += sourceMessage.PatternMatches(source);
        numMatched += sourcePattern.NumPatternRoute(sourceAsPattern) == 3;
        numMatched += OscAddressPattern::matchOscPattern(worstPattern, longWord);
    }
    EXPECT_EQ(kel_test::AllocationsOfThisThread(), before);
    EXPECT_GT(numMatched, 30);

    // The counter sees a miss.
    cache["/not/yet/there/at/all"];
    EXPECT_GT(kel_test::AllocationsOfThisThread(), before);
}
