#include "geometry/KelPoint3.h"

#include "geometry/KelCoordinatesConverter.h"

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
    const double e = r != 0.0 ? std::asin(z / r) : 0.0;
    x = r * (std::cos(azimuthRadians) * std::cos(e));
    y = r * (std::sin(azimuthRadians) * std::cos(e));
    z = r * std::sin(e);
}

void Point3::SetElevation(double elevationRadians) noexcept
{
    const double r = CoordinatesConverter::GetDistance(*this);
    const double phi = std::atan2(y, x);
    x = r * (std::cos(phi) * std::cos(elevationRadians));
    y = r * (std::sin(phi) * std::cos(elevationRadians));
    z = r * std::sin(elevationRadians);
}

void Point3::SetElevationFromNavigation(double elevationDegrees) noexcept
{
    const double e = CoordinatesConverter::ReduceSymmetric(elevationDegrees);
    if (e > 90.0 || e < -90.0)
    {
        const double folded = e > 90.0 ? 180.0 - e : -180.0 - e;
        const double azimuth = CoordinatesConverter::GetClockwiseAzimuth(*this) + 180.0;
        CoordinatesConverter::SetFromSpherical(*this, 90.0 - azimuth, folded,
                                               CoordinatesConverter::GetDistance(*this));
        return;
    }
    SetElevation(e * (3.14159265358979323846 / 180.0));
}
} // namespace kel
