#include "OscTestSupport.h"

#include "osc/KelCommonPatterns.h"
#include "osc/KelOscAddress.h"
#include "osc/KelOscAddressMap.h"
#include "osc/KelOscVocabulary.h"
#include "common/KelException.h"
#include "text/KelHashedString.h"
#include "utils/KelApiInfos.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

using kel::CommonPatterns;
using kel::OscAddress;
using kel::OscAddressMap;
using kel::String;
using osc_test::ExpectAddressError;
using osc_test::WordsOf;

using Words = std::vector<std::string>;

TEST(OscAddress, TokenisesWordsAndDropsOneTrailingSlash)
{
    struct Case
    {
        const char* text;
        Words words;
        const char* stored;
    };
    const Case cases[] = {
        {"/", {}, "/"},
        {"", {}, ""},
        {"/a/b", {"a", "b"}, "/a/b"},
        {"/a//b", {"a", "b"}, "/a//b"},
        {"/a/b/", {"a", "b", ""}, "/a/b"},
        {"/a/b//", {"a", "b", ""}, "/a/b/"},
        {"/a//", {"a", ""}, "/a/"},
        {"//", {""}, "/"},
        {"x", {""}, "x"},
        {"abc", {"bc"}, "abc"},
        {"#abc", {"abc"}, "#abc"},
        {"/a-b!", {"a-b!"}, "/a-b!"},
        {"/\"q\"/~", {"\"q\"", "~"}, "/\"q\"/~"},
        {"/G0/dsp", {"G0", "dsp"}, "/G0/dsp"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        const OscAddress address(c.text);
        EXPECT_EQ(WordsOf(address), c.words);
        EXPECT_EQ(address.GetText().GetStdString(), c.stored);
        EXPECT_EQ(address.GetTextHash(), kel::HashedString::HashOf(String(c.stored)));
        EXPECT_EQ(OscAddress(String(c.text)).GetTextHash(), address.GetTextHash());
    }

    // Root and empty: no words either way, but different texts and hashes.
    EXPECT_NE(OscAddress("/").GetTextHash(), OscAddress("").GetTextHash());
    // One trailing '/' is dropped from the text only: equal hashes, different words.
    EXPECT_EQ(OscAddress("/a/b/").GetTextHash(), OscAddress("/a/b").GetTextHash());
    EXPECT_NE(OscAddress("/a/b/").GetNumComponents(), OscAddress("/a/b").GetNumComponents());
    // Equal words are equal hashes.
    EXPECT_EQ(OscAddress("/x/y").GetComponents().GetHashes(), OscAddress("/x//y").GetComponents().GetHashes());
}

TEST(OscAddress, RefusesCharactersOutsideTheAddressSet)
{
    const std::string prefix = "OSC format error: Character ";
    const std::string middle = " not allowed in address pattern ";
    const std::map<std::string, std::string> cases = {
        {"/a b", "\" \""},          {"/a*", "\"*\""},         {"/a,b", "\",\""},      {"/x[1]", "\"[\""},
        {"/{a}", "\"{\""},          {"/a?", "\"?\""},         {"/a#b", "\"#\""},      {"/a/b}", "\"}\""},
        {"/a]", "\"]\""},           {"/ok/then b/x*", "\" \""},
        // Bytes outside printable ASCII are refused as bytes and shown as \xhh: a stray UTF-8
        // continuation byte is not read as another character, and the message is never cut.
        {"/caf\xc3\xa9", "\"\\xc3\""},
        {"/a\xa9", "\"\\xa9\""}, {"/a\x80", "\"\\x80\""}, {"/a\xff/b", "\"\\xff\""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.first);
        const std::string expected = prefix + c.second + middle + "\"" + c.first + "\"";
        ExpectAddressError([&] { OscAddress a(c.first.c_str()); }, expected, 98);
    }

    // Control bytes of the text are shown as \xhh too (a terminal would act on them); bytes
    // from 0x80 stay, so that UTF-8 stays readable.
    const struct
    {
        std::string address;
        std::string expected;
    } controls[] = {
        {"/a\tb", prefix + "\"\\x09\"" + middle + "\"/a\\x09b\""},
        {"/a\x7f", prefix + "\"\\x7f\"" + middle + "\"/a\\x7f\""},
        {"/caf\xc3\xa9/\x1b[2J", prefix + "\"\\xc3\"" + middle + "\"/caf\xc3\xa9/\\x1b[2J\""},
        {"/a\n\r", prefix + "\"\\x0a\"" + middle + "\"/a\\x0a\\x0d\""},
    };
    for (const auto& c : controls)
    {
        SCOPED_TRACE(c.address);
        ExpectAddressError([&] { OscAddress a(c.address.c_str()); }, c.expected, 98);
    }
    // A long address is cut in the text: one error stays a few console lines.
    ExpectAddressError([] { OscAddress a(String("/ " + std::string(2000, 'a'))); },
                       prefix + "\" \"" + middle + "\"/ " + std::string(998, 'a') + " ...\" (2002 bytes)", 98);

    // A NUL byte, in the character and in the text, cannot end what() early either.
    try
    {
        OscAddress a(String(std::string("/a\0b", 4)));
        ADD_FAILURE() << "a NUL byte was accepted";
    }
    catch (const kel::Exception& e)
    {
        EXPECT_STREQ(e.what(), (prefix + "\"\\x00\"" + middle + "\"/a\\x00b\"").c_str());
    }

    // A text already in quotes is not quoted again.
    ExpectAddressError([] { OscAddress a("\"/a b\""); }, prefix + "\" \"" + middle + "\"/a b\"", 98);
    // The first byte is never checked.
    EXPECT_NO_THROW(OscAddress("*abc"));
    EXPECT_NO_THROW(OscAddress(" "));
}

//==============================================================================
TEST(OscAddressMap, LooksUpOnceAndKeepsEntriesUntilClear)
{
    OscAddressMap& cache = OscAddressMap::GetGlobalSymbols();
    EXPECT_EQ(&cache, &OscAddressMap::GetGlobalSymbols());
    cache.Clear();
    cache.Clear();
    EXPECT_EQ(cache.GetKeys().Size(), 0u);

    const OscAddress& first = cache["/a/b/"];
    EXPECT_EQ(&first, &cache[String("/a/b/")]);
    const OscAddress& second = cache["/a/b"];
    EXPECT_NE(&first, &second);
    EXPECT_EQ(WordsOf(first), (Words{"a", "b", ""}));
    EXPECT_EQ(first.GetText(), "/a/b");
    EXPECT_EQ(cache[nullptr].GetText(), "");
    EXPECT_EQ(&cache[nullptr], &cache[""]);

    // A NUL inside the text is a refused character.
    EXPECT_THROW(cache[String(std::string("/a\0b", 4))], kel::Exception);

    // Entries stay where they are while many others are added.
    for (int i = 0; i < 2000; ++i)
        cache[String("/grow/") << String(i)];
    EXPECT_EQ(&first, &cache["/a/b/"]);
    EXPECT_EQ(WordsOf(first), (Words{"a", "b", ""}));

    // A refused text throws and adds nothing.
    const unsigned long before = cache.GetKeys().Size();
    EXPECT_THROW(cache["/a b"], kel::Exception);
    EXPECT_EQ(cache.GetKeys().Size(), before);
    EXPECT_EQ(before, 2003u);

    cache.Clear();
    EXPECT_EQ(cache.GetKeys().Size(), 0u);
    EXPECT_EQ(WordsOf(cache["/a/b/"]), (Words{"a", "b", ""}));
    const auto keys = cache.GetKeys();
    ASSERT_EQ(keys.Size(), 1u);
    EXPECT_EQ(keys[0], "/a/b/");
}

TEST(OscAddressMap, ConcurrentLookUpsAndInsertsKeepEveryEntry)
{
    OscAddressMap& cache = OscAddressMap::GetGlobalSymbols();
    cache.Clear();
    const OscAddress& fixed = cache["/dsp/mute"];
    const unsigned long fixedHash = fixed.GetTextHash();

    std::atomic<bool> stop{false};
    std::atomic<long> mismatches{0};
    std::thread reader([&] {
        // The audio side: hits only.
        while (!stop.load())
        {
            if (&cache["/dsp/mute"] != &fixed || fixed.GetTextHash() != fixedHash || fixed.GetComponents()[1] != "mute")
                ++mismatches;
        }
    });

    std::vector<std::thread> writers;
    for (int w = 0; w < 3; ++w)
        writers.emplace_back([&cache] {
            // The same texts in every writer: concurrent misses of one text make one entry.
            for (int i = 0; i < 1000; ++i)
                if (cache[String("/w/") << String(i) << "/x"].GetNumComponents() != 3)
                    std::abort();
        });
    for (auto& t : writers)
        t.join();
    stop.store(true);
    reader.join();

    EXPECT_EQ(mismatches.load(), 0);
    const auto keys = cache.GetKeys();
    std::set<std::string> distinct;
    for (unsigned long i = 0; i < keys.Size(); ++i)
        distinct.insert(keys[i].GetStdString());
    EXPECT_EQ(distinct.size(), keys.Size());
    EXPECT_EQ(keys.Size(), 1001u);
    cache.Clear();
}

//==============================================================================
TEST(OscVocabulary, StartUpFillsTheCacheAndBuildsTheFixedAddresses)
{
    // The table: 455 texts, one root, 360 of one word, 78 of two and 16 of three.
    std::map<unsigned long, int> byWords;
    for (unsigned long i = 0; i < kel::OscVocabulary::numTexts; ++i)
        ++byWords[OscAddress(kel::OscVocabulary::GetTexts()[i]).GetNumComponents()];
    EXPECT_EQ(byWords, (std::map<unsigned long, int>{{0, 1}, {1, 360}, {2, 78}, {3, 16}}));

    OscAddressMap& cache = OscAddressMap::GetGlobalSymbols();
    cache.Clear();
    kel::ApiInfos::PreInitializeOscSymbols();
    const auto keys = cache.GetKeys();
    std::multiset<std::string> texts;
    for (unsigned long i = 0; i < keys.Size(); ++i)
        texts.insert(keys[i].GetStdString());
    EXPECT_EQ(keys.Size(), 454u);
    EXPECT_EQ(texts.count("/buffering"), 1u);
    EXPECT_EQ(texts.count("/"), 1u);
    EXPECT_EQ(texts.count("/reverb/interpolation/time"), 1u);
    EXPECT_EQ(texts.count("/snapshot/hidesondeactivate"), 1u);
    EXPECT_EQ(texts.count("/9"), 1u);

    // The statics are not cache entries: clearing leaves them.
    const OscAddress& dsp = CommonPatterns::dsp();
    cache.Clear();
    EXPECT_EQ(&dsp, &CommonPatterns::dsp());
    EXPECT_EQ(WordsOf(dsp), (Words{"dsp"}));
}

TEST(CommonPatterns, EveryAccessorIsNamedAfterItsText)
{
    struct Entry
    {
        std::string name;
        const char* text;
        const OscAddress& (*accessor)();
    };
    const std::vector<Entry> entries = {
#define KEL_COMMON_PATTERN(name, text) {#name, text, &CommonPatterns::name},
#include "osc/KelCommonPatternsList.h"
#undef KEL_COMMON_PATTERN
    };
    ASSERT_EQ(entries.size(), 368u);

    const std::map<std::string, std::string> exceptions = {
        {"/", "slash"}, {"/delete", "Delete"}, {"/export", "Export"}, {"/switch", "Switch"}};
    std::set<std::string> names;
    for (const auto& e : entries)
    {
        SCOPED_TRACE(e.text);
        std::string expected = std::string(e.text).substr(1);
        for (auto& c : expected)
            if (c == '/')
                c = '_';
        const auto exception = exceptions.find(e.text);
        EXPECT_EQ(e.name, exception != exceptions.end() ? exception->second : expected);
        EXPECT_TRUE(names.insert(e.name).second);

        const OscAddress& address = e.accessor();
        EXPECT_EQ(&address, &e.accessor());
        EXPECT_EQ(address.GetText(), e.text);
    }

    EXPECT_EQ(CommonPatterns::slash().GetNumComponents(), 0u);
    EXPECT_EQ(CommonPatterns::slash().GetText(), "/");
    EXPECT_EQ(WordsOf(CommonPatterns::dsp_cpu()), (Words{"dsp", "cpu"}));
    EXPECT_EQ(WordsOf(CommonPatterns::G0()), (Words{"G0"}));
    EXPECT_EQ(WordsOf(CommonPatterns::background_color()), (Words{"background", "color"}));
}
