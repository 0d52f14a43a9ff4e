/*
 * Exercises OSC messages held in memory: which kind each added value is stored as, how it reads
 * back, how it prints, and how address patterns are matched and edited. A case starts from an
 * address, appends arguments in order, and then compares type tags, values or texts with literals,
 * so an argument's index is its place in the Add sequence. Arguments holding a true double or a
 * blob come from OscArgumentTestAccess, because Add narrows a double to a float argument. Rejected
 * addresses are observed through FailureOf, which runs a callable and hands back the failure it
 * raised. One case compares two ways of quoting a text over 400 generated messages.
 */
#include "OscTestSupport.h"

#include "osc/KelOscAddressMap.h"
#include "text/KelErrorText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

using kel::OscAddress;
using kel::OscAddressPattern;
using kel::OscArgument;
using kel::OscArgumentTestAccess;
using kel::OscMessage;
using kel::String;
using kel::Vector;
using osc_test::FailureOf;

namespace
{
// The message has a pattern and no arguments, so whatever a test later finds in it came from that
// test's own Add calls.
OscMessage messageAt(const char* address)
{
    return OscMessage(OscAddressPattern(address));
}

// Joins the type tags in argument order, so a single string comparison checks the number, the
// order and the kind of the arguments together.
std::string kindsOf(const OscMessage& m)
{
    std::string kinds;
    for (unsigned long i = 0; i < m.GetNumArguments(); ++i)
        kinds.push_back(m.GetArgument(i).GetTypeTag());
    return kinds;
}
} // namespace

TEST(OscMessage, AddStoresNarrowKinds)
{
    OscMessage m = messageAt("/x");
    // An unsigned int is stored under tag 'i' with its 32 bits unchanged, so values from 2^31
    // upwards read back negative: 3000000000 - 4294967296 = -1294967296.
    m.Add(3000000000u);
    // A double loses precision here: it is stored as the nearest float under tag 'f', which is why
    // the value expected below is 0.1f widened to double and not 0.1.
    m.Add(0.1);
    m.Add(true);
    m.Add(false);
    // 4294967301 is 2^32 + 5, too large for 32 bits, so a lost upper half would show up as 5.
    m.Add(4294967301LL);
    m.Add(2.5f);
    m.Add(String("t"));
    String moved("moved");
    m.Add(std::move(moved));

    EXPECT_EQ(kindsOf(m), "ifTFhfss");
    EXPECT_EQ(m.GetArgument(0).GetIntValue(), static_cast<int32_t>(3000000000LL - 4294967296LL));
    EXPECT_EQ(m.GetArgument(1).GetDoubleValue(), static_cast<double>(0.1f));
    // The text is the short decimal form of the float. Printing the widened double in full would
    // give 0.10000000149 and so on.
    EXPECT_EQ(m.GetArgument(1).ToString(), "0.1");
    EXPECT_EQ(m.GetArgument(2).ToString(), "1");
    EXPECT_EQ(m.GetArgument(3).ToString(), "0");
    EXPECT_EQ(m.GetArgument(4).GetInt64Value(), 4294967301LL);
    EXPECT_EQ(m.GetArgument(7).GetStringValue(), "moved");

    // Adding a vector appends one argument per element, with the same narrowing as single values.
    // The doubles become 'f', the unsigned ints 'i', and 4294967295 therefore prints as -1.
    OscMessage vectors = messageAt("/v");
    Vector<double> doubles;
    doubles.PushBack(0.1);
    doubles.PushBack(-2.0);
    vectors.Add(doubles);
    Vector<unsigned int> unsignedInts;
    unsignedInts.PushBack(4294967295u);
    unsignedInts.PushBack(7u);
    vectors.Add(unsignedInts);
    EXPECT_EQ(kindsOf(vectors), "ffii");
    EXPECT_EQ(vectors.ToString(), "/v 0.1 -2 -1 7");

    // The constructor taking a vector must give the same arguments as a later Add of that vector.
    const OscMessage fromValues(OscAddressPattern("/p"), doubles);
    EXPECT_EQ(fromValues.ToString(), "/p 0.1 -2");
}

TEST(OscMessage, CopiesAreDeepAndMovesEmptyTheSource)
{
    OscMessage original = messageAt("/a/b");
    original.Add(String("text"));
    original.Add(OscArgumentTestAccess::Blob("xyz"));

    // The copy is taken while there are two arguments. The Add that follows goes to the original
    // alone, so a shared argument list would show a third value in the copy's text.
    OscMessage copy(original);
    original.Add(1);
    EXPECT_EQ(copy.ToString(), "/a/b \"text\"");
    EXPECT_EQ(copy.GetArgument(1).GetBlob().GetSize(), 3u);
    // Equal blob sizes with different data addresses prove that the bytes were duplicated, not
    // shared between both messages.
    EXPECT_NE(copy.GetArgument(1).GetBlob().GetData(), original.GetArgument(1).GetBlob().GetData());

    // All three arguments go to the new message. The source stays usable as an empty message: no
    // arguments, no pattern components and no pattern text.
    OscMessage moved(std::move(original));
    EXPECT_EQ(moved.GetNumArguments(), 3u);
    EXPECT_EQ(original.GetNumArguments(), 0u);
    EXPECT_EQ(original.GetPattern().GetNumComponents(), 0u);
    EXPECT_TRUE(original.GetPattern().GetText().IsEmpty());

    // Self-assignment has to keep the content; an assignment that cleared its target before
    // copying would lose it here.
    copy = copy;
    EXPECT_EQ(copy.ToString(), "/a/b \"text\"");
}

// One row per kind: what every reader gives.
TEST(OscArgument, ReadersByKind)
{
    // One argument with the result expected from each of the four readers; the name appears in the
    // failure output.
    struct Row
    {
        const char* name;
        OscArgument argument;
        bool boolean;
        int32_t integer;
        uint32_t unsignedInteger;
        double number;
    };
    // The rows below fetch these arguments by index, so an Add inserted in the middle shifts every
    // row after it.
    OscMessage m = messageAt("/r");
    m.Add(true);
    m.Add(false);
    m.Add(-3);
    m.Add(4294967301LL);
    m.Add(-1LL);
    m.Add(0.999f);
    m.Add(1.0f);
    m.Add(7.9f);
    m.Add(String("5"));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // GetIntValue gives 0 for floats and doubles, while GetUnsignedIntValue truncates them: 7.9f
    // reads as 0 and 7. Both take the low 32 bits of a positive 'h', so 2^32+5 gives 5, but a
    // negative value reads as 0 when unsigned. Integers are true when not zero, whereas 0.999f is
    // false and 1.0f true. The double 0.9999999999 is true although it truncates to 0; its nearest
    // float is 1. T and F give 0 from all the numeric readers.
    const Row rows[] = {
        {"T", m.GetArgument(0), true, 0, 0, 0.0},
        {"F", m.GetArgument(1), false, 0, 0, 0.0},
        {"i -3", m.GetArgument(2), true, -3, 0, -3.0},
        {"h 2^32+5", m.GetArgument(3), true, 5, 5, 4294967301.0},
        {"h -1", m.GetArgument(4), true, -1, 0, -1.0},
        {"f 0.999", m.GetArgument(5), false, 0, 0, static_cast<double>(0.999f)},
        {"f 1", m.GetArgument(6), true, 0, 1, 1.0},
        {"f 7.9", m.GetArgument(7), true, 0, 7, static_cast<double>(7.9f)},
        {"s", m.GetArgument(8), false, 0, 0, 0.0},
        {"b", OscArgumentTestAccess::Blob("ab"), false, 0, 0, 0.0},
        {"d 1", OscArgumentTestAccess::Double(1.0), true, 0, 1, 1.0},
        {"d 0.9999999999", OscArgumentTestAccess::Double(0.9999999999), true, 0, 0, 0.9999999999},
        // Truncated to 64 bits first, then the low 32 bits.
        {"d 2^32+5.5", OscArgumentTestAccess::Double(4294967301.5), true, 0, 5, 4294967301.5},
        // Out of range or not a number: 0, never an undefined conversion.
        {"d 1e300", OscArgumentTestAccess::Double(1e300), true, 0, 0, 1e300},
        {"d 2^63", OscArgumentTestAccess::Double(9223372036854775808.0), true, 0, 0, 9223372036854775808.0},
        {"d -1e300", OscArgumentTestAccess::Double(-1e300), false, 0, 0, -1e300},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.argument.GetBooleanValue(), row.boolean);
        EXPECT_EQ(row.argument.GetIntValue(), row.integer);
        EXPECT_EQ(row.argument.GetUnsignedIntValue(), row.unsignedInteger);
        // The comparison is exact, so float rows expect the float widened to double. NaN has no
        // row because it never equals itself; it is checked separately below.
        EXPECT_EQ(row.argument.GetDoubleValue(), row.number);
    }
    EXPECT_EQ(m.GetArgument(8).GetStringValue(), "5");
    // Compares addresses, not texts: for an argument that is no string the reader returns a
    // reference to the one shared empty String.
    EXPECT_EQ(&m.GetArgument(2).GetStringValue(), &String::Empty());

    // Infinity, NaN and a negative fraction all have to give 0 as unsigned, the first two because
    // they have no integer value to convert to.
    OscMessage extremes = messageAt("/e");
    extremes.Add(std::numeric_limits<float>::infinity());
    extremes.Add(static_cast<float>(nan));
    extremes.Add(-0.5f);
    for (unsigned long i = 0; i < extremes.GetNumArguments(); ++i)
        EXPECT_EQ(extremes.GetArgument(i).GetUnsignedIntValue(), 0u) << i;
    EXPECT_EQ(OscArgumentTestAccess::Double(nan).GetUnsignedIntValue(), 0u);
}

TEST(OscArgument, Texts)
{
    // Small and large floats are written with six decimals and no exponent, while 2.0f becomes
    // plain "2". Inside a string each double quote turns into a blank and a line feed into a
    // backslash and 'n', so the enclosing quotes stay the only ones; single quotes are kept.
    OscMessage m = messageAt("/t");
    m.Add(2.0f);
    m.Add(1e-07f);
    m.Add(1.5e6f);
    m.Add(std::numeric_limits<float>::infinity());
    m.Add(String("say \"hi\"\nbye"));
    m.Add(String("'quoted'"));
    m.Add(-7LL);
    const char* const expected[] = {"2", "0.000000", "1500000.000000", "inf", "\"say  hi \\nbye\"", "\"'quoted'\"",
                                    "-7"};
    for (unsigned long i = 0; i < m.GetNumArguments(); ++i)
        EXPECT_EQ(m.GetArgument(i).ToString(), expected[i]) << i;
    EXPECT_EQ(OscArgumentTestAccess::Double(0.25).ToString(), "0.25");
    // 1e300 is written out in full: 301 digits before the point, then the point and six decimals,
    // which makes 308 characters.
    EXPECT_EQ(OscArgumentTestAccess::Double(1e300).ToString().GetLength(), 301u + 7u);
}

TEST(OscArgument, NumberTextsIgnoreTheProcessLocale)
{
    // setlocale returns null and changes nothing when the locale is missing, so the test is
    // skipped instead of passing without having tried a decimal comma.
    const char* const locale = std::setlocale(LC_ALL, "de_DE.UTF-8");
    if (locale == nullptr)
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    OscMessage m = messageAt("/l");
    m.Add(0.5f);
    m.Add(1e-07f);
    // The text has to be made while the German locale is active; after the reset below the check
    // would prove nothing.
    const String text = m.ToString();
    // The locale belongs to the whole process, so it is put back before the comparison and later
    // tests start from "C" even if this one fails.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(text, "/l 0.5 0.000000");
}

TEST(OscMessage, TextsWithAndWithoutArguments)
{
    // Without arguments the text is the address alone, with no separating blank after it.
    OscMessage gain = messageAt("/gain");
    EXPECT_EQ(gain.ToString(), "/gain");
    gain.Add(0.5f);
    gain.Add(3);
    gain.Add(String("a b"));
    EXPECT_EQ(gain.ToString(), "/gain 0.5 3 \"a b\"");

    // Trailing white space goes: a blob gives an empty text.
    OscMessage x = messageAt("/x");
    x.Add(3);
    x.Add(OscArgumentTestAccess::Blob("\x01\x02"));
    EXPECT_EQ(x.ToString(), "/x 3");
    // The blank between address and arguments stays even when the argument text is empty, so
    // trimming applies to the argument part and not to the whole text.
    OscMessage onlyBlob = messageAt("/x");
    onlyBlob.Add(OscArgumentTestAccess::Blob("z"));
    EXPECT_EQ(onlyBlob.ToString(), "/x ");
    EXPECT_EQ(onlyBlob.StringRepresentationWithoutPattern(), "");
    // An empty blob text still keeps its separator when something follows: "/x", blank, nothing,
    // blank, "1" gives two blanks in a row.
    OscMessage blobBetween = messageAt("/x");
    blobBetween.Add(OscArgumentTestAccess::Blob("z"));
    blobBetween.Add(1);
    EXPECT_EQ(blobBetween.ToString(), "/x  1");
}

TEST(OscMessage, QuotedForErrorsIsTheQuotedTextMadeFromItsHead)
{
    // Against ErrorText::Quoted of the whole text: arguments of every kind, long texts whose
    // quotes, line feeds, carriage returns and UTF-8 sequences fall around the cut, blobs at the
    // end (trailing blanks removed) and texts just around 1,000 bytes.
    const std::string pieces[] = {"a", "\"", "\n", "\r", "\xc3\xa9", "\xf0\x9f\x8e\xb5", " ", "\t"};
    // A fixed seed makes all 400 messages the same on each run, so a failure can be repeated. The
    // multiplication relies on unsigned wrap-around, and the result comes from the upper 16 bits,
    // so it stays below 65536 whatever the range. The range must not be 0.
    unsigned int seed = 7;
    const auto next = [&](unsigned int range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % range;
    };
    for (int n = 0; n < 400; ++n)
    {
        // Two address lengths shift the arguments, so the cut falls on different characters for
        // similar texts.
        OscMessage message = messageAt(n % 2 == 0 ? "/a" : "/some/longer/address");
        const unsigned int numArguments = next(4);
        for (unsigned int i = 0; i < numArguments; ++i)
        {
            // Results 3 and 4 both reach the default branch, so strings are drawn twice as often
            // as any other kind.
            switch (next(5))
            {
            case 0: message.Add(static_cast<int>(next(100000))); break;
            case 1: message.Add(0.25f * static_cast<float>(next(9))); break;
            case 2: message.Add(OscArgumentTestAccess::Blob("b")); break;
            default:
            {
                // Half of the strings have 990 to 1009 characters before insertions, close to the
                // cut; the others have any length from 0 to 1199.
                std::string text(next(2) == 0 ? 990 + next(20) : next(1200), 'x');
                // Up to five pieces go in at any byte offset, the end included. A later piece may
                // land inside an earlier UTF-8 sequence, so broken sequences are compared too.
                for (unsigned int k = next(6); k > 0; --k)
                    text.insert(next(static_cast<unsigned int>(text.size()) + 1), pieces[next(8)]);
                message.Add(String(text));
            }
            }
        }
        // Quoting the complete text serves as the reference; the message's own function must give
        // exactly the same result.
        ASSERT_EQ(message.QuotedForErrors(), kel::ErrorText::Quoted(message.ToString())) << message.ToString();
    }
}

TEST(OscMessage, ArrayReaders)
{
    // The array readers give all arguments or nothing. An integer and a float both convert to
    // double, but the one float is enough to make the integer array empty.
    OscMessage m = messageAt("/a");
    m.Add(1);
    m.Add(2.5f);
    const Vector<double> values = m.GetArgumentsAsFloatArray<double>();
    ASSERT_EQ(values.Size(), 2u);
    EXPECT_EQ(values[0], 1.0);
    EXPECT_EQ(values[1], 2.5);
    EXPECT_TRUE(m.GetArgumentsAsIntArray().IsEmpty());
    m.Add(String("s"));
    EXPECT_TRUE(m.GetArgumentsAsFloatArray<double>().IsEmpty());
    // A message without arguments gives an empty array as well, so emptiness alone doesn't tell
    // the caller that a kind was refused.
    EXPECT_TRUE(messageAt("/e").GetArgumentsAsFloatArray<double>().IsEmpty());

    // Tags 'h' and 'i' may be mixed; the 64-bit value keeps its low 32 bits, so 4294967301 becomes
    // 5. A boolean doesn't count as an integer and empties the result.
    OscMessage integers = messageAt("/i");
    integers.Add(4294967301LL);
    integers.Add(-2);
    const Vector<int> ints = integers.GetArgumentsAsIntArray();
    ASSERT_EQ(ints.Size(), 2u);
    EXPECT_EQ(ints[0], 5);
    EXPECT_EQ(ints[1], -2);
    integers.Add(true);
    EXPECT_TRUE(integers.GetArgumentsAsIntArray().IsEmpty());
}

TEST(OscMessage, CheckArgumentsFormat)
{
    // The static type of the value selects the Add overload and with it the tag, so one(1) and
    // one(1LL) test different kinds.
    auto one = [](auto value) {
        OscMessage m = messageAt("/c");
        m.Add(value);
        return m;
    };
    // Takes a finished argument, for the doubles and blobs that must reach the message with their
    // kind unchanged.
    auto oneArgument = [](OscArgument argument) {
        OscMessage m = messageAt("/c");
        m.Add(argument);
        return m;
    };
    struct Row
    {
        const char* name;
        OscMessage message;
        const char* format;
        bool expected;
    };
    const float nanFloat = std::numeric_limits<float>::quiet_NaN();
    // 'u' asks about the value: it must be whole, not negative and below 2^64. So 3.0 passes and
    // 3.5 fails, -0.0 passes, and 2^64-2048, the largest double under the limit, passes where 2^64
    // fails. 'i' and 'l' accept the other integer width, but 'd' refuses a float and 'f' an
    // integer. 'n' refuses booleans, 'b' takes numbers as well as booleans but no string or blob,
    // and the unknown letter 'x' matches nothing.
    const Row rows[] = {
        {"u f 3", one(3.0f), "u", true},
        {"u f 3.5", one(3.5f), "u", false},
        {"u i -1", one(-1), "u", false},
        {"u h 0", one(0LL), "u", true},
        {"u s", one(String("3")), "u", false},
        {"u T", one(true), "u", false},
        {"u f -0", one(-0.0f), "u", true},
        {"u f -1", one(-1.0f), "u", false},
        {"u f nan", one(nanFloat), "u", false},
        {"u f 2^40", one(1099511627776.0f), "u", true},
        {"u f 2^64", one(18446744073709551616.0f), "u", false},
        {"u f 1e30", one(1e30f), "u", false},
        {"u d 2^63", oneArgument(OscArgumentTestAccess::Double(9223372036854775808.0)), "u", true},
        {"u d 2^64-2048", oneArgument(OscArgumentTestAccess::Double(18446744073709549568.0)), "u", true},
        {"u d 2^64", oneArgument(OscArgumentTestAccess::Double(18446744073709551616.0)), "u", false},
        {"u d 1e300", oneArgument(OscArgumentTestAccess::Double(1e300)), "u", false},
        {"b i 5", one(5), "b", true},
        {"b T", one(true), "b", true},
        {"b s", one(String("true")), "b", false},
        {"b d", oneArgument(OscArgumentTestAccess::Double(0.0)), "b", true},
        {"d d", oneArgument(OscArgumentTestAccess::Double(0.0)), "d", true},
        {"d f", one(1.0f), "d", false},
        {"f f", one(1.0f), "f", true},
        {"f i", one(1), "f", false},
        {"i h", one(1LL), "i", true},
        {"l i", one(1), "l", true},
        {"i f", one(1.0f), "i", false},
        {"n each number", one(1LL), "n", true},
        {"n T", one(true), "n", false},
        {"s s", one(String("")), "s", true},
        {"x", one(1), "x", false},
        {"b blob", oneArgument(OscArgumentTestAccess::Blob("a")), "b", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.message.CheckArgumentsFormat(row.format, true), row.expected) << row.name;

    // With true the counts must be equal; with false surplus arguments are ignored, so "ss" fits
    // three strings. Too few arguments fail either way, and so does an unknown letter.
    OscMessage three = messageAt("/s");
    three.Add(String("a"));
    three.Add(String("b"));
    three.Add(String("c"));
    EXPECT_FALSE(three.CheckArgumentsFormat("ss", true));
    EXPECT_TRUE(three.CheckArgumentsFormat("ss", false));
    EXPECT_FALSE(three.CheckArgumentsFormat("ssss", false));
    EXPECT_FALSE(three.CheckArgumentsFormat("sx", false));
    EXPECT_TRUE(three.CheckArgumentsFormat("", false));
    EXPECT_FALSE(three.CheckArgumentsFormat("", true));
    EXPECT_TRUE(messageAt("/e").CheckArgumentsFormat("", true));

    // 0.5 would fail as 'u' because it isn't whole; 'n' accepts it.
    OscMessage mixed = messageAt("/m");
    mixed.Add(2u);
    mixed.Add(3u);
    mixed.Add(0.5);
    EXPECT_TRUE(mixed.CheckArgumentsFormat("uun", true));
}

TEST(OscMessage, PatternTests)
{
    // The '*' stands for one component and doesn't reach across a slash, so "/a/b/c" is no match.
    const OscMessage wildcard = messageAt("/a/*");
    EXPECT_TRUE(wildcard.PatternMatches("/a/b"));
    EXPECT_FALSE(wildcard.PatternMatches("/a/b/c"));
    EXPECT_FALSE(wildcard.PatternMatches(String("/b/c")));
    EXPECT_TRUE(wildcard.PatternMatches(OscAddress("/a/xyz")));

    // A trailing slash makes no difference, letter case does, and an address that covers only the
    // beginning is no match.
    const OscMessage plain = messageAt("/a/b");
    EXPECT_TRUE(plain.PatternMatches("/a/b"));
    EXPECT_TRUE(plain.PatternMatches("/a/b/"));
    EXPECT_FALSE(plain.PatternMatches("/a/B"));
    EXPECT_FALSE(plain.PatternMatches("/a"));
    EXPECT_TRUE(plain.PatternStartsWith("/a"));
    EXPECT_TRUE(plain.PatternStartsWith(String("/a/b")));
    EXPECT_FALSE(plain.PatternStartsWith("/b"));
    EXPECT_TRUE(plain.PatternEndsWith(OscAddress("/b")));
    EXPECT_FALSE(plain.PatternEndsWith(OscAddress("/a")));

    osc_test::QuietLog quiet;
    // Counted before the failing call, to prove that a rejected address leaves no new entry in the
    // global map.
    const unsigned long keys = kel::OscAddressMap::GetGlobalSymbols().GetKeys().Size();
    const auto failure = FailureOf([&] { plain.PatternMatches("/a/*"); });
    // rfind with start position 0 is a prefix test, so the rest of the message may change freely.
    // The argument has to be a plain address, hence the error for a wildcard in it.
    EXPECT_EQ(failure.message.rfind("OSC format error: Character \"*\"", 0), 0u) << failure.message;
    EXPECT_EQ(kel::OscAddressMap::GetGlobalSymbols().GetKeys().Size(), keys);
    EXPECT_EQ(FailureOf([&] { plain.PatternStartsWith("/a b"); }).message.rfind("OSC format error", 0), 0u);
}

TEST(OscMessage, PatternEdits)
{
    OscMessage mute = messageAt("/dsp/mute");
    mute.Add(1);
    // The With... form returns a changed copy, as the unchanged text of mute shows two lines
    // further on. Asking for five components when there are two leaves "/" and is no error.
    EXPECT_EQ(mute.WithFirstPatternsTrimmed(1).ToString(), "/mute 1");
    EXPECT_EQ(mute.WithFirstPatternsTrimmed(5).ToString(), "/ 1");
    EXPECT_EQ(mute.ToString(), "/dsp/mute 1");
    // This form changes the message itself, and matching must follow the new pattern at once.
    mute.TrimFirstPatterns(1);
    EXPECT_TRUE(mute.PatternMatches("/mute"));

    OscMessage gain = messageAt("/gain");
    gain.Add(3);
    // The prefix goes in front of the old address, and the result counts as two components, so it
    // was split again and not just joined as text.
    const OscMessage prefixed = gain.WithPatternPrepended(String("/source"));
    EXPECT_EQ(prefixed.ToString(), "/source/gain 3");
    EXPECT_TRUE(prefixed.PatternMatches("/source/gain"));
    EXPECT_EQ(prefixed.GetPattern().GetNumComponents(), 2u);

    osc_test::QuietLog quiet;
    // A blank isn't allowed in an address; the failure must leave the source message as it was.
    EXPECT_EQ(FailureOf([&] { gain.WithPatternPrepended(String("/bad prefix")); }).message.rfind("OSC format error", 0),
              0u);
    EXPECT_EQ(gain.ToString(), "/gain 3");
}
