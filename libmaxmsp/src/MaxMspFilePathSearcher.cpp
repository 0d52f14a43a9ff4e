/*
 * Lets an OSC interface resolve file names through FindFile's search order.
 */
#include "MaxMspFilePathSearcher.h"

#include "MaxFiles.h"

namespace maxmsp
{
kel::File MaxMspFilePathSearcher::SearchInPath(const kel::String& name)
{
    return kel::File(FindFile(name));
}
} // namespace maxmsp
