#include "audiofiles/KelWavFileWriter.h"
#include "common/KelExceptions.h"

#include "AudioFileTestSupport.h"
#include "FileSizeLimit.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using kel_test::AudioPath;
using kel_test::LittleEndianAt;
using kel_test::MakeBuffer;

namespace
{
/** The path, with nothing left at it (a writer made without the factory appends to a file). */
std::string freshPath(const std::string& name)
{
    const std::string path = AudioPath(name);
    std::filesystem::remove(path);
    return path;
}

/** A WAV writer that records the blocks it is given and can describe lengths it never wrote. */
class InspectedWavWriter : public kel::WavFileWriter
{
public:
    InspectedWavWriter(const std::string& name, unsigned int channels, int bits)
        : WavFileWriter(kel::File(freshPath(name).c_str()), 48000, channels, bits, kel::Overwrite::No)
    {
    }
    ~InspectedWavWriter() override { metadata.length = 0; }

    /** Rewrites the header as if length frames had been written. */
    void WriteHeaderFor(uint64_t length)
    {
        metadata.length = length;
        writeHeader();
    }

    std::vector<unsigned long long> blocks;

protected:
    bool writeSamples(const int** channels, unsigned long long numFrames) override
    {
        blocks.push_back(numFrames);
        return WavFileWriter::writeSamples(channels, numFrames);
    }
};

std::string headerOf(const std::string& path)
{
    return kel_test::ReadFileBytes(path).substr(0, 104);
}

float floatAt(const std::string& bytes, size_t offset)
{
    float value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}
} // namespace

TEST(WavFileWriter, PlainStereoHeader)
{
    const std::string path = AudioPath("stereo16.wav");
    {
        auto writer = kel_test::CreateWriter(path, 48000, 2, 16);
        ASSERT_TRUE(writer->WriteSamples(MakeBuffer(2, 1000, kel_test::TestSignal), 0, 1000, true));
        EXPECT_FALSE(writer->GetMetadata().isRF64);
        EXPECT_FALSE(writer->GetMetadata().isFloat);
    }
    const std::string bytes = kel_test::ReadFileBytes(path);
    ASSERT_EQ(bytes.size(), 4104u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(LittleEndianAt(bytes, 4, 4), 4096u);
    EXPECT_EQ(bytes.substr(8, 8), "WAVEJUNK");
    EXPECT_EQ(LittleEndianAt(bytes, 16, 4), 52u);
    EXPECT_EQ(bytes.substr(20, 52), std::string(52, '\0'));
    EXPECT_EQ(bytes.substr(72, 4), "fmt ");
    EXPECT_EQ(LittleEndianAt(bytes, 76, 4), 16u);
    EXPECT_EQ(LittleEndianAt(bytes, 80, 2), 1u);
    EXPECT_EQ(LittleEndianAt(bytes, 82, 2), 2u);
    EXPECT_EQ(LittleEndianAt(bytes, 84, 4), 48000u);
    EXPECT_EQ(LittleEndianAt(bytes, 88, 4), 192000u);
    EXPECT_EQ(LittleEndianAt(bytes, 92, 2), 4u);
    EXPECT_EQ(LittleEndianAt(bytes, 94, 2), 16u);
    EXPECT_EQ(bytes.substr(96, 4), "data");
    EXPECT_EQ(LittleEndianAt(bytes, 100, 4), 4000u);
    // Interleaved, low byte first.
    for (unsigned long f : {0ul, 1ul, 999ul})
        for (unsigned int c : {0u, 1u})
            EXPECT_EQ(static_cast<int16_t>(LittleEndianAt(bytes, 104 + 4 * f + 2 * c, 2)),
                      kel_test::ReferenceSample(kel_test::TestSignal(c, f), 16));
}

TEST(WavFileWriter, OddDataIsPaddedButNotCounted)
{
    const std::string path = AudioPath("mono24.wav");
    const float x = static_cast<float>(0x12345678 / 2147483648.0); // 0x12345680 once scaled
    {
        auto writer = kel_test::CreateWriter(path, 44100, 1, 24);
        ASSERT_TRUE(writer->WriteSamples(
            MakeBuffer(1, 3, [&](unsigned int, unsigned long f) { return f == 0 ? x : f == 1 ? -x : -1.0f; }), 0, 3,
            true));
    }
    const std::string bytes = kel_test::ReadFileBytes(path);
    ASSERT_EQ(bytes.size(), 114u);
    EXPECT_EQ(LittleEndianAt(bytes, 4, 4), 106u);
    EXPECT_EQ(LittleEndianAt(bytes, 88, 4), 3u * 44100u);
    EXPECT_EQ(LittleEndianAt(bytes, 92, 2), 3u);
    EXPECT_EQ(LittleEndianAt(bytes, 100, 4), 9u);
    EXPECT_EQ(bytes.substr(104), std::string("\x56\x34\x12\xA9\xCB\xED\x00\x00\x80\x00", 10));
}

TEST(WavFileWriter, ThirtyTwoBitsAreFloatsAsGiven)
{
    const std::string path = AudioPath("float.wav");
    float quietNaN = 0;
    const uint32_t nanBits = 0x7FC12345;
    std::memcpy(&quietNaN, &nanBits, 4);
    const float samples[] = {1.5f, -3.0f, quietNaN, 1e-40f, -0.25f, INFINITY};
    {
        auto writer = kel_test::CreateWriter(path, 96000, 2, 32);
        EXPECT_TRUE(writer->GetMetadata().isFloat);
        ASSERT_TRUE(writer->WriteSamples(MakeBuffer(2, 3, [&](unsigned int c, unsigned long f) { return samples[2 * f + c]; }),
                                         0, 3, true));
    }
    const std::string bytes = kel_test::ReadFileBytes(path);
    ASSERT_EQ(bytes.size(), 104u + 24u);
    EXPECT_EQ(LittleEndianAt(bytes, 16, 4), 52u);
    EXPECT_EQ(LittleEndianAt(bytes, 80, 2), 3u);
    EXPECT_EQ(LittleEndianAt(bytes, 88, 4), 768000u);
    EXPECT_EQ(bytes.substr(104), std::string(reinterpret_cast<const char*>(samples), 24));
    EXPECT_EQ(floatAt(bytes, 104), 1.5f);
}

TEST(WavFileWriter, EightBitsAreUnsigned)
{
    const std::string path = AudioPath("eight.wav");
    const float samples[] = {0.0f, -1.0f, 1.0f, 2.0f, 0.5f, -0.5f, std::nanf(""), -7.0f};
    {
        auto writer = kel_test::CreateWriter(path, 22050, 1, 8);
        ASSERT_TRUE(writer->WriteSamples(MakeBuffer(1, 8, [&](unsigned int, unsigned long f) { return samples[f]; }), 0,
                                         8, true));
    }
    EXPECT_EQ(kel_test::ReadFileBytes(path).substr(104), std::string("\x80\x00\xFF\xFF\xC0\x40\x80\x00", 8));
}

TEST(WavFileWriter, ExtensibleFormat)
{
    struct Case
    {
        unsigned int channels;
        int bits;
        bool extensible;
        uint32_t mask;
    };
    const Case cases[] = {
        {1, 16, false, 0},   {2, 24, false, 0},  {3, 24, true, 0},     {4, 16, true, 0},   {5, 16, true, 0x37},
        {6, 24, true, 0x3F}, {7, 8, true, 0x637}, {8, 32, true, 0x63F}, {9, 16, true, 0}, {64, 32, true, 0},
    };
    for (const Case& c : cases)
    {
        const std::string path = AudioPath("ext" + std::to_string(c.channels) + ".wav");
        kel_test::CreateWriter(path, 48000, c.channels, c.bits);
        const std::string bytes = headerOf(path);
        ASSERT_EQ(bytes.size(), 104u);
        const uint64_t tag = c.bits == 32 ? 3 : 1;
        EXPECT_EQ(bytes.substr(0, 4), "RIFF");
        EXPECT_EQ(LittleEndianAt(bytes, 4, 4), 96u);
        EXPECT_EQ(bytes.substr(12, 4), "JUNK");
        EXPECT_EQ(bytes.substr(96, 4), "data");
        if (!c.extensible)
        {
            EXPECT_EQ(LittleEndianAt(bytes, 16, 4), 52u) << c.channels;
            EXPECT_EQ(LittleEndianAt(bytes, 80, 2), tag);
            continue;
        }
        EXPECT_EQ(LittleEndianAt(bytes, 16, 4), 28u) << c.channels;
        EXPECT_EQ(bytes.substr(48, 4), "fmt ");
        EXPECT_EQ(LittleEndianAt(bytes, 52, 4), 40u);
        EXPECT_EQ(LittleEndianAt(bytes, 56, 2), 0xFFFEu);
        EXPECT_EQ(LittleEndianAt(bytes, 58, 2), c.channels);
        EXPECT_EQ(LittleEndianAt(bytes, 60, 4), 48000u);
        EXPECT_EQ(LittleEndianAt(bytes, 64, 4), 48000u * c.channels * c.bits / 8);
        EXPECT_EQ(LittleEndianAt(bytes, 68, 2), c.channels * c.bits / 8u);
        EXPECT_EQ(LittleEndianAt(bytes, 70, 2), static_cast<uint64_t>(c.bits));
        EXPECT_EQ(LittleEndianAt(bytes, 72, 2), 22u);
        EXPECT_EQ(LittleEndianAt(bytes, 74, 2), static_cast<uint64_t>(c.bits));
        EXPECT_EQ(LittleEndianAt(bytes, 76, 4), c.mask) << c.channels;
        EXPECT_EQ(bytes.substr(80, 16),
                  std::string(1, static_cast<char>(tag)) +
                      std::string("\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 15));
    }
}

TEST(WavFileWriter, RF64PastFourGigabytes)
{
    struct Case
    {
        unsigned int channels;
        uint64_t length;
        bool rf64;
    };
    const uint64_t four = uint64_t(1) << 32;
    const Case cases[] = {
        {2, four / 4, true},
        {1, four / 2, true},
        {2, four / 4 - 25, false}, // RIFF size 2^32 - 4 still fits
        {2, four / 4 - 1, true},   // data fits, RIFF size does not
        {1, 3 * four, true},
    };
    for (const Case& c : cases)
    {
        InspectedWavWriter writer("big.wav", c.channels, 16);
        writer.WriteHeaderFor(c.length);
        const uint64_t dataSize = c.length * 2 * c.channels;
        const std::string bytes = headerOf(kel_test::FileBeingWritten(AudioPath("")));
        EXPECT_EQ(writer.GetMetadata().isRF64, c.rf64) << c.length;
        if (!c.rf64)
        {
            EXPECT_EQ(bytes.substr(0, 4), "RIFF");
            EXPECT_EQ(LittleEndianAt(bytes, 4, 4), dataSize + 96);
            EXPECT_EQ(LittleEndianAt(bytes, 100, 4), dataSize);
            continue;
        }
        EXPECT_EQ(writer.GetMetadata().GetFormat().GetStdString(), "WAV File (RF64)");
        EXPECT_EQ(bytes.substr(0, 4), "RF64");
        EXPECT_EQ(LittleEndianAt(bytes, 4, 4), 0xFFFFFFFFu);
        EXPECT_EQ(bytes.substr(8, 8), "WAVEds64");
        EXPECT_EQ(LittleEndianAt(bytes, 16, 4), 28u);
        EXPECT_EQ(LittleEndianAt(bytes, 20, 8), dataSize + 96);
        EXPECT_EQ(LittleEndianAt(bytes, 28, 8), dataSize);
        EXPECT_EQ(bytes.substr(36, 12), std::string(12, '\0'));
        // Extensible even for mono and stereo.
        EXPECT_EQ(bytes.substr(48, 4), "fmt ");
        EXPECT_EQ(LittleEndianAt(bytes, 56, 2), 0xFFFEu);
        EXPECT_EQ(LittleEndianAt(bytes, 76, 4), c.channels == 2 ? 3u : 0u);
        EXPECT_EQ(bytes.substr(96, 4), "data");
        EXPECT_EQ(LittleEndianAt(bytes, 100, 4), 0xFFFFFFFFu);
    }
}

TEST(WavFileWriter, BlocksOf8192Frames)
{
    struct Case
    {
        int bits;
        unsigned long long frames;
        std::vector<unsigned long long> blocks;
    };
    const Case cases[] = {
        {16, 16384, {8192, 8192}},
        {24, 20000, {8192, 8192, 3616}},
        {32, 20000, {8192, 8192, 3616}},
        {8, 1, {1}},
        {16, 0, {}},
    };
    const auto buffer = MakeBuffer(3, 20000, kel_test::TestSignal);
    for (const Case& c : cases)
    {
        InspectedWavWriter writer("blocks.wav", 3, c.bits);
        EXPECT_TRUE(writer.WriteSamples(buffer, 0, c.frames, true));
        EXPECT_EQ(writer.blocks, c.blocks) << c.bits << " " << c.frames;
        EXPECT_EQ(writer.GetMetadata().length, c.frames);
    }
}

TEST(WavFileWriter, BufferTooSmallIsRefused)
{
    const std::string path = AudioPath("small.wav");
    auto writer = kel_test::CreateWriter(path, 48000, 2, 16);
    const auto mono = MakeBuffer(1, 100, kel_test::TestSignal);
    const auto stereo = MakeBuffer(2, 100, kel_test::TestSignal);
    struct Case
    {
        const kel::AudioBuffer<float>* buffer;
        unsigned long long start, frames;
    };
    const Case cases[] = {
        {&mono, 0, 10}, {&stereo, 0, 101}, {&stereo, 90, 11}, {&stereo, 101, 0 + 1}, {&stereo, ~0ull - 5, 10},
    };
    for (const Case& c : cases)
    {
        EXPECT_FALSE(writer->WriteSamples(*c.buffer, c.start, c.frames, false)) << c.start << " " << c.frames;
        try
        {
            writer->WriteSamples(*c.buffer, c.start, c.frames, true);
            ADD_FAILURE() << "no exception";
        }
        catch (const kel::exceptions::ErrorWritingFile& e)
        {
            EXPECT_EQ(e.GetMessage().GetStdString(), "Error writing file \"" + path + "\"");
        }
    }
    EXPECT_EQ(kel_test::ReadFileBytes(kel_test::FileBeingWritten(AudioPath(""))).size(), 104u);
    // Nothing failed in the file: the writer goes on, from any start frame.
    EXPECT_TRUE(writer->WriteSamples(stereo, 90, 10, true));
    EXPECT_TRUE(writer->Close());
    const std::string bytes = kel_test::ReadFileBytes(path);
    ASSERT_EQ(bytes.size(), 104u + 40u);
    EXPECT_EQ(static_cast<int16_t>(LittleEndianAt(bytes, 104 + 4 * 9 + 2, 2)),
              kel_test::ReferenceSample(kel_test::TestSignal(1, 99), 16));
}

TEST(WavFileWriter, FailedBlockLeavesTheEarlierFile)
{
    const std::string path = AudioPath("failing.wav");
    const auto buffer = MakeBuffer(1, 3 * 8192, kel_test::TestSignal);
    {
        auto earlier = kel_test::CreateWriter(path, 48000, 1, 8);
        ASSERT_TRUE(earlier->WriteSamples(buffer, 0, 10, true));
        ASSERT_TRUE(earlier->Close());
    }
    const std::string before = kel_test::ReadFileBytes(path);
    auto writer = kel_test::CreateWriter(path, 48000, 1, 16);
    {
        // Room for the header, the first block and half of the second.
        const kel_test::FileSizeLimit limit(104 + 2 * 8192 + 8192);
        EXPECT_FALSE(writer->WriteSamples(buffer, 0, 3 * 8192, false));
        // The header of the file being written already describes the first block.
        EXPECT_EQ(LittleEndianAt(kel_test::ReadFileBytes(kel_test::FileBeingWritten(AudioPath(""))), 100, 4),
                  2u * 8192u);
        EXPECT_THROW(writer->WriteSamples(buffer, 0, 1, true), kel::exceptions::ErrorWritingFile);
    }
    EXPECT_EQ(writer->GetMetadata().length, 8192u);
    // Refused for good, even with room again.
    EXPECT_FALSE(writer->WriteSamples(buffer, 0, 1, false));
    // Closing reports the failure with its cause; the file never takes the name.
    EXPECT_FALSE(writer->Close());
    EXPECT_EQ(writer->GetFailure().GetStdString(), "Error writing file \"" + path + "\" (File too large)");
    EXPECT_EQ(kel_test::ReadFileBytes(path), before);
    EXPECT_EQ(kel_test::FileBeingWritten(AudioPath("")), "");
}

TEST(WavFileWriter, ZeroFramesLeaveAnEmptyFile)
{
    const std::string path = AudioPath("empty.wav");
    {
        auto writer = kel_test::CreateWriter(path, 44100, 2, 24);
        EXPECT_TRUE(writer->WriteSamples(kel::AudioBuffer<float>(), 0, 0, true));
    }
    const std::string bytes = kel_test::ReadFileBytes(path);
    ASSERT_EQ(bytes.size(), 104u);
    EXPECT_EQ(LittleEndianAt(bytes, 4, 4), 96u);
    EXPECT_EQ(LittleEndianAt(bytes, 100, 4), 0u);
}
