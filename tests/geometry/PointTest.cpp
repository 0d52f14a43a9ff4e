/*
 * Fixes how the angle setters of Point3 move a point. SetAzimuth and SetElevation take radians,
 * change one angle and keep the other and the distance, with azimuth counted from +x towards +y.
 * SetElevationFromNavigation takes degrees and accepts angles past the vertical.
 */
#include "geometry/KelPoint3.h"

#include <gtest/gtest.h>

#include <cmath>

using kel::Point3;

namespace
{
void expectPoint(const Point3& actual, double x, double y, double z)
{
    EXPECT_NEAR(actual.x, x, 1e-12);
    EXPECT_NEAR(actual.y, y, 1e-12);
    EXPECT_NEAR(actual.z, z, 1e-12);
}
} // namespace

TEST(Point3, DefaultIsTheOriginAndUnitYIsOneSharedFrontVector)
{
    const Point3 origin;
    EXPECT_EQ(origin.x, 0.0);
    EXPECT_EQ(origin.y, 0.0);
    EXPECT_EQ(origin.z, 0.0);
    const Point3& front = Point3::UnitY();
    EXPECT_EQ(front.x, 0.0);
    EXPECT_EQ(front.y, 1.0);
    EXPECT_EQ(front.z, 0.0);
    EXPECT_EQ(&front, &Point3::UnitY());
}

TEST(Point3, SphericalSetters)
{
    Point3 p(0, 2, 0);
    p.SetAzimuth(0.0);
    expectPoint(p, 2, 0, 0);

    p = Point3(3, 0, 4);
    p.SetAzimuth(M_PI / 2);
    expectPoint(p, 0, 3, 4);

    p = Point3(2, 0, 0);
    p.SetElevation(M_PI / 2);
    expectPoint(p, 0, 0, 2);

    // The whole distance, 5, is kept and not the horizontal length 3.
    p = Point3(0, 3, 4);
    p.SetElevation(0.0);
    expectPoint(p, 0, 5, 0);
}

TEST(Point3, ElevationFromNavigationFoldsPastTheVertical)
{
    const double c80 = std::cos(80.0 * M_PI / 180.0);
    const double s80 = std::sin(80.0 * M_PI / 180.0);
    struct Case
    {
        double elevation;
        Point3 expected;
    };
    // Past 90 the point comes down behind: 100 is 80 up at the back, hence y = -cos 80. Full turns
    // drop out, so 450 and -270 both act as 90.
    const Case cases[] = {
        {100, {0, -c80, s80}}, {180, {0, -1, 0}},  {90, {0, 0, 1}},      {-270, {0, 0, 1}},
        {-100, {0, -c80, -s80}}, {450, {0, 0, 1}}, {0, {0, 1, 0}},       {1e300, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.elevation);
        Point3 p(0, 1, 0);
        p.SetElevationFromNavigation(c.elevation);
        if (c.elevation == 1e300) // any finite angle ends, on the unit sphere
        {
            EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), 1.0, 1e-12);
        }
        else
        {
            expectPoint(p, c.expected.x, c.expected.y, c.expected.z);
        }
    }

    // Folding also turns a point off the median plane: right, 100 up is left, 80 up.
    Point3 right(2, 0, 0);
    // Distance 2 is kept: x is -2 cos 80, about -0.347, and z is about 1.970.
    right.SetElevationFromNavigation(100);
    expectPoint(right, -2 * c80, 0, 2 * s80);
}

TEST(Point3, SettersLeaveTheOriginAtTheOrigin)
{
    for (double angle : {0.0, 1.0, -2.5, 100.0, 180.0, -270.0})
    {
        // The origin has no direction to turn, so its length must stay 0. The three setters run on
        // the same point in turn.
        Point3 p;
        p.SetAzimuth(angle);
        expectPoint(p, 0, 0, 0);
        p.SetElevation(angle);
        expectPoint(p, 0, 0, 0);
        p.SetElevationFromNavigation(angle);
        expectPoint(p, 0, 0, 0);
    }
}
