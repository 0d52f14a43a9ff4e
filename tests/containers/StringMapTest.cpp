#include "containers/KelStringMap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kel::Case;
using kel::String;
using kel::StringMap;

namespace
{
enum class Mode : int
{
    none = 0,
    linear = 1,
    cubic = 2,
    spline = 3,
    unnamed = 4
};

/** A named table as every owner writes one. */
const StringMap<Mode>& modeMap()
{
    static const StringMap<Mode> map = StringMap<Mode>::MakeNamedTable({
        {Mode::linear, {"linear", "lin", "LINEAR"}},
        {Mode::cubic, {"cubic", "lin", "third-order"}},
        {Mode::spline, {"spline"}},
        {Mode::none, {"none", "off"}},
    });
    return map;
}
} // namespace

TEST(StringMap, NamesMatchIgnoringCaseAndQuotes)
{
    const auto& map = modeMap();
    for (const char* name : {"cubic", "CUBIC", "CuBiC", "\"cubic\"", "'Cubic'", "\"'cubic'\"", "'\"''cubic''\"'",
                             "third-ORDER"})
    {
        EXPECT_TRUE(map.ContainsKey(String(name))) << name;
        EXPECT_EQ(map.GetValue(String(name)), Mode::cubic) << name;
    }
    // Mismatched or one-sided quotes are not removed.
    for (const char* name : {"\"cubic'", "\"cubic", "cubic\"", "cubi", "cubics", "", "\"", "'", "\"\""})
    {
        EXPECT_FALSE(map.ContainsKey(String(name))) << name;
        EXPECT_EQ(map.indexOf(String(name)), -1) << name;
        EXPECT_EQ(map.GetValue(String(name)), Mode::none) << name;
    }
}

TEST(StringMap, FirstValueOfANameWinsAndFirstNameOfAValueIsItsOwn)
{
    const auto& map = modeMap();
    // "LINEAR" and the second "lin" were skipped.
    EXPECT_EQ(map.Size(), 7u);
    EXPECT_EQ(map.GetKeys().Size(), map.GetValues().Size());
    EXPECT_EQ(map.GetValue(String("lin")), Mode::linear);
    EXPECT_EQ(map.indexOf(String("LINEAR")), 0);
    EXPECT_EQ(map.indexOf(String("lin")), 1);
    EXPECT_EQ(map.indexOf(String("third-order")), 3);

    EXPECT_EQ(map.GetName(Mode::linear), "linear");
    EXPECT_EQ(map.GetName(Mode::cubic), "cubic");
    EXPECT_EQ(map.GetName(Mode::none), "none");
    EXPECT_TRUE(map.GetName(Mode::unnamed).IsEmpty());
}

TEST(StringMap, AddSkipsNamesKnownUnderTheRules)
{
    StringMap<int> map(Case::Insensitive, true);
    EXPECT_FALSE(map.ContainsKey(String("a")));
    EXPECT_TRUE(map.GetName(0).IsEmpty());

    map.Add(1, {"a", "A", "'a'", "b"});
    map.Add(2, {"B", "c"});
    EXPECT_EQ(map.Size(), 3u);
    EXPECT_EQ(map.GetValue(String("b")), 1);
    EXPECT_EQ(map.GetValue(String("C")), 2);

    StringMap<int> strict(Case::Sensitive, false);
    strict.Add(1, {"a", "A", "'a'"});
    EXPECT_EQ(strict.Size(), 3u);
    EXPECT_EQ(strict.GetValue(String("\"a\"")), 0);
    EXPECT_EQ(strict.GetValue(String("'a'")), 1);
}

TEST(StringMap, DeeplyQuotedNamesNeedNoDeepStack)
{
    const auto& map = modeMap();
    const std::size_t depth = 200000;
    const String quoted(std::string(depth, '\'') + "spline" + std::string(depth, '\''));
    EXPECT_EQ(map.GetValue(quoted), Mode::spline);
    const String unmatched(std::string(depth, '"') + "spline" + std::string(depth - 1, '"') + "'");
    EXPECT_FALSE(map.ContainsKey(unmatched));
}
