/*
 * Turns the values of a position message into a point and back, with x to the right, y to the
 * front and z up. The formats measure azimuth from the front, while the trigonometry uses theta,
 * counter-clockwise from +x, so the helpers shift by 90 degrees between the two. Directions with a
 * distance pass through SetFromSpherical, which brings the angles into range, and end in
 * SetFromRadians. No state is kept between calls: partial formats take what they preserve from the
 * point itself.
 */
#include "geometry/KelCoordinatesConverter.h"

#include "common/KelException.h"
#include "common/KelLocation.h"

#include <cmath>

namespace kel
{
namespace
{
constexpr double minimumDistance = 0.00001;

using namespace Coordinates;

// Full formats fix the whole position without reading the old point. A format added to the enum
// counts as partial until it is listed here.
bool isFullFormat(Format format) noexcept
{
    switch (format)
    {
        case xyz:
        case xy:
        case ade:
        case aed:
        case ae:
        case ad:
        case az:
        case vorn3:
        case wfs:
        case sofaCartesian:
        case sofaSpherical:
            return true;
        default:
            return false;
    }
}

// Counter-clockwise azimuth, 0 to the front: atan2(y, x) + 270 reduced into [0, 360).
double counterClockwiseAzimuth(const Point3& p) noexcept
{
    // A point on the left, (-1, 0, 0), has atan2 180, and 450 reduces to 90.
    return CoordinatesConverter::ReducePositive(std::atan2(p.y, p.x) * CoordinatesConverter::radiansToDegrees + 270.0);
}

void setFromClockwise(Point3& p, double azimuth, double elevation, double distance) noexcept
{
    CoordinatesConverter::SetFromSpherical(p, 90.0 - azimuth, elevation, distance);
}

void setFromCounterClockwise(Point3& p, double azimuth, double elevation, double distance) noexcept
{
    CoordinatesConverter::SetFromSpherical(p, azimuth + 90.0, elevation, distance);
}

void setDistance(Point3& p, double newDistance) noexcept
{
    // A negative or NaN distance also ends at the minimum: an increment of -5 at distance 3 gives
    // 0.00001, not a point on the other side.
    const double d = newDistance > minimumDistance ? newDistance : minimumDistance;
    const double squared = p.x * p.x + p.y * p.y + p.z * p.z;
    // Closer than 0.001 to the origin the direction is not used and the point goes onto +x; this
    // also keeps the division below away from zero.
    if (squared < 0.000001)
    {
        p = Point3(d, 0.0, 0.0);
        return;
    }
    const double scale = d / std::sqrt(squared);
    p.x *= scale;
    p.y *= scale;
    p.z *= scale;
}
} // namespace

double CoordinatesConverter::ReduceSymmetric(double degrees) noexcept
{
    // fmod is exact; the single correction below is exact as well.
    double r = std::fmod(degrees, 360.0);
    // fmod keeps the sign and leaves less than a full turn, so one correction is enough: 270
    // becomes -90, and 180 becomes -180 because the upper bound is excluded.
    if (r >= 180.0)
        r -= 360.0;
    else if (r < -180.0)
        r += 360.0;
    return r;
}

double CoordinatesConverter::ReducePositive(double degrees) noexcept
{
    double r = std::fmod(degrees, 360.0);
    if (r < 0.0)
    {
        r += 360.0;
        if (r >= 360.0) // a tiny negative remainder rounds up to 360
            r = 0.0;
    }
    return r;
}

double CoordinatesConverter::GetDistance(const Point3& p) noexcept
{
    return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
}

double CoordinatesConverter::GetClockwiseAzimuth(const Point3& p) noexcept
{
    // This is 90 - theta, shifted so that the reduction gets a positive angle: front has theta 90
    // and gives 180 - 180 = 0; straight back has theta -90, where 360 reduces to 0 and gives -180.
    return ReducePositive(-std::atan2(p.y, p.x) * radiansToDegrees + 270.0) - 180.0;
}

double CoordinatesConverter::GetElevation(const Point3& p) noexcept
{
    const double r = GetDistance(p);
    // The negated test catches a NaN distance as well as the 0 / 0 at the origin.
    if (!(r > 0.0))
        return 0.0;
    return std::asin(p.z / r) * radiansToDegrees;
}

void CoordinatesConverter::SetFromSpherical(Point3& p, double theta, double e, double d) noexcept
{
    theta = ReduceSymmetric(theta);
    e = ReduceSymmetric(e);
    // Past a pole the same point is described from the other side: elevation 100 becomes 80 with
    // theta turned by 180.
    if (e > 90.0)
    {
        e = 180.0 - e;
        theta += 180.0;
    }
    else if (e < -90.0)
    {
        e = -180.0 - e;
        theta += 180.0;
    }
    // Together with the fold above, theta may have gained 360 by now, hence its second reduction
    // below.
    if (d < 0.0)
    {
        d = -d;
        e = -e;
        theta += 180.0;
    }
    SetFromRadians(p, ReduceSymmetric(theta) * degreesToRadians, e * degreesToRadians, d);
}

void CoordinatesConverter::SetFromRadians(Point3& p, double theta, double e, double d) noexcept
{
    p.x = d * (std::cos(e) * std::cos(theta));
    p.y = d * (std::cos(e) * std::sin(theta));
    p.z = d * std::sin(e);
}

template <typename T>
bool CoordinatesConverter::float2Coordinates(Point3& point, const Coordinates::Format& format, VectorSpan<T> values)
{
    if (values.Size() != static_cast<unsigned long>(GetNumberOfValues(format)))
        KEL_THROW(String("invalid number of coordinates in list"), "KelCoordinatesConverter", 197);
    for (const T& v : values)
        if (!std::isfinite(static_cast<double>(v)))
            KEL_THROW(String("invalid coordinate value in list"), "KelCoordinatesConverter", 199);
    // GetNumberOfValues gives 0 for a value outside the formats, so such a format gets here only
    // with an empty list; with values it has already thrown.
    if (static_cast<int>(format) < 0 || static_cast<int>(format) >= NumFormats)
        return false;

    const double first = values.Size() > 0 ? static_cast<double>(values[0]) : 0.0;
    const double second = values.Size() > 1 ? static_cast<double>(values[1]) : 0.0;
    const double third = values.Size() > 2 ? static_cast<double>(values[2]) : 0.0;
    Point3& p = point;

    switch (format)
    {
        case xyz: p = Point3(first, second, third); break;
        case xy: p = Point3(first, second, 0.0); break;
        case x: p.x = first; break;
        case y: p.y = first; break;
        case z: p.z = first; break;
        case xIncrement: p.x += first; break;
        case yIncrement: p.y += first; break;
        case zIncrement: p.z += first; break;
        // The message carries distance before elevation, the helper takes elevation first: 90, 2,
        // 0 gives theta 0 and the point (2, 0, 0).
        case ade: setFromClockwise(p, first, third, second); break;
        case aed: setFromClockwise(p, first, second, third); break;
        case ae: setFromClockwise(p, first, second, 1.0); break;
        case ad: setFromClockwise(p, first, 0.0, second); break;
        case az: setFromClockwise(p, first, 0.0, 1.0); break;
        // The kept distance is computed as an argument, so before the call overwrites p; azimDist
        // relies on the same order for the elevation.
        case azimElev: setFromClockwise(p, first, second, GetDistance(p)); break;
        case azimDist: setFromClockwise(p, first, GetElevation(p), second); break;
        case vorn3: setFromCounterClockwise(p, first, third, second); break;
        case wfs: setFromCounterClockwise(p, first, 0.0, second); break;
        case sofaSpherical: setFromCounterClockwise(p, first, second, third); break;
        // Front, left, up becomes right, front, up: 1, 2, 3 gives (-2, 1, 3).
        case sofaCartesian: p = Point3(-second, first, third); break;
        case azim: p.SetAzimuth(ReduceSymmetric(90.0 - first) * degreesToRadians); break;
        case azimIncrement:
            p.SetAzimuth(ReduceSymmetric(90.0 - (first + GetClockwiseAzimuth(p))) * degreesToRadians);
            break;
        case elev: p.SetElevationFromNavigation(first); break;
        case elevIncrement: p.SetElevationFromNavigation(first + GetElevation(p)); break;
        case dist: setDistance(p, std::fabs(first)); break;
        case distIncrement: setDistance(p, GetDistance(p) + first); break;
        case distMultiply: setDistance(p, GetDistance(p) * first); break;
    }
    return true;
}

template <typename T>
bool CoordinatesConverter::coordinates2Float(Vector<T>& values, const Point3& point, const Coordinates::Format& format)
{
    if (static_cast<int>(format) < 0 || static_cast<int>(format) >= NumFormats)
    {
        values.Clear();
        return false;
    }
    if (!isFullFormat(format))
        return false;

    values.Resize(static_cast<unsigned long>(GetNumberOfValues(format)));
    const double r = GetDistance(point);
    const double a = GetClockwiseAzimuth(point);
    const double e = GetElevation(point);
    auto put = [&values](unsigned long i, double v) { values[i] = static_cast<T>(v); };

    switch (format)
    {
        case xyz: put(0, point.x); put(1, point.y); put(2, point.z); break;
        case xy: put(0, point.x); put(1, point.y); break;
        case ade: put(0, a); put(1, r); put(2, e); break;
        case aed: put(0, a); put(1, e); put(2, r); break;
        case ae: put(0, a); put(1, e); break;
        // r is the distance in space, not in the plane: reading ad or wfs back puts a raised point
        // at elevation 0 with that same distance.
        case ad: put(0, a); put(1, r); break;
        case az: put(0, a); break;
        // The ranges differ by format: for a point to the right a is 90, and vorn3 gives -90 where
        // wfs and sofaSpherical give 270.
        case vorn3: put(0, -a); put(1, r); put(2, e); break;
        case wfs: put(0, counterClockwiseAzimuth(point)); put(1, r); break;
        case sofaSpherical: put(0, ReducePositive(-a)); put(1, e); put(2, r); break;
        case sofaCartesian: put(0, point.y); put(1, -point.x); put(2, point.z); break;
        default: break;
    }
    return true;
}

// The template bodies are in this source, so other sources can link only to the element types
// instantiated here.
template bool CoordinatesConverter::float2Coordinates<double>(Point3&, const Coordinates::Format&, VectorSpan<double>);
template bool CoordinatesConverter::coordinates2Float<double>(Vector<double>&, const Point3&,
                                                             const Coordinates::Format&);
} // namespace kel
