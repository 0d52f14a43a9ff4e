#include "containers/KelStringMap.h"
#include "delays/KelDelayInterpolationSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using kel::DelayInterpolationSettings;

TEST(DelayInterpolationSettings, TableHoldsEveryNameInItsOrder)
{
    const auto& map = DelayInterpolationSettings::getInterpolationModeMap();
    const std::vector<std::pair<std::string, int>> expected = {
        {"nearest", 0},   {"linear", 1},  {"lin", 1},       {"lagrange3", 2}, {"lagrange", 2},
        {"lagrange 3", 2}, {"hermite3", 5}, {"hermite", 5},  {"watte3", 6},    {"watte", 6},
        {"bspline3", 7},  {"bspline", 7}, {"parabolic", 8}, {"allpass", 3},   {"nearestXfade", 4},
    };
    ASSERT_EQ(map.Size(), expected.size());
    for (unsigned long i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(map.GetKeys()[i].GetStdString(), expected[i].first);
        EXPECT_EQ(static_cast<int>(map.GetValues()[i]), expected[i].second);
    }
}

TEST(DelayInterpolationSettings, ValidNamesIgnoreCaseAndQuotes)
{
    for (const char* name : {"linear", "lin", "LINEAR", "Lagrange 3", "nearestxfade", "\"linear\"", "'Hermite'"})
        EXPECT_TRUE(DelayInterpolationSettings::IsValidInterpolationMode(name)) << name;
    for (const char* name : {"cubic", "", "lagrange  3", "linear "})
        EXPECT_FALSE(DelayInterpolationSettings::IsValidInterpolationMode(name)) << name;
}
