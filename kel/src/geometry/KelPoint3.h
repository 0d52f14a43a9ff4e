#pragma once

namespace kel
{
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

    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};
} // namespace kel
