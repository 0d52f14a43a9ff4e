#include "OscTestSupport.h"

#include "osc/KelOscBundleInterpolator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

using kel::OscAddressPattern;
using kel::OscArgumentTestAccess;
using kel::OscBundle;
using kel::OscBundleInterpolator;
using kel::OscMessage;
using kel::String;
using osc_test::Describe;
using osc_test::FailureOf;
using osc_test::MessageOf;

namespace
{
OscBundle bundleOf(std::initializer_list<OscMessage> messages)
{
    OscBundle bundle;
    for (const OscMessage& m : messages)
        bundle.Add(m);
    return bundle;
}

std::string interpolated(const OscBundle& from, const OscBundle& to, double percent, bool onlyChanges)
{
    OscBundleInterpolator interpolator;
    interpolator.fromBundle = from;
    interpolator.toBundle = to;
    interpolator.percentage = percent;
    interpolator.onlyChanges = onlyChanges;
    interpolator.updateInterpolatedBundle();
    return Describe(interpolator.interpolatedBundle);
}
} // namespace

TEST(OscBundleInterpolator, ArgumentsByKind)
{
    const struct
    {
        OscMessage a;
        OscMessage b;
        double percent;
        const char* result;
    } rows[] = {
        {MessageOf("/gain", 0.0f), MessageOf("/gain", 1.0f), 25, "[1] </gain 0.25 :f>"},
        {MessageOf("/n", 1), MessageOf("/n", 2), 50, "[1] </n 2 :h>"},
        {MessageOf("/n", -1), MessageOf("/n", -2), 50, "[1] </n -2 :h>"},
        {MessageOf("/n", 1), MessageOf("/n", 2.0f), 50, "[1] </n 1.5 :f>"},
        {MessageOf("/n", 1), MessageOf("/n", OscArgumentTestAccess::Double(3.0)), 50, "[1] </n 2 :f>"},
        {MessageOf("/s", String("a")), MessageOf("/s", String("b")), 50, "[1] </s \"a\" :s>"},
        {MessageOf("/s", String("a")), MessageOf("/s", String("b")), 50.1, "[1] </s \"b\" :s>"},
        {MessageOf("/t", true), MessageOf("/t", false), 60, "[1] </t 0 :F>"},
        {MessageOf("/t", true), MessageOf("/t", 0.0f), 60, "[1] </t 0 :f>"},
        {MessageOf("/t", 3), MessageOf("/t", false), 40, "[1] </t 3 :i>"},
        // A pair that cannot be interpolated gives nothing, the others still do.
        {MessageOf("/m", String("a"), 0.0f), MessageOf("/m", 1, 1.0f), 50, "[1] </m 0.5 :f>"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(interpolated(bundleOf({row.a}), bundleOf({row.b}), row.percent, false), row.result)
            << row.a.ToString() << " / " << row.b.ToString();
}

TEST(OscBundleInterpolator, PairingAndShortcuts)
{
    const OscBundle from = bundleOf({MessageOf("/a", 0.0f), MessageOf("/only/from", 1), MessageOf("/b", 1),
                                     MessageOf("/window/size", 100), MessageOf("/bang")});
    const OscBundle to = bundleOf({MessageOf("/b", 1), MessageOf("/a", 1.0f), MessageOf("/a", 2.0f),
                                   MessageOf("/window/size", 200), MessageOf("/bang"), MessageOf("/only/to", 1)});

    // Shortcuts: exact copies, partners or not.
    EXPECT_EQ(interpolated(from, to, 0, false), Describe(from));
    EXPECT_EQ(interpolated(from, to, -5, false), Describe(from));
    EXPECT_EQ(interpolated(from, to, 100, false), Describe(to));

    // onlyChanges: no shortcut, equal pairs, argument-less pairs and "/window" pairs left out;
    // a message with two partners gives two messages.
    EXPECT_EQ(interpolated(from, to, 0, true), "[1] </a 0 :f> </a 0 :f>");
    EXPECT_EQ(interpolated(from, to, 100, true), "[1] </a 1 :f> </a 2 :f>");
    EXPECT_EQ(interpolated(from, to, 50, true), "[1] </a 0.5 :f> </a 1 :f>");

    // Without onlyChanges, an argument-less pair cannot be interpolated.
    const osc_test::QuietLog quiet;
    const auto failure = FailureOf([&] { interpolated(from, to, 50, false); });
    EXPECT_EQ(failure.message, "incompatible arguments for messages \"/bang\" and \"/bang\"");
    EXPECT_EQ(failure.unit, "KelOscInterpolation");
    EXPECT_EQ(failure.line, 193u);

    const auto counts = FailureOf([&] {
        interpolated(bundleOf({MessageOf("/x", 1)}), bundleOf({MessageOf("/x", 1, 2)}), 50, true);
    });
    EXPECT_EQ(counts.message, "arguments don't match for messages \"/x 1\" and \"/x 1 2\"");
    EXPECT_EQ(counts.line, 306u);

    // The messages before a failing pair stay.
    OscBundleInterpolator interpolator;
    interpolator.fromBundle = bundleOf({MessageOf("/ok", 0.0f), MessageOf("/s", String("x"))});
    interpolator.toBundle = bundleOf({MessageOf("/ok", 1.0f), MessageOf("/s", 1)});
    interpolator.percentage = 50;
    EXPECT_THROW(interpolator.updateInterpolatedBundle(), kel::Exception);
    EXPECT_EQ(Describe(interpolator.interpolatedBundle), "[1] </ok 0.5 :f>");
}

TEST(OscBundleInterpolator, Similarity)
{
    using I = OscBundleInterpolator;
    OscMessage m = MessageOf("/m", 1, 1.0f, true, 4294967296LL, 4294967297LL, String("s"), String("s"), 0.5f, false);
    const auto arg = [&](unsigned long i) -> const kel::OscArgument& { return m.GetArgument(i); };
    EXPECT_TRUE(I::areSimilar(arg(0), arg(1)));
    EXPECT_TRUE(I::areSimilar(arg(0), arg(2)));
    EXPECT_TRUE(I::areSimilar(arg(2), arg(1)));
    EXPECT_FALSE(I::areSimilar(arg(3), arg(4)));
    EXPECT_TRUE(I::areSimilar(arg(5), arg(6)));
    EXPECT_FALSE(I::areSimilar(arg(5), arg(0)));
    EXPECT_TRUE(I::areSimilar(arg(8), arg(7))); // 0.5 is not true
    EXPECT_FALSE(I::areSimilar(arg(7), arg(0)));
}

TEST(OscBundleInterpolator, PositionsBlendInCartesianSpace)
{
    using I = OscBundleInterpolator;
    EXPECT_TRUE(I::arePositionMessages(OscAddressPattern("/src/1/xyz"), OscAddressPattern("/src/1/aed")));
    EXPECT_TRUE(I::arePositionMessages(OscAddressPattern("/src/1/azim"), OscAddressPattern("/src/1/azim")));
    EXPECT_FALSE(I::arePositionMessages(OscAddressPattern("/src/1/xyz"), OscAddressPattern("/src/1/azim")));
    EXPECT_FALSE(I::arePositionMessages(OscAddressPattern("/src/1/xyz"), OscAddressPattern("/src/2/aed")));
    EXPECT_FALSE(I::arePositionMessages(OscAddressPattern("/src/1/gain"), OscAddressPattern("/src/1/xyz")));

    EXPECT_EQ(interpolated(bundleOf({MessageOf("/src/1/xyz", 0.0f, 0.0f, 0.0f), MessageOf("/src/1/azim", 5.0f)}),
                           bundleOf({MessageOf("/src/1/aed", 90.0f, 0.0f, 1.0f)}), 50, true),
              "[1] </src/1/xyz 0.5 0 0 :fff>");

    // Against python's math: aed (30, 10, 2) and ade (120, 3, -20) at 30 %, given back in aed.
    OscBundleInterpolator interpolator;
    interpolator.percentage = 30;
    const OscMessage result = interpolator.interpolatePositions(MessageOf("/s/aed", 30.0f, 10.0f, 2.0f),
                                                                MessageOf("/s/ade", 120.0f, 3.0f, -20.0f));
    ASSERT_EQ(result.GetPattern().GetText(), "/s/aed");
    ASSERT_EQ(result.GetNumArguments(), 3u);
    const std::string script = R"(
import math
def cart(a, e, d):
    a, e = math.radians(a), math.radians(e)
    return (d * math.cos(e) * math.sin(a), d * math.cos(e) * math.cos(a), d * math.sin(e))
p, q = cart(30, 10, 2), cart(120, -20, 3)
x, y, z = [0.7 * u + 0.3 * v for u, v in zip(p, q)]
r = math.sqrt(x * x + y * y + z * z)
print("%.9f %.9f %.9f" % (math.degrees(math.atan2(x, y)), math.degrees(math.asin(z / r)), r))
)";
    std::istringstream expected(kel_test::RunPython(script));
    for (unsigned long i = 0; i < 3; ++i)
    {
        double value = 0;
        expected >> value;
        EXPECT_NEAR(result.GetArgument(i).GetDoubleValue(), value, 1e-4) << i;
    }
}

TEST(OscBundleInterpolator, MaxDocumentation)
{
    const OscBundleInterpolator interpolator;
    EXPECT_EQ(interpolator.GetMaxMspDigest(), "Interpolate between OSC bundles/messages");
    EXPECT_EQ(interpolator.GetMaxMspCompleteDescription(),
              "vorn5.osc.interpolate performs linear interpolation between two OSC bundles.messages.<br/><br/>");
    EXPECT_EQ(interpolator.GetMaxMspSeeAlso().GetStdString().substr(0, 20), "vorn5.osc.collect, v");
}
