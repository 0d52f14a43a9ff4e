#include "measurements/VornVorn5MaxMspVersion.h"

#include "measurements/VornApiInfos.h"
#include "utils/KelSoftwareVersion.h"

namespace Vorn
{
kel::String Vorn5MaxMspVersion::GetVersionAsString()
{
    return details::getVersionAsString(kel::SoftwareVersion{5,1,7}, 2015);
}
} // namespace Vorn
