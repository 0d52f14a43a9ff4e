#pragma once

#include "text/KelString.h"

#include <cstdint>

namespace kel
{
template <typename T>
class StringMap;

/** The interpolation modes of fractional delay lines, by name. */
class DelayInterpolationSettings
{
public:
    enum Mode : int32_t
    {
        nearest = 0,
        linear = 1,
        lagrange3 = 2,  // third-order Lagrange
        allpass = 3,
        nearestXfade = 4, // nearest sample with cross-fade
        hermite3 = 5,
        watte3 = 6,
        bspline3 = 7,
        parabolic = 8
    };

    /** True when the name is an interpolation mode (case ignored, quoted names accepted). */
    static bool IsValidInterpolationMode(const String& name);

    /** The table of mode names, filled on first use. */
    static const StringMap<Mode>& getInterpolationModeMap();
};
} // namespace kel
