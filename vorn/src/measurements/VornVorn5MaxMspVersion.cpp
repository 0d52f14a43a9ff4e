/*
 * Formats the number GetVersion() returns, so text and number cannot differ.
 */
#include "measurements/VornVorn5MaxMspVersion.h"

#include "measurements/VornApiInfos.h"

namespace Vorn
{
kel::String Vorn5MaxMspVersion::GetVersionAsString()
{
    return details::getVersionAsString(GetVersion(), 2015);
}
} // namespace Vorn
