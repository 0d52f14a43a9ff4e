#include "measurements/VornApiInfos.h"

#include "measurements/VornTervalionStrips.h"
#include "text/KelDate.h"
#include "utils/KelApiInfos.h"
#include "utils/KelSoftwareVersion.h"

namespace Vorn
{
namespace
{
constexpr kel::SoftwareVersion libraryVersion{7, 1, 1};
} // namespace

bool ApiInfos::InitializeLibrary()
{
    return kel::ApiInfos::InitializeLibrary();
}

void ApiInfos::ShutdownLibrary()
{
    kel::ApiInfos::ShutdownLibrary();
}

void ApiInfos::InitializeSymbolsForAbletonLive()
{
    Tervalion::Strips::InitializeSymbolList();
}

kel::String ApiInfos::GetVersionAsString(bool including, bool withPrecision)
{
    kel::String text = kel::String("libvorn v") << libraryVersion.ToString();
    if (including)
        text << " including " << kel::ApiInfos::GetVersionAsString(withPrecision);
    else if (withPrecision)
        text << " (" << kel::ApiInfos::GetFloatingPointPrecisionString() << ")";
    return text;
}

kel::String details::getVersionAsString(const kel::SoftwareVersion& version, unsigned int firstYear)
{
    kel::String text = kel::String("version ") << version.ToString();
    text << " -- " << kel::ApiInfos::GetFloatingPointPrecisionString();
    text << " -- " << kel::ApiInfos::GetCpuWordSizeAsString();
    text << " -- Build " << kel::ApiInfos::GetBuildDateNicelyFormatted();

    const int currentYear = kel::Date::GetCurrentYear();
    text << " -- (c) " << kel::String(static_cast<int>(firstYear));
    if (currentYear > static_cast<int>(firstYear))
        text << "-" << kel::String(currentYear);
    return text;
}
} // namespace Vorn
