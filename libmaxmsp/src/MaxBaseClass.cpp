#include "MaxBaseClass.h"

#include "MaxConsole.h"
#include "MaxStartup.h"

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
        return ProductVersions::Tervalion();
    if (className.Contains(kel::String(".adm.")))
        return ProductVersions::Ostrel();
    return ProductVersions::Vorn5MaxMsp();
}
} // namespace maxmsp
