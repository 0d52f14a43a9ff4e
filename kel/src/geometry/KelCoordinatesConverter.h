#pragma once

#include "containers/KelVector.h"
#include "containers/KelVectorSpan.h"
#include "geometry/KelCoordinatesFormat.h"
#include "geometry/KelPoint3.h"

namespace kel
{
/**
    Converts between points and the values of a coordinate format. Angles are in degrees,
    distances in the unit of the coordinates.
*/
class CoordinatesConverter
{
public:
    /**
        Applies the values of a format to the point. Throws kel::Exception when the number of
        values does not fit the format or a value is not finite; the point is then unchanged.
        A value outside the formats with no values gives false.
    */
    template <typename T>
    static bool float2Coordinates(Point3& point, const Coordinates::Format& format, VectorSpan<T> values);

    /**
        Writes the point as the values of a whole-position format. A partial format gives false
        and leaves the vector as it was; a value outside the formats empties it and gives false.
    */
    template <typename T>
    static bool coordinates2Float(Vector<T>& values, const Point3& point, const Coordinates::Format& format);

    static constexpr double degreesToRadians = 3.14159265358979323846 / 180.0;
    static constexpr double radiansToDegrees = 180.0 / 3.14159265358979323846;

    /** The distance of the point from the origin. */
    static double GetDistance(const Point3& point) noexcept;

    /** The clockwise azimuth in degrees, in [-180, 180): 0 to the front, 90 to the right. */
    static double GetClockwiseAzimuth(const Point3& point) noexcept;

    /** The elevation in degrees; 0 at the origin. */
    static double GetElevation(const Point3& point) noexcept;

    /**
        Sets the point from a direction and a distance, whatever their ranges: the mathematical
        azimuth theta (counter-clockwise from +x) and the elevation in degrees; a negative
        distance points the other way.
    */
    static void SetFromSpherical(Point3& point, double thetaDegrees, double elevationDegrees, double distance) noexcept;

    /**
        Sets the point to distance * (cos e cos theta, cos e sin theta, sin e), the angles in
        radians taken as they are.
    */
    static void SetFromRadians(Point3& point, double thetaRadians, double elevationRadians, double distance) noexcept;

    /** Reduces an angle in degrees into [-180, 180). */
    static double ReduceSymmetric(double degrees) noexcept;

    /** Reduces an angle in degrees into [0, 360). */
    static double ReducePositive(double degrees) noexcept;
};
} // namespace kel
