#include "containers/KelStringMap.h"
#include "spherical/KelSphericalHarmonic.h"

#include <gtest/gtest.h>

using kel::SphericalHarmonicHelper;
namespace SH = kel::SphericalHarmonic;

TEST(SphericalHarmonic, SortingTableDropsNamesEqualUnderCase)
{
    const auto& map = SphericalHarmonicHelper::getSortingMap();
    ASSERT_EQ(map.Size(), 20u);
    int perValue[3] = {0, 0, 0};
    for (unsigned long i = 0; i < map.Size(); ++i)
        ++perValue[static_cast<int>(map.GetValues()[i])];
    EXPECT_EQ(perValue[0], 7);
    EXPECT_EQ(perValue[1], 5);
    EXPECT_EQ(perValue[2], 8);
    EXPECT_EQ(map.GetName(SH::ACN).GetStdString(), "ACN");
    EXPECT_EQ(map.GetName(SH::FMH).GetStdString(), "FMH");
    EXPECT_EQ(map.GetValue("ambix"), SH::ACN);
    EXPECT_EQ(map.GetValue("Alternate Degrees"), SH::SID);
    EXPECT_EQ(map.GetValue("wxyz (classic foa)"), SH::FMH);
}

TEST(SphericalHarmonic, NormalizationTableAddsUnnormalizedLast)
{
    const auto& map = SphericalHarmonicHelper::getNormalizationMap();
    ASSERT_EQ(map.Size(), 25u);
    EXPECT_EQ(map.GetKeys()[0].GetStdString(), "SN3D");
    EXPECT_EQ(map.GetKeys()[24].GetStdString(), "unnormalized");
    EXPECT_EQ(map.GetValues()[24], SH::unnormalized);
    EXPECT_EQ(map.GetName(SH::MaxN).GetStdString(), "MaxN");
    EXPECT_EQ(map.GetValue("Furse-Malham"), SH::FuMa);
    EXPECT_EQ(map.GetValue("full-2d-normalization"), SH::N2D);
    EXPECT_EQ(map.GetValue("Seminormalized 2D"), SH::SN2D);
}

TEST(SphericalHarmonic, Validators)
{
    for (const char* name : {"acn", "Acn", "AMBIX", "SID", "single index designation", "WYZX (ACN)", "\"ACN\""})
        EXPECT_TRUE(SH::IsValidSortingName(name)) << name;
    for (const char* name : {"ACN ", "WYZX(ACN)", "N3D", "", "ACN2"})
        EXPECT_FALSE(SH::IsValidSortingName(name)) << name;
    for (const char* name : {"n3d", "fuma", "MAXN", "\"N3D\"", "'sn3d'", "unnormalized", "Schmidt-Seminormalized-3D"})
        EXPECT_TRUE(SH::IsValidNormalizationName(name)) << name;
    for (const char* name : {"SN3D-", "ACN", "normalized", ""})
        EXPECT_FALSE(SH::IsValidNormalizationName(name)) << name;
}
