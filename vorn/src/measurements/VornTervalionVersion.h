#pragma once

#include "text/KelString.h"

namespace Vorn
{
/** The version line of a sibling family. */
class TervalionVersion
{
public:
    /** "version 1.4.2 -- ..." with the precision, the word size, the build date and the years
        from 2015. */
    static kel::String GetVersionAsString();
};
} // namespace Vorn
