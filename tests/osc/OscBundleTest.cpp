/*
 * Exercises OSC bundles mostly by turning them into text: small helpers build messages and nested
 * bundles, and the tests compare what Describe and ToString return. Describe puts the time tag in
 * square brackets and a nested bundle in braces, so it shows structure that ToString leaves out.
 * Much of the checking is about ownership: which calls copy, which empty their source, and what
 * happens when a bundle or element is given a part of itself. Addresses given as text also enter a
 * global map that outlives a single test.
 */
#include "OscTestSupport.h"

#include "osc/KelOscAddressMap.h"
#include "utils/KelSystemClipboard.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

using kel::OscAddress;
using kel::OscAddressPattern;
using kel::OscBundle;
using kel::OscMessage;
using kel::String;
using kel::Vector;
using osc_test::Describe;
using osc_test::FailureOf;

namespace
{
OscMessage messageOf(const char* address, int value)
{
    // The braces matter: with parentheses the line would declare a function named m that takes a
    // parameter called address.
    OscMessage m{OscAddressPattern(address)};
    m.Add(value);
    return m;
}

/** '/a 1', then a nested bundle (time tag 9) holding '/b 2' and a nested '/c 3'. */
OscBundle nestedExample()
{
    // Built from the inside out, because Add copies a named bundle: a message put into inner after
    // middle.Add(inner) would not reach the result.
    OscBundle inner;
    inner.AddNewMessage("/c", 3);
    OscBundle middle;
    middle.SetTimeTag(9);
    middle.AddNewMessage("/b", 2);
    middle.Add(inner);
    OscBundle outer;
    outer.AddNewMessage("/a", 1);
    outer.Add(middle);
    return outer;
}

// Adds twelve messages whose order must match the expected text in the test that calls it; a new
// value kind needs an entry in both places.
template <typename Address>
void addEveryValueKind(OscBundle& bundle, const Address& address)
{
    Vector<double> doubles;
    doubles.PushBack(0.5);
    doubles.PushBack(0.1);
    Vector<unsigned int> unsignedInts;
    unsignedInts.PushBack(1u);
    // The largest 32-bit unsigned value has no int counterpart and is stored with the same bits:
    // 4294967295 - 4294967296 = -1, shown as "-1 :i".
    unsignedInts.PushBack(4294967295u);
    bundle.AddNewMessage(address, true);
    bundle.AddNewMessage(address, false);
    bundle.AddNewMessage(address, -5);
    bundle.AddNewMessage(address, 4294967295u);
    // 2 to the power of 40, too large for 32 bits, so a value cut short on the way would show.
    bundle.AddNewMessage(address, 1099511627776LL);
    bundle.AddNewMessage(address, 0.25f);
    bundle.AddNewMessage(address, 0.1);
    bundle.AddNewMessage(address, "text");
    bundle.AddNewMessage(address, String("more"));
    bundle.AddNewMessage(address, doubles);
    bundle.AddNewMessage<double>(address, doubles);
    bundle.AddNewMessage<unsigned int>(address, unsignedInts);
}
} // namespace

// Standard containers move elements on growth only if the move cannot throw or no copy is
// possible; otherwise growth would copy whole nested bundles.
static_assert(std::is_nothrow_move_constructible<OscBundle::Element>::value, "vector growth must move elements");
static_assert(std::is_nothrow_move_constructible<OscBundle>::value, "bundles move without allocating");

TEST(OscBundle, NewBundleAndClear)
{
    OscBundle bundle;
    // Time tag 1 is the OSC value for "immediately".
    EXPECT_EQ(bundle.GetTimeTag(), 1u);
    EXPECT_TRUE(bundle.IsEmpty());
    bundle.SetTimeTag(77);
    bundle.AddNewMessage("/x", 1);
    EXPECT_TRUE(bundle.IsNotEmpty());
    // Clear drops the elements but keeps the time tag, so a reused bundle still carries 77.
    bundle.Clear();
    EXPECT_TRUE(bundle.IsEmpty());
    EXPECT_EQ(bundle.GetTimeTag(), 77u);

    // Emptiness is about elements, not messages: a nested bundle counts even when it holds
    // nothing.
    OscBundle holdingEmpty;
    holdingEmpty.Add(OscBundle());
    EXPECT_FALSE(holdingEmpty.IsEmpty());
}

// Every address kind with every value kind; the text forms go through the address cache.
TEST(OscBundle, AddNewMessageTakesEveryAddressKindWithEveryValueKind)
{
    const std::string expected = "[1] <@ 1 :T> <@ 0 :F> <@ -5 :i> <@ -1 :i> <@ 1099511627776 :h> <@ 0.25 :f>"
                                 " <@ 0.1 :f> <@ \"text\" :s> <@ \"more\" :s> <@ 0.5 0.1 :ff> <@ 0.5 0.1 :ff>"
                                 " <@ 1 -1 :ii>";
    // Puts the address in place of each '@', so "<@ 1 :T>" becomes "</by/text 1 :T>". The search
    // resumes behind the inserted text; resuming at p would loop forever on an address that itself
    // held an '@'.
    auto expectedAt = [&](const std::string& address) {
        std::string text = expected;
        for (size_t p = text.find('@'); p != std::string::npos; p = text.find('@', p + address.size()))
            text.replace(p, 1, address);
        return text;
    };

    OscBundle byText;
    addEveryValueKind(byText, "/by/text");
    EXPECT_EQ(Describe(byText), expectedAt("/by/text"));

    // A literal reaches the helper's template as a char array, so a real pointer variable is
    // needed to cover that argument type as well.
    const char* const pointer = "/by/pointer";
    OscBundle byPointer;
    addEveryValueKind(byPointer, pointer);
    EXPECT_EQ(Describe(byPointer), expectedAt("/by/pointer"));

    OscBundle byString;
    addEveryValueKind(byString, String("/by/string"));
    EXPECT_EQ(Describe(byString), expectedAt("/by/string"));

    OscBundle byPattern;
    addEveryValueKind(byPattern, OscAddressPattern("/by/pattern"));
    EXPECT_EQ(Describe(byPattern), expectedAt("/by/pattern"));

    // Text and String addresses leave an entry in the global map, a ready-made pattern does not.
    // The map is shared by the whole process, so "/by/pattern" must not be looked up by text in
    // another test of the same program.
    const kel::StringArray keys = kel::OscAddressMap::GetGlobalSymbols().GetKeys();
    EXPECT_TRUE(keys.Contains(String("/by/text"), kel::Case::Sensitive));
    EXPECT_TRUE(keys.Contains(String("/by/string"), kel::Case::Sensitive));
    EXPECT_FALSE(keys.Contains(String("/by/pattern"), kel::Case::Sensitive));

    // The measurement's case: a kel::String address with a 64-bit integer.
    OscBundle state;
    state.AddNewMessage(String("/sweep/length"), 65536LL);
    // The tag follows the C++ type and not the size of the value: 65536 would fit into an int, yet
    // the long long stays 'h'.
    EXPECT_EQ(state[0].GetMessage()->GetArgument(0).GetTypeTag(), 'h');

    osc_test::QuietLog quiet;
    // rfind with position 0 can match only at the very start, so this tests how the failure
    // message begins, whatever details follow.
    EXPECT_EQ(FailureOf([&] { state.AddNewMessage("/bad*", 1); }).message.rfind("OSC format error", 0), 0u);
    EXPECT_EQ(FailureOf([&] { state.AddNewMessage(String("/a b"), 1); }).message.rfind("OSC format error", 0), 0u);
    // Only "/sweep/length" is there: a refused address leaves no half-made element behind.
    EXPECT_EQ(state.GetNumElements(), 1u);
}

TEST(OscBundle, AddCopiesOrTakesOver)
{
    OscBundle bundle;
    OscMessage m = messageOf("/m", 4);
    bundle.Add(m);
    EXPECT_EQ(m.ToString(), "/m 4");
    bundle.Add(std::move(m));
    // Taking over strips the message of both arguments and pattern, while the plain Add above left
    // it usable.
    EXPECT_EQ(m.GetNumArguments(), 0u);
    EXPECT_TRUE(m.GetPattern().GetText().IsEmpty());
    EXPECT_EQ(bundle.ToString("; "), "/m 4; /m 4");
    EXPECT_NE(bundle[0].GetMessage(), bundle[1].GetMessage());

    // A bundle added to itself is copied before it grows.
    bundle.Add(bundle);
    bundle.AddFlattening(bundle);
    // Add(bundle) appends the two messages as one nested bundle, giving three elements.
    // AddFlattening then appends the four messages found in those three, two direct and two
    // nested, which makes seven.
    EXPECT_EQ(Describe(bundle), "[1] </m 4 :i> </m 4 :i> {[1] </m 4 :i> </m 4 :i>} </m 4 :i> </m 4 :i> </m 4 :i>"
                                " </m 4 :i>");
    // The separator applies to the outer level only; messages of a nested bundle are joined by
    // line feeds.
    EXPECT_EQ(bundle.ToString(" | "), "/m 4 | /m 4 | /m 4\n/m 4 | /m 4 | /m 4 | /m 4 | /m 4");
}

TEST(OscBundle, FlatteningAndTheElementConstructor)
{
    const OscBundle nested = nestedExample();
    EXPECT_EQ(Describe(nested), "[1] </a 1 :i> {[9] </b 2 :i> {[1] </c 3 :i>}}");

    OscBundle withTag = nested;
    // The tag 5 does not survive flattening of a bundle that has nested ones: the result starts
    // again at 1. The bundle without nesting further down keeps its 7.
    withTag.SetTimeTag(5);
    const OscBundle flat = withTag.Flattened();
    EXPECT_EQ(Describe(flat), "[1] </a 1 :i> </b 2 :i> </c 3 :i>");

    OscBundle flatSeven;
    flatSeven.SetTimeTag(7);
    flatSeven.AddNewMessage("/a", 1);
    EXPECT_EQ(Describe(flatSeven.Flattened()), "[7] </a 1 :i>");

    OscBundle target;
    target.SetTimeTag(3);
    target.AddFlattening(OscBundle(nested));
    // Only messages are taken over: the target keeps its tag 3, and the nested tag 9 disappears.
    EXPECT_EQ(Describe(target), "[3] </a 1 :i> </b 2 :i> </c 3 :i>");

    OscBundle::Element holdingBundle(*nested[1].GetBundle());
    EXPECT_EQ(holdingBundle.GetBundle()->GetTimeTag(), 9u);
    // Building a bundle from an element flattens what the element holds, so the tag 9 is replaced
    // by the default 1.
    const OscBundle fromBundle(std::move(holdingBundle));
    EXPECT_EQ(Describe(fromBundle), "[1] </b 2 :i> </c 3 :i>");

    // Messages live inside their elements: the message moves into the bundle's element.
    OscBundle::Element holdingMessage(nested[0]);
    // Read before the move, because the element has no message afterwards.
    const unsigned long textHash = holdingMessage.GetMessage()->GetPattern().GetTextHash();
    const OscBundle fromMessage(std::move(holdingMessage));
    EXPECT_EQ(Describe(fromMessage), "[1] </a 1 :i>");
    EXPECT_EQ(fromMessage[0].GetMessage()->GetPattern().GetTextHash(), textHash);
    EXPECT_EQ(holdingMessage.GetMessage(), nullptr);
}

TEST(OscBundle, ElementsCopyTransferAndAssign)
{
    const OscBundle nested = nestedExample();
    // nested is const, which selects the deep copy: the two elements own different bundles with
    // equal content.
    OscBundle::Element copy(nested[1]);
    EXPECT_NE(copy.GetBundle(), nested[1].GetBundle());
    EXPECT_EQ(copy.GetMessage(), nullptr);
    EXPECT_EQ(Describe(*copy.GetBundle()), Describe(*nested[1].GetBundle()));

    // copy is not const, so the same syntax now takes the content over and leaves copy holding
    // neither a bundle nor a message. Declare an element const if it must survive being copied.
    OscBundle::Element transferred(copy);
    EXPECT_EQ(copy.GetBundle(), nullptr);
    EXPECT_EQ(copy.GetMessage(), nullptr);
    ASSERT_NE(transferred.GetBundle(), nullptr);

    OscBundle source;
    source.AddNewMessage("/s", 1);
    source.SetTimeTag(4);
    OscBundle::Element taking(std::move(source));
    EXPECT_TRUE(source.IsEmpty());
    EXPECT_EQ(Describe(*taking.GetBundle()), "[4] </s 1 :i>");

    // Assigning from inside what the element holds keeps the taken part alive.
    OscBundle::Element& inner = const_cast<OscBundle::Element&>((*transferred.GetBundle())[1]);
    // inner lies inside the bundle that transferred owns, so its content has to be taken out
    // before that bundle is released. Of "/b 2" and the nested "/c 3", only the latter remains.
    transferred = std::move(inner);
    ASSERT_NE(transferred.GetBundle(), nullptr);
    EXPECT_EQ(Describe(*transferred.GetBundle()), "[1] </c 3 :i>");
}

TEST(OscBundle, AssignmentAndSwap)
{
    OscBundle bundle = nestedExample();
    bundle.SetTimeTag(12);
    const std::string before = Describe(bundle);
    OscBundle& self = bundle;
    bundle = self;
    EXPECT_EQ(Describe(bundle), before);

    // From one of its own nested bundles.
    bundle = *bundle[1].GetBundle();
    // The source is again part of the target and must outlive the old elements. Its tag comes
    // along: 12 gives way to 9.
    EXPECT_EQ(Describe(bundle), "[9] </b 2 :i> {[1] </c 3 :i>}");

    OscBundle other;
    other.SetTimeTag(2);
    other.AddNewMessage("/o", 1);
    bundle.SwapWith(other);
    EXPECT_EQ(Describe(bundle), "[2] </o 1 :i>");
    EXPECT_EQ(Describe(other), "[9] </b 2 :i> {[1] </c 3 :i>}");

    OscBundle moved(std::move(other));
    EXPECT_TRUE(other.IsEmpty());
    EXPECT_EQ(moved.GetTimeTag(), 9u);
}

TEST(OscBundle, Replace)
{
    OscBundle bundle;
    bundle.AddNewMessage("/gain", 3u);
    bundle.AddNewMessage("/gain", 3u);
    bundle.AddNewMessage("/other", 1);
    // Replaces every element with a matching address, not just the first, and returns true;
    // without a match the message is appended and the result is false.
    EXPECT_TRUE(bundle.Replace(messageOf("/gain", 4)));
    EXPECT_EQ(bundle.ToString("; "), "/gain 4; /gain 4; /other 1");

    EXPECT_FALSE(bundle.Replace(messageOf("/new", 1)));
    EXPECT_EQ(bundle.ToString("; "), "/gain 4; /gain 4; /other 1; /new 1");

    // An element whose pattern holds wildcards matches by the wildcard rules.
    OscBundle wild;
    wild.Add(messageOf("/src/*/gain", 0));
    EXPECT_TRUE(wild.Replace(messageOf("/src/3/gain", 1)));
    // The wildcard pattern itself is replaced, so this element no longer matches other sources
    // such as "/src/4/gain".
    EXPECT_EQ(wild.ToString("; "), "/src/3/gain 1");

    // A message of the bundle itself.
    EXPECT_TRUE(bundle.Replace(*bundle[2].GetMessage()));
    EXPECT_EQ(bundle.ToString("; "), "/gain 4; /gain 4; /other 1; /new 1");

    OscBundle a0;
    a0.AddNewMessage("/a", 0);
    OscBundle other;
    other.AddNewMessage("/a", 1);
    other.AddNewMessage("/b", 2);
    other.AddNewMessage("/b", 3);
    // The messages are applied one after another: "/a 1" replaces "/a 0", "/b 2" is appended, and
    // "/b 3" replaces the "/b 2" just added. Two replacements are counted, the append is not.
    EXPECT_EQ(a0.Replace(other), 2u);
    EXPECT_EQ(a0.ToString("; "), "/a 1; /b 3");
    EXPECT_EQ(a0.Replace(a0), 2u);
    EXPECT_EQ(a0.ToString("; "), "/a 1; /b 3");

    // With an index the position decides and addresses are not compared: "/a 1" gives way to "/z
    // 9".
    a0.Replace(0, messageOf("/z", 9));
    EXPECT_EQ(a0.ToString("; "), "/z 9; /b 3");

    osc_test::QuietLog quiet;
    // The replacing message has to name one plain address to be compared with the elements;
    // wildcards are allowed on the stored side only.
    EXPECT_EQ(FailureOf([&] { a0.Replace(messageOf("/b/*", 1)); }).message.rfind("OSC format error", 0), 0u);
    EXPECT_EQ(a0.ToString("; "), "/z 9; /b 3");

    // Without a message to compare, the address is never looked up: the message is appended.
    OscBundle empty;
    EXPECT_FALSE(empty.Replace(messageOf("/b/*", 1)));
    EXPECT_EQ(empty.ToString("; "), "/b/* 1");
}

TEST(OscBundle, PrefixOperations)
{
    OscBundle bundle;
    bundle.Add(messageOf("/gain", 1));
    OscBundle nested;
    nested.AddNewMessage("/mute", 0);
    bundle.Add(nested);

    // Returns a changed copy and also reaches messages in nested bundles. The original stays as it
    // was, which is why the next call starts from "/gain" again.
    const OscBundle prefixed = bundle.WithPatternPrepended("/source/1");
    EXPECT_EQ(prefixed.ToString("; "), "/source/1/gain 1; /source/1/mute 0");
    EXPECT_TRUE(prefixed[0].GetMessage()->PatternMatches("/source/1/gain"));
    // A lone "/" adds nothing, not even a doubled slash.
    EXPECT_EQ(bundle.WithPatternPrepended("/").ToString("; "), "/gain 1; /mute 0");

    bundle.PrependPattern(OscAddressPattern("/s/*"));
    EXPECT_EQ(bundle.ToString("; "), "/s/*/gain 1; /s/*/mute 0");
    EXPECT_TRUE(bundle[0].GetMessage()->GetPattern().HasWildcards());
    EXPECT_TRUE(bundle[0].GetMessage()->PatternMatches("/s/9/gain"));
    // PrependPattern changes the bundle in place, so prefixes pile up with the latest one in
    // front.
    bundle.PrependPattern(OscAddress("/top"));
    EXPECT_EQ(bundle.ToString("; "), "/top/s/*/gain 1; /top/s/*/mute 0");

    osc_test::QuietLog quiet;
    EXPECT_EQ(FailureOf([&] { bundle.WithPatternPrepended("/a b"); }).message.rfind("OSC format error", 0), 0u);
}

TEST(OscBundle, TextForms)
{
    const OscBundle nested = nestedExample();
    const kel::StringArray lines = nested.ToStringArray();
    // Two entries for three messages: one per outer element, with everything inside the nested
    // bundle joined in a single entry.
    ASSERT_EQ(lines.Size(), 2u);
    EXPECT_EQ(lines[0], "/a 1");
    EXPECT_EQ(lines[1], "/b 2\n/c 3");
    EXPECT_EQ(nested.ToString("; "), "/a 1; /b 2\n/c 3");

    OscBundle pairs;
    pairs.AddNewMessage("/Gain", 1);
    pairs.AddNewMessage("/other", String("x"));
    pairs.AddNewMessage("/gain", 2);
    OscMessage blob{OscAddressPattern("/blob")};
    blob.Add(kel::OscArgumentTestAccess::Blob("b"));
    pairs.Add(blob);
    const kel::StringPairArray table = pairs.ToStringPairArray();
    // Four messages give three pairs because keys ignore case: "/Gain" keeps its first spelling
    // and position but takes the later value 2. The blob has no text form here, so its value is
    // empty.
    ASSERT_EQ(table.Size(), 3u);
    EXPECT_EQ(table.GetKey(0), "/Gain");
    EXPECT_EQ(table.GetValue(0), "2");
    EXPECT_EQ(table.GetKey(1), "/other");
    EXPECT_EQ(table.GetValue(1), "\"x\"");
    EXPECT_EQ(table.GetValue(2), "");

    nested.CopyToClipboard(String(" ; "));
    EXPECT_EQ(kel::SystemClipboard::GetTextFromClipboard(), "/a 1 ; /b 2\n/c 3");
}
