/*
 * Pins down the binary form of OSC packets in both directions: bundles are written and compared
 * byte by byte with strings built by hand, and byte strings are read and compared with a textual
 * description. Good packets go through Written, Read and Describe, and several are written again
 * to show that nothing changed on the way. Damaged ones go through FailureOf, which yields the
 * message, unit and line of the error raised. Expected packets are put together from padded
 * strings, big-endian integers and size prefixes, so a change of layout has to be made in these
 * literals too.
 */
#include "OscTestSupport.h"

#include "osc/KelOscInputStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using kel::OscAddressPattern;
using kel::OscArgumentTestAccess;
using kel::OscBundle;
using kel::OscInputStream;
using kel::OscMessage;
using kel::OscOutputStream;
using kel::String;
using osc_test::Bytes;
using osc_test::Describe;
using osc_test::FailureOf;
using osc_test::Hex;
using osc_test::Read;
using osc_test::Written;

using osc_test::bundleOf;
using osc_test::int32;
using osc_test::oscString;
using osc_test::withSize;

namespace
{
// Four bytes long, "/a" and two NULs; the sizes worked out in later tests depend on that.
const std::string slashA = oscString("/a");
} // namespace

TEST(OscPacketWriter, TheThirtySixByteExampleAndTheEmptyBundle)
{
    // The 36 bytes are 8 for the marker, 8 for the time tag, 4 for the element size and 16 for the
    // message. The message takes four bytes each for address, tag string, integer and float. The
    // size field holds 16 and doesn't count itself. A bundle with no time tag set is written with
    // 1.
    OscBundle bundle;
    OscMessage m{OscAddressPattern("/a")};
    m.Add(1);
    m.Add(0.5f);
    bundle.Add(m);
    // Literals with embedded NULs need the explicit length, because std::string would otherwise
    // stop at the first NUL and drop the padding.
    const std::string expected = std::string("#bundle\0", 8) + Bytes({0, 0, 0, 0, 0, 0, 0, 1}) + Bytes({0, 0, 0, 16})
                                 + std::string("/a\0\0", 4) + std::string(",if\0", 4) + Bytes({0, 0, 0, 1})
                                 + Bytes({0x3F, 0, 0, 0});
    // Checks the literal itself first, so a slip in it isn't taken for an error of the writer.
    ASSERT_EQ(expected.size(), 36u);
    EXPECT_EQ(Hex(Written(bundle)), Hex(expected));
    // In the description the time tag stands in brackets, and the type tags follow the argument
    // texts after a colon.
    EXPECT_EQ(Describe(Read(expected)), "[1] </a 1 0.5 :if>");

    // Eight different bytes in the time tag reveal any mistake in byte order. Without elements the
    // packet ends after these 16 bytes, and reading it must give an empty bundle.
    OscBundle empty;
    empty.SetTimeTag(0x0102030405060708ULL);
    const std::string emptyBytes = Written(empty);
    EXPECT_EQ(Hex(emptyBytes), Hex(std::string("#bundle\0", 8) + Bytes({1, 2, 3, 4, 5, 6, 7, 8})));
    const OscBundle back = Read(emptyBytes);
    EXPECT_TRUE(back.IsEmpty());
    EXPECT_EQ(back.GetTimeTag(), 0x0102030405060708ULL);
}

TEST(OscPacketWriter, ArgumentLayouts)
{
    struct Row
    {
        const char* name;
        kel::OscArgument argument;
        std::string tagAndPayload; // the tag string of one argument, then the payload
    };
    // The rows pick these arguments by index, so their order matters.
    OscMessage source{OscAddressPattern("/x")};
    source.Add(4294967301LL);
    source.Add(String("abc"));
    source.Add(String("abcd"));
    // The String holds five bytes with a NUL in the middle; in the packet it ends there, as "ab"
    // plus padding.
    source.Add(String(std::string("ab\0cd", 5)));
    source.Add(true);
    source.Add(false);
    float tenth = 0.1f;
    uint32_t tenthBits;
    // Copies the bit pattern of the float into an integer, so the expected payload can be made
    // with int32 like the others.
    std::memcpy(&tenthBits, &tenth, 4);
    // Integers and doubles leave as 32 bits: 'h' becomes 'i', so 4294967301 is sent as 5, and 'd'
    // becomes 'f'. Strings carry at least one NUL and fill up to a multiple of four, so three
    // characters take 4 bytes and four take 8. A blob's size field counts its data only: 5,
    // followed by five bytes and three of padding. T and F are complete with the tag and have no
    // payload.
    const Row rows[] = {
        {"h as i", source.GetArgument(0), std::string(",i\0\0", 4) + int32(5)},
        {"d as f", OscArgumentTestAccess::Double(0.1), std::string(",f\0\0", 4) + int32(tenthBits)},
        {"3-byte string", source.GetArgument(1), std::string(",s\0\0", 4) + std::string("abc\0", 4)},
        {"4-byte string", source.GetArgument(2), std::string(",s\0\0", 4) + std::string("abcd\0\0\0\0", 8)},
        {"string cut at NUL", source.GetArgument(3), std::string(",s\0\0", 4) + std::string("ab\0\0", 4)},
        {"5-byte blob", OscArgumentTestAccess::Blob("12345"), std::string(",b\0\0", 4) + int32(5) + "12345"
                                                                   + std::string(3, '\0')},
        {"empty blob", OscArgumentTestAccess::Blob(""), std::string(",b\0\0", 4) + int32(0)},
        {"T", source.GetArgument(4), std::string(",T\0\0", 4)},
        {"F", source.GetArgument(5), std::string(",F\0\0", 4)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        OscBundle bundle;
        OscMessage m{OscAddressPattern("/x")};
        m.Add(row.argument);
        bundle.Add(m);
        // The expected packet is wrapped around this content, so each row needs to give only its
        // tag string and payload.
        const std::string content = oscString("/x") + row.tagAndPayload;
        const std::string packet = Written(bundle);
        EXPECT_EQ(Hex(packet), Hex(bundleOf(withSize(content))));
        // The bytes must also be acceptable to the reader, which checks sizes and padding by
        // itself.
        EXPECT_NO_THROW(Read(packet));
    }

    // The tag string is padded after ',' + tags + NUL: 3 arguments take 8 bytes.
    OscBundle three;
    OscMessage m{OscAddressPattern("/abc")};
    m.Add(1);
    m.Add(2);
    m.Add(3);
    three.Add(m);
    EXPECT_EQ(Hex(Written(three)), Hex(bundleOf(withSize(oscString("/abc") + std::string(",iii\0\0\0\0", 8) + int32(1)
                                                           + int32(2) + int32(3)))));

    // Many arguments: the tag string no longer fits the writer's local area.
    OscBundle many;
    // The tag string for 100 arguments needs 1 + 100 + 1 bytes, padded to 104.
    OscMessage wide{OscAddressPattern("/w")};
    for (int i = 0; i < 100; ++i)
        wide.Add(i);
    many.Add(wide);
    // The packet is a temporary that is gone after this line, so the comparison below also relies
    // on the bundle owning what was read.
    const OscBundle back = Read(Written(many));
    EXPECT_EQ(back[0].GetMessage()->ToString(), wide.ToString());
}

TEST(OscPacketWriter, NestedBundlesRoundTrip)
{
    // Different time tags on the levels show in the description if a bundle ends up at the wrong
    // depth. The empty bundle added to inner checks that a nested element may consist of a header
    // alone.
    OscBundle innermost;
    innermost.SetTimeTag(3);
    innermost.AddNewMessage("/c", String("deep"));
    OscBundle inner;
    inner.SetTimeTag(2);
    inner.AddNewMessage("/b", 2.5f);
    inner.Add(innermost);
    inner.Add(OscBundle());
    OscBundle outer;
    outer.AddNewMessage("/a", 1);
    outer.Add(inner);
    outer.AddNewMessage("/d", true);

    const std::string packet = Written(outer);
    // The offset skips the outer header (16), the first size field (4), the message "/a 1" (12)
    // and the second size field (4), so the inner marker must start at byte 36.
    EXPECT_EQ(packet.substr(16 + 4 + 12 + 4, 8), std::string("#bundle\0", 8));
    const OscBundle back = Read(packet);
    EXPECT_EQ(Describe(back), Describe(outer));
    // The literal is needed besides the comparison above, which would also pass if both
    // descriptions left out the same part.
    EXPECT_EQ(Describe(back), "[1] </a 1 :i> {[2] </b 2.5 :f> {[3] </c \"deep\" :s>} {[1]}} </d 1 :T>");
    // Writing the result again must give identical bytes, so reading lost neither order nor
    // nesting nor time tags.
    EXPECT_EQ(Written(back), packet);
}

TEST(OscPacketWriter, FailureIsAFalseResult)
{
    // A kind the writer doesn't know gives false, not an exception, and the refused argument
    // leaves no bytes in the stream.
    OscOutputStream stream;
    EXPECT_FALSE(stream.WriteArgument(OscArgumentTestAccess::OfKind('x')));
    EXPECT_EQ(stream.GetDataSize(), 0u);

    // The failure of one argument has to travel up through its message to the result of
    // WriteBundle.
    OscMessage m{OscAddressPattern("/m")};
    m.Add(OscArgumentTestAccess::OfKind('N'));
    OscBundle bundle;
    bundle.Add(m);
    OscOutputStream second;
    EXPECT_FALSE(second.WriteBundle(bundle));

    OscBundle source;
    source.AddNewMessage("/a", 1);
    OscBundle::Element element(source);
    // Constructing an element from another takes its content over. Afterwards the first one has
    // nothing to write and fails, while the second writes normally.
    OscBundle::Element taken(element);
    OscOutputStream third;
    EXPECT_FALSE(third.WriteBundleElement(element));
    EXPECT_TRUE(third.WriteBundleElement(taken));
}

TEST(OscPacketReader, BareMessagesAndSizes)
{
    // A packet may be a single message without a bundle around it; the reader then returns a
    // bundle with time tag 1 that holds this message.
    const std::string bare = slashA + std::string(",\0\0\0", 4);
    ASSERT_EQ(bare.size(), 8u);
    EXPECT_EQ(Describe(Read(bare)), "[1] </a :>");

    OscInputStream stream(bare.data(), bare.size());
    // Here the caller supplies the size, as no size field precedes the content. The first byte
    // decides the kind, so for '/' the message is set and the bundle pointer is null.
    const OscBundle::Element element = stream.ReadElementWithKnownSize(bare.size());
    ASSERT_NE(element.GetMessage(), nullptr);
    EXPECT_EQ(element.GetBundle(), nullptr);

    // 'd' comes back as 'f'; 'h' stays 64-bit.
    const std::string typed = slashA + std::string(",dh\0", 4) + Bytes({0x3F, 0xB9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9A})
                              + Bytes({0, 0, 0, 1, 0, 0, 0, 5});
    EXPECT_EQ(Describe(Read(typed)), "[1] </a 0.1 4294967301 :fh>");
    // The eight payload bytes hold the double 0.1, but the value read equals 0.1f, so it was
    // narrowed while reading.
    EXPECT_EQ(Read(typed)[0].GetMessage()->GetArgument(0).GetDoubleValue(), static_cast<double>(0.1f));

    // A string that ends exactly at the end of the stream, its NUL included.
    const std::string lastString = slashA + std::string(",s\0\0", 4) + std::string("abc\0", 4);
    EXPECT_EQ(Describe(Read(lastString)), "[1] </a \"abc\" :s>");
}

// Every named reader failure: its text and its line.
TEST(OscPacketReader, NamedFailures)
{
    // A broken packet and the error it must cause.
    struct Row
    {
        const char* name;
        std::string packet;
        const char* message;
        // The position of the error in the reader's unit. Adding or removing lines above a throw
        // there shifts it, and the table has to follow even when the behaviour is the same.
        unsigned long line;
    };
    // A tag string for no arguments: the comma, its NUL and two bytes of padding.
    const std::string tags = std::string(",\0\0\0", 4);
    // Each packet is intact up to the check it aims at. "ab" is too short to start a string, while
    // "abcd" is long enough but has no NUL. A blob of 5 needs 8 bytes with padding, so 6 are too
    // few. 'x' is refused in the tag string, whereas 'N', 'I' and 'r' get past it and fail when
    // their argument is read. The wrong marker still begins with '#' and has 16 bytes, so it
    // passes the length check. An element size of 8 covers address and tags but not the integer,
    // which makes 12.
    const Row rows[] = {
        {"short h", slashA + std::string(",h\0\0", 4) + int32(1), "OSC input stream exhausted while reading int64", 68},
        {"short i", slashA + std::string(",i\0\0", 4) + "ab", "OSC input stream exhausted while reading int32", 78},
        {"short f", slashA + std::string(",f\0\0", 4) + "ab", "OSC input stream exhausted while reading float", 98},
        {"short d", slashA + std::string(",d\0\0", 4) + int32(1), "OSC input stream exhausted while reading double",
         108},
        {"short string", slashA + std::string(",s\0\0", 4) + "ab", "OSC input stream exhausted while reading string",
         118},
        {"unterminated string", slashA + std::string(",s\0\0", 4) + "abcd",
         "OSC input stream exhausted before finding null terminator of string", 129},
        {"unterminated address", "/abc", "OSC input stream exhausted before finding null terminator of string", 129},
        {"short blob", slashA + std::string(",b\0\0", 4) + "ab", "OSC input stream exhausted while reading blob", 143},
        {"blob of 5 with 6 bytes left", slashA + std::string(",b\0\0", 4) + int32(5) + "123456",
         "OSC input stream exhausted before reaching end of blob", 150},
        {"negative blob size", slashA + std::string(",b\0\0", 4) + int32(0xFFFFFFFF) + "1234",
         "OSC input stream exhausted before reaching end of blob", 150},
        {"blob size near 2^31", slashA + std::string(",b\0\0", 4) + int32(0x7FFFFFFF) + "1234",
         "OSC input stream exhausted before reaching end of blob", 150},
        {"short tag string", slashA + ",i", "OSC input stream exhausted while reading type tag string", 187},
        {"no tag string", slashA, "OSC input stream exhausted while reading type tag string", 187},
        {"tag string without ','", slashA + std::string("xi\0\0", 4), "OSC input stream format error: expected type tag string",
         192},
        {"unterminated tag string", slashA + ",iii", "OSC input stream exhausted while reading type tag string", 199},
        {"unknown tag", slashA + std::string(",x\0\0", 4),
         "OSC input stream format error: encountered unsupported type tag : x", 211},
        {"escape as a tag", slashA + std::string(",\x1b\0\0", 4),
         "OSC input stream format error: encountered unsupported type tag : \\x1b", 211},
        {"N", slashA + std::string(",N\0\0", 4),
         "OSC input stream: internal error while reading message argument (type tag 'N')", 240},
        {"I", slashA + std::string(",iI\0", 4) + int32(1),
         "OSC input stream: internal error while reading message argument (type tag 'I')", 240},
        {"r", slashA + std::string(",r\0\0", 4) + int32(1),
         "OSC input stream: internal error while reading message argument (type tag 'r')", 240},
        {"short bundle", oscString("#bundle") + int32(0), "OSC input stream exhausted while reading bundle", 269},
        {"wrong marker", oscString("#bundlX") + int32(0) + int32(1),
         "OSC input stream format error: bundle does not start with string '#bundle'", 274},
        {"element size 2", bundleOf(int32(2) + int32(0)), "OSC input stream format error: invalid bundle element size",
         306},
        {"element size past the end", bundleOf(int32(100) + slashA + tags),
         "OSC input stream exhausted while reading bundle element content", 317},
        {"negative element size", bundleOf(int32(0xFFFFFFF0) + slashA + tags),
         "OSC input stream exhausted while reading bundle element content", 317},
        {"empty packet", "", "OSC input stream: invalid bundle element content", 324},
        {"first byte x", "x" + std::string(7, '\0'), "OSC input stream: invalid bundle element content", 343},
        {"element content x", bundleOf(withSize("xyz" + std::string(5, '\0'))),
         "OSC input stream: invalid bundle element content", 343},
        {"non-zero padding", std::string("/a\0X", 4) + tags, "OSC input stream format error: missing padding zeros", 357},
        {"missing padding", slashA + std::string(",s\0\0", 4) + std::string("abcd\0", 5),
         "OSC input stream format error: missing padding zeros", 357},
        {"bundle with 4 extra bytes", bundleOf("") + int32(0),
         "OSC input stream format error: wrong element content size encountered while reading bundle", 376},
        {"nested bundle too long", bundleOf(withSize(bundleOf("") + int32(0))),
         "OSC input stream format error: wrong element content size encountered while reading bundle", 376},
        {"message with 4 extra bytes", slashA + tags + int32(0),
         "OSC input stream format error: wrong element content size encountered while reading message", 390},
        {"element shorter than its message", bundleOf(int32(8) + slashA + std::string(",i\0\0", 4) + int32(1)),
         "OSC input stream format error: wrong element content size encountered while reading message", 390},
    };
    osc_test::QuietLog quiet;
    // Uses expectations that don't stop the loop, so one run reports every row that differs.
    for (const Row& row : rows)
    {
        const auto failure = FailureOf([&] { Read(row.packet); });
        EXPECT_EQ(failure.message, row.message) << row.name;
        EXPECT_EQ(failure.line, row.line) << row.name;
        EXPECT_EQ(failure.unit, "KelOscInputStream") << row.name;
    }

    // The address's own format errors pass through.
    const auto address = FailureOf([&] { Read(oscString("/a b") + tags); });
    // Only the beginning of the text is compared. The unit shows that the error comes from the
    // address code and is passed on without being wrapped by the reader.
    EXPECT_EQ(address.message.rfind("OSC format error: Character \" \"", 0), 0u) << address.message;
    EXPECT_EQ(address.unit, "KelOscAddress");
}

// Failures that no whole packet reaches: the reader's steps called on short streams.
TEST(OscPacketReader, StepFailures)
{
    osc_test::QuietLog quiet;
    // Two bytes are fewer than the 8 of a time tag and the 4 of a size field, so both steps must
    // fail before they take anything.
    const std::string two = "ab";
    OscInputStream timeTag(two.data(), two.size());
    EXPECT_EQ(FailureOf([&] { timeTag.ReadTimeTag(); }).line, 165u);
    OscInputStream elementSize(two.data(), two.size());
    const auto failure = FailureOf([&] { elementSize.ReadElement(); });
    EXPECT_EQ(failure.message, "OSC input stream exhausted while reading bundle element size");
    EXPECT_EQ(failure.line, 299u);
    const std::string bare = slashA + std::string(",\0\0\0", 4);
    // The stream has eight good bytes here, so it is the given size of 0 that is refused. A stream
    // without data fails at the same line.
    OscInputStream zero(bare.data(), bare.size());
    EXPECT_EQ(FailureOf([&] { zero.ReadElementWithKnownSize(0); }).line, 324u);
    OscInputStream none(nullptr, 0);
    EXPECT_EQ(FailureOf([&] { none.ReadElementWithKnownSize(0); }).line, 324u);
}

TEST(OscPacketReader, BundlesNestAtMostSixtyFourLevels)
{
    // Level 1 holds '/a' (28 bytes); each level around it adds a marker, a time tag and a size.
    auto nestedPacket = [](int levels) {
        // Written from the outermost level inwards, with each size calculated in advance. Level 1
        // has 16 + 4 + 8 = 28 bytes and each further level adds 20. At level k the size field
        // describes level k - 1, so it holds 28 for k = 2 and 48 for k = 3. The loop uses no
        // recursion, so 100000 levels only make a packet of about two million bytes.
        std::string packet;
        for (int k = levels; k >= 1; --k)
        {
            packet += bundleOf("");
            if (k > 1)
                packet += int32(static_cast<uint32_t>(28 + 20 * (k - 2)));
        }
        return packet + withSize(slashA + std::string(",\0\0\0", 4));
    };
    const OscBundle deepest = Read(nestedPacket(64));
    // Points into the bundle above, which owns all the levels, so that bundle must outlive the
    // walk.
    const OscBundle* b = &deepest;
    int levels = 1;
    // The element count is tested first, so index 0 exists when it is used. The walk ends at the
    // innermost level, whose only element is a message and gives a null bundle.
    while (b->GetNumElements() == 1 && b->operator[](0).GetBundle() != nullptr)
    {
        b = b->operator[](0).GetBundle();
        ++levels;
    }
    EXPECT_EQ(levels, 64);
    EXPECT_EQ(b->operator[](0).GetMessage()->ToString(), "/a");
    // The writer has to manage the full depth as well and give back the very same bytes.
    EXPECT_EQ(Written(deepest), nestedPacket(64));

    osc_test::QuietLog quiet;
    // 65 is the first depth over the limit. 100000 shows that the limit stops the descent early,
    // where following every level by recursion could exhaust the stack.
    for (const int tooDeep : {65, 100000})
    {
        const auto failure = FailureOf([&] { Read(nestedPacket(tooDeep)); });
        EXPECT_EQ(failure.message, "OSC input stream format error: bundles nested too deeply") << tooDeep;
        EXPECT_EQ(failure.unit, "KelOscInputStream");
    }
}
