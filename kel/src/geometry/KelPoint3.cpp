/*
 * Turns a point about the origin and carries it to and from OSC messages whose last address part
 * names the coordinate format. The setters read the direction and distance they keep from x, y and
 * z, then rewrite all three through CoordinatesConverter. The message methods leave the value
 * conversion to the converter and check only the address and the format name themselves.
 */
#include "geometry/KelPoint3.h"

#include "common/KelException.h"
#include "common/KelLocation.h"
#include "containers/KelVector.h"
#include "containers/KelVectorSpan.h"
#include "geometry/KelCoordinatesConverter.h"
#include "osc/KelOscAddressPattern.h"
#include "osc/KelOscMessage.h"
#include "text/KelErrorText.h"

#include <cmath>

namespace kel
{
const Point3& Point3::UnitY()
{
    static const Point3 unity(0.0, 1.0, 0.0);
    return unity;
}

void Point3::SetAzimuth(double azimuthRadians) noexcept
{
    const double r = CoordinatesConverter::GetDistance(*this);
    // Elevation and distance must be read before the point is rewritten. At the origin z / r would
    // be NaN; with 0 the point simply stays there.
    const double e = r != 0.0 ? std::asin(z / r) : 0.0;
    CoordinatesConverter::SetFromRadians(*this, azimuthRadians, e, r);
}

void Point3::SetElevation(double elevationRadians) noexcept
{
    CoordinatesConverter::SetFromRadians(*this, std::atan2(y, x), elevationRadians,
                                         CoordinatesConverter::GetDistance(*this));
}

void Point3::SetElevationFromNavigation(double elevationDegrees) noexcept
{
    const double e = CoordinatesConverter::ReduceSymmetric(elevationDegrees);
    if (e > 90.0 || e < -90.0)
    {
        // Elevation 120 on a point in front becomes 60 with the azimuth turned to the back; -120
        // becomes -60. SetFromSpherical reduces the turned azimuth if it passes 180.
        const double folded = e > 90.0 ? 180.0 - e : -180.0 - e;
        const double azimuth = CoordinatesConverter::GetClockwiseAzimuth(*this) + 180.0;
        CoordinatesConverter::SetFromSpherical(*this, 90.0 - azimuth, folded,
                                               CoordinatesConverter::GetDistance(*this));
        return;
    }
    SetElevation(e * CoordinatesConverter::degreesToRadians);
}

OscMessage Point3::CreateOscMessage(const Coordinates::Format& format, const String& address) const
{
    const String name = Coordinates::GetFormatName(format);
    Vector<double> values;
    // A partial format has no values to write: a message without them could not be read back.
    if (!CoordinatesConverter::coordinates2Float(values, *this, format))
        KEL_THROW(String("invalid coordinate format for a position message: ") << ErrorText::Quoted(name), "KelPoint3", 431);

    // The root address is dropped so that its slash is not doubled: "/" gives "/aed", while
    // "/source" gives "/source/aed".
    String text = address == "/" ? String() : address;
    text << "/" << name;
    return OscMessage(OscAddressPattern(text), values);
}

bool Point3::ProcessMessage(const OscMessage& message)
{
    if (message.GetNumArguments() == 0)
        return false;

    const OscAddressPattern& pattern = message.GetPattern();
    // The address must be the format name alone, as CreateOscMessage writes it for "/"; a longer
    // address throws.
    if (pattern.GetNumComponents() != 1)
        KEL_THROW(String("invalid coordinate message"), "KelPoint3", 451);

    const String& name = pattern.GetComponents()[0];
    if (!Coordinates::IsValidFormat(name))
        KEL_THROW(String("invalid coordinate format: ") << ErrorText::Quoted(name), "KelPoint3", 468);

    const Coordinates::Format format = Coordinates::GetFormat(name);
    Vector<double> values = message.GetArgumentsAsFloatArray<double>();
    // The span only views values, which therefore has to live through this call. A wrong count or
    // a value that is not finite throws there, before the point changes.
    return CoordinatesConverter::float2Coordinates(*this, format, VectorSpan<double>(values.Data(), values.Size()));
}
} // namespace kel
