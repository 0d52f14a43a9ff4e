/*
 * Checks the conversion between Cartesian points and lists of numbers in many coordinate formats,
 * in both directions. In the points x is right, y is front and z is up, and angles are in degrees.
 * Two tables pair inputs with hand-computed results, and small helpers pass them to the converter
 * and compare the outcome. The later tests cover the refusal of bad input, the reduction of angles
 * to one turn, and random points written and read back. Formats that carry a whole position can be
 * applied and written, while partial ones can only be applied, because they change a point that
 * already exists.
 */
#include "common/KelException.h"
#include "geometry/KelCoordinatesConverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using kel::CoordinatesConverter;
using kel::Point3;
using kel::Vector;
using kel::VectorSpan;
namespace Coordinates = kel::Coordinates;
using Format = kel::Coordinates::Format;

namespace
{
// An absolute bound, suited to the small coordinates of the tables; the random round trips pass a
// bound that grows with the distance instead.
constexpr double tolerance = 1e-12;

// Takes the values by copy so that callers can pass a brace list. A false result or an exception
// from the converter reaches the caller unchanged, since some tests expect one or the other.
bool apply(Point3& p, Format format, std::vector<double> values)
{
    // The span only points into the local vector, so it is valid for the length of this call and
    // no longer.
    return CoordinatesConverter::float2Coordinates(p, format, VectorSpan<double>(values.data(), values.size()));
}

// Only for formats that carry a whole position: with a partial one the converter returns false and
// the expectation here fails the calling test.
std::vector<double> write(const Point3& p, Format format)
{
    Vector<double> values;
    EXPECT_TRUE(CoordinatesConverter::coordinates2Float(values, p, format));
    return values.GetItems();
}

// Compares axis by axis, so eps bounds the error of each coordinate and not the distance between
// the points.
void expectPoint(const Point3& actual, const Point3& expected, double eps = tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
    EXPECT_NEAR(actual.z, expected.z, eps);
}

// Exact comparison, for points that a refused call must not have touched: even a rounding
// difference would show that the point was converted and written back.
void expectSame(const Point3& actual, const Point3& expected)
{
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    EXPECT_EQ(actual.z, expected.z);
}

// cos 80° is about 0.174 and sin 80° about 0.985. An elevation of 100° passes the zenith and comes
// down behind, so y is cos 100° = -c80 and z is sin 100° = s80. These constants must stay above
// the tables, because objects in one source file are initialized in the order of their
// definitions.
const double c80 = std::cos(80.0 * M_PI / 180.0);
const double s80 = std::sin(80.0 * M_PI / 180.0);
const double s2 = std::sqrt(2.0);

// One call of apply. Example: "azimdist keeps elevation" starts at (0, 1, 1), which is 45° up.
// Azimuth 90 and distance 2√2 then leave a horizontal part of 2√2 · cos 45° = 2, all of it to the
// right, and a height of 2, so the result is (2, 0, 2).
struct InputCase
{
    const char* label;
    Format format;
    // Matters where a format leaves part of the position alone. The origin has no direction of its
    // own: a new distance of 5 there gives (5, 0, 0), as if it looked right, while a new azimuth
    // or elevation leaves it at the origin.
    Point3 start;
    std::vector<double> values;
    Point3 expected;
};

// Values applied to a point, and the point that results.
const InputCase inputCases[] = {
    {"xyz", Coordinates::xyz, {5, 5, 5}, {1, 2, 3}, {1, 2, 3}},
    {"xy drops z", Coordinates::xy, {5, 5, 5}, {1, 2}, {1, 2, 0}},
    {"x", Coordinates::x, {5, 5, 5}, {1}, {1, 5, 5}},
    {"y", Coordinates::y, {5, 5, 5}, {1}, {5, 1, 5}},
    {"z", Coordinates::z, {5, 5, 5}, {1}, {5, 5, 1}},
    {"x++", Coordinates::xIncrement, {5, 5, 5}, {1}, {6, 5, 5}},
    {"y++", Coordinates::yIncrement, {5, 5, 5}, {-1}, {5, 4, 5}},
    {"z++", Coordinates::zIncrement, {5, 5, 5}, {2}, {5, 5, 7}},
    {"aed right", Coordinates::aed, {}, {90, 0, 2}, {2, 0, 0}},
    {"aed front", Coordinates::aed, {}, {0, 0, 1}, {0, 1, 0}},
    {"aed left", Coordinates::aed, {}, {-90, 0, 1}, {-1, 0, 0}},
    {"aed up", Coordinates::aed, {}, {0, 90, 1}, {0, 0, 1}},
    {"aed elevation over the top", Coordinates::aed, {}, {0, 100, 1}, {0, -c80, s80}},
    {"aed behind, 80 up", Coordinates::aed, {}, {180, 80, 1}, {0, -c80, s80}},
    {"aed negative distance", Coordinates::aed, {}, {0, 0, -1}, {0, -1, 0}},
    {"aed behind", Coordinates::aed, {}, {180, 0, 1}, {0, -1, 0}},
    {"aed many turns", Coordinates::aed, {}, {360.0 * 1e6 + 90, -720, 3}, {3, 0, 0}},
    {"aed elevation below", Coordinates::aed, {}, {0, -100, 1}, {0, -c80, -s80}},
    {"ade", Coordinates::ade, {}, {90, 2, 0}, {2, 0, 0}},
    {"ade up", Coordinates::ade, {}, {0, 2, 90}, {0, 0, 2}},
    {"ae keeps distance 1", Coordinates::ae, {0, 5, 0}, {-90, 0}, {-1, 0, 0}},
    {"ad on the horizon", Coordinates::ad, {0, 0, 5}, {90, 3}, {3, 0, 0}},
    {"az unit", Coordinates::az, {0, 0, 5}, {180}, {0, -1, 0}},
    {"azimelev keeps distance", Coordinates::azimElev, {0, 3, 4}, {90, 0}, {5, 0, 0}},
    {"azimdist keeps elevation", Coordinates::azimDist, {0, 1, 1}, {90, s2 * 2}, {2, 0, 2}},
    {"azimdist on the origin", Coordinates::azimDist, {}, {90, 2}, {2, 0, 0}},
    {"vorn3 counter-clockwise", Coordinates::vorn3, {}, {90, 1, 0}, {-1, 0, 0}},
    {"vorn3 elevation third", Coordinates::vorn3, {}, {0, 2, 90}, {0, 0, 2}},
    {"wfs", Coordinates::wfs, {0, 0, 7}, {90, 1}, {-1, 0, 0}},
    {"sofaspherical", Coordinates::sofaSpherical, {}, {90, 0, 1}, {-1, 0, 0}},
    {"sofaspherical up", Coordinates::sofaSpherical, {}, {0, 90, 2}, {0, 0, 2}},
    {"sofacartesian front left up", Coordinates::sofaCartesian, {}, {1, 2, 3}, {-2, 1, 3}},
    {"azim", Coordinates::azim, {0, 2, 0}, {90}, {2, 0, 0}},
    {"azim keeps elevation", Coordinates::azim, {0, 1, 1}, {180}, {0, -1, 1}},
    {"azim on the origin", Coordinates::azim, {}, {90}, {0, 0, 0}},
    {"azim++", Coordinates::azimIncrement, {2, 0, 0}, {90}, {0, -2, 0}},
    {"elev", Coordinates::elev, {0, 2, 0}, {90}, {0, 0, 2}},
    {"elev folds to the back", Coordinates::elev, {0, 1, 0}, {100}, {0, -c80, s80}},
    {"elev on the origin", Coordinates::elev, {}, {45}, {0, 0, 0}},
    {"elev++", Coordinates::elevIncrement, {0, 1, 1}, {45}, {0, 0, s2}},
    {"dist takes the absolute value", Coordinates::dist, {0, 2, 0}, {-3}, {0, 3, 0}},
    {"dist 0 gives the floor", Coordinates::dist, {0, 2, 0}, {0}, {0, 0.00001, 0}},
    {"dist on the origin", Coordinates::dist, {}, {5}, {5, 0, 0}},
    {"dist++", Coordinates::distIncrement, {0, 2, 0}, {1}, {0, 3, 0}},
    {"dist++ below zero gives the floor", Coordinates::distIncrement, {0, 2, 0}, {-10}, {0, 0.00001, 0}},
    {"dist*=", Coordinates::distMultiply, {0, 2, 0}, {2.5}, {0, 5, 0}},
    {"dist*= negative gives the floor", Coordinates::distMultiply, {0, 2, 0}, {-1}, {0, 0.00001, 0}},
};

// One call of write. Example: "wfs right" has a clockwise azimuth of 90, which is -90 counted
// counter-clockwise and 270 once reduced to 0..360.
struct OutputCase
{
    const char* label;
    Format format;
    Point3 point;
    // Its length is checked too, so it must hold exactly as many numbers as the format writes.
    std::vector<double> expected;
};

// A point written as the values of a whole-position format.
const OutputCase outputCases[] = {
    {"xyz", Coordinates::xyz, {1, 2, 3}, {1, 2, 3}},
    {"xy", Coordinates::xy, {1, 2, 3}, {1, 2}},
    {"aed right", Coordinates::aed, {1, 0, 0}, {90, 0, 1}},
    {"aed behind is -180", Coordinates::aed, {0, -1, 0}, {-180, 0, 1}},
    {"aed origin looks right", Coordinates::aed, {0, 0, 0}, {90, 0, 0}},
    {"ade", Coordinates::ade, {0, 0, 2}, {90, 2, 90}},
    {"ae", Coordinates::ae, {-1, 0, 0}, {-90, 0}},
    {"ad uses the 3-D distance", Coordinates::ad, {0, 3, 4}, {0, 5}},
    {"az", Coordinates::az, {0, 3, 0}, {0}},
    {"vorn3 right", Coordinates::vorn3, {1, 0, 0}, {-90, 1, 0}},
    {"vorn3 behind is 180", Coordinates::vorn3, {0, -1, 0}, {180, 1, 0}},
    {"wfs right", Coordinates::wfs, {1, 0, 0}, {270, 1}},
    {"wfs front", Coordinates::wfs, {0, 2, 0}, {0, 2}},
    {"sofaspherical right", Coordinates::sofaSpherical, {1, 0, 0}, {270, 0, 1}},
    {"sofaspherical left", Coordinates::sofaSpherical, {-1, 0, 0}, {90, 0, 1}},
    {"sofacartesian right", Coordinates::sofaCartesian, {1, 0, 0}, {0, -1, 0}},
    {"sofacartesian", Coordinates::sofaCartesian, {1, 2, 3}, {2, -1, 3}},
};
} // namespace

// The converter works on the point in place, so each row starts from its own copy of the start
// point.
TEST(CoordinatesConverter, AppliesTheValuesOfEveryFormat)
{
    for (const InputCase& c : inputCases)
    {
        SCOPED_TRACE(c.label);
        Point3 p = c.start;
        EXPECT_TRUE(apply(p, c.format, c.values));
        expectPoint(p, c.expected);
    }
}

TEST(CoordinatesConverter, WritesTheValuesOfTheWholePositionFormats)
{
    for (const OutputCase& c : outputCases)
    {
        SCOPED_TRACE(c.label);
        const std::vector<double> values = write(c.point, c.format);
        // Stops the test on a wrong length, since the loop below indexes both lists by the size of
        // the first.
        ASSERT_EQ(values.size(), c.expected.size());
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR(values[i], c.expected[i], tolerance) << "value " << i;
    }
}

// Ties the table of value counts to what is really written, so that a format whose count and
// output disagree is noticed.
TEST(CoordinatesConverter, CountTableMatchesWhatEachFormatWrites)
{
    for (int f = 0; f < Coordinates::NumFormats; ++f)
    {
        Vector<double> values;
        // A marker that tells replacing from appending: xyz must leave 3 values, and would leave 4
        // if the marker survived.
        values.PushBack(42.0);
        const Format format = static_cast<Format>(f);
        if (CoordinatesConverter::coordinates2Float(values, Point3(1, 2, 3), format))
        {
            EXPECT_EQ(values.Size(), static_cast<unsigned long>(Coordinates::GetNumberOfValues(format))) << f;
        }
        else
        {
            // A partial format must refuse before it touches the vector, so the marker is still
            // its only element.
            EXPECT_EQ(values.GetItems(), std::vector<double>{42.0}) << "partial format " << f << " left the vector";
        }
    }
    // The loop compares counts only for formats that can be written; the fixed checks add a
    // partial one, distMultiply, and two numbers outside the enumeration, which count 0 values.
    EXPECT_EQ(Coordinates::GetNumberOfValues(Coordinates::xyz), 3);
    EXPECT_EQ(Coordinates::GetNumberOfValues(Coordinates::distMultiply), 1);
    EXPECT_EQ(Coordinates::GetNumberOfValues(Coordinates::azimDist), 2);
    EXPECT_EQ(Coordinates::GetNumberOfValues(static_cast<Format>(26)), 0);
    EXPECT_EQ(Coordinates::GetNumberOfValues(static_cast<Format>(-1)), 0);
}

// The number of values is checked as well as each value, and both before the point changes. In {1,
// nan, 3} the first value is good, yet x must not be set.
TEST(CoordinatesConverter, RefusesBadInputWithoutTouchingThePoint)
{
    const Point3 start(1, 2, 3);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Bad
    {
        Format format;
        std::vector<double> values;
        const char* message;
    };
    const Bad cases[] = {
        {Coordinates::aed, {90, 0}, "invalid number of coordinates in list"},
        {Coordinates::xyz, {}, "invalid number of coordinates in list"},
        {Coordinates::x, {1, 2}, "invalid number of coordinates in list"},
        {static_cast<Format>(26), {1}, "invalid number of coordinates in list"},
        {Coordinates::xyz, {1, nan, 3}, "invalid coordinate value in list"},
        {Coordinates::aed, {inf, 0, 1}, "invalid coordinate value in list"},
        {Coordinates::distMultiply, {-inf}, "invalid coordinate value in list"},
        {Coordinates::elev, {nan}, "invalid coordinate value in list"},
    };
    for (const Bad& c : cases)
    {
        Point3 p = start;
        try
        {
            apply(p, c.format, c.values);
            // Reached only when apply returns normally, so a missing exception is reported instead
            // of passing unnoticed.
            ADD_FAILURE() << "no exception for format " << static_cast<int>(c.format);
        }
        catch (const kel::Exception& e)
        {
            EXPECT_STREQ(e.what(), c.message);
        }
        // Stands after the try block so that it runs whether or not an exception came.
        expectSame(p, start);
    }

    try
    {
        Point3 p;
        apply(p, Coordinates::aed, {1, 2});
        ADD_FAILURE() << "no exception for two aed values";
    }
    catch (const kel::Exception& e)
    {
        EXPECT_STREQ(e.GetLocation().GetFile().GetChars(), "KelCoordinatesConverter");
        // The location is compared exactly, so an exception that carries another line number fails
        // here even with the right message.
        EXPECT_EQ(e.GetLocation().GetLine(), 197u);
    }

    // An unknown format counts 0 values, so an empty list passes the count check and the result is
    // false. With one value, as in the table above, the same format 26 throws instead.
    for (int outside : {26, -1, 1000})
    {
        Point3 p = start;
        EXPECT_FALSE(apply(p, static_cast<Format>(outside), {}));
        expectSame(p, start);
    }
}

// The two refusals differ: a partial format leaves the vector alone, an unknown one empties it.
// The calls share one vector, so the 7 that survives the first call is what the second must
// remove.
TEST(CoordinatesConverter, PartialAndUnknownFormatsAreNotWritten)
{
    Vector<double> values;
    values.PushBack(7.0);
    EXPECT_FALSE(CoordinatesConverter::coordinates2Float(values, Point3(1, 2, 3), Coordinates::azim));
    EXPECT_EQ(values.GetItems(), std::vector<double>{7.0});
    EXPECT_FALSE(CoordinatesConverter::coordinates2Float(values, Point3(1, 2, 3), static_cast<Format>(26)));
    EXPECT_TRUE(values.IsEmpty());
}

// The symmetric range is -180 up to but not including 180, the positive one 0 up to but not
// including 360. So 540 gives -180 and 180, and -725 gives -5 and 355. The inputs and results are
// exact in binary, which allows comparison without a tolerance.
TEST(CoordinatesConverter, AngleReductionTerminatesAndStaysInRange)
{
    struct Case
    {
        double in, symmetric, positive;
    };
    const Case cases[] = {
        {0, 0, 0},         {180, -180, 180},   {-180, -180, 180}, {540, -180, 180}, {360, 0, 0},
        {-360, 0, 0},      {359.5, -0.5, 359.5}, {-0.5, -0.5, 359.5}, {725, 5, 5},   {-725, -5, 355},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(CoordinatesConverter::ReduceSymmetric(c.in), c.symmetric) << c.in;
        EXPECT_EQ(CoordinatesConverter::ReducePositive(c.in), c.positive) << c.in;
    }
    // A remainder too small to survive adding 360 must not give 360.
    EXPECT_EQ(CoordinatesConverter::ReducePositive(-1e-300), 0.0);
    // Near 1e17 neighbouring doubles are 16 apart, and at 1e300 subtracting 360 changes nothing,
    // so a loop taking off one turn at a time would not end. Only the range is checked, not a
    // particular angle.
    for (double huge : {1e300, -1e300, 1e17 + 90, std::numeric_limits<double>::max()})
    {
        const double s = CoordinatesConverter::ReduceSymmetric(huge);
        const double p = CoordinatesConverter::ReducePositive(huge);
        EXPECT_TRUE(s >= -180.0 && s < 180.0) << huge;
        EXPECT_TRUE(p >= 0.0 && p < 360.0) << huge;
    }

    // With angles this large the direction is of no interest, but the distance must still come out
    // as given, or as it was before an azimuth step.
    Point3 p;
    EXPECT_TRUE(apply(p, Coordinates::aed, {1e300, -1e300, 2}));
    EXPECT_NEAR(CoordinatesConverter::GetDistance(p), 2.0, tolerance);
    p = Point3(0, 1, 0);
    EXPECT_TRUE(apply(p, Coordinates::azimIncrement, {1e308}));
    EXPECT_NEAR(CoordinatesConverter::GetDistance(p), 1.0, tolerance);
}

// The vorn3 range is closed at the other end because its azimuth runs the opposite way: straight
// behind is -180 in aed and becomes 180 when the sign flips. The fixed seed repeats the same
// points on each run.
TEST(CoordinatesConverter, WrittenAnglesStayInTheirRanges)
{
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> coordinate(-10.0, 10.0);
    for (int i = 0; i < 2000; ++i)
    {
        const Point3 p(coordinate(random), coordinate(random), coordinate(random));
        const double aed = write(p, Coordinates::aed)[0];
        const double vorn3 = write(p, Coordinates::vorn3)[0];
        const double wfs = write(p, Coordinates::wfs)[0];
        const double sofa = write(p, Coordinates::sofaSpherical)[0];
        EXPECT_TRUE(aed >= -180.0 && aed < 180.0) << aed;
        EXPECT_TRUE(vorn3 > -180.0 && vorn3 <= 180.0) << vorn3;
        EXPECT_TRUE(wfs >= 0.0 && wfs < 360.0) << wfs;
        EXPECT_TRUE(sofa >= 0.0 && sofa < 360.0) << sofa;
    }
}

TEST(CoordinatesConverter, RandomRoundTripsOfTheFullFormats)
{
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> coordinate(-100.0, 100.0);
    // These formats carry three values and so lose nothing but rounding.
    const Format exact[] = {Coordinates::xyz,   Coordinates::ade, Coordinates::aed,
                            Coordinates::vorn3, Coordinates::sofaCartesian, Coordinates::sofaSpherical};
    for (int i = 0; i < 1000; ++i)
    {
        const Point3 p(coordinate(random), coordinate(random), coordinate(random));
        const double r = CoordinatesConverter::GetDistance(p);
        const double horizontal = std::hypot(p.x, p.y);
        // Rounding errors grow with the size of the coordinates: at r = 99 the bound is 1e-7. Both
        // r and horizontal are divisors below, so the point must lie off the vertical axis.
        const double eps = 1e-9 * (1.0 + r);
        for (Format f : exact)
        {
            SCOPED_TRACE(static_cast<int>(f));
            // Starts away from the expected point, so a coordinate that apply failed to set would
            // show.
            Point3 back(9, 9, 9);
            EXPECT_TRUE(apply(back, f, write(p, f)));
            expectPoint(back, p, eps);
        }

        // The reduced formats lose what they do not carry.
        Point3 back;
        apply(back, Coordinates::xy, write(p, Coordinates::xy));
        expectPoint(back, Point3(p.x, p.y, 0), eps);
        // Without a distance the point lands on the unit sphere: (0, 3, 4) comes back as (0, 0.6,
        // 0.8).
        apply(back, Coordinates::ae, write(p, Coordinates::ae));
        expectPoint(back, Point3(p.x / r, p.y / r, p.z / r), eps);
        for (Format f : {Coordinates::ad, Coordinates::wfs})
        {
            apply(back, f, write(p, f));
            // The distance written is the 3-D one but is laid out on the horizon when read: (0, 3,
            // 4) has r = 5 and horizontal = 3, so y is 3 / 3 · 5 = 5 and z is 0.
            expectPoint(back, Point3(p.x / horizontal * r, p.y / horizontal * r, 0), eps);
        }
        apply(back, Coordinates::az, write(p, Coordinates::az));
        // Only the azimuth is left, so the point comes back at distance 1 on the horizon.
        expectPoint(back, Point3(p.x / horizontal, p.y / horizontal, 0), eps);
    }
}
