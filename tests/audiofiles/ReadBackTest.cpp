// Files written here are read back by readers we did not write: libsndfile, sox and scipy.

#include "audiofiles/KelWavFileWriter.h"

#include "AudioFileTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using kel_test::AudioPath;

namespace
{
constexpr unsigned long numFrames = 9000; // two blocks

struct FileCase
{
    std::string path;
    double rate;
    unsigned int channels;
    int bits;
    bool aiff;
    bool rf64 = false;

    bool isFloat() const { return bits == 32 && !aiff; }
};

/** Every width of both formats at every accepted rate, with 1 to 9 channels. */
std::vector<FileCase> allCases()
{
    const double rates[] = {4410,  8820,   11025,  22050,  32000,  44100, 48000,
                            88200, 96000, 176400, 192000, 352800, 384000};
    const unsigned int channelCounts[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::vector<FileCase> cases;
    int i = 0;
    for (bool aiff : {false, true})
        for (int bits : {8, 16, 24, 32})
            for (double rate : rates)
            {
                const std::string name = "readback" + std::to_string(i) + (aiff ? ".aiff" : ".wav");
                cases.push_back({AudioPath(name), rate, channelCounts[i % 9], bits, aiff});
                ++i;
            }
    return cases;
}

/** A WAV writer that takes the RF64 form for any data of a few bytes. */
class EarlyRF64Writer : public kel::WavFileWriter
{
public:
    EarlyRF64Writer(const std::string& path, double rate, unsigned int channels, int bits)
        : WavFileWriter(kel::File(path.c_str()), rate, channels, bits, kel::Overwrite::No)
    {
        rf64DataThreshold = 16;
        writeHeader();
    }
};

void write(const FileCase& c)
{
    const auto buffer = kel_test::MakeBuffer(c.channels, numFrames, kel_test::TestSignal);
    std::unique_ptr<kel::AudioFileWriter> writer;
    if (c.rf64)
        writer = std::make_unique<EarlyRF64Writer>(c.path, c.rate, c.channels, c.bits);
    else
        writer = kel_test::CreateWriter(c.path, c.rate, c.channels, c.bits);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(writer->WriteSamples(buffer, 0, numFrames, true));
    ASSERT_TRUE(writer->Close());
    ASSERT_EQ(writer->GetMetadata().isRF64, c.rf64);
}

/** The value a normalising reader gives for a sample: the stored integer over 2^(bits - 1). */
double normalised(const FileCase& c, float x)
{
    if (c.isFloat())
        return x;
    return std::ldexp(static_cast<double>(kel_test::ReferenceSample(x, c.bits)), 1 - c.bits);
}

std::vector<double> readDoubles(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<double> values;
    double v = 0;
    while (in.read(reinterpret_cast<char*>(&v), sizeof v))
        values.push_back(v);
    return values;
}

std::string trimmed(const std::string& text)
{
    const auto end = text.find_last_not_of(" \n");
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

class ReadBack : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        cases = allCases();
        // The RF64 form, at each width.
        for (int bits : {8, 16, 24, 32})
        {
            FileCase c{AudioPath("rf64_" + std::to_string(bits) + ".wav"), 48000, bits == 16 ? 2u : 3u, bits, false};
            c.rf64 = true;
            cases.push_back(c);
        }
        for (const FileCase& c : cases)
            write(c);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(AudioPath("")); }

    static std::vector<FileCase> cases;
};

std::vector<FileCase> ReadBack::cases;
} // namespace

TEST_F(ReadBack, LibsndfileReadsTheSameSamples)
{
    for (const FileCase& c : cases)
    {
        SCOPED_TRACE(c.path);
        SF_INFO info{};
        SNDFILE* file = sf_open(c.path.c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        EXPECT_EQ(info.samplerate, static_cast<int>(c.rate));
        EXPECT_EQ(info.channels, static_cast<int>(c.channels));
        EXPECT_EQ(info.frames, static_cast<sf_count_t>(numFrames));
        const int major = info.format & SF_FORMAT_TYPEMASK;
        if (c.aiff)
            EXPECT_EQ(major, SF_FORMAT_AIFF);
        else if (c.rf64)
            EXPECT_EQ(major, SF_FORMAT_RF64);
        else
            EXPECT_EQ(major, c.channels > 2 ? SF_FORMAT_WAVEX : SF_FORMAT_WAV);
        const int subtypes[] = {c.aiff ? SF_FORMAT_PCM_S8 : SF_FORMAT_PCM_U8, SF_FORMAT_PCM_16, SF_FORMAT_PCM_24,
                                c.aiff ? SF_FORMAT_PCM_32 : SF_FORMAT_FLOAT};
        EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, subtypes[c.bits / 8 - 1]);

        std::vector<float> samples(numFrames * c.channels + c.channels);
        EXPECT_EQ(sf_readf_float(file, samples.data(), numFrames + 1), static_cast<sf_count_t>(numFrames));
        sf_close(file);
        unsigned long mismatches = 0;
        for (unsigned long f = 0; f < numFrames; ++f)
            for (unsigned int ch = 0; ch < c.channels; ++ch)
            {
                const float expected = static_cast<float>(normalised(c, kel_test::TestSignal(ch, f)));
                if (samples[f * c.channels + ch] != expected && mismatches++ < 3)
                    ADD_FAILURE() << "frame " << f << " channel " << ch << ": " << samples[f * c.channels + ch]
                                  << " instead of " << expected;
            }
        EXPECT_EQ(mismatches, 0u);
    }
}

TEST_F(ReadBack, SndfileInfoShowsTheChunks)
{
    for (const FileCase& c : cases)
    {
        if (c.bits != 24 && !c.rf64)
            continue;
        const std::string info = kel_test::RunProgram({"sndfile-info", c.path});
        SCOPED_TRACE(c.path + "\n" + info);
        const uint64_t dataSize = numFrames * c.channels * c.bits / 8;
        const uint64_t pad = dataSize % 2;
        std::vector<std::string> expected;
        if (c.aiff)
            expected = {"FORM : " + std::to_string(dataSize + pad + 46), "COMM : 18",
                        "SSND : " + std::to_string(dataSize + 8)};
        else if (c.rf64)
            expected = {"RF64", "ds64 : 28", "Riff size : " + std::to_string(dataSize + pad + 96),
                        "Data size : " + std::to_string(dataSize), "fmt  : 40", "data : 0xFFFFFFFF"};
        else
            expected = {"RIFF : " + std::to_string(dataSize + pad + 96), c.channels > 2 ? "JUNK : 28" : "JUNK : 52",
                        c.channels > 2 ? "fmt  : 40" : "fmt  : 16", "data : " + std::to_string(dataSize)};
        expected.push_back("Frames      : " + std::to_string(numFrames));
        for (const std::string& line : expected)
            EXPECT_NE(info.find(line), std::string::npos) << line;
    }
}

TEST_F(ReadBack, SoxReadsTheSameSamples)
{
    for (const FileCase& c : cases)
    {
        SCOPED_TRACE(c.path);
        const auto info = [&](const char* option) { return trimmed(kel_test::RunProgram({"soxi", option, c.path})); };
        EXPECT_EQ(info("-r"), std::to_string(static_cast<int>(c.rate)));
        EXPECT_EQ(info("-c"), std::to_string(c.channels));
        EXPECT_EQ(info("-s"), std::to_string(numFrames));
        EXPECT_EQ(info("-b"), std::to_string(c.bits));
        EXPECT_EQ(info("-e"), c.isFloat()                  ? "Floating Point PCM"
                              : c.bits == 8 && !c.aiff ? "Unsigned Integer PCM"
                                                       : "Signed Integer PCM");

        const std::string raw = c.path + ".f64";
        int status = 0;
        kel_test::RunProgram({"sox", "-D", "-V1", c.path, "-t", "raw", "-e", "floating-point", "-b", "64", "-L", raw},
                             &status);
        ASSERT_EQ(status, 0);
        const std::vector<double> values = readDoubles(raw);
        ASSERT_EQ(values.size(), numFrames * c.channels);
        unsigned long mismatches = 0;
        for (unsigned long f = 0; f < numFrames; ++f)
            for (unsigned int ch = 0; ch < c.channels; ++ch)
            {
                const double value = values[f * c.channels + ch];
                double expected = normalised(c, kel_test::TestSignal(ch, f));
                // sox holds samples as 32-bit integers: floats are clipped to [-1, 1) and rounded.
                const double tolerance = c.isFloat() ? 1e-9 : 0.0;
                if (c.isFloat())
                    expected = std::min(1.0, std::max(-1.0, expected));
                if (std::fabs(value - expected) > tolerance && mismatches++ < 3)
                    ADD_FAILURE() << "frame " << f << " channel " << ch << ": " << value << " instead of " << expected;
            }
        EXPECT_EQ(mismatches, 0u);
    }
}

TEST_F(ReadBack, ScipyReadsTheSameWavSamples)
{
    // scipy reads the RIFF form (not RF64): 8 bits as uint8, 16 as int16, 24 as int32 with the
    // low byte 0, 32 as float32. One interpreter for every file.
    std::vector<std::string> args;
    std::vector<const FileCase*> checked;
    for (const FileCase& c : cases)
        if (!c.aiff && !c.rf64)
        {
            args.push_back(c.path);
            args.push_back(c.path + ".scipy");
            checked.push_back(&c);
        }
    const std::string script = R"(
import sys, warnings
import numpy as np
from scipy.io import wavfile
warnings.simplefilter("ignore")
for path, out in zip(sys.argv[1::2], sys.argv[2::2]):
    rate, data = wavfile.read(path)
    frames = data.shape[0]
    channels = 1 if data.ndim == 1 else data.shape[1]
    print(rate, data.dtype, frames, channels)
    np.asarray(data, dtype=np.float64).tofile(out)
)";
    int status = 0;
    const std::vector<std::string> lines = kel_test::SplitLines(kel_test::RunPython(script, args, &status));
    ASSERT_EQ(status, 0);
    ASSERT_EQ(lines.size(), checked.size());
    const char* dtypes[] = {"uint8", "int16", "int32", "float32"};
    for (size_t i = 0; i < checked.size(); ++i)
    {
        const FileCase& c = *checked[i];
        SCOPED_TRACE(c.path);
        std::ostringstream header;
        header << static_cast<int>(c.rate) << " " << dtypes[c.bits / 8 - 1] << " " << numFrames << " " << c.channels;
        EXPECT_EQ(lines[i], header.str());
        const std::vector<double> values = readDoubles(c.path + ".scipy");
        ASSERT_EQ(values.size(), numFrames * c.channels);
        unsigned long mismatches = 0;
        for (unsigned long f = 0; f < numFrames; ++f)
            for (unsigned int ch = 0; ch < c.channels; ++ch)
            {
                const float x = kel_test::TestSignal(ch, f);
                const int32_t v = kel_test::ReferenceSample(x, c.bits);
                const double expected = c.bits == 8    ? v + 128
                                        : c.bits == 24 ? v * 256.0
                                        : c.bits == 32 ? x
                                                       : v;
                if (values[f * c.channels + ch] != expected && mismatches++ < 3)
                    ADD_FAILURE() << "frame " << f << " channel " << ch << ": " << values[f * c.channels + ch]
                                  << " instead of " << expected;
            }
        EXPECT_EQ(mismatches, 0u);
    }
}
