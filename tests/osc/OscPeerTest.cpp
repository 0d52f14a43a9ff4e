// Packets exchanged with two OSC libraries we did not write: oscpack and liblo.

#include "OscTestSupport.h"

#include <gtest/gtest.h>

#include <lo/lo.h>
#include <lo/lo_lowlevel.h>
#include <oscpack/osc/OscOutboundPacketStream.h>
#include <oscpack/osc/OscReceivedElements.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using kel::OscAddressPattern;
using kel::OscArgumentTestAccess;
using kel::OscBundle;
using kel::OscMessage;
using kel::String;
using osc_test::FailureOf;
using osc_test::Hex;
using osc_test::Read;
using osc_test::Written;

namespace
{
/** Enough digits to tell a double from its float narrowing. */
std::string floatText(double v)
{
    // With 17 significant digits the longest text is 24 characters (sign, digit, point, 16 digits,
    // and an exponent such as e-308), so 40 bytes hold it and its terminator. The digits keep 0.1
    // (0.10000000000000001) apart from 0.1f widened to double (0.10000000149011612), which is how
    // the tests see narrowing.
    char text[40];
    std::snprintf(text, sizeof(text), "%.17g", v);
    return text;
}

// The length is passed along, so a zero byte inside a blob does not end it. An empty blob gives an
// empty text, seen below as "b:".
std::string blobText(const void* data, size_t size)
{
    return Hex(std::string(static_cast<const char*>(data), size));
}

/** One line per packet in a form both sides can produce: #tag[address tag:value ...]{nested}. */
std::string describeOurs(const OscBundle& bundle)
{
    // The time tag is printed as one 64-bit decimal number; an immediate bundle therefore starts
    // with "#1". The function calls itself for nested bundles, and the braces keep the nesting
    // visible in the flat text.
    std::string text = "#" + std::to_string(bundle.GetTimeTag());
    for (unsigned long i = 0; i < bundle.GetNumElements(); ++i)
    {
        // GetBundle serves as the test of the element's kind: when it gives null the element is a
        // message, and the dereference of GetMessage below relies on that.
        if (const OscBundle* nested = bundle[i].GetBundle())
        {
            text += "{" + describeOurs(*nested) + "}";
            continue;
        }
        const OscMessage& m = *bundle[i].GetMessage();
        text += "[" + m.GetPattern().GetText().GetStdString();
        for (unsigned long a = 0; a < m.GetNumArguments(); ++a)
        {
            const kel::OscArgument& argument = m.GetArgument(a);
            const char tag = argument.GetTypeTag();
            text += std::string(" ") + tag;
            switch (tag)
            {
            // Both integer widths go through the 64-bit getter without loss, and the tag printed
            // before the value still tells them apart.
            case 'i':
            case 'h': text += ":" + std::to_string(argument.GetInt64Value()); break;
            case 'f':
            case 'd': text += ":" + floatText(argument.GetDoubleValue()); break;
            case 's': text += ":" + argument.GetStringValue().GetStdString(); break;
            case 'b': text += ":" + blobText(argument.GetBlob().GetData(), argument.GetBlob().GetSize()); break;
            // T and F reach this case: their value is the tag itself, so nothing follows it.
            default: break;
            }
        }
        text += "]";
    }
    return text;
}

// This must build exactly the text that describeOurs builds for a message, separators included,
// because the tests compare both descriptions with expected strings of the same form.
std::string describeOscpackMessage(const osc::ReceivedMessage& m)
{
    std::string text = std::string("[") + m.AddressPattern();
    for (auto a = m.ArgumentsBegin(); a != m.ArgumentsEnd(); ++a)
    {
        const char tag = a->TypeTag();
        text += std::string(" ") + tag;
        switch (tag)
        {
        case 'i': text += ":" + std::to_string(a->AsInt32()); break;
        case 'h': text += ":" + std::to_string(a->AsInt64()); break;
        case 'f': text += ":" + floatText(a->AsFloat()); break;
        case 'd': text += ":" + floatText(a->AsDouble()); break;
        case 's': text += std::string(":") + a->AsString(); break;
        case 'b':
        {
            // AsBlob fills in the address and the length; the address points into the packet being
            // read, so the bytes are turned into text at once.
            const void* data = nullptr;
            osc::osc_bundle_element_size_t size = 0;
            a->AsBlob(data, size);
            text += ":" + blobText(data, static_cast<size_t>(size));
            break;
        }
        default: break;
        }
    }
    return text + "]";
}

// Elements are visited in packet order, and a nested bundle is wrapped in braces just as
// describeOurs does it.
std::string describeOscpackBundle(const osc::ReceivedBundle& b)
{
    std::string text = "#" + std::to_string(b.TimeTag());
    for (auto e = b.ElementsBegin(); e != b.ElementsEnd(); ++e)
    {
        if (e->IsBundle())
            text += "{" + describeOscpackBundle(osc::ReceivedBundle(*e)) + "}";
        else
            text += describeOscpackMessage(osc::ReceivedMessage(*e));
    }
    return text;
}

std::string describeWithOscpack(const std::string& packet)
{
    // The oscpack reader keeps pointers into the string's memory and copies nothing, so the packet
    // has to outlive it. Here the caller's string does, and the result is a text of its own.
    const osc::ReceivedPacket p(packet.data(), static_cast<osc::osc_bundle_element_size_t>(packet.size()));
    if (p.IsBundle())
        return describeOscpackBundle(osc::ReceivedBundle(p));
    // A bare message carries no time tag. It gets 1, the immediate tag, because our reader reports
    // a bare message as a bundle with that tag.
    return "#1" + describeOscpackMessage(osc::ReceivedMessage(p));
}

// A fixed buffer and the oscpack stream that writes into it. The stream holds the buffer's
// address, so the buffer is declared first, and a copy of this struct would still write into the
// original. For that reason the tests hand on Bytes(), an independent string, and not the struct.
struct OscpackPacket
{
    char buffer[4096];
    osc::OutboundPacketStream stream{buffer, sizeof(buffer)};
    std::string Bytes() const { return std::string(stream.Data(), stream.Size()); }
};

// Five bytes is not a multiple of four, so a writer has to add three zero bytes of padding after
// them. The same array with length 0 serves as the empty blob.
const unsigned char blobBytes[] = {1, 2, 3, 4, 5};

/** The content of the byte-for-byte comparisons: only the tags every writer writes the same. */
OscBundle commonContent()
{
    // The bundles are nested three deep, each with a message of its own: /b/c in inner and /d in
    // innermost. Integers of 64 bits and doubles are left out because our writer narrows them,
    // while the other libraries write them at full width.
    OscBundle inner;
    inner.AddNewMessage("/b/c", String("x"));
    OscBundle innermost;
    innermost.AddNewMessage("/d", -7);
    inner.Add(innermost);
    OscMessage m{OscAddressPattern("/a")};
    m.Add(1);
    m.Add(0.5f);
    m.Add(String("hello"));
    m.Add(OscArgumentTestAccess::Blob(std::string(reinterpret_cast<const char*>(blobBytes), 5)));
    m.Add(true);
    m.Add(false);
    OscBundle outer;
    outer.Add(m);
    outer.Add(inner);
    // An empty string still takes four bytes in a packet, its terminator and three of padding,
    // which a writer could easily get wrong.
    outer.AddNewMessage("/e", String(""));
    return outer;
}

// The recursive free also releases the messages and the nested bundles, so whatever is added to a
// LoBundle must not be freed again by the test.
struct LoBundleDeleter
{
    void operator()(lo_bundle b) const { lo_bundle_free_recursive(b); }
};
using LoBundle = std::unique_ptr<std::remove_pointer_t<lo_bundle>, LoBundleDeleter>;

// With a null destination liblo allocates the buffer itself and reports its length through size.
// The caller owns that buffer.
std::string serialised(lo_bundle b)
{
    size_t size = 0;
    void* data = lo_bundle_serialise(b, nullptr, &size);
    std::string bytes(static_cast<const char*>(data), size);
    std::free(data);
    return bytes;
}

// The bare message form. A liblo message does not hold its address, so the path has to be given
// again whenever it is serialised.
std::string serialised(lo_message m, const char* path)
{
    size_t size = 0;
    void* data = lo_message_serialise(m, path, nullptr, &size);
    std::string bytes(static_cast<const char*>(data), size);
    std::free(data);
    return bytes;
}

/** The message element at the offset of a packet, with its size field before it. */
std::string elementAt(const std::string& packet, size_t offset)
{
    // The bytes are read as unsigned: a plain char of 0x80 or more could widen to a negative
    // number and spoil the bits above it. At least four bytes must follow the offset.
    const auto* p = reinterpret_cast<const unsigned char*>(packet.data()) + offset;
    // OSC sizes are big-endian, so the bytes 00 00 00 10 give 16.
    const uint32_t size = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    // The size counts the element without its own four-byte field, so the next element starts at
    // offset + 4 + size.
    return packet.substr(offset + 4, size);
}

/** liblo's arguments sit at 4-byte offsets: they are copied out, never read in place. */
template <typename T>
T argumentAt(const lo_arg* argument)
{
    // T has to fit the type tag, since sizeof(T) bytes are copied whatever the argument really is:
    // four for 'i' and 'f', eight for 'h' and 'd'.
    T value;
    std::memcpy(&value, argument, sizeof(T));
    return value;
}

// The same form once more, with the path passed in. The type string has no leading comma here, so
// types[a] belongs to argv[a], and the loop ends at its terminator; a message without arguments
// never touches argv.
std::string describeLiblo(lo_message m, const char* path)
{
    std::string text = std::string("[") + path;
    const char* types = lo_message_get_types(m);
    lo_arg** argv = lo_message_get_argv(m);
    for (int a = 0; types[a] != 0; ++a)
    {
        // This is no more than a cast. T and F have no data behind them, so the pointer is read in
        // the string and blob cases alone.
        const char* const bytes = reinterpret_cast<const char*>(argv[a]);
        text += std::string(" ") + types[a];
        switch (types[a])
        {
        case 'i': text += ":" + std::to_string(argumentAt<int32_t>(argv[a])); break;
        case 'h': text += ":" + std::to_string(argumentAt<int64_t>(argv[a])); break;
        case 'f': text += ":" + floatText(argumentAt<float>(argv[a])); break;
        case 'd': text += ":" + floatText(argumentAt<double>(argv[a])); break;
        case 's': text += std::string(":") + bytes; break;
        // A blob argument starts with its 32-bit length, and the data follows four bytes later.
        case 'b': text += ":" + blobText(bytes + 4, static_cast<size_t>(argumentAt<int32_t>(argv[a]))); break;
        default: break;
        }
    }
    return text + "]";
}
} // namespace

//==============================================================================
TEST(OscPeersOscpack, ItsPacketsAreReadWithEveryTagItWrites)
{
    OscpackPacket p;
    // The three bundles carry three different time tags (a large one, immediate, and 7), so a
    // reader that mixed up the levels would show it. The packet also holds a message without
    // arguments and a blob without bytes. 0.5 is exact as a float, while 0.1 is not and so reveals
    // narrowing.
    p.stream << osc::BeginBundle(0x0102030405060708ULL) << osc::BeginMessage("/a") << osc::int32(-1)
             << osc::int64((int64_t(1) << 40) + 5) << 0.1 << 0.5f << true << false << "hello"
             << osc::Blob(blobBytes, 5) << osc::EndMessage << osc::BeginBundleImmediate << osc::BeginMessage("/b/c")
             << "x" << osc::EndMessage << osc::BeginBundle(7) << osc::BeginMessage("/d") << osc::EndMessage
             << osc::EndBundle << osc::EndBundle << osc::BeginMessage("/e") << osc::Blob(blobBytes, 0)
             << osc::EndMessage << osc::EndBundle;
    const OscBundle bundle = Read(p.Bytes());
    // 'd' arrives as 'f' narrowed; 'h' stays 64-bit.
    EXPECT_EQ(describeOurs(bundle), "#72623859790382856[/a i:-1 h:1099511627781 f:" + floatText(0.1f)
                                        + " f:0.5 T F s:hello b:0102030405]{#1[/b/c s:x]{#7[/d]}}[/e b:]");
    // Reading the same bytes with oscpack shows that the packet does hold a 'd', so the 'f' above
    // comes from our reader.
    EXPECT_EQ(describeWithOscpack(p.Bytes()),
              "#72623859790382856[/a i:-1 h:1099511627781 d:" + floatText(0.1)
                  + " f:0.5 T F s:hello b:0102030405]{#1[/b/c s:x]{#7[/d]}}[/e b:]");

    // A message without a bundle around it is a valid packet as well.
    OscpackPacket bare;
    bare.stream << osc::BeginMessage("/bare") << osc::int32(3) << osc::EndMessage;
    EXPECT_EQ(describeOurs(Read(bare.Bytes())), "#1[/bare i:3]");
}

TEST(OscPeersOscpack, TagsWeDoNotReadAreRefusedByName)
{
    struct Row
    {
        const char* name;
        std::string packet;
        std::string message;
    };
    // The parameter is generic because the type of the value picks the oscpack overload and with
    // it the tag. An ordinary integer goes first, so the refused tag is not at the start of the
    // type string.
    auto messageWith = [](auto value) {
        OscpackPacket p;
        p.stream << osc::BeginBundleImmediate << osc::BeginMessage("/x") << osc::int32(1) << value << osc::EndMessage
                 << osc::EndBundle;
        return p.Bytes();
    };
    const std::string internal = "OSC input stream: internal error while reading message argument (type tag '";
    const Row rows[] = {
        {"N", messageWith(osc::OscNil), internal + "N')"},
        {"I", messageWith(osc::Infinitum), internal + "I')"},
        {"r", messageWith(osc::RgbaColor(0x01020304)), internal + "r')"},
        {"c", messageWith('c'), "OSC input stream format error: encountered unsupported type tag : c"},
        {"m", messageWith(osc::MidiMessage(0x01020304)), "OSC input stream format error: encountered unsupported type tag : m"},
        {"t", messageWith(osc::TimeTag(5)), "OSC input stream format error: encountered unsupported type tag : t"},
        {"S", messageWith(osc::Symbol("sym")), "OSC input stream format error: encountered unsupported type tag : S"},
        {"[", messageWith(osc::BeginArray), "OSC input stream format error: encountered unsupported type tag : ["},
    };
    osc_test::QuietLog quiet;
    for (const Row& row : rows)
        EXPECT_EQ(FailureOf([&] { Read(row.packet); }).message, row.message) << row.name;
}

TEST(OscPeersOscpack, OurPacketsAreWhatItWritesAndParsesBack)
{
    const OscBundle content = commonContent();
    OscpackPacket p;
    // These calls follow the order of commonContent step by step; a change to either one must be
    // made in the other, and in the liblo test too.
    p.stream << osc::BeginBundleImmediate << osc::BeginMessage("/a") << osc::int32(1) << 0.5f << "hello"
             << osc::Blob(blobBytes, 5) << true << false << osc::EndMessage << osc::BeginBundleImmediate
             << osc::BeginMessage("/b/c") << "x" << osc::EndMessage << osc::BeginBundleImmediate
             << osc::BeginMessage("/d") << osc::int32(-7) << osc::EndMessage << osc::EndBundle << osc::EndBundle
             << osc::BeginMessage("/e") << "" << osc::EndMessage << osc::EndBundle;
    // Compared as hex, so that a difference can be read in the failure output.
    EXPECT_EQ(Hex(Written(content)), Hex(p.Bytes()));

    // 'h' and 'd' go out as 'i' (low 32 bits) and 'f'.
    OscBundle wide = content;
    OscMessage m{OscAddressPattern("/wide")};
    // 4294967301 is 2^32 + 5, so its low 32 bits are 5. For -1 the low 32 bits are all ones, which
    // reads back as -1.
    m.Add(4294967301LL);
    m.Add(OscArgumentTestAccess::Double(0.1));
    m.Add(-1LL);
    wide.Add(m);
    EXPECT_EQ(describeWithOscpack(Written(wide)),
              "#1[/a i:1 f:0.5 s:hello b:0102030405 T F]{#1[/b/c s:x]{#1[/d i:-7]}}[/e s:][/wide i:5 f:"
                  + floatText(0.1f) + " i:-1]");
}

//==============================================================================
TEST(OscPeersLiblo, ItsBundlesAreReadAndMatchOurBytes)
{
    lo_message m = lo_message_new();
    lo_message_add_int32(m, 1);
    lo_message_add_float(m, 0.5f);
    lo_message_add_string(m, "hello");
    lo_blob blob = lo_blob_new(5, blobBytes);
    lo_message_add_blob(m, blob);
    // The message took a copy of the blob's bytes, so the blob can go at once.
    lo_blob_free(blob);
    lo_message_add_true(m);
    lo_message_add_false(m);
    lo_message bc = lo_message_new();
    lo_message_add_string(bc, "x");
    lo_message d = lo_message_new();
    lo_message_add_int32(d, -7);
    lo_message e = lo_message_new();
    lo_message_add_string(e, "");

    LoBundle outer(lo_bundle_new(LO_TT_IMMEDIATE));
    // The inner bundles stay raw pointers: once added they are freed through outer, and an owner
    // of their own would free them twice.
    lo_bundle inner = lo_bundle_new(LO_TT_IMMEDIATE);
    lo_bundle innermost = lo_bundle_new(LO_TT_IMMEDIATE);
    lo_bundle_add_message(innermost, "/d", d);
    lo_bundle_add_message(inner, "/b/c", bc);
    // Elements are written in the order they are added, so the message /b/c has to come before the
    // nested bundle, as in commonContent.
    lo_bundle_add_bundle(inner, innermost);
    lo_bundle_add_message(outer.get(), "/a", m);
    lo_bundle_add_bundle(outer.get(), inner);
    lo_bundle_add_message(outer.get(), "/e", e);

    const std::string bytes = serialised(outer.get());
    EXPECT_EQ(Hex(bytes), Hex(Written(commonContent())));
    EXPECT_EQ(describeOurs(Read(bytes)), describeOurs(commonContent()));

    // 64-bit integers and doubles, and a time tag of seconds and fraction.
    lo_message wide = lo_message_new();
    // -2^40 does not fit in 32 bits, so it survives only if the reader keeps the full width.
    lo_message_add_int64(wide, -(int64_t(1) << 40));
    lo_message_add_double(wide, 0.1);
    // The seconds fill the high 32 bits and the fraction the low ones: together
    // 0x0102030405060708, or 72623859790382856.
    const lo_timetag tag = {0x01020304u, 0x05060708u};
    LoBundle timed(lo_bundle_new(tag));
    lo_bundle_add_message(timed.get(), "/wide", wide);
    EXPECT_EQ(describeOurs(Read(serialised(timed.get()))),
              "#72623859790382856[/wide h:-1099511627776 f:" + floatText(0.1f) + "]");

    // No bundle takes this message over, so the test frees it itself below.
    lo_message plain = lo_message_new();
    lo_message_add_float(plain, -2.5f);
    EXPECT_EQ(describeOurs(Read(serialised(plain, "/plain"))), "#1[/plain f:-2.5]");
    lo_message_free(plain);
}

TEST(OscPeersLiblo, TagsWeDoNotReadAreRefusedByName)
{
    // liblo has one function per argument type, so each row brings a lambda without captures,
    // which converts to the plain function pointer.
    struct Row
    {
        const char* name;
        void (*add)(lo_message);
        std::string message;
    };
    const std::string internal = "OSC input stream: internal error while reading message argument (type tag '";
    const Row rows[] = {
        {"N", [](lo_message m) { lo_message_add_nil(m); }, internal + "N')"},
        {"I", [](lo_message m) { lo_message_add_infinitum(m); }, internal + "I')"},
        {"c", [](lo_message m) { lo_message_add_char(m, 'q'); },
         "OSC input stream format error: encountered unsupported type tag : c"},
        {"S", [](lo_message m) { lo_message_add_symbol(m, "s"); },
         "OSC input stream format error: encountered unsupported type tag : S"},
        {"t", [](lo_message m) { lo_message_add_timetag(m, LO_TT_IMMEDIATE); },
         "OSC input stream format error: encountered unsupported type tag : t"},
    };
    osc_test::QuietLog quiet;
    for (const Row& row : rows)
    {
        lo_message m = lo_message_new();
        row.add(m);
        // The packet is a copy, so the message can be freed before the read that is expected to
        // fail.
        const std::string packet = serialised(m, "/x");
        lo_message_free(m);
        EXPECT_EQ(FailureOf([&] { Read(packet); }).message, row.message) << row.name;
    }
}

TEST(OscPeersLiblo, ItDeserialisesEveryMessageWeWrite)
{
    OscBundle bundle;
    OscMessage m{OscAddressPattern("/all/kinds")};
    m.Add(-3);
    m.Add(4294967301LL);
    m.Add(1.25f);
    m.Add(OscArgumentTestAccess::Double(0.1));
    // Twelve characters fill three words exactly, so the terminator needs a fourth and the string
    // takes 16 bytes. The seven bytes of the blob below are padded to eight.
    m.Add(String("text of 12 b"));
    m.Add(OscArgumentTestAccess::Blob("abcdefg"));
    m.Add(true);
    m.Add(false);
    bundle.Add(m);
    bundle.AddNewMessage("/none", String("x"));
    const std::string packet = Written(bundle);

    struct Expected
    {
        const char* path;
        std::string text;
    };
    const Expected expected[] = {
        {"/all/kinds", "[/all/kinds i:-3 i:5 f:1.25 f:" + floatText(0.1f) + " s:text of 12 b b:" + Hex("abcdefg") + " T F]"},
        {"/none", "[/none s:x]"},
    };
    // The first element follows the bundle header: eight bytes of "#bundle" with its terminator
    // and eight of time tag.
    size_t offset = 16;
    for (const Expected& e : expected)
    {
        // The element is copied into a string that is not const, because liblo takes a pointer to
        // writable data.
        std::string element = elementAt(packet, offset);
        offset += 4 + element.size();
        // Starting from -1 means that the 0 checked below must have come from the call.
        int result = -1;
        lo_message received = lo_message_deserialise(element.data(), element.size(), &result);
        ASSERT_EQ(result, 0) << e.path;
        ASSERT_NE(received, nullptr);
        EXPECT_EQ(describeLiblo(received, e.path), e.text);
        // Writing the message again from what liblo understood gives the same bytes, so the
        // padding and the type string are checked along with the values.
        EXPECT_EQ(Hex(serialised(received, e.path)), Hex(element)) << e.path;
        lo_message_free(received);
    }
    // Nothing may follow the last element. The elements take 68 and 16 bytes, each behind a size
    // field of four, so the offset goes from 16 to 88 and then to 108.
    EXPECT_EQ(offset, packet.size());
}
