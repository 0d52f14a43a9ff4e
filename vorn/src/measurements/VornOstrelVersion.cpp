/*
 * Formats a fixed version number and first year through a helper.
 */
#include "measurements/VornOstrelVersion.h"

#include "measurements/VornApiInfos.h"
#include "utils/KelSoftwareVersion.h"

namespace Vorn
{
kel::String OstrelVersion::GetVersionAsString()
{
    // The header's comment quotes both values: change them together.
    return details::getVersionAsString(kel::SoftwareVersion{0,4,4}, 2016);
}
} // namespace Vorn
