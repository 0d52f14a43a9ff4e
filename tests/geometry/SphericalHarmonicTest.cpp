/*
 * Checks the two name tables of SphericalHarmonicHelper, for sorting and for normalization, and
 * the validators of names. The tables map several spellings to one value and keep their keys in a
 * fixed order, which decides the name given back for a value. They are compared with full lists of
 * keys and plain int values, so an added, moved or respelled key fails here.
 */
#include "containers/KelStringMap.h"
#include "spherical/KelSphericalHarmonic.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using kel::SphericalHarmonicHelper;
namespace SH = kel::SphericalHarmonic;

TEST(SphericalHarmonic, SortingTableDropsNamesEqualUnderCase)
{
    const auto& map = SphericalHarmonicHelper::getSortingMap();
    ASSERT_EQ(map.Size(), 20u);
    // One slot for each sorting value, 0 to 2; the expected counts 7, 5 and 8 add up to the 20
    // keys.
    int perValue[3] = {0, 0, 0};
    for (unsigned long i = 0; i < map.Size(); ++i)
        ++perValue[static_cast<int>(map.GetValues()[i])];
    EXPECT_EQ(perValue[0], 7);
    EXPECT_EQ(perValue[1], 5);
    EXPECT_EQ(perValue[2], 8);
    // Of the names that share a value, GetName gives the first in the table, so moving a key can
    // change the name written out.
    EXPECT_EQ(map.GetName(SH::ACN).GetStdString(), "ACN");
    EXPECT_EQ(map.GetName(SH::FMH).GetStdString(), "FMH");
    EXPECT_EQ(map.GetValue("ambix"), SH::ACN);
    // Look-up ignores case: the key is spelled "alternate degrees".
    EXPECT_EQ(map.GetValue("Alternate Degrees"), SH::SID);
    EXPECT_EQ(map.GetValue("wxyz (classic foa)"), SH::FMH);
}

TEST(SphericalHarmonic, NormalizationTableAddsUnnormalizedLast)
{
    const auto& map = SphericalHarmonicHelper::getNormalizationMap();
    ASSERT_EQ(map.Size(), 25u);
    EXPECT_EQ(map.GetKeys()[0].GetStdString(), "SN3D");
    EXPECT_EQ(map.GetKeys()[24].GetStdString(), "unnormalized");
    // The last key has the lowest value, 0, so the order of the keys doesn't follow the values.
    EXPECT_EQ(map.GetValues()[24], SH::unnormalized);
    EXPECT_EQ(map.GetName(SH::MaxN).GetStdString(), "MaxN");
    EXPECT_EQ(map.GetValue("Furse-Malham"), SH::FuMa);
    EXPECT_EQ(map.GetValue("full-2d-normalization"), SH::N2D);
    EXPECT_EQ(map.GetValue("Seminormalized 2D"), SH::SN2D);
}

TEST(SphericalHarmonic, TablesHoldTheirKeysInOrder)
{
    const std::vector<std::pair<std::string, int>> sorting = {
        {"ACN", 0},
        {"AmbisonicChannelNumber", 0},
        {"ambisonic channel number", 0},
        {"increasing degrees", 0},
        {"increasingdegrees", 0},
        {"ambix", 0},
        {"WYZX (ACN)", 0},
        {"SID", 1},
        {"SingleIndexDesignation", 1},
        {"Single Index Designation", 1},
        {"alternate degrees", 1},
        {"alternatedegrees", 1},
        {"FMH", 2},
        {"Furse-Malham Harmonics", 2},
        {"Furse Malham Harmonics", 2},
        {"WXYZ (FMH)", 2},
        {"WXYZ (Furse-Malham)", 2},
        {"WXYZ (Furse Malham)", 2},
        {"WXYZ (classic FOA)", 2},
        {"WXYZ (classic)", 2},
    };
    const std::vector<std::pair<std::string, int>> normalization = {
        {"SN3D", 1},
        {"SchmidtSeminormalized3D", 1},
        {"Schmidt-Seminormalized3D", 1},
        {"Schmidt-Seminormalized-3D", 1},
        {"Seminormalized3D", 1},
        {"Seminormalized 3D", 1},
        {"SN2D", 2},
        {"SchmidtSeminormalized2D", 2},
        {"Schmidt-Seminormalized2D", 2},
        {"Schmidt-Seminormalized-2D", 2},
        {"Seminormalized2D", 2},
        {"Seminormalized 2D", 2},
        {"N3D", 3},
        {"FullyNormalized3D", 3},
        {"Full-3D-Normalization", 3},
        {"N2D", 4},
        {"FullyNormalized2D", 4},
        {"Full-2D-Normalization", 4},
        {"FuMa", 5},
        {"Furse Malham", 5},
        {"Furse-Malham", 5},
        {"MaxN", 6},
        {"Max-Normalization", 6},
        {"Max Normalization", 6},
        {"unnormalized", 0},
    };
    // ASSERT_EQ returns from the lambda only: a size mismatch skips the loop, which could index
    // past the end of the map, and the other table is still compared.
    const auto expectTable = [](const auto& map, const std::vector<std::pair<std::string, int>>& expected) {
        ASSERT_EQ(map.Size(), expected.size());
        for (unsigned long i = 0; i < expected.size(); ++i)
        {
            // The strings are compared exactly, so the case of each key counts here though look-up
            // ignores it.
            EXPECT_EQ(map.GetKeys()[i].GetStdString(), expected[i].first) << i;
            EXPECT_EQ(static_cast<int>(map.GetValues()[i]), expected[i].second) << i;
        }
    };
    expectTable(SphericalHarmonicHelper::getSortingMap(), sorting);
    expectTable(SphericalHarmonicHelper::getNormalizationMap(), normalization);
}

TEST(SphericalHarmonic, Validators)
{
    for (const char* name : {"acn", "Acn", "AMBIX", "SID", "single index designation", "WYZX (ACN)", "\"ACN\""})
        EXPECT_TRUE(SH::IsValidSortingName(name)) << name;
    // Spaces count: "WYZX (ACN)" is valid, "WYZX(ACN)" and "ACN " aren't. The whole name must
    // match, so "ACN2" fails, and N3D belongs to the other table.
    for (const char* name : {"ACN ", "WYZX(ACN)", "N3D", "", "ACN2"})
        EXPECT_FALSE(SH::IsValidSortingName(name)) << name;
    for (const char* name : {"n3d", "fuma", "MAXN", "\"N3D\"", "'sn3d'", "unnormalized", "Schmidt-Seminormalized-3D"})
        EXPECT_TRUE(SH::IsValidNormalizationName(name)) << name;
    for (const char* name : {"SN3D-", "ACN", "normalized", ""})
        EXPECT_FALSE(SH::IsValidNormalizationName(name)) << name;
}
