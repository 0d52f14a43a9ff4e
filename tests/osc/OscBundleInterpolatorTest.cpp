/*
 * Exercises the interpolation of two OSC bundles by comparing the result, written out as text,
 * with expected text. Small hand-made bundles fix the rules for single arguments, for pairing
 * messages and for refusals, and one position blend is checked against numbers computed in Python.
 * Random bundles are then run both through the interpolator and through a plain double loop that
 * states the pairing rule, and the two texts must agree. The last tests hold the limit on the
 * number of pairs and the growth of CPU time. An interpolator needs its two bundles and its
 * settings before the update, and its result is read afterwards.
 */
#include "CpuTime.h"
#include "OscTestSupport.h"

#include "geometry/KelCoordinatesFormat.h"
#include "osc/KelOscBundleInterpolator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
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
// Keeps the order of the list, which matters because the expected texts list the results in the
// order of the from messages.
OscBundle bundleOf(std::initializer_list<OscMessage> messages)
{
    OscBundle bundle;
    for (const OscMessage& m : messages)
        bundle.Add(m);
    return bundle;
}

// Uses a new interpolator for each call, so no setting or result carries over between rows.
// Nothing is caught here: a refused pair leaves as an exception, which callers take with
// FailureOf.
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
    // At 50 %, 1 and 2 give 1.5, which becomes 2, and -1 and -2 give -2, so halves round away from
    // zero. Two integers give a 64-bit integer (h), while an integer with a float or double gives
    // a float. Strings and booleans cannot be blended: the from side holds up to and including 50
    // %, and the to side takes over above it, with its own type.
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
    // The percentages all lie strictly between 0 and 100, so with onlyChanges off these rows reach
    // the blending and not the plain copy of one side.
    for (const auto& row : rows)
        EXPECT_EQ(interpolated(bundleOf({row.a}), bundleOf({row.b}), row.percent, false), row.result)
            << row.a.ToString() << " / " << row.b.ToString();
}

TEST(OscBundleInterpolator, PairingAndShortcuts)
{
    // The two bundles differ in order, "/a" has two partners in to, and each side has one address
    // that the other lacks. This separates pairing by address from pairing by index.
    const OscBundle from = bundleOf({MessageOf("/a", 0.0f), MessageOf("/only/from", 1), MessageOf("/b", 1),
                                     MessageOf("/window/size", 100), MessageOf("/bang")});
    const OscBundle to = bundleOf({MessageOf("/b", 1), MessageOf("/a", 1.0f), MessageOf("/a", 2.0f),
                                   MessageOf("/window/size", 200), MessageOf("/bang"), MessageOf("/only/to", 1)});

    // Shortcuts: exact copies, partners or not.
    EXPECT_EQ(interpolated(from, to, 0, false), Describe(from));
    // A percentage below 0 acts as 0 and copies from, instead of extrapolating.
    EXPECT_EQ(interpolated(from, to, -5, false), Describe(from));
    EXPECT_EQ(interpolated(from, to, 100, false), Describe(to));

    // onlyChanges: no shortcut, equal pairs, argument-less pairs and "/window" pairs left out;
    // a message with two partners gives two messages.
    EXPECT_EQ(interpolated(from, to, 0, true), "[1] </a 0 :f> </a 0 :f>");
    // The single "/a 0" meets 1 and then 2, so the results follow the order of to: 1 and 2 at 100
    // %, 0.5 and 1 at 50 %.
    EXPECT_EQ(interpolated(from, to, 100, true), "[1] </a 1 :f> </a 2 :f>");
    EXPECT_EQ(interpolated(from, to, 50, true), "[1] </a 0.5 :f> </a 1 :f>");

    // Without onlyChanges, an argument-less pair cannot be interpolated.
    const osc_test::QuietLog quiet;
    // The pairs of "/a", "/b" and "/window/size" can all be blended, so the update gets as far as
    // "/bang" before it raises.
    const auto failure = FailureOf([&] { interpolated(from, to, 50, false); });
    EXPECT_EQ(failure.message, "incompatible arguments for messages \"/bang\" and \"/bang\"");
    EXPECT_EQ(failure.unit, "KelOscInterpolation");
    // This is the source line carried by the exception, so moving the raising statement in the
    // interpolation code means updating this number. The same goes for the other line checks
    // below.
    EXPECT_EQ(failure.line, 193u);

    // Differing argument counts raise even with onlyChanges on: the equal first argument does not
    // make the pair count as unchanged.
    const auto counts = FailureOf([&] {
        interpolated(bundleOf({MessageOf("/x", 1)}), bundleOf({MessageOf("/x", 1, 2)}), 50, true);
    });
    EXPECT_EQ(counts.message, "arguments don't match for messages \"/x 1\" and \"/x 1 2\"");
    EXPECT_EQ(counts.line, 306u);

    // The messages before a failing pair stay.
    OscBundleInterpolator interpolator;
    // The string against an integer is the whole of "/s", so nothing is left to send and the pair
    // raises. In the "/m" row above, the second argument could still be blended and the message
    // was kept.
    interpolator.fromBundle = bundleOf({MessageOf("/ok", 0.0f), MessageOf("/s", String("x"))});
    interpolator.toBundle = bundleOf({MessageOf("/ok", 1.0f), MessageOf("/s", 1)});
    interpolator.percentage = 50;
    EXPECT_THROW(interpolator.updateInterpolatedBundle(), kel::Exception);
    EXPECT_EQ(Describe(interpolator.interpolatedBundle), "[1] </ok 0.5 :f>");
}

TEST(OscBundleInterpolator, Similarity)
{
    using I = OscBundleInterpolator;
    // 4294967296 and 4294967297 are 2^32 and 2^32 + 1. A float has 24 significant bits and would
    // make them equal, so the check on arguments 3 and 4 fails if integers are ever compared as
    // floats.
    OscMessage m = MessageOf("/m", 1, 1.0f, true, 4294967296LL, 4294967297LL, String("s"), String("s"), 0.5f, false);
    // The return type is written out because a lambda would otherwise deduce a value and copy the
    // argument.
    const auto arg = [&](unsigned long i) -> const kel::OscArgument& { return m.GetArgument(i); };
    EXPECT_TRUE(I::areSimilar(arg(0), arg(1)));
    EXPECT_TRUE(I::areSimilar(arg(0), arg(2)));
    EXPECT_TRUE(I::areSimilar(arg(2), arg(1)));
    EXPECT_FALSE(I::areSimilar(arg(3), arg(4)));
    EXPECT_TRUE(I::areSimilar(arg(5), arg(6)));
    EXPECT_FALSE(I::areSimilar(arg(5), arg(0)));
    EXPECT_TRUE(I::areSimilar(arg(8), arg(7))); // 0.5 is not true
    // Without a boolean in the pair, 0.5 and 1 are compared as numbers; rounding 0.5 up first
    // would wrongly make them equal.
    EXPECT_FALSE(I::areSimilar(arg(7), arg(0)));
}

TEST(OscBundleInterpolator, PositionsBlendInCartesianSpace)
{
    using I = OscBundleInterpolator;
    // Two addresses pair as positions when they name the same object and both end in a
    // whole-position format, or in the same partial one. A lone azimuth cannot be blended with a
    // full xyz, and "gain" is no position at all.
    EXPECT_TRUE(I::arePositionMessages(OscAddressPattern("/src/1/xyz"), OscAddressPattern("/src/1/aed")));
    EXPECT_TRUE(I::arePositionMessages(OscAddressPattern("/src/1/azim"), OscAddressPattern("/src/1/azim")));
    EXPECT_FALSE(I::arePositionMessages(OscAddressPattern("/src/1/xyz"), OscAddressPattern("/src/1/azim")));
    EXPECT_FALSE(I::arePositionMessages(OscAddressPattern("/src/1/xyz"), OscAddressPattern("/src/2/aed")));
    EXPECT_FALSE(I::arePositionMessages(OscAddressPattern("/src/1/gain"), OscAddressPattern("/src/1/xyz")));

    // Azimuth 90, elevation 0, distance 1 is the point (1, 0, 0), so halfway from the origin is
    // (0.5, 0, 0), given in the format of the from message. Blending the raw numbers would give 45
    // 0 0.5. The "azim" message finds no partner and adds nothing.
    EXPECT_EQ(interpolated(bundleOf({MessageOf("/src/1/xyz", 0.0f, 0.0f, 0.0f), MessageOf("/src/1/azim", 5.0f)}),
                           bundleOf({MessageOf("/src/1/aed", 90.0f, 0.0f, 1.0f)}), 50, true),
              "[1] </src/1/xyz 0.5 0 0 :fff>");

    // Against python's math: aed (30, 10, 2) and ade (120, 3, -20) at 30 %, given back in aed.
    OscBundleInterpolator interpolator;
    interpolator.percentage = 30;
    // The values of "ade" come as azimuth, distance, elevation, hence cart(120, -20, 3) in the
    // script. Blending the angles directly would give azimuth 57 and distance 2.3; the Cartesian
    // path gives about 61.5 and 1.62.
    const OscMessage result = interpolator.interpolatePositions(MessageOf("/s/aed", 30.0f, 10.0f, 2.0f),
                                                                MessageOf("/s/ade", 120.0f, 3.0f, -20.0f));
    ASSERT_EQ(result.GetPattern().GetText(), "/s/aed");
    ASSERT_EQ(result.GetNumArguments(), 3u);
    // Azimuth is measured from the y axis towards x, so x takes the sine and the way back is
    // atan2(x, y), not the usual atan2(y, x).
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
        // Starts at 0 so that missing script output is compared as 0 and fails, since none of the
        // three expected values is near 0.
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
    // Compares just the first 20 characters, so later entries of the list can change freely.
    EXPECT_EQ(interpolator.GetMaxMspSeeAlso().GetStdString().substr(0, 20), "vorn5.osc.collect, v");
}

namespace
{
/** The interpolation as every message of from meeting every message of to, in order, would make
    it (the pairing rule itself, without the shortcuts); "refused" when a pair raises. */
std::string everyPairMet(const OscBundle& from, const OscBundle& to, double percent, bool onlyChanges)
{
    OscBundleInterpolator helper;
    helper.percentage = percent;
    OscBundle result;
    for (unsigned long i = 0; i < from.GetNumElements(); ++i)
    {
        // Every element must itself be a message, as in drawnBundle; this loop does not flatten
        // nested bundles.
        const OscMessage& a = *from[i].GetMessage();
        for (unsigned long j = 0; j < to.GetNumElements(); ++j)
        {
            const OscMessage& b = *to[j].GetMessage();
            if (a.GetPattern() != b.GetPattern())
            {
                // Position pairs with different addresses are added even with onlyChanges on and
                // under "/window": neither filter below applies to them.
                if (OscBundleInterpolator::arePositionMessages(a.GetPattern(), b.GetPattern()))
                    result.Add(helper.interpolatePositions(a, b));
                continue;
            }
            // The counts are compared first, which keeps index k valid for both messages.
            bool similar = a.GetNumArguments() == b.GetNumArguments();
            for (unsigned long k = 0; similar && k < a.GetNumArguments(); ++k)
                similar = OscBundleInterpolator::areSimilar(a.GetArgument(k), b.GetArgument(k));
            if (onlyChanges && (a.GetPattern().StartsWith(kel::OscAddress("/window")) || similar))
                continue;
            OscMessage out(a.GetPattern());
            // The interpolator raises where this returns a text, so the comparison below relies on
            // drawnBundle giving messages of one address the same number of floats.
            if (!helper.interpolate(out, a, b))
                return "refused";
            result.Add(out);
        }
    }
    return Describe(result);
}

/** count messages of the addresses drawn from a few that pair in every way: equal plain
    addresses, positions of one object in formats that pair (whole positions, the same relative
    one) and that do not, another object, a position under "/window". */
OscBundle drawnBundle(std::mt19937& random, unsigned long count)
{
    static const char* const addresses[] = {"/gain",      "/src/1/xyz",  "/src/1/aed",   "/src/1/ade", "/src/1/azim",
                                            "/src/1/x",   "/src/1/wfs",  "/src/1/gain",  "/src/2/xyz", "/src/2/vorn3",
                                            "/xyz",       "/aed",        "/window/xyz",  "/window/aed", "/src/1/azim++"};
    OscBundle bundle;
    for (unsigned long i = 0; i < count; ++i)
    {
        const kel::String address(addresses[random() % (sizeof(addresses) / sizeof(addresses[0]))]);
        // Braces are needed: with parentheses this line would declare a function.
        OscMessage message{OscAddressPattern(address)};
        const kel::String last = message.GetPattern().GetLastPattern();
        // The last word of the address sets the number of values, for example three for "xyz"; a
        // word that is no format, such as "gain", gets one.
        const int values =
            kel::Coordinates::IsValidFormat(last) ? kel::Coordinates::GetNumberOfValues(kel::Coordinates::GetFormat(last)) : 1;
        // The values are 0, 0.5 or 1. So few choices make equal pairs common, which onlyChanges
        // has to leave out.
        for (int v = 0; v < values; ++v)
            message.Add(static_cast<float>(random() % 3) * 0.5f);
        bundle.Add(message);
    }
    return bundle;
}
} // namespace

TEST(OscBundleInterpolator, PairsAsEveryMessageMeetingEveryOtherWouldInTheSameOrder)
{
    // The fixed seed and plain remainders, rather than the library's distributions, give the same
    // bundles on every run and platform.
    std::mt19937 random(38);
    for (int trial = 0; trial < 300; ++trial)
    {
        // Counts run from 0 to 11, so empty bundles are covered too.
        const OscBundle from = drawnBundle(random, random() % 12);
        const OscBundle to = drawnBundle(random, random() % 12);
        for (const double percent : {0.0, 30.0, 50.0, 100.0})
            for (const bool onlyChanges : {true, false})
            {
                if (!onlyChanges && (percent <= 0.0 || percent >= 100.0))
                    continue; // copies of one side
                // The texts include the order of the messages, so the right pairs in another order
                // fail as well.
                EXPECT_EQ(interpolated(from, to, percent, onlyChanges), everyPairMet(from, to, percent, onlyChanges))
                    << Describe(from) << " / " << Describe(to) << " at " << percent;
            }
    }
}

TEST(OscBundleInterpolator, PairsPastTheBoundAreRefusedBeforeAnyIsMade)
{
    // Counted on every pair the rule makes, equal addresses and positions alike (equal values
    // here: the pairs made are left out, only counted).
    const auto repeated = [](const char* address, unsigned long count) {
        OscBundle bundle;
        for (unsigned long i = 0; i < count; ++i)
            bundle.Add(MessageOf(address, 0.0f, 0.0f, 1.0f));
        return bundle;
    };
    // Takes a by value, so the caller's bundle stays as it was, and puts the messages of b at the
    // top level.
    const auto joined = [](OscBundle a, const OscBundle& b) {
        a.AddFlattening(b);
        return a;
    };
    // A bundle with a single element that holds 715 messages. Against 700 messages of "/a" it
    // makes 700 x 715 = 500500 pairs, whereas counting elements would give far fewer.
    OscBundle nested;
    nested.Add(repeated("/a", 715));
    const struct
    {
        OscBundle from;
        OscBundle to;
        // The expected count, summed over the messages that can meet. In the row with "/s/xyz" it
        // is 500 x 500 equal addresses plus 500 x 501 positions, 500500: each part is within the
        // bound and the sum is not.
        unsigned long long pairs;
    } rows[] = {
        {repeated("/a", 500), repeated("/a", 1000), 500000},
        {repeated("/a", 708), repeated("/a", 708), 501264},
        {repeated("/a", 2000), repeated("/a", 2000), 4000000},
        {repeated("/src/1/xyz", 10), repeated("/src/1/aed", 10), 100},
        {repeated("/src/1/xyz", 1000), repeated("/src/1/aed", 501), 501000},
        // Equal and position partners of one message.
        {repeated("/s/xyz", 500), joined(repeated("/s/xyz", 500), repeated("/s/ade", 501)), 500500},
        // Nested bundles are counted flattened.
        {joined(repeated("/a", 700), repeated("/b", 1)), nested, 500500},
    };
    const osc_test::QuietLog quiet;
    for (const auto& row : rows)
    {
        OscBundleInterpolator interpolator;
        interpolator.fromBundle = row.from;
        interpolator.toBundle = row.to;
        interpolator.percentage = 50;
        interpolator.onlyChanges = true;
        // The bound itself is allowed: 500 x 1000 makes exactly 500000 and must pass.
        if (row.pairs <= OscBundleInterpolator::maximumNumPairs)
        {
            EXPECT_NO_THROW(interpolator.updateInterpolatedBundle()) << row.pairs;
            continue;
        }
        // Filled beforehand so that the empty result at the end proves the update cleared it
        // before raising, and no old result remains.
        interpolator.interpolatedBundle = row.from;
        const auto failure = FailureOf([&] { interpolator.updateInterpolatedBundle(); });
        EXPECT_EQ(failure.message,
                  "too many message pairs to interpolate: " + std::to_string(row.pairs) + " (at most 500000)");
        EXPECT_EQ(failure.unit, "KelOscInterpolation");
        EXPECT_EQ(failure.line, 103u);
        EXPECT_TRUE(interpolator.interpolatedBundle.IsEmpty());
    }
}

TEST(OscBundleInterpolator, CostGrowsWithTheMessagesNotWithEveryPairOfThem)
{
    // n distinct addresses on each side (half plain, half positions in two whole formats):
    // 4x the messages may take at most 8x the CPU time (meeting every message with every
    // other makes it 16x).
    const auto bundles = [](unsigned long count, const char* format) {
        OscBundle bundle;
        for (unsigned long i = 0; i < count; ++i)
        {
            const std::string plain = "/p/" + std::to_string(i);
            // The first letter of the format serves as the plain value, 120 for "xyz" and 97 for
            // "aed", so the two sides differ and onlyChanges keeps these pairs.
            bundle.Add(i % 2 == 0 ? MessageOf(plain.c_str(), static_cast<float>(format[0]))
                                  : MessageOf(("/s/" + std::to_string(i) + "/" + format).c_str(), 1.0f, 0.0f, 1.0f));
        }
        return bundle;
    };
    const auto cost = [&](unsigned long count) {
        OscBundleInterpolator interpolator;
        interpolator.fromBundle = bundles(count, "xyz");
        interpolator.toBundle = bundles(count, "aed");
        interpolator.percentage = 50;
        interpolator.onlyChanges = true;
        // The bundles are built outside the timed function, so their cost is not measured. Each
        // message has exactly one partner, so a result of count elements shows that the work was
        // really done.
        return kel_test::LeastCpuSeconds([&] {
            interpolator.updateInterpolatedBundle();
            ASSERT_EQ(interpolator.interpolatedBundle.GetNumElements(), count);
        });
    };
    // Comparing two sizes on the same machine makes the test independent of its speed. Linear cost
    // gives a ratio near 4, and sorting or tree look-ups slightly more, which leaves room for
    // noise below 8.
    const double small = cost(5000);
    const double large = cost(20000);
    EXPECT_LT(large, 8.0 * small) << small << " s for 5,000 messages, " << large << " s for 20,000";
}
