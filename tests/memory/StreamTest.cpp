/*
 * Checks the memory streams byte by byte: big-endian numbers, buffer growth, positions, text and
 * reads at the end of the data. Numbers are compared with bytes packed by a Python process, first
 * as the output stream writes them and then as the input stream reads them. The output stream
 * grows a buffer of its own, while the input stream reads its caller's memory in place, so the
 * array, string or output stream behind it must stay alive and unmoved.
 */
#include "common/KelConsoleLog.h"
#include "memory/KelMemoryBlock.h"
#include "memory/KelMemoryInputStream.h"
#include "memory/KelMemoryOutputStream.h"

#include "TestSupport.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace kel
{
// Lets the growth test see the allocated size, which GetDataSize() does not show. It stands in
// namespace kel because a class in an anonymous namespace could not be named as a friend from
// elsewhere.
class MemoryOutputStreamTestAccess
{
public:
    static uint64_t Allocated(const MemoryOutputStream& s) { return s.allocatedSize; }
};
} // namespace kel

using kel::MemoryInputStream;
using kel::MemoryOutputStream;
using kel::String;

namespace
{
std::string dataOf(MemoryOutputStream& s)
{
    return s.GetDataSize() == 0 ? std::string() : std::string(s.GetData(), s.GetDataSize());
}

std::string hexOf(const std::string& bytes)
{
    std::string hex;
    char two[3];
    // Unsigned, so that a high byte is not sign-extended: 0x80 as a negative char would print as
    // ffffff80 and be cut to "ff" by the three-byte buffer.
    for (unsigned char c : bytes)
    {
        std::snprintf(two, sizeof(two), "%02x", c);
        hex += two;
    }
    return hex;
}

std::string bytesOfHex(const std::string& hex)
{
    std::string bytes;
    // Stops before a lone last character, so a newline after the digits is ignored: for two digits
    // and a newline only i = 0 runs.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string hexFloat(double v)
{
    char text[64];
    // %a writes the value exactly, in hexadecimal, and infinities as inf, so float.fromhex gets it
    // back without rounding.
    std::snprintf(text, sizeof(text), "%a", v);
    return text;
}

template <typename T>
bool sameBits(T a, T b)
{
    // Unlike ==, this tells -0.0 from 0.0.
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}
} // namespace

// The stream bytes of every number writer and reader against Python's struct module.
TEST(BigEndianStreams, AgreeWithPythonStruct)
{
    const std::vector<int32_t> ints = {0, 1, -1, 255, 256, 0x12345678, INT32_MIN, INT32_MAX, -123456789};
    const std::vector<int64_t> longs = {0, -1, 0x0102030405060708LL, INT64_MIN, INT64_MAX, 1LL << 32, -(1LL << 40) + 7};
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> floats = {0.0f, -0.0f, 1.0f, -2.5f, 3.14159274f, 1e-45f, 1.17549435e-38f,
                                       3.40282347e38f, inf, -inf, 0.1f};
    const double dinf = std::numeric_limits<double>::infinity();
    const std::vector<double> doubles = {0.0, -0.0, 1.0, -2.5, 3.141592653589793, 5e-324, 2.2250738585072014e-308,
                                         1.7976931348623157e308, dinf, -dinf, 0.1};

    std::vector<std::string> args;
    // Each list is preceded by its length, which the script pops to know how many values follow.
    // The order of the four lists must match the script's formats.
    args.push_back(std::to_string(ints.size()));
    for (auto v : ints)
        args.push_back(std::to_string(v));
    args.push_back(std::to_string(longs.size()));
    for (auto v : longs)
        args.push_back(std::to_string(v));
    args.push_back(std::to_string(floats.size()));
    for (auto v : floats)
        args.push_back(hexFloat(v));
    args.push_back(std::to_string(doubles.size()));
    for (auto v : doubles)
        args.push_back(hexFloat(v));

    int status = -1;
    const std::string out = kel_test::RunPython(R"(
import struct, sys
args = sys.argv[1:]
out = b''
for fmt, parse in (('>i', int), ('>q', int), ('>f', float.fromhex), ('>d', float.fromhex)):
    n = int(args.pop(0))
    for _ in range(n):
        out += struct.pack(fmt, parse(args.pop(0)))
print(out.hex())
)",
                                                args, &status);
    ASSERT_EQ(status, 0);
    const std::string expected = bytesOfHex(out);
    // Nine ints, seven longs and eleven floats take 36 + 56 + 44 = 136 bytes; the eleven doubles
    // are the last 88 of 224.
    const size_t withoutDoubles = expected.size() - 8 * doubles.size();

    // There is no double writer: the writers produce everything up to the doubles.
    MemoryOutputStream output(0);
    for (auto v : ints)
        ASSERT_TRUE(output.WriteIntBigEndian(v));
    for (auto v : longs)
        ASSERT_TRUE(output.WriteInt64BigEndian(v));
    for (auto v : floats)
        ASSERT_TRUE(output.WriteFloatBigEndian(v));
    EXPECT_EQ(hexOf(dataOf(output)), hexOf(expected.substr(0, withoutDoubles)));

    MemoryInputStream input(expected.data(), expected.size());
    for (auto v : ints)
        EXPECT_EQ(input.ReadIntBigEndian(), v);
    for (auto v : longs)
        EXPECT_EQ(input.ReadInt64BigEndian(), v);
    for (auto v : floats)
        EXPECT_TRUE(sameBits(input.ReadFloatBigEndian(), v)) << v;
    for (auto v : doubles)
        EXPECT_TRUE(sameBits(input.ReadDoubleBigEndian(), v)) << v;
    // Together the readers must have consumed exactly the packed bytes.
    EXPECT_TRUE(input.IsExhausted());
}

TEST(BigEndianStreams, FloatBitsTravelUnchanged)
{
    // Signalling NaNs with payloads: a value conversion would quiet them.
    const uint32_t floatBits = 0x7f800001u;
    const uint64_t doubleBits = 0xfff0000000000123ull;
    float f;
    std::memcpy(&f, &floatBits, 4);

    MemoryOutputStream output(0);
    output.WriteFloatBigEndian(f);
    const char doubleBytes[] = {'\xff', '\xf0', 0, 0, 0, 0, '\x01', '\x23'};
    output.Write(doubleBytes, 8);
    EXPECT_EQ(hexOf(dataOf(output)), "7f800001fff0000000000123");

    MemoryInputStream input(output.GetData(), output.GetDataSize());
    const float readFloat = input.ReadFloatBigEndian();
    const double readDouble = input.ReadDoubleBigEndian();
    uint32_t fb;
    uint64_t db;
    std::memcpy(&fb, &readFloat, 4);
    std::memcpy(&db, &readDouble, 8);
    EXPECT_EQ(fb, floatBits);
    EXPECT_EQ(db, doubleBits);
}

TEST(BigEndianStreams, ShortReadsGiveZeroAndConsumeWhatArrived)
{
    const char bytes[] = {'\x7f', '\x01', '\x02', '\x03', '\x04', '\x05', '\x06'};
    struct Row
    {
        const char* name;
        size_t available;
        double (*read)(MemoryInputStream&);
    };
    // Each row offers one byte less than the type needs: 3 of 4, 7 of 8, 0 of 1. The bytes are
    // nonzero, so a value built from a partial read would not be 0.
    const Row rows[] = {
        {"int", 3, [](MemoryInputStream& s) { return double(s.ReadIntBigEndian()); }},
        {"int64", 7, [](MemoryInputStream& s) { return double(s.ReadInt64BigEndian()); }},
        {"float", 3, [](MemoryInputStream& s) { return double(s.ReadFloatBigEndian()); }},
        {"double", 7, [](MemoryInputStream& s) { return s.ReadDoubleBigEndian(); }},
        {"byte", 0, [](MemoryInputStream& s) { return double(s.ReadByte()); }},
    };
    for (const auto& row : rows)
    {
        MemoryInputStream input(bytes, row.available);
        EXPECT_EQ(row.read(input), 0.0) << row.name;
        EXPECT_TRUE(input.IsExhausted()) << row.name;
        // The partial bytes are used up: the position is at the end, not back where the read
        // began.
        EXPECT_EQ(input.GetPosition(), static_cast<int64_t>(row.available)) << row.name;
    }

    const char high[] = {'\xff', '\x80'};
    MemoryInputStream input(high, 2);
    // ReadByte is signed: 0xff gives -1 and 0x80 gives -128.
    EXPECT_EQ(input.ReadByte(), -1);
    EXPECT_EQ(input.ReadByte(), -128);
}

TEST(MemoryOutputStream, GrowsByHalfOfWhatIsNeededInStepsOf32)
{
    struct Row
    {
        uint64_t initial;
        uint64_t count;
        uint64_t allocated;
    };
    // The stream grows once the bytes needed reach the allocated size, to needed + min(needed / 2,
    // 1 MiB) + 32, rounded down to a multiple of 32. For 100 that is 100 + 50 + 32 = 182, so 160;
    // for 2048 it is 2048 + 1024 + 32 = 3104.
    const Row rows[] = {
        {0, 0, 0},              // nothing written, nothing allocated
        {0, 1, 32},
        {0, 100, 160},
        {2048, 2047, 2048},     // still room
        {2048, 2048, 3104},     // exactly full also grows
        {0, 2097152, 3145760},  // from 2 MiB on, 1 MiB of extra room
        {0, 10000000, 11048608},
    };
    for (const auto& row : rows)
    {
        MemoryOutputStream s(row.initial);
        EXPECT_TRUE(s.WriteRepeatedByte('z', row.count));
        EXPECT_EQ(kel::MemoryOutputStreamTestAccess::Allocated(s), row.allocated) << row.initial << "+" << row.count;
        EXPECT_EQ(s.GetDataSize(), row.count);
        EXPECT_EQ(s.GetPosition(), static_cast<int64_t>(row.count));
    }

    // Byte by byte from nothing: each size reached triggers the next step.
    MemoryOutputStream s(0);
    std::vector<uint64_t> sizes;
    for (int i = 0; i < 300; ++i)
    {
        s.WriteByte(static_cast<char>(i));
        const uint64_t a = kel::MemoryOutputStreamTestAccess::Allocated(s);
        if (sizes.empty() || sizes.back() != a)
            sizes.push_back(a);
    }
    // After the first byte, growth comes on reaching 32, 64, 128 and 224 bytes: at 32, 32 + 16 +
    // 32 = 80 rounds down to 64; at 224, 368 rounds down to 352.
    EXPECT_EQ(sizes, (std::vector<uint64_t>{32, 64, 128, 224, 352}));
    const std::string written = dataOf(s);
    ASSERT_EQ(written.size(), 300u);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(written[i], static_cast<char>(i));
}

__attribute__((noinline)) void WriteTooMuch(MemoryOutputStream& s)
{
    // With the caller's two bytes already written, position plus count wraps round to 1 and would
    // seem to fit. The overflow has to be noticed before any byte is filled in or the position
    // moves.
    s.WriteRepeatedByte('x', UINT64_MAX);
    asm volatile("");
}

TEST(MemoryOutputStream, AWriteBeyondReachIsOutOfMemoryAndChangesNothing)
{
    MemoryOutputStream s(0);
    s << "ab";
    const auto log = kel_test::LogOf([&] { EXPECT_THROW(WriteTooMuch(s), kel::Exception); });
    EXPECT_EQ(log, "Exception occurred in \"kel::MemoryOutputStream::WriteRepeatedByte(unsigned char, unsigned "
                   "long)\" : out of memory\n");
    EXPECT_EQ(dataOf(s), "ab");
    EXPECT_EQ(s.GetPosition(), 2);
}

TEST(MemoryOutputStream, PositionsAndOverwrites)
{
    MemoryOutputStream s(4);
    s << "hello";
    // A position past the end is refused and the old one kept; the input stream clips it and
    // reports success.
    EXPECT_FALSE(s.SetPosition(6));
    EXPECT_EQ(s.GetPosition(), 5);
    EXPECT_TRUE(s.SetPosition(1));
    s << "EL";
    EXPECT_EQ(dataOf(s), "hELlo");
    EXPECT_EQ(s.GetDataSize(), 5u);
    // A negative position leads to the end of the data, here from 3 to 5, while the input stream
    // goes to 0.
    EXPECT_TRUE(s.SetPosition(-1));
    EXPECT_EQ(s.GetPosition(), 5);
    EXPECT_TRUE(s.SetPosition(5));
    s << '!';
    EXPECT_EQ(dataOf(s), "hELlo!");

    // Writing past the old end from a moved-back position extends the data.
    EXPECT_TRUE(s.SetPosition(4));
    // Indexes 4 and 5 are overwritten and one byte is appended, so the size goes from 6 to 7.
    s << "OOO";
    EXPECT_EQ(dataOf(s), "hELlOOO");
    s.Flush();
    EXPECT_EQ(dataOf(s), "hELlOOO");
}

TEST(MemoryOutputStream, TextWritersAndTerminatedData)
{
    MemoryOutputStream s(0);
    EXPECT_TRUE(s.Write(nullptr, 0));
    EXPECT_EQ(s.GetDataSize(), 0u);
    EXPECT_EQ(s.ConvertToUTF8(), "");

    EXPECT_TRUE(s.WriteString(String()));
    EXPECT_EQ(dataOf(s), std::string(1, '\0'));
    EXPECT_TRUE(s.WriteString(String("ab")));
    EXPECT_EQ(dataOf(s), std::string("\0ab\0", 4));
    // WriteString stops at the first zero byte; operator<< of a String writes them all.
    const String withZero(std::string("x\0y", 3));
    EXPECT_TRUE(s.WriteString(withZero));
    s << withZero << 'c' << "de";
    EXPECT_EQ(dataOf(s), std::string("\0ab\0x\0x\0ycde", 12));
    EXPECT_EQ(s.ConvertToUTF8().GetStdString(), dataOf(s));

    MemoryOutputStream text(0);
    text << "plain";
    EXPECT_STREQ(text.GetData(), "plain");
    // The terminator belongs after the data, not at the position: overwriting the first letter
    // must not cut the text to "P".
    text.SetPosition(0);
    text << "P";
    EXPECT_STREQ(text.GetData(), "Plain");
}

TEST(MemoryInputStream, ReadsTheCallersBytesInPlace)
{
    char bytes[] = "0123456789";
    MemoryInputStream s(bytes, 10);
    bytes[0] = 'X'; // never copied: the change is seen
    char out[16] = {};
    // Counts of zero or less leave the position alone, as the read of four shows by starting at
    // the first byte.
    EXPECT_EQ(s.Read(out, 0), 0);
    EXPECT_EQ(s.Read(out, -3), 0);
    EXPECT_EQ(s.Read(out, 4), 4);
    EXPECT_EQ(std::string(out, 4), "X123");
    EXPECT_EQ(s.GetNumBytesRemaining(), 6);
    EXPECT_EQ(s.Read(out, 100), 6);
    EXPECT_EQ(std::string(out, 6), "456789");
    EXPECT_TRUE(s.IsExhausted());
    EXPECT_EQ(s.Read(out, 1), 0);

    EXPECT_TRUE(s.SetPosition(-1));
    EXPECT_EQ(s.GetPosition(), 0);
    EXPECT_TRUE(s.SetPosition(11));
    EXPECT_EQ(s.GetPosition(), 10);
    EXPECT_TRUE(s.SetPosition(9));
    EXPECT_EQ(s.Read(out, 5), 1);
    EXPECT_EQ(s.GetTotalLength(), 10);
}

TEST(InputStream, ReadStringStopsAtZeroOrTheEnd)
{
    // The second zero gives an empty string between abc and the long run, and def has no
    // terminator, so the end of the data ends it.
    std::string bytes = std::string("abc\0\0", 5) + std::string(1000, 'L') + std::string("\0def", 4);
    MemoryInputStream s(bytes.data(), bytes.size());
    EXPECT_EQ(s.ReadString(), "abc");
    EXPECT_EQ(s.ReadString(), "");
    EXPECT_EQ(s.ReadString().GetStdString(), std::string(1000, 'L'));
    EXPECT_EQ(s.ReadString(), "def");
    EXPECT_TRUE(s.IsExhausted());
    EXPECT_EQ(s.ReadString(), "");
}

TEST(InputStream, ReadIntoMemoryBlockSizesTheBlockToWhatIsAsked)
{
    const char bytes[] = "0123456789";
    struct Row
    {
        int64_t start;
        int64_t maximum;
        int64_t result;
        const char* block; // nullptr: the block is left alone
    };
    // A maximum of -1 asks for all that remains. One larger than the 8 bytes left is cut to 8, but
    // with nothing left the block takes the full maximum; a request that comes to zero bytes does
    // not touch it.
    const Row rows[] = {
        {2, -1, 8, "23456789"},
        {2, 3, 3, "234"},
        {2, 50, 8, "23456789"},
        {2, 0, 0, nullptr},
        {10, -1, 0, nullptr},
        {10, 8, 0, ""}, // nothing left: still sized to the maximum
    };
    for (const auto& row : rows)
    {
        MemoryInputStream s(bytes, 10);
        s.SetPosition(row.start);
        kel::MemoryBlock block(2, false);
        block.FillWith('#');
        EXPECT_EQ(s.ReadIntoMemoryBlock(block, row.maximum), row.result) << row.start << " " << row.maximum;
        // The null case comes first because its rows also have result 0. In the last row only the
        // size is checked, as no byte was read.
        if (row.block == nullptr)
            EXPECT_EQ(std::string(block.GetData(), block.GetSize()), "##");
        else if (row.result == 0)
            EXPECT_EQ(block.GetSize(), static_cast<uint64_t>(row.maximum));
        else
            EXPECT_EQ(std::string(block.GetData(), block.GetSize()), row.block);
    }
}
