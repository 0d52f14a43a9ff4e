#pragma once

#include "text/KelString.h"

#include <cstdint>

namespace kel
{
/** A three-number version. */
struct SoftwareVersion
{
    int32_t major = 0;
    int32_t minor = 0;
    int32_t patch = 0;

    /** '5.0.2' */
    String ToString() const;
};
} // namespace kel
