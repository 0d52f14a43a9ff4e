/*
 * Formats the fixed version 1.4.2, with 2015 as first year, through the shared helper.
 */
#include "measurements/VornTervalionVersion.h"

#include "measurements/VornApiInfos.h"
#include "utils/KelSoftwareVersion.h"

namespace Vorn
{
kel::String TervalionVersion::GetVersionAsString()
{
    return details::getVersionAsString(kel::SoftwareVersion{1,4,2}, 2015);
}
} // namespace Vorn
