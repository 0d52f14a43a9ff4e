/*
 * Writes small AIFF files and compares them byte by byte with what the format asks for. The tests
 * of sample values share one path: make a writer, write one buffer, destroy the writer, then read
 * the file back. The inner braces matter, because the bytes are read only after the writer is
 * gone. Samples start at byte 54, so the checks index from there. The test of the size limit reads
 * no file: it uses a subclass that raises the inherited byte count, so that the limit is met
 * without gigabytes of data.
 */
#include "audiofiles/KelAiffFileWriter.h"
#include "common/KelExceptions.h"

#include "AudioFileTestSupport.h"
#include "FileSizeLimit.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

using kel_test::AudioPath;
using kel_test::BigEndianAt;
using kel_test::MakeBuffer;

namespace
{
/** An AIFF writer that can pretend to have written almost as much data as the format allows. */
class NearlyFullAiffWriter : public kel::AiffFileWriter
{
public:
    NearlyFullAiffWriter(const std::string& path, unsigned int channels, int bits)
        : AiffFileWriter(kel::File(path.c_str()), 44100, channels, bits, kel::Overwrite::No)
    {
    }
    // Back to the truth before the file is finished.
    ~NearlyFullAiffWriter() override { bytesWritten -= pretended; }
    // Call this once per writer: the count grows with each call, but only the last amount is
    // remembered and taken back by the destructor.
    void PretendWritten(uint64_t numBytes)
    {
        pretended = numBytes;
        bytesWritten += numBytes;
    }
    bool Failed() const { return writeFailed; }

private:
    // Zero until PretendWritten is called, so that the destructor of an untouched writer leaves
    // the count as it is.
    uint64_t pretended = 0;
};
} // namespace

TEST(AiffFileWriter, EightBitMonoHeaderAndPad)
{
    const std::string path = AudioPath("three.aiff");
    {
        auto writer = kel_test::CreateWriter(path, 44100, 1, 8);
        const auto buffer = MakeBuffer(1, 3, [](unsigned int, unsigned long f) { return f == 0 ? -1.0f : 0.5f; });
        ASSERT_TRUE(writer->WriteSamples(buffer, 0, 3, false));
        EXPECT_EQ(writer->GetMetadata().length, 3u);
    }
    const std::string bytes = kel_test::ReadFileBytes(path);
    ASSERT_EQ(bytes.size(), 54u + 3u + 1u);
    EXPECT_EQ(bytes.substr(0, 4), "FORM");
    // The FORM size leaves out its own 8-byte header: 58 - 8 = 50, with the pad byte counted.
    EXPECT_EQ(BigEndianAt(bytes, 4, 4), 50u);
    EXPECT_EQ(bytes.substr(8, 8), "AIFFCOMM");
    EXPECT_EQ(BigEndianAt(bytes, 16, 4), 18u);
    EXPECT_EQ(BigEndianAt(bytes, 20, 2), 1u);
    EXPECT_EQ(BigEndianAt(bytes, 22, 4), 3u);
    EXPECT_EQ(BigEndianAt(bytes, 26, 2), 8u);
    // The rate is an 80-bit extended float: exponent 0x400E - 0x3FFF = 15, then a mantissa with an
    // explicit top bit, here 0xAC44 = 44100. The length 10 is given because the literal holds zero
    // bytes.
    EXPECT_EQ(bytes.substr(28, 10), std::string("\x40\x0E\xAC\x44\0\0\0\0\0\0", 10));
    EXPECT_EQ(bytes.substr(38, 4), "SSND");
    // 8 bytes of offset and block size plus 3 samples; unlike the FORM size, the chunk's own size
    // leaves out the pad byte.
    EXPECT_EQ(BigEndianAt(bytes, 42, 4), 11u);
    EXPECT_EQ(BigEndianAt(bytes, 46, 8), 0u);
    // Signed bytes: -1 is 0x80, 0.5 is 0x40; then the pad byte.
    EXPECT_EQ(bytes.substr(54), std::string("\x80\x40\x40\0", 4));
}

TEST(AiffFileWriter, ExtendedRates)
{
    struct Case
    {
        double rate;
        const char* bytes;
    };
    // The mantissa is shifted until its top bit is set: 4410 * 8 = 35280 = 0x89D0, with an
    // exponent 3 lower than that of 44100. A fraction is dropped, so 44100.9 gives the bytes of
    // 44100.
    const Case cases[] = {
        {44100, "\x40\x0E\xAC\x44"}, {48000, "\x40\x0E\xBB\x80"}, {4410, "\x40\x0B\x89\xD0"},
        {384000, "\x40\x11\xBB\x80"}, {44100.9, "\x40\x0E\xAC\x44"},
    };
    int i = 0;
    for (const Case& c : cases)
    {
        const std::string path = AudioPath("rate" + std::to_string(i++) + ".aif");
        // The temporary writer is destroyed at the end of this statement, so the header is
        // complete before the file is read, even with no samples written.
        kel_test::CreateWriter(path, c.rate, 2, 16);
        const std::string bytes = kel_test::ReadFileBytes(path);
        EXPECT_EQ(bytes.substr(28, 10), std::string(c.bytes, 4) + std::string(6, '\0')) << c.rate;
    }
}

TEST(AiffFileWriter, BigEndianWidthsKeepTheTopBits)
{
    // 0x12345678 / 2^31 and its negative: every width keeps the top bits as they are.
    const float x = static_cast<float>(0x12345678 / 2147483648.0);
    const int32_t v = kel_test::ReferenceInteger(x);
    ASSERT_EQ(v, 0x12345680); // single precision: 24 significant bits
    struct Case
    {
        int bits;
        std::string bytes;
    };
    // Narrower widths cut the low bits and do not round. The negative value is 0xEDCBA980, so its
    // 8-bit form is 0xED (-19), although the positive one is 0x12 (18).
    const Case cases[] = {
        {8, "\x12\xED"},
        {16, "\x12\x34\xED\xCB"},
        {24, std::string("\x12\x34\x56\xED\xCB\xA9", 6)},
        {32, std::string("\x12\x34\x56\x80\xED\xCB\xA9\x80", 8)},
    };
    for (const Case& c : cases)
    {
        const std::string path = AudioPath("widths" + std::to_string(c.bits) + ".aiff");
        {
            auto writer = kel_test::CreateWriter(path, 48000, 2, c.bits);
            ASSERT_TRUE(writer->WriteSamples(MakeBuffer(2, 1, [&](unsigned int ch, unsigned long) { return ch ? -x : x; }),
                                             0, 1, true));
        }
        EXPECT_EQ(kel_test::ReadFileBytes(path).substr(54), c.bytes) << c.bits;
    }
}

TEST(AiffFileWriter, ThirtyTwoBitsAreSaturatedIntegers)
{
    const float tie = std::ldexp(3.0f, -32); // 1.5 after scaling: rounds to 2
    const float otherTie = std::ldexp(5.0f, -32); // 2.5: rounds to 2
    const float samples[] = {1.5f, -3.0f, 0.5f, 1.0f, -1.0f, std::nanf(""), -0.5f, tie, otherTie, -tie,
                             std::nextafter(1.0f, 0.0f), INFINITY, -INFINITY};
    // Paired by index with samples. The largest float below 1 is 1 - 2^-24, which scales to 2^31 -
    // 128 = 2147483520 and needs no saturation, while 1.0 would give 2^31, one more than the type
    // holds.
    const int64_t expected[] = {2147483647, -2147483648LL, 1073741824, 2147483647, -2147483648LL, 0, -1073741824,
                                2,          2,             -2,         2147483520, 2147483647,    -2147483648LL};
    const unsigned long n = sizeof(samples) / sizeof(samples[0]);
    const std::string path = AudioPath("int32.aiff");
    {
        auto writer = kel_test::CreateWriter(path, 48000, 1, 32);
        ASSERT_TRUE(writer->WriteSamples(MakeBuffer(1, n, [&](unsigned int, unsigned long f) { return samples[f]; }), 0,
                                         n, false));
        EXPECT_FALSE(writer->GetMetadata().isFloat);
    }
    const std::string bytes = kel_test::ReadFileBytes(path);
    ASSERT_EQ(bytes.size(), 54 + 4 * n);
    // The cast to 32 bits brings back the sign, which BigEndianAt leaves out of its unsigned
    // result.
    for (unsigned long i = 0; i < n; ++i)
        EXPECT_EQ(static_cast<int32_t>(BigEndianAt(bytes, 54 + 4 * i, 4)), expected[i]) << i;

    // Full scale in every place of a write: the frames after the last group of four are
    // converted one by one, and +1.0 saturates there too.
    for (unsigned long count : {1ul, 2ul, 3ul, 5ul, 6ul, 7ul})
    {
        const std::string ones = AudioPath("int32-ones" + std::to_string(count) + ".aiff");
        {
            auto writer = kel_test::CreateWriter(ones, 48000, 1, 32);
            ASSERT_TRUE(writer->WriteSamples(MakeBuffer(1, count, [](unsigned int, unsigned long) { return 1.0f; }), 0,
                                             count, false));
        }
        const std::string written = kel_test::ReadFileBytes(ones);
        ASSERT_EQ(written.size(), 54 + 4 * count);
        for (unsigned long i = 0; i < count; ++i)
            EXPECT_EQ(static_cast<int32_t>(BigEndianAt(written, 54 + 4 * i, 4)), 2147483647) << count << " " << i;
    }
}

TEST(AiffFileWriter, DataStaysBelowTheLimit)
{
    const auto buffer = MakeBuffer(2, 2, [](unsigned int, unsigned long) { return 0.25f; });
    // Two stereo 16-bit frames are 8 bytes: the block that would reach 0xFFF00000 is refused.
    for (uint64_t room : {9u, 8u})
    {
        NearlyFullAiffWriter writer(AudioPath("limit" + std::to_string(room) + ".aiff"), 2, 16);
        writer.PretendWritten(kel::AiffFileWriter::dataLimit - room);
        // With room 9 the 8 bytes end one below the limit and are accepted; with room 8 they would
        // land exactly on it and are refused.
        EXPECT_EQ(writer.WriteSamples(buffer, 0, 2, false), room == 9) << room;
        EXPECT_EQ(writer.Failed(), room == 8);
        // One more frame would reach the limit after the first block, and once refused, every block is.
        EXPECT_FALSE(writer.WriteSamples(buffer, 0, 1, false));
        // With room 8 the single frame's 4 bytes would still fit, so its refusal shows that the
        // failure flag sticks.
        EXPECT_TRUE(writer.Failed());
    }
}
