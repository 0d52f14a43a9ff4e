#pragma once

#include "osc/KelFilePathSearcher.h"

namespace maxmsp
{
/** Finds files for an OSC interface the way Max users expect (FindFile). */
class MaxMspFilePathSearcher : public kel::FilePathSearcher
{
public:
    /** The file FindFile gives for the name; the empty file when it finds nothing. */
    kel::File SearchInPath(const kel::String& name) override;
};
} // namespace maxmsp
