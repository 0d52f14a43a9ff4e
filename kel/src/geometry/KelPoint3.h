#pragma once

#include "geometry/KelCoordinatesFormat.h"
#include "text/KelString.h"

namespace kel
{
class OscMessage;

/**
    A point in space: x to the right, y to the front, z up. A plain value; the default point
    is the origin.
*/
class Point3
{
public:
    Point3() noexcept = default;
    Point3(double xValue, double yValue, double zValue) noexcept : x(xValue), y(yValue), z(zValue) {}

    /** The unit vector to the front, (0, 1, 0); every call returns the same object. */
    static const Point3& UnitY();

    /** Keeps distance and elevation; sets the mathematical azimuth (radians, counter-clockwise from +x). */
    void SetAzimuth(double azimuthRadians) noexcept;

    /** Keeps distance and azimuth; sets the elevation (radians). */
    void SetElevation(double elevationRadians) noexcept;

    /** Keeps the distance; sets the elevation in degrees, folding values beyond +-90 to the back. */
    void SetElevationFromNavigation(double elevationDegrees) noexcept;

    /**
        The point as a message in a whole-position format: the address is "/" and the format's
        OSC name when address is "/", else address + "/" + the name; one float argument per
        value. A partial format (or a value outside the formats) raises kel::Exception, as does
        an address that is not a valid pattern.
    */
    OscMessage CreateOscMessage(const Coordinates::Format& format, const String& address) const;

    /**
        Sets the point from a message whose address is one format name (ASCII case ignored,
        quoted names accepted) and whose arguments are its numbers. False, with the point
        unchanged, for a message without arguments. Raises kel::Exception "invalid coordinate
        message" for an address of another length, "invalid coordinate format: " and the quoted
        name for an unknown one, and the converter's errors for values that do not fit the
        format; the point is then unchanged.
    */
    bool ProcessMessage(const OscMessage& message);

    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};
} // namespace kel
