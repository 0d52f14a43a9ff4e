#pragma once

#include "TestSupport.h"

#include "audiofiles/KelAudioFileWriter.h"
#include "audiofiles/KelAudioFilesMetadata.h"
#include "dsp/KelAudioBuffer.h"
#include "files/KelFile.h"
#include "measurements/VornSweepMetadataTexts.h"
#include "text/KelDate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// What the tests of the measurement's files share: paths, audio files, a date, settings and md5sum.
namespace measurement_test
{
/** A path in the process's fresh temporary folder. */
inline std::string PathIn(const std::string& name)
{
    return kel_test::TemporaryFolder() + "/" + name;
}

/** 4 May 2020 15:19:29 UTC (the tests run with TZ=UTC). */
inline kel::Date ADate()
{
    return kel::Date(1588605569000LL);
}

/** The 32 hexadecimal digits md5sum prints for the file. */
inline std::string Md5Sum(const std::string& path)
{
    int status = -1;
    const std::string out = kel_test::RunProgram({"md5sum", path}, &status);
    EXPECT_EQ(status, 0) << path;
    return out.substr(0, 32);
}

/** A new 32-bit WAV file of the channels (equal lengths) at the rate; the writer's metadata. */
inline kel::AudioFilesMetadata WriteWav(const std::string& path, const std::vector<std::vector<float>>& channels,
                                        double rate = 48000.0)
{
    const auto numFrames = static_cast<unsigned long>(channels[0].size());
    kel::AudioBuffer<float> buffer(static_cast<unsigned int>(channels.size()), numFrames);
    for (unsigned int c = 0; c < channels.size(); ++c)
        for (unsigned long s = 0; s < numFrames; ++s)
            buffer.GetWritePointer(c)[s] = channels[c][s];
    std::unique_ptr<kel::AudioFileWriter> writer(kel::AudioFileWriter::CreateWriterFor(
        kel::File(path.c_str()), rate, static_cast<unsigned int>(channels.size()), 32, kel::Overwrite::No));
    EXPECT_NE(writer, nullptr) << path;
    if (writer == nullptr)
        return {};
    EXPECT_TRUE(writer->WriteSamples(buffer, 0, numFrames, true));
    const kel::AudioFilesMetadata metadata = writer->GetMetadata();
    EXPECT_TRUE(writer->Close());
    return metadata;
}

/** numChannels channels of n frames of a short repeating pattern. */
inline std::vector<std::vector<float>> Pattern(unsigned int numChannels, unsigned long n)
{
    std::vector<std::vector<float>> channels(numChannels, std::vector<float>(n));
    for (unsigned int c = 0; c < numChannels; ++c)
        for (unsigned long s = 0; s < n; ++s)
            channels[c][s] = 0.25f * static_cast<float>((s + c) % 7) - 0.75f;
    return channels;
}

/** Order 16, L = P = 65536, two cycles of a logarithmic sine sweep at 48 kHz in blocks of 64. */
inline Vorn::SweepMetadataTexts::Settings SomeSettings()
{
    Vorn::SweepMetadataTexts::Settings settings;
    settings.order = 16;
    settings.lawName = "logarithmic";
    settings.sine = true;
    settings.length = 65536;
    settings.pause = 65536;
    settings.cycles = 2;
    settings.gain = 0.5;
    settings.f0 = 50.0;
    settings.f1 = 20000.0;
    settings.phi = 90.0;
    settings.fadeIn = 128;
    settings.fadeOut = 256;
    settings.filtering = false;
    settings.samplerate = 48000.0;
    settings.blockSize = 64;
    settings.extraSamples = 0;
    settings.driver.driver = "Core Audio";
    settings.driver.input = "Built-in Microphone";
    settings.driver.output = "";
    settings.driver.iovs = 512;
    settings.driver.overdrive = true;
    settings.driver.interrupt = false;
    return settings;
}
} // namespace measurement_test
