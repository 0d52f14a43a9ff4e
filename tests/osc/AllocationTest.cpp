#include "files/KelFile.h"
#include "osc/KelCommonPatterns.h"
#include "osc/KelOscAddressDataBlocks.h"
#include "osc/KelOscAddressMap.h"
#include "osc/KelOscAddressPattern.h"
#include "osc/KelOscBundle.h"
#include "osc/KelOscHelper.h"
#include "osc/KelOscMessage.h"
#include "osc/KelOscOutputStream.h"
#include "utils/KelApiInfos.h"

#include "AllocationCount.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <utility>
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

TEST(OscAllocations, ReadingAPacketAllocatesItsElementsOnly)
{
    // Short texts and up to three arguments per message: everything lives in the bundle's one
    // block of elements; the patterns come from the reader's cache after the first reading.
    kel::OscBundle written;
    for (int i = 0; i < 50; ++i)
    {
        kel::OscMessage m{OscAddressPattern((std::string("/source/") + std::to_string(i % 10) + "/gain").c_str())};
        m.Add(i);
        m.Add(0.5f * static_cast<float>(i));
        m.Add(String("short"));
        written.Add(std::move(m));
    }
    kel::OscOutputStream stream;
    ASSERT_TRUE(stream.WriteBundle(written));
    const std::string packet(stream.GetData(), stream.GetDataSize());
    ASSERT_EQ(kel::OscHelper::CreateFromData(packet.data(), packet.size()).GetNumElements(), 50u);

    const long before = kel_test::AllocationsOfThisThread();
    {
        const kel::OscBundle read = kel::OscHelper::CreateFromData(packet.data(), packet.size());
        EXPECT_EQ(read.GetNumElements(), 50u);
        EXPECT_EQ(read[49].GetMessage()->GetArgument(2).GetStringValue(), "short");
    }
    // The element block, and the bundle that carries it out of the reader.
    EXPECT_LE(kel_test::AllocationsOfThisThread() - before, 2);
}

// A snapshot export read back: a new address on every line, of five to eight words already
// pooled. Each costs its text, its tokenised form a place in a block of forms, and nothing for its
// words; the arguments live in the bundle's one block of elements.
TEST(OscAllocations, ReadingNewAddressesAllocatesTheirFormsAndTextsOnly)
{
    const std::string words = kel_test::TemporaryFolder() + "/allocations-words.txt";
    const std::string exported = kel_test::TemporaryFolder() + "/allocations-export.txt";
    constexpr int numLines = 400;
    std::string pooling;
    std::string lines;
    for (int j = 0; j < numLines; ++j)
    {
        // The same words in another order, so that reading the export pools none.
        pooling += "/message/" + std::to_string(j) + "/snapshot/ms/delay/" + std::to_string(j % 5 + 90000) + "/gain 1\n";
        const std::string root = "/snapshot/" + std::to_string(j % 5 + 90000) + "/message/" + std::to_string(j);
        lines += root + (j % 2 == 0 ? "/gain 0.5 0.25 " : "/delay/ms/gain/snapshot 0.5 0.25 ") + std::to_string(j) + "\n";
    }
    for (const auto& [path, content] : {std::pair(words, pooling), std::pair(exported, lines)})
    {
        std::ofstream out(path, std::ios::binary);
        out << content;
    }
    ASSERT_EQ(kel::OscHelper::CreateFromTextFile(kel::File(String(words.c_str()))).GetNumElements(),
              static_cast<unsigned long>(numLines));

    const long before = kel_test::AllocationsOfThisThread();
    {
        const kel::OscBundle read = kel::OscHelper::CreateFromTextFile(kel::File(String(exported.c_str())));
        ASSERT_EQ(read.GetNumElements(), static_cast<unsigned long>(numLines));
        EXPECT_EQ(read[numLines - 1].GetMessage()->GetPattern().GetNumComponents(), 8u);
    }
    // One a line, one a block of forms, and a few for the file, the element block and the
    // reader's cache as it grows.
    const long blocks = (numLines + kel::OscAddressDataBlocks::instancesPerBlock - 1) / kel::OscAddressDataBlocks::instancesPerBlock;
    EXPECT_LE(kel_test::AllocationsOfThisThread() - before, numLines + blocks + 24);
}

// A text file is read at once up to a megabyte and a chunk at a time beyond: a small file (a
// preset of a few lines, loaded thousands of times by one packet) costs room of its size, never a
// chunk's megabyte.
TEST(OscAllocations, ASmallFileTakesRoomOfItsSizeOnly)
{
    const std::string path = kel_test::TemporaryFolder() + "/allocations-small.txt";
    {
        std::ofstream out(path, std::ios::binary);
        out << "/count 2\n/gain 0.5\n";
    }
    const kel_test::MemoryCap cap(std::size_t(64) << 20);
    EXPECT_EQ(kel::OscHelper::CreateFromTextFile(kel::File(String(path.c_str()))).GetNumElements(), 2u);
    // The reader's block of 64 KB, the bytes, the messages.
    EXPECT_LT(cap.Peak(), std::size_t(128) << 10);
}
