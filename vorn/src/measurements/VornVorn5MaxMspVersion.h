#pragma once

#include "text/KelString.h"
#include "utils/KelSoftwareVersion.h"

namespace Vorn
{
/** The version line of this object's family (vorn5.*). */
class Vorn5MaxMspVersion
{
public:
    /** 5.1.7. */
    static kel::SoftwareVersion GetVersion() noexcept { return kel::SoftwareVersion{5, 1, 7}; }

    /** "version 5.1.7 -- ..." with the precision, the word size, the build date and the years
        from 2015. */
    static kel::String GetVersionAsString();
};
} // namespace Vorn
