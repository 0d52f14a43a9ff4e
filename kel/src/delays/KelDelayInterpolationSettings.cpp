#include "delays/KelDelayInterpolationSettings.h"

#include "containers/KelStringMap.h"

namespace kel
{
const StringMap<DelayInterpolationSettings::Mode>& DelayInterpolationSettings::getInterpolationModeMap()
{
    static const StringMap<Mode> map = StringMap<Mode>::MakeNamedTable({
        {nearest, {"nearest"}},
        {linear, {"linear", "lin"}},
        {lagrange3, {"lagrange3", "lagrange", "lagrange 3"}},
        {hermite3, {"hermite3", "hermite"}},
        {watte3, {"watte3", "watte"}},
        {bspline3, {"bspline3", "bspline"}},
        {parabolic, {"parabolic"}},
        {allpass, {"allpass"}},
        {nearestXfade, {"nearestXfade"}},
    });
    return map;
}

bool DelayInterpolationSettings::IsValidInterpolationMode(const String& name)
{
    return getInterpolationModeMap().ContainsKey(name);
}
} // namespace kel
