/*
 * Checks Point3 against OSC in both directions: CreateOscMessage appends the format name to an
 * address and adds the coordinates as arguments, ProcessMessage takes the format from the address
 * and sets the point. Messages for reading are built by messageOf, and expected exceptions go
 * through failureOf, which hands back their text and line for comparison. The last test joins the
 * two directions with random points. A refused or empty message must leave the point as it was.
 */
#include "common/KelConsoleLog.h"
#include "common/KelException.h"
#include "geometry/KelCoordinatesFormat.h"
#include "geometry/KelPoint3.h"
#include "osc/KelOscAddressPattern.h"
#include "osc/KelOscMessage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

using kel::OscAddressPattern;
using kel::OscMessage;
using kel::Point3;
using kel::String;
namespace Coordinates = kel::Coordinates;

namespace
{
struct Failure
{
    std::string message;
    unsigned long line = 0;
};

template <typename Fn>
Failure failureOf(Fn&& fn)
{
    const int32_t saved = kel::ConsoleLog::type;
    kel::ConsoleLog::type = 3;
    Failure failure{"<none>", 0};
    try
    {
        fn();
    }
    catch (const kel::Exception& e)
    {
        failure = {e.GetMessage().GetStdString(), e.GetLocation().GetLine()};
    }
    kel::ConsoleLog::type = saved;
    return failure;
}

// The fold over the comma operator adds the values from left to right, each with its own C++ type,
// so writing 1, 2LL or 3.0f decides the type passed to Add. With no values the message has no
// arguments.
template <typename... Values>
OscMessage messageOf(const char* address, Values... values)
{
    OscMessage m{OscAddressPattern(address)};
    (m.Add(values), ...);
    return m;
}

void expectPoint(const Point3& p, double x, double y, double z, double tolerance)
{
    EXPECT_NEAR(p.x, x, tolerance);
    EXPECT_NEAR(p.y, y, tolerance);
    EXPECT_NEAR(p.z, z, tolerance);
}
} // namespace

TEST(Point3Osc, CreateOscMessage)
{
    // Azimuth is in degrees from the front, +y, towards the right, +x: (1, 0, 0) is azimuth 90,
    // elevation 0, distance 1.
    const Point3 right(1, 0, 0);
    const OscMessage aed = right.CreateOscMessage(Coordinates::aed, String("/source/1"));
    EXPECT_EQ(aed.GetPattern().GetText(), "/source/1/aed");
    EXPECT_EQ(aed.GetPattern().GetNumComponents(), 3u);
    ASSERT_TRUE(aed.CheckArgumentsFormat("fff", true));
    EXPECT_NEAR(aed.GetArgument(0).GetDoubleValue(), 90.0, 1e-5);
    EXPECT_NEAR(aed.GetArgument(1).GetDoubleValue(), 0.0, 1e-5);
    EXPECT_NEAR(aed.GetArgument(2).GetDoubleValue(), 1.0, 1e-6);

    // The root address and an empty one both give a single slash before the format name.
    EXPECT_EQ(right.CreateOscMessage(Coordinates::aed, String("/")).GetPattern().GetText(), "/aed");
    EXPECT_EQ(right.CreateOscMessage(Coordinates::aed, String()).GetPattern().GetText(), "/aed");

    const OscMessage xyz = Point3(1.5, -2, 0.25).CreateOscMessage(Coordinates::xyz, String("/p"));
    EXPECT_EQ(xyz.ToString(), "/p/xyz 1.5 -2 0.25");
    EXPECT_EQ(Point3(1, 2, 3).CreateOscMessage(Coordinates::xy, String("/")).ToString(), "/xy 1 2");
}

// A partial format (or a value outside the formats) has no values: no message is made.
TEST(Point3Osc, CreateOscMessageRefusesPartialFormats)
{
    const Point3 p(1, 2, 3);
    for (const Coordinates::Format format : {Coordinates::xIncrement, Coordinates::azim, Coordinates::dist,
                                             Coordinates::distMultiply, Coordinates::azimElev, Coordinates::z})
    {
        const Failure failure = failureOf([&] { p.CreateOscMessage(format, String("/s")); });
        EXPECT_EQ(failure.message, "invalid coordinate format for a position message: \""
                                       + Coordinates::GetFormatName(format).GetStdString() + "\"")
            << format;
        EXPECT_EQ(failure.line, 431u);
    }
    EXPECT_EQ(failureOf([&] { p.CreateOscMessage(static_cast<Coordinates::Format>(99), String("/s")); }).message,
              "invalid coordinate format for a position message: \"\"");
    // rfind with position 0 can match only at the start, so this tests the prefix. The format is
    // valid here; the space in the address causes the failure.
    EXPECT_EQ(failureOf([&] { p.CreateOscMessage(Coordinates::xyz, String("/bad address")); }).message.rfind(
                  "OSC format error", 0),
              0u);
}

TEST(Point3Osc, ProcessMessage)
{
    Point3 p;
    EXPECT_TRUE(p.ProcessMessage(messageOf("/aed", 90.0f, 0.0f, 2.0f)));
    expectPoint(p, 2, 0, 0, 1e-12);

    p = Point3();
    EXPECT_TRUE(p.ProcessMessage(messageOf("/AED", 90.0f, 0.0f, 2.0f)));
    expectPoint(p, 2, 0, 0, 1e-12);

    p = Point3();
    EXPECT_TRUE(p.ProcessMessage(messageOf("/\"navigation\"", 90.0f, 0.0f, 2.0f)));
    expectPoint(p, 2, 0, 0, 1e-12);

    EXPECT_TRUE(p.ProcessMessage(messageOf("/xyz", 1, 2LL, 3.0)));
    expectPoint(p, 1, 2, 3, 0);

    // Without arguments: false, whatever the address.
    for (const char* address : {"/xyz", "/foo", "/source/aed", "/"})
    {
        // /foo, /source/aed and / raise once they carry arguments, as the next test shows, so an
        // empty argument list must be handled before the address is judged.
        EXPECT_FALSE(p.ProcessMessage(messageOf(address))) << address;
        expectPoint(p, 1, 2, 3, 0);
    }
}

TEST(Point3Osc, ProcessMessageFailuresLeaveThePoint)
{
    struct Row
    {
        const char* name;
        OscMessage message;
        const char* text;
        unsigned long line;
    };
    // The name is checked before the values: /foo with one number reports the name, not the count.
    // A wildcard isn't expanded but taken as an unknown name, and a string or boolean counts as a
    // wrong number of coordinates, not as a bad value.
    const Row rows[] = {
        {"two components", messageOf("/source/aed", 1.0f, 2.0f, 3.0f), "invalid coordinate message", 451},
        {"root", messageOf("/", 1.0f), "invalid coordinate message", 451},
        {"unknown format", messageOf("/foo", 1.0f), "invalid coordinate format: \"foo\"", 468},
        {"quoted unknown format", messageOf("/\"foo\"", 1.0f), "invalid coordinate format: \"foo\"", 468},
        {"wildcard", messageOf("/a*d", 1.0f, 2.0f, 3.0f), "invalid coordinate format: \"a*d\"", 468},
        {"string among numbers", messageOf("/xyz", 1.0f, String("s"), 3.0f), "invalid number of coordinates in list",
         197},
        {"boolean", messageOf("/xyz", 1.0f, true, 3.0f), "invalid number of coordinates in list", 197},
        {"too few", messageOf("/aed", 1.0f, 2.0f), "invalid number of coordinates in list", 197},
        {"not finite", messageOf("/xyz", 1.0f, INFINITY, 3.0f), "invalid coordinate value in list", 199},
    };
    for (const Row& row : rows)
    {
        Point3 p(4, 5, 6);
        const Failure failure = failureOf([&] { p.ProcessMessage(row.message); });
        EXPECT_EQ(failure.message, row.text) << row.name;
        EXPECT_EQ(failure.line, row.line) << row.name;
        expectPoint(p, 4, 5, 6, 0);
    }
}

// Written and read back through float arguments: equal up to float precision for the whole
// formats; the others keep only what they carry.
TEST(Point3Osc, RoundTrips)
{
    std::mt19937 random(7u);
    std::uniform_real_distribution<double> coordinate(-50.0, 50.0);
    for (int i = 0; i < 500; ++i)
    {
        const Point3 p(coordinate(random), coordinate(random), coordinate(random));
        // For (50, 50, 50) r is about 86.6, which gives a tolerance of about 8.8e-4; near the
        // origin it stays close to 1e-5.
        const double r = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        // A float keeps 24 bits: about 1e-7 relative, on angles up to 360 degrees.
        const double tolerance = 1e-5 * (1.0 + r);
        const double phi = std::atan2(p.y, p.x);
        SCOPED_TRACE(std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z));

        for (const Coordinates::Format format : {Coordinates::xyz, Coordinates::aed, Coordinates::ade,
                                                 Coordinates::vorn3, Coordinates::sofaCartesian,
                                                 Coordinates::sofaSpherical})
        {
            Point3 back(-1, -1, -1);
            const OscMessage m = p.CreateOscMessage(format, String("/"));
            ASSERT_TRUE(back.ProcessMessage(m)) << m.ToString();
            expectPoint(back, p.x, p.y, p.z, tolerance);
        }

        struct Partial
        {
            Coordinates::Format format;
            Point3 expected;
        };
        // A missing height or elevation reads as 0 and a missing distance as 1. For (3, 0, 4), r
        // is 5: xy gives (3, 0, 0), ae (0.6, 0, 0.8), ad and wfs (5, 0, 0), az (1, 0, 0).
        const Partial partials[] = {
            {Coordinates::xy, Point3(p.x, p.y, 0)},
            {Coordinates::ae, Point3(p.x / r, p.y / r, p.z / r)},
            {Coordinates::ad, Point3(r * std::cos(phi), r * std::sin(phi), 0)},
            {Coordinates::wfs, Point3(r * std::cos(phi), r * std::sin(phi), 0)},
            {Coordinates::az, Point3(std::cos(phi), std::sin(phi), 0)},
        };
        for (const Partial& partial : partials)
        {
            // Formats without a height must set z to 0; starting from -1 shows a z left unwritten.
            Point3 back(-1, -1, -1);
            const OscMessage m = p.CreateOscMessage(partial.format, String("/s"));
            // The address is /s/ plus the format name, and ProcessMessage refuses two components,
            // so the s is cut off first.
            ASSERT_TRUE(back.ProcessMessage(m.WithFirstPatternsTrimmed(1))) << m.ToString();
            expectPoint(back, partial.expected.x, partial.expected.y, partial.expected.z, tolerance);
        }
    }
}
