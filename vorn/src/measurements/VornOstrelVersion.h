#pragma once

#include "text/KelString.h"

namespace Vorn
{
/** The version line of a sibling family. */
class OstrelVersion
{
public:
    /** "version 0.4.4 -- ..." with the precision, the word size, the build date and the years
        from 2016. */
    static kel::String GetVersionAsString();
};
} // namespace Vorn
