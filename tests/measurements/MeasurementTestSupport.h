#pragma once

#include "../dsp/DspTestSupport.h"

#include <cstdio>
#include <string>

namespace measurement_test
{
/** A double as a text that reads back exactly (for the arguments of a reference script). */
inline std::string ToText(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}
} // namespace measurement_test
