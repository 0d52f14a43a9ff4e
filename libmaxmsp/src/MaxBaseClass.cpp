#include "MaxBaseClass.h"

#include "MaxConsole.h"
#include "MaxStartup.h"
#include "measurements/VornOstrelVersion.h"
#include "measurements/VornTervalionVersion.h"
#include "measurements/VornVorn5MaxMspVersion.h"

namespace maxmsp
{
void MaxBaseClass::PostVersion(t_object* object)
{
    kel::String line = GetVersionLine(kel::String(object_classname(object)->s_name));
    if (IsRunningInAbletonLive())
        line << " (running in Ableton Live)";
    Console::postMessage(object, line);
}

kel::String MaxBaseClass::GetVersionLine(const kel::String& className)
{
    if (className.Contains(kel::String("tervalion")))
        return Vorn::TervalionVersion::GetVersionAsString();
    if (className.Contains(kel::String(".adm.")))
        return Vorn::OstrelVersion::GetVersionAsString();
    return Vorn::Vorn5MaxMspVersion::GetVersionAsString();
}
} // namespace maxmsp
