// Prints whether this process takes itself for Ableton Live, then what ps tells of it.
// The test runs it under links of several names.

#include "utils/KelSystemInfos.h"

#include <cstdio>

int main()
{
    const bool live = kel::SystemInfos::IsRunningInsideAbletonLive();
    std::printf("%d\n%s", live ? 1 : 0, kel::SystemInfos::GetFullpathOfTheCurrentProcess().GetChars());
    return 0;
}
