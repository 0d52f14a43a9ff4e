/*
 * Pins down the table of coordinate format names and the ways to use it: value to name, name to
 * value, and the validity check. The first test fixes the names, their order and their numbers;
 * the others rest on that order and on how names are matched. Expected values are plain ints, so
 * renumbering the enum shows up here even if names and code still agree.
 */
#include "common/KelException.h"
#include "containers/KelStringMap.h"
#include "geometry/KelCoordinatesFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kel::String;
namespace Coordinates = kel::Coordinates;
using Format = kel::Coordinates::Format;

TEST(CoordinatesFormat, NameTableHoldsEveryNameInItsOrder)
{
    const auto& map = Coordinates::getCoordinatesFormatMap();
    // 28 names for the 26 values 0 to 25: only 0 and 6 have two. The order of the entries counts,
    // because the first name of a value is the one given back for it.
    const std::vector<std::pair<std::string, int>> expected = {
        {"xyz", 0},       {"cartesian", 0},  {"xy", 1},      {"ade", 5},     {"aed", 6},     {"navigation", 6},
        {"ae", 7},        {"ad", 8},         {"az", 9},      {"x", 21},      {"y", 22},      {"z", 23},
        {"azim", 10},     {"elev", 12},      {"dist", 16},   {"azimelev", 14}, {"azimdist", 15}, {"x++", 2},
        {"y++", 3},       {"z++", 4},        {"azim++", 11}, {"elev++", 13}, {"dist++", 17}, {"dist*=", 18},
        {"vorn3", 19},    {"wfs", 20},       {"sofacartesian", 24}, {"sofaspherical", 25},
    };
    ASSERT_EQ(map.Size(), expected.size());
    for (unsigned long i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(map.GetKeys()[i].GetStdString(), expected[i].first);
        EXPECT_EQ(static_cast<int>(map.GetValues()[i]), expected[i].second);
    }
    // Every format value has a name.
    for (int f = 0; f < Coordinates::NumFormats; ++f)
        EXPECT_TRUE(Coordinates::GetFormatName(static_cast<Format>(f)).IsNotEmpty()) << f;
}

TEST(CoordinatesFormat, OscNameIsTheFirstNameOfTheFormat)
{
    EXPECT_EQ(Coordinates::GetFormatName(Coordinates::xyz).GetStdString(), "xyz");
    EXPECT_EQ(Coordinates::GetFormatName(Coordinates::aed).GetStdString(), "aed");
    EXPECT_EQ(Coordinates::GetFormatName(Coordinates::distMultiply).GetStdString(), "dist*=");
    EXPECT_EQ(Coordinates::GetFormatName(Coordinates::sofaSpherical).GetStdString(), "sofaspherical");
    // 26 is one past the last value, and gives an empty name instead of an exception.
    EXPECT_TRUE(Coordinates::GetFormatName(static_cast<Format>(26)).IsEmpty());
}

TEST(CoordinatesFormat, LookUpIgnoresCaseAndQuotes)
{
    struct Case
    {
        const char* name;
        bool valid;
        int format;
    };
    // Case is ignored and one matching pair of quotes, single or double, is dropped; a lone quote
    // or an outer space makes the name unknown.
    const Case cases[] = {
        {"aed", true, 6},         {"AED", true, 6},          {"Navigation", true, 6}, {"\"aed\"", true, 6},
        {"'AeD'", true, 6},       {"CARTESIAN", true, 0},    {"Dist*=", true, 18},    {"SofaCartesian", true, 24},
        {"aed ", false, 0},       {" aed", false, 0},        {"", false, 0},          {"foo", false, 0},
        {"xyzw", false, 0},       {"\"aed", false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Coordinates::IsValidFormat(c.name), c.valid);
        // GetFormat raises on an unknown name, so it is called for the valid rows only.
        if (c.valid)
        {
            EXPECT_EQ(static_cast<int>(Coordinates::GetFormat(c.name)), c.format);
        }
    }
}

TEST(CoordinatesFormat, UnknownNameRaisesWithTheQuotedName)
{
    // The message adds double quotes only to a name that has none: foo becomes "foo", while 'foo'
    // keeps its single quotes.
    const std::pair<const char*, const char*> cases[] = {
        {"foo", "invalid coordinate format : \"foo\""},
        {"'foo'", "invalid coordinate format : 'foo'"},
        {"", "invalid coordinate format : \"\""},
    };
    for (const auto& c : cases)
    {
        try
        {
            Coordinates::GetFormat(c.first);
            ADD_FAILURE() << "no exception for " << c.first;
        }
        catch (const kel::Exception& e)
        {
            EXPECT_STREQ(e.what(), c.second);
            EXPECT_STREQ(e.GetLocation().GetFile().GetChars(), "KelCoordinatesFormat");
            EXPECT_EQ(e.GetLocation().GetLine(), 65u);
        }
    }
}
