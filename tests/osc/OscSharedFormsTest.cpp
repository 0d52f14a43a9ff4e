// Tokenised addresses shared between copies, the reader's per-thread pattern cache, and the
// look-ups of the address cache and the pool from several threads at once.

#include "AllocationCount.h"
#include "OscTestSupport.h"

#include "osc/KelOscAddressMap.h"
#include "osc/KelOscPatternCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

using kel::OscAddress;
using kel::OscAddressMap;
using kel::OscAddressPattern;
using kel::OscBundle;
using kel::OscMessage;
using kel::String;
using osc_test::bundleOf;
using osc_test::Describe;
using osc_test::oscString;
using osc_test::Read;
using osc_test::withSize;
using osc_test::WordsOf;
using Words = std::vector<std::string>;

namespace kel
{
/** The pattern cache's look-up with a hash of the caller's choice. */
class OscPatternCacheTestAccess
{
public:
    static OscAddressPattern Get(OscPatternCache& cache, std::string_view text, uint64_t hash)
    {
        return cache.get(text, hash);
    }
};
} // namespace kel

namespace
{
/** A message without arguments, of exactly these address bytes. */
std::string bareMessage(const std::string& address)
{
    return oscString(address) + oscString(",");
}

/** A bundle of one bare message per address. */
std::string packetOf(const std::vector<std::string>& addresses)
{
    std::string elements;
    for (const auto& address : addresses)
        elements += withSize(bareMessage(address));
    return bundleOf(elements);
}

const OscAddressPattern& patternOf(const OscBundle& bundle, unsigned long i)
{
    return bundle[i].GetMessage()->GetPattern();
}
} // namespace

TEST(OscSharedForms, CopiesShareTheTokenisedFormUntilOneChanges)
{
    const OscAddressPattern original("/source/[1-4]/gain");
    OscAddressPattern copy = original;
    EXPECT_EQ(&copy.GetComponents(), &original.GetComponents());

    copy.TrimFirstPattern();
    EXPECT_NE(&copy.GetComponents(), &original.GetComponents());
    EXPECT_EQ(WordsOf(copy), (Words{"[1-4]", "gain"}));
    EXPECT_EQ(copy.GetText(), "/[1-4]/gain");
    EXPECT_EQ(WordsOf(original), (Words{"source", "[1-4]", "gain"}));
    EXPECT_EQ(original.GetText(), "/source/[1-4]/gain");
    EXPECT_TRUE(original.HasWildcards());

    // A pattern made from an address shares the address's form; prepending gives it its own.
    const OscAddress address("/dsp/mute");
    OscAddressPattern fromAddress(address);
    EXPECT_EQ(&fromAddress.GetComponents(), &address.GetComponents());
    fromAddress.Prepend(OscAddress("/source/1"));
    EXPECT_EQ(fromAddress.GetText(), "/source/1/dsp/mute");
    EXPECT_EQ(address.GetText(), "/dsp/mute");
    EXPECT_EQ(WordsOf(address), (Words{"dsp", "mute"}));

    // Prepending a pattern to itself reads the words it had.
    OscAddressPattern twice("/a/b");
    twice.Prepend(twice);
    EXPECT_EQ(twice.GetText(), "/a/b/a/b");
    EXPECT_EQ(WordsOf(twice), (Words{"a", "b", "a", "b"}));

    // Moved-from copies are the empty pattern; the others keep the form.
    OscAddressPattern moved = std::move(copy);
    EXPECT_EQ(copy.GetText(), "");
    EXPECT_EQ(copy.GetNumComponents(), 0u);
    EXPECT_EQ(moved.GetText(), "/[1-4]/gain");
}

TEST(OscSharedForms, TheReaderTokenisesEachPatternTextOnce)
{
    // The same texts in two packets: the messages share the first reading's tokenised form.
    const std::string packet = packetOf({"/a/b", "/a/b/", "/", "//", "/x*"});
    const OscBundle first = Read(packet);
    const OscBundle second = Read(packet);
    for (unsigned long i = 0; i < 5; ++i)
        EXPECT_EQ(&patternOf(first, i).GetComponents(), &patternOf(second, i).GetComponents()) << i;

    // Texts that differ only by a trailing '/' are different texts.
    EXPECT_EQ(WordsOf(patternOf(first, 0)), (Words{"a", "b"}));
    EXPECT_EQ(WordsOf(patternOf(first, 1)), (Words{"a", "b", ""}));
    EXPECT_EQ(patternOf(first, 1).GetText(), "/a/b");
    EXPECT_EQ(WordsOf(patternOf(first, 2)), Words{});
    EXPECT_EQ(WordsOf(patternOf(first, 3)), Words{""});
    EXPECT_EQ(patternOf(first, 3).GetText(), "/");
    EXPECT_TRUE(patternOf(first, 4).HasWildcards());
    EXPECT_EQ(Describe(second), "[1] </a/b :> </a/b :> </ :> </ :> </x* :>");

    // A refused pattern is refused on every reading.
    osc_test::QuietLog quiet;
    const std::string refused = packetOf({"/a b"});
    for (int round = 0; round < 2; ++round)
        EXPECT_EQ(osc_test::FailureOf([&] { Read(refused); }).line, 98u);
}

TEST(OscSharedForms, ThePatternCacheKeepsEveryTextAsItGrows)
{
    // Texts enough for the table to grow several times, each read again: every one shares the
    // first reading's form.
    for (const unsigned long count : {3ul, 200ul, 10000ul})
    {
        std::vector<std::string> addresses;
        for (unsigned long i = 0; i < count; ++i)
            addresses.push_back("/grow" + std::to_string(count) + "/" + std::to_string(i) + "/w");
        const std::string packet = packetOf(addresses);
        // On a thread of its own: its cache starts empty whatever the other tests read.
        OscBundle first, second;
        std::thread([&] {
            first = Read(packet);
            second = Read(packet);
        }).join();
        ASSERT_EQ(second.GetNumElements(), count);
        unsigned long shared = 0;
        for (unsigned long i = 0; i < count; ++i)
            shared += &patternOf(first, i).GetComponents() == &patternOf(second, i).GetComponents() ? 1 : 0;
        EXPECT_EQ(shared, count);
        EXPECT_EQ(WordsOf(patternOf(second, count - 1)),
                  (Words{"grow" + std::to_string(count), std::to_string(count - 1), "w"}));
    }
}

TEST(OscSharedForms, ThePatternCacheKeepsNoLongText)
{
    // Up to maximumTextBytes a text is kept and its form shared; a longer one is read right each
    // time and never kept, so that texts of any length cannot fill the cache's memory.
    const std::string kept = "/" + std::string(kel::OscPatternCache::maximumTextBytes - 1, 'k');
    const std::string passing = "/" + std::string(kel::OscPatternCache::maximumTextBytes, 'p');
    OscBundle first, second;
    std::thread([&] {
        first = Read(packetOf({kept, passing}));
        second = Read(packetOf({kept, passing}));
    }).join();
    ASSERT_EQ(second.GetNumElements(), 2u);
    EXPECT_EQ(&patternOf(first, 0).GetComponents(), &patternOf(second, 0).GetComponents());
    EXPECT_NE(&patternOf(first, 1).GetComponents(), &patternOf(second, 1).GetComponents());
    EXPECT_EQ(WordsOf(patternOf(second, 1)), (Words{passing.substr(1)}));
}

TEST(OscSharedForms, ThePatternCacheStartsAfreshWhenFull)
{
    // More distinct texts than the cache holds (it fills twice), then the first ones again:
    // all read right.
    std::vector<std::string> addresses;
    for (unsigned long i = 0; i < 2 * kel::OscPatternCache::maximumTexts + 300; ++i)
        addresses.push_back("/cache/" + std::to_string(i) + "/w");
    const OscBundle many = Read(packetOf(addresses));
    ASSERT_EQ(many.GetNumElements(), addresses.size());
    const OscBundle again = Read(packetOf({addresses[0], addresses[5], addresses.back()}));
    EXPECT_EQ(Describe(again), "[1] </cache/0/w :> </cache/5/w :> </cache/" +
                                   std::to_string(addresses.size() - 1) + "/w :>");
    for (unsigned long i = 0; i < addresses.size(); i += 97)
        EXPECT_EQ(WordsOf(patternOf(many, i)), (Words{"cache", std::to_string(i), "w"}));
}

TEST(OscSharedForms, ThePatternCacheStartsAfreshWhenItsBytesAreFull)
{
    // Long texts fill the cache by their bytes long before its count of texts: a first text is
    // found again after a few hundred others, and no longer once they hold more than maximumBytes.
    constexpr unsigned long textBytes = 1000;
    const auto longText = [&](unsigned long i) {
        const std::string head = "/long/" + std::to_string(i) + "/";
        return head + std::string(textBytes - head.size(), 'x');
    };
    struct Row
    {
        unsigned long others;
        bool foundAgain;
    };
    for (const Row row : {Row{100, true}, Row{kel::OscPatternCache::maximumBytes / (2 * textBytes) - 30, true},
                          Row{kel::OscPatternCache::maximumBytes / (2 * textBytes) + 10, false}})
    {
        SCOPED_TRACE(row.others);
        kel::OscPatternCache cache;
        const OscAddressPattern first = cache.Get(longText(0));
        for (unsigned long i = 1; i <= row.others; ++i)
            cache.Get(longText(i));
        const OscAddressPattern again = cache.Get(longText(0));
        EXPECT_EQ(&again.GetComponents() == &first.GetComponents(), row.foundAgain);
        EXPECT_EQ(WordsOf(again), (Words{"long", "0", longText(0).substr(8)}));
        // Kept again, and found after a few more (a fresh start counts its bytes afresh).
        for (unsigned long i = 1; i <= 10; ++i)
            cache.Get(longText(row.others + i));
        EXPECT_EQ(&cache.Get(longText(0)).GetComponents(), &again.GetComponents());
    }
}

TEST(OscSharedForms, TheFirstTextKeptAfterAFreshStartIsFoundAgain)
{
    // The cache fills up several times, each filling starting afresh at its first text: that
    // text, read again alone, shares the form of its first reading.
    constexpr unsigned long numFillings = 6;
    unsigned long shared = 0;
    // On a thread of its own: its cache starts empty whatever the other tests read.
    std::thread([&] {
        for (unsigned long f = 0; f < numFillings; ++f)
        {
            std::vector<std::string> addresses;
            for (unsigned long i = 0; i < kel::OscPatternCache::maximumTexts; ++i)
                addresses.push_back("/afresh/" + std::to_string(f) + "/" + std::to_string(i));
            const OscBundle filling = Read(packetOf(addresses));
            const OscBundle again = Read(packetOf({addresses[0]}));
            shared += &patternOf(filling, 0).GetComponents() == &patternOf(again, 0).GetComponents() ? 1 : 0;
        }
    }).join();
    EXPECT_EQ(shared, numFillings);
}

TEST(OscSharedForms, TextsOfOneQuickHashKeepTheirOwnPatterns)
{
    // Each group's texts are given one hash: the cache tells them apart by their bytes, a shorter
    // text from the start of a longer one included, and finds each again.
    const std::vector<Words> groups = {{"/ab", "/ba"}, {"/abc", "/ab", "/a"}, {"/x/y", "/x/z", "/x/y/"}};
    for (const Words& group : groups)
    {
        kel::OscPatternCache cache;
        std::vector<OscAddressPattern> first;
        for (const std::string& text : group)
            first.push_back(kel::OscPatternCacheTestAccess::Get(cache, text, 0x1234567890ABCDEFull));
        for (unsigned long i = 0; i < group.size(); ++i)
        {
            const OscAddressPattern again = kel::OscPatternCacheTestAccess::Get(cache, group[i], 0x1234567890ABCDEFull);
            const OscAddressPattern fresh(group[i].c_str());
            EXPECT_EQ(first[i].GetText(), fresh.GetText()) << group[i];
            EXPECT_EQ(WordsOf(first[i]), WordsOf(fresh)) << group[i];
            EXPECT_EQ(&again.GetComponents(), &first[i].GetComponents()) << group[i];
        }
    }
}

TEST(OscSharedForms, ANewTextInAFormLetGoReadsAsAFreshOne)
{
    // A filling of the cache, then a new text that makes it start afresh: the next new texts are
    // tokenised into the forms let go, in order, passing over the one still held. Each reads as
    // the same text tokenised afresh, and costs no allocation when its words are pooled and its
    // text fits the room of the text before.
    struct Row
    {
        const char* before;
        const char* after;
        long allocations;
    };
    const std::vector<Row> rows = {
        {"/a/b/c/d/e/f/g", "/x", 0},
        {"/s", "/a/much/longer/text", 1},
        {"/a/rather/long/text/before", "/another/long/text", 0},
        {"/w/*/[ab]", "/plain/text", 0},
        {"/w/plain", "/with/{a,b}", 0},
        {"/w/?", "/", 0},
        {"/t/", "/u/v/", 0},
        {"/y", "//", 0},
        {"/same/text", "/same/text", 0},
        {"/before/refused", "/bad#text", -1},
        {"/before/bracket", "/bad/[b", -1},
        {"/after/errors", "/after/errors/x", 0},
        {"/held/by/test", "/after/held", 0},
    };
    const unsigned long held = rows.size() - 1;

    kel::OscPatternCache cache;
    std::vector<const void*> formsBefore;
    OscAddressPattern heldPattern("");
    for (unsigned long i = 0; i < kel::OscPatternCache::maximumTexts; ++i)
    {
        const std::string text = i < rows.size() ? rows[i].before : "/filling/" + std::to_string(i);
        const OscAddressPattern pattern = cache.Get(text);
        formsBefore.push_back(&pattern.GetComponents());
        if (i == held)
            heldPattern = pattern;
    }
    cache.Get("/starts/afresh");

    osc_test::QuietLog quiet;
    for (unsigned long i = 0; i < rows.size(); ++i)
    {
        const Row& row = rows[i];
        SCOPED_TRACE(row.after);
        if (row.allocations < 0)
        {
            const auto fresh = osc_test::FailureOf([&] { OscAddressPattern(String(row.after)); });
            const auto cached = osc_test::FailureOf([&] { cache.Get(row.after); });
            EXPECT_EQ(cached.message, fresh.message);
            EXPECT_EQ(cached.line, fresh.line);
            continue;
        }
        const OscAddressPattern fresh{String(row.after)};
        const long allocationsBefore = kel_test::AllocationsOfThisThread();
        const OscAddressPattern pattern = cache.Get(row.after);
        EXPECT_EQ(kel_test::AllocationsOfThisThread() - allocationsBefore, row.allocations);
        EXPECT_EQ(pattern.GetText(), fresh.GetText());
        EXPECT_EQ(pattern.GetTextHash(), fresh.GetTextHash());
        EXPECT_EQ(WordsOf(pattern), WordsOf(fresh));
        EXPECT_EQ(pattern.HasWildcards(), fresh.HasWildcards());
        // The form of the text before, or of the first filler after the one held.
        EXPECT_EQ(&pattern.GetComponents(), formsBefore[i == held ? held + 1 : i]);
    }
    EXPECT_EQ(heldPattern.GetText(), "/held/by/test");
    EXPECT_EQ(WordsOf(heldPattern), (Words{"held", "by", "test"}));
}

// One thread fills its cache and hands the patterns to another, which reads and lets them go
// while the first fills its cache again: a form is taken again only once the other thread is
// done with it.
TEST(OscSharedForms, FormsLetGoByAnotherThreadAreTakenOnlyOnceItIsDone)
{
    constexpr unsigned long count = kel::OscPatternCache::maximumTexts;
    std::vector<OscAddressPattern> handed;
    std::atomic<bool> ready{false};
    std::atomic<long> wrong{0};
    std::thread reader([&] {
        while (!ready.load())
            std::this_thread::yield();
        for (unsigned long i = 0; i < count; ++i)
        {
            if (handed[i].GetText().GetStdString() != "/first/" + std::to_string(i)
                || WordsOf(handed[i]) != Words{"first", std::to_string(i)})
                ++wrong;
            handed[i] = OscAddressPattern("");
        }
    });
    std::thread([&] {
        kel::OscPatternCache cache;
        for (unsigned long i = 0; i < count; ++i)
            handed.push_back(cache.Get("/first/" + std::to_string(i)));
        ready = true;
        cache.Get("/starts/afresh");
        for (unsigned long i = 0; i < count; ++i)
        {
            const OscAddressPattern pattern = cache.Get("/second/" + std::to_string(i));
            if (pattern.GetText().GetStdString() != "/second/" + std::to_string(i)
                || WordsOf(pattern) != Words{"second", std::to_string(i)})
                ++wrong;
        }
    }).join();
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
}

// Several threads read the same packets and pass copies of the read patterns to each other:
// the shared forms are counted and freed without a data race, and each thread has its own cache.
TEST(OscSharedForms, ThreadsReadAndShareTheSamePatterns)
{
    std::vector<std::string> addresses;
    for (int i = 0; i < 300; ++i)
        addresses.push_back("/thread/" + std::to_string(i % 40) + (i % 3 == 0 ? "/gain" : "/{a,b}"));
    const std::string packet = packetOf(addresses);
    const std::string expected = Describe(Read(packet));

    constexpr int numThreads = 3;
    std::vector<std::vector<OscAddressPattern>> handedOver(numThreads);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round)
            {
                const OscBundle bundle = Read(packet);
                if (Describe(bundle) != expected)
                    ++wrong;
                for (unsigned long i = 0; i < bundle.GetNumElements(); i += 7)
                {
                    OscAddressPattern trimmed = patternOf(bundle, i);
                    trimmed.TrimFirstPattern();
                    if (trimmed.GetNumComponents() != 2)
                        ++wrong;
                }
                if (round == 19)
                    for (unsigned long i = 0; i < bundle.GetNumElements(); ++i)
                        handedOver[t].push_back(patternOf(bundle, i));
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    // Each thread tokenised in its own cache; the copies outlive the threads and their caches.
    EXPECT_NE(&handedOver[0][0].GetComponents(), &handedOver[1][0].GetComponents());
    for (int t = 0; t < numThreads; ++t)
        for (unsigned long i = 0; i < addresses.size(); ++i)
            ASSERT_EQ(handedOver[t][i].GetTextHash(), OscAddressPattern(addresses[i].c_str()).GetTextHash());
}

// Hits of the address cache take no lock while another thread enters texts and clears the
// cache: the entry of a text stays where it is, also across Clear.
TEST(OscSharedForms, CacheHitsWhileAnotherThreadEntersAndClears)
{
    OscAddressMap& cache = OscAddressMap::GetGlobalSymbols();
    const OscAddress& fixed = cache["/dsp/mute"];
    std::atomic<bool> stop{false};
    std::atomic<long> wrong{0};
    std::thread reader([&] {
        while (!stop.load())
        {
            const OscAddress& hit = cache["/dsp/mute"];
            if (&hit != &fixed || hit.GetComponents()[1] != "mute" || hit.GetText() != "/dsp/mute")
                ++wrong;
        }
    });
    for (int round = 0; round < 50; ++round)
    {
        for (int i = 0; i < 100; ++i)
            cache[String("/clear/") << String(round) << "/" << String(i)];
        cache.Clear();
    }
    stop = true;
    reader.join();
    EXPECT_EQ(wrong.load(), 0);

    // Cleared texts come back on their next look-up, as the same entries.
    const OscAddress& again = cache["/clear/3/4"];
    EXPECT_EQ(WordsOf(again), (Words{"clear", "3", "4"}));
    EXPECT_EQ(&again, &cache[String("/clear/3/4")]);
    cache.Clear();
}

// Forms are made side by side in blocks: two threads let go of the forms of the same blocks at
// once (alternate ones), so that either may give a block back while the other has just used it.
TEST(OscSharedForms, FormsOfOneBlockLetGoOnTwoThreadsAtOnce)
{
    constexpr int count = 4000;
    std::vector<OscAddressPattern> halves[2];
    for (int i = 0; i < count; ++i)
        halves[i % 2].emplace_back(String(("/block/" + std::to_string(i) + "/gain").c_str()));
    std::atomic<int> started{0};
    std::atomic<long> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            ++started;
            while (started.load() < 2)
                std::this_thread::yield();
            for (unsigned long i = 0; i < halves[t].size(); ++i)
            {
                if (halves[t][i].GetText().GetStdString() != "/block/" + std::to_string(2 * i + t) + "/gain")
                    ++wrong;
                halves[t][i] = OscAddressPattern("");
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}
