/*
 * Computes the bundle that lies a given percentage of the way between two others. UpdateBetween
 * flattens both sides if needed, lets OscBundlePairing find which messages meet, checks the number
 * of pairs and the work budget, and only then makes one message per pair that is not skipped.
 * Pairs with equal patterns go through the interpolate overloads argument by argument, the others
 * through interpolatePositions as points in space. The settings percentage and onlyChanges are
 * read from the object during the run, so they must be set before the update is called, and the
 * result is left in interpolatedBundle.
 */
#include "osc/KelOscBundleInterpolator.h"

#include "common/KelLocation.h"
#include "geometry/KelCoordinatesFormat.h"
#include "geometry/KelPoint3.h"
#include "osc/KelCommonPatterns.h"
#include "osc/KelOscBundlePairing.h"
#include "osc/KelOscWorkBudget.h"
#include "text/KelErrorText.h"

#include <cmath>
#include <cstdint>

namespace kel
{
namespace
{
// These are OSC type tags: 'i' and 'h' are 32- and 64-bit integers, 'f' and 'd' are 32- and 64-bit
// floats.
bool isNumeric(char kind) noexcept
{
    return kind == 'i' || kind == 'h' || kind == 'f' || kind == 'd';
}

bool isInteger(char kind) noexcept
{
    return kind == 'i' || kind == 'h';
}

// OSC gives true and false a tag each and no data, so both tags have to be accepted as one kind.
bool isBoolean(char kind) noexcept
{
    return kind == 'T' || kind == 'F';
}

/** Pairs whose second side or first side is picked whole. */
bool isPickedPair(char x, char y) noexcept
{
    // Two numbers are absent because they are blended instead. A string against a number or a
    // boolean is absent too, which makes that pair incompatible.
    return (isNumeric(x) && isBoolean(y)) || (isBoolean(x) && (isBoolean(y) || isNumeric(y))) || (x == 's' && y == 's');
}

/** The nearest 64-bit integer, halves away from zero; NaN gives 0 and the range is clamped. */
long long roundedToInt64(double v) noexcept
{
    // The three tests come first because llround has no defined result for NaN or for a value
    // outside the 64-bit range.
    if (std::isnan(v))
        return 0;
    // As a double this literal is 2^63, one more than the largest integer, so the comparison must
    // include equality. The next double below it is 2^63 - 1024, which fits.
    if (v >= 9223372036854775807.0)
        return INT64_MAX;
    if (v <= -9223372036854775808.0)
        return INT64_MIN;
    return std::llround(v);
}

String pairText(const OscMessage& a, const OscMessage& b)
{
    return ErrorText::Quoted(a.ToString()) << " and " << ErrorText::Quoted(b.ToString());
}

/** The bundle itself when it holds messages only, else its flattened copy, made in spare. */
const OscBundle& flatOrFlattened(const OscBundle& bundle, OscBundle& spare)
{
    // The result refers either to bundle or to spare, so both must outlive its use. A bundle
    // without nested bundles is returned without being copied.
    for (unsigned long i = 0; i < bundle.GetNumElements(); ++i)
    {
        if (bundle[i].GetBundle() != nullptr)
        {
            // The cost is drawn before the copy is made, so a refusal comes before the work.
            OscWorkBudget::Draw(OscWorkBudget::HeldUnitsOf(bundle), [] { return String("flattening a bundle"); });
            spare = bundle.Flattened();
            return spare;
        }
    }
    return bundle;
}

/** The point a position message sets, from the origin. */
Point3 pointOf(const OscMessage& message)
{
    // Only the format word is left in front of the arguments: "/source/1/xyz" has three
    // components, two are trimmed and "/xyz" remains. The pattern needs at least one component, or
    // the unsigned subtraction would wrap.
    OscMessage lastWord(message);
    lastWord.TrimFirstPatterns(static_cast<unsigned int>(message.GetPattern().GetNumComponents() - 1));
    Point3 point;
    point.ProcessMessage(lastWord);
    return point;
}
} // namespace

OscBundleInterpolator::~OscBundleInterpolator() = default;

MaxMspDocumentation OscBundleInterpolator::GetMaxMspDocumentation() const
{
    MaxMspDocumentation doc;
    doc.digest = "Interpolate between OSC bundles/messages";
    doc.description = "vorn5.osc.interpolate performs linear interpolation between two OSC bundles.messages";
    doc.seeAlso = "vorn5.osc.collect, vorn5.osc.queue, vorn5.osc.route, vorn5.osc.routepass, vorn5.osc.prepend, "
                  "vorn5.osc.append, vorn5.osc.flip, vorn5.osc.unslashify, vorn5.osc.trim, route, routepass, "
                  "vorn5.osc.view, vorn5.osc.print, vorn5.osc.iter";
    return doc;
}

void OscBundleInterpolator::updateInterpolatedBundle()
{
    UpdateBetween(fromBundle, toBundle);
}

void OscBundleInterpolator::UpdateBetween(const OscBundle& fromSide, const OscBundle& toSide)
{
    using W = OscWorkBudget;
    const double p = percentage;
    if (!onlyChanges)
    {
        // At either end the side is copied whole, with its nested bundles and the messages that
        // have no partner, which a percentage in between leaves out. Values beyond the range give
        // the nearer side.
        if (p <= 0.0 || p >= 100.0)
        {
            const OscBundle& side = p <= 0.0 ? fromSide : toSide;
            W::Draw(W::HeldUnitsOf(side), [] { return String("copying a bundle"); });
            interpolatedBundle = side;
            return;
        }
    }
    // Cleared before anything below can raise, so a refused run does not leave the previous result
    // behind. For the same reason neither side may be interpolatedBundle itself.
    interpolatedBundle.Clear();

    // These hold the flattened copies that from and to may refer to, so they have to live until
    // the end of the method.
    OscBundle flatFrom;
    OscBundle flatTo;
    const OscBundle& from = flatOrFlattened(fromSide, flatFrom);
    const OscBundle& to = flatOrFlattened(toSide, flatTo);
    // Every message of from meets only its partners in to, in their order: the pairs are counted,
    // and refused past their bound, before any is made.
    const unsigned long long numMessages = static_cast<unsigned long long>(from.GetNumElements()) + to.GetNumElements();
    W::Draw(W::Product(W::pairedPerMessage, numMessages), [&] {
        return String("pairing ") << String(numMessages) << " messages to interpolate";
    });
    // Repeated patterns multiply: 1000 messages with one pattern on each side give 1000000 pairs,
    // twice the limit, although the bundles themselves are small.
    const OscBundlePairing pairing(from, to);
    if (pairing.GetNumPairs() > maximumNumPairs)
        KEL_THROW(String("too many message pairs to interpolate: ")
                      << String(pairing.GetNumPairs()) << " (at most " << String(maximumNumPairs) << ")",
                  "KelOscInterpolation", 103);
    // The messages the pairs make, and their handling once replayed, before any is made.
    unsigned long long made = 0;
    unsigned long long handled = 0;
    for (unsigned long i = 0; i < from.GetNumElements(); ++i)
    {
        const OscBundlePairing::Partners partners = pairing.PartnersOf(i);
        const auto count = static_cast<unsigned long long>(partners.end() - partners.begin());
        if (count == 0)
            continue;
        // The message of the first side stands in for the size of each result. With 3 partners and
        // 10 held units it adds 30 to made.
        const OscMessage& a = *from[i].GetMessage();
        made = W::Sum(made, W::Product(count, W::HeldUnitsOf(a)));
        handled = W::Sum(handled, W::Product(count, W::HandledUnitsOf(a)));
    }
    // Making and handling are checked together before anything is drawn. Drawing first would lower
    // what is left and count the made units twice in this check.
    W::Require(W::Sum(made, handled), [&] {
        return String("interpolating ") << String(pairing.GetNumPairs()) << " message pairs";
    });
    W::Draw(made, [&] { return String("interpolating ") << String(pairing.GetNumPairs()) << " message pairs"; });
    // The cast loses nothing, since the count has just been checked against maximumNumPairs.
    interpolatedBundle.Reserve(static_cast<unsigned long>(pairing.GetNumPairs()));
    for (unsigned long i = 0; i < from.GetNumElements(); ++i)
    {
        // GetMessage can be dereferenced here because both sides are flat by now.
        const OscMessage& a = *from[i].GetMessage();
        for (const unsigned long j : pairing.PartnersOf(i))
        {
            const OscMessage& b = *to[j].GetMessage();
            // Partners with unequal patterns are position messages in different whole-position
            // formats, such as "/source/1/xyz" and "/source/1/aed". Their arguments mean different
            // things, so they cannot be blended one by one.
            if (a.GetPattern() == b.GetPattern())
            {
                if (onlyChanges)
                {
                    if (a.GetPattern().StartsWith(CommonPatterns::window()))
                        continue;
                    // A pair with differing counts is not skipped as unchanged: it goes on to
                    // interpolate, which raises.
                    if (a.GetNumArguments() == b.GetNumArguments())
                    {
                        bool allSimilar = true;
                        for (unsigned long k = 0; k < a.GetNumArguments() && allSimilar; ++k)
                            allSimilar = areSimilar(a.GetArgument(k), b.GetArgument(k));
                        if (allSimilar) // argument-less pairs too
                            continue;
                    }
                }
                OscMessage out(a.GetPattern());
                if (!interpolate(out, a, b))
                    KEL_THROW(String("incompatible arguments for messages ") << pairText(a, b), "KelOscInterpolation", 193);
                interpolatedBundle.Add(std::move(out));
            }
            else
            {
                interpolatedBundle.Add(interpolatePositions(a, b));
            }
        }
    }
}

bool OscBundleInterpolator::interpolate(OscMessage& out, const OscMessage& a, const OscMessage& b) const
{
    if (a.GetNumArguments() != b.GetNumArguments())
        KEL_THROW(String("arguments don't match for messages ") << pairText(a, b), "KelOscInterpolation", 306);
    bool any = false;
    for (unsigned long k = 0; k < a.GetNumArguments(); ++k)
        if (interpolate(out, a.GetArgument(k), b.GetArgument(k)))
            any = true;
    return any;
}

bool OscBundleInterpolator::interpolate(OscMessage& out, const OscArgument& x, const OscArgument& y) const
{
    const char kx = x.GetTypeTag();
    const char ky = y.GetTypeTag();
    if (isNumeric(kx) && isNumeric(ky))
    {
        // At 25 %, 10 and 20 give 0.75 * 10 + 0.25 * 20 = 12.5. Two integers make that 13, while
        // one float on either side is enough to keep 12.5.
        const double t = percentage / 100.0;
        const double v = (1.0 - t) * x.GetDoubleValue() + t * y.GetDoubleValue();
        if (isInteger(kx) && isInteger(ky))
            out.Add(roundedToInt64(v));
        else
            out.Add(v);
        return true;
    }
    if (isPickedPair(kx, ky))
    {
        // Exactly 50 % still takes the first side.
        out.Add(percentage > 50.0 ? y : x);
        return true;
    }
    return false;
}

bool OscBundleInterpolator::areSimilar(const OscArgument& x, const OscArgument& y)
{
    const char kx = x.GetTypeTag();
    const char ky = y.GetTypeTag();
    // Integers are compared as integers, because beyond 2^53 two different values can become the
    // same double.
    if (isInteger(kx) && isInteger(ky))
        return x.GetInt64Value() == y.GetInt64Value();
    if (isNumeric(kx) && isNumeric(ky))
        return x.GetDoubleValue() == y.GetDoubleValue();
    if ((isBoolean(kx) && (isBoolean(ky) || isNumeric(ky))) || (isNumeric(kx) && isBoolean(ky)))
        return x.GetBooleanValue() == y.GetBooleanValue();
    if (kx == 's' && ky == 's')
        return x.GetStringValue() == y.GetStringValue();
    // Other mixtures, such as a string against a number, count as different, so the pair is not
    // skipped as unchanged.
    return false;
}

bool OscBundleInterpolator::arePositionMessages(const OscAddressPattern& a, const OscAddressPattern& b)
{
    const String& lastA = a.GetLastPattern();
    const String& lastB = b.GetLastPattern();
    // The validity test guards the GetFormat calls below, which are meant for words that name a
    // format.
    if (!Coordinates::IsValidFormat(lastA) || !Coordinates::IsValidFormat(lastB))
        return false;
    if (a.WithLastPatternTrimmed() != b.WithLastPatternTrimmed())
        return false;
    const Coordinates::Format formatA = Coordinates::GetFormat(lastA);
    const Coordinates::Format formatB = Coordinates::GetFormat(lastB);
    // Two relative or single-coordinate messages pass only in the same format, since neither sets
    // a whole point that could be converted to the other's format.
    return formatA == formatB
           || (OscBundlePairing::IsWholePositionFormat(formatA) && OscBundlePairing::IsWholePositionFormat(formatB));
}

OscMessage OscBundleInterpolator::interpolatePositions(const OscMessage& a, const OscMessage& b) const
{
    const Coordinates::Format format = Coordinates::GetFormat(a.GetPattern().GetLastPattern());
    const String prefix = a.GetPattern().WithLastPatternTrimmed().GetText();
    const Point3 pointA = pointOf(a);
    const Point3 pointB = pointOf(b);
    const double t = percentage / 100.0;
    // The blend follows the straight line, not an arc around the origin: halfway between (1, 0, 0)
    // and (0, 1, 0) is (0.5, 0.5, 0), at a distance of about 0.71 and not 1.
    const Point3 blended((1.0 - t) * pointA.x + t * pointB.x, (1.0 - t) * pointA.y + t * pointB.y,
                         (1.0 - t) * pointA.z + t * pointB.z);
    return blended.CreateOscMessage(format, prefix);
}
} // namespace kel
