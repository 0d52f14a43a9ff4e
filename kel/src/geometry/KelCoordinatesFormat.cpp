#include "geometry/KelCoordinatesFormat.h"

#include "common/KelException.h"
#include "common/KelLocation.h"
#include "containers/KelStringMap.h"
#include "text/KelErrorText.h"

namespace kel
{
namespace Coordinates
{
namespace
{
// Values per message, indexed by the format value.
constexpr int numberOfValues[NumFormats] = {
    3, 2, 1, 1, 1, // xyz, xy, x++, y++, z++
    3, 3, 2, 2, 1, // ade, aed, ae, ad, az
    1, 1, 1, 1,    // azim, azim++, elev, elev++
    2, 2,          // azimelev, azimdist
    1, 1, 1,       // dist, dist++, dist*=
    3, 2,          // vorn3, wfs
    1, 1, 1,       // x, y, z
    3, 3           // sofacartesian, sofaspherical
};
} // namespace

const StringMap<Format>& getCoordinatesFormatMap()
{
    // The first name of each format is its OSC name.
    static const StringMap<Format> map = StringMap<Format>::MakeNamedTable({
        {xyz, {"xyz", "cartesian"}},
        {xy, {"xy"}},
        {ade, {"ade"}},
        {aed, {"aed", "navigation"}},
        {ae, {"ae"}},
        {ad, {"ad"}},
        {az, {"az"}},
        {x, {"x"}},
        {y, {"y"}},
        {z, {"z"}},
        {azim, {"azim"}},
        {elev, {"elev"}},
        {dist, {"dist"}},
        {azimElev, {"azimelev"}},
        {azimDist, {"azimdist"}},
        {xIncrement, {"x++"}},
        {yIncrement, {"y++"}},
        {zIncrement, {"z++"}},
        {azimIncrement, {"azim++"}},
        {elevIncrement, {"elev++"}},
        {distIncrement, {"dist++"}},
        {distMultiply, {"dist*="}},
        {vorn3, {"vorn3"}},
        {wfs, {"wfs"}},
        {sofaCartesian, {"sofacartesian"}},
        {sofaSpherical, {"sofaspherical"}},
    });
    return map;
}

bool IsValidFormat(const String& name)
{
    return getCoordinatesFormatMap().ContainsKey(name);
}

Format GetFormat(const String& name)
{
    const StringMap<Format>& map = getCoordinatesFormatMap();
    if (!map.ContainsKey(name))
        KEL_THROW(String("invalid coordinate format : ") << ErrorText::Quoted(name), "KelCoordinatesFormat", 65);
    return map.GetValue(name);
}

String GetFormatName(const Format& format)
{
    return getCoordinatesFormatMap().GetName(format);
}

int GetNumberOfValues(const Format& format) noexcept
{
    const int index = static_cast<int>(format);
    return index >= 0 && index < NumFormats ? numberOfValues[index] : 0;
}
} // namespace Coordinates
} // namespace kel
