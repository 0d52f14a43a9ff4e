/*
 * Checks, line by line, the texts that go with a measurement's audio files. The first tests print
 * one block at a time (header, analysis, sweep and host, OSC status) into a string stream. The
 * later ones save whole texts with SaveForRaw and SaveForDeconvolved, after writing the WAV file
 * whose name, size and checksum the text must carry. Sweep values and the date come from shared
 * fixtures, while values that depend on the machine are asked from the same system functions, so
 * it is their place and label that is tested. The saved files share one temporary folder, which is
 * why their names differ from test to test.
 */
#include "audiofiles/KelAudioFileWriter.h"
#include "audiofiles/KelAudioFilesMetadata.h"
#include "common/KelExceptions.h"
#include "dsp/KelAudioBuffer.h"
#include "files/KelFile.h"
#include "measurements/VornSweepMetadataTexts.h"
#include "osc/KelOscBundle.h"
#include "text/KelStringArray.h"
#include "text/KelDate.h"
#include "utils/KelApiInfos.h"
#include "utils/KelSystemInfos.h"

#include "FileSizeLimit.h"
#include "SavedFilesSupport.h"
#include "TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

using kel::File;
using kel::String;
using testing::ElementsAre;
using testing::ElementsAreArray;
using Vorn::SweepMetadataTexts;
using namespace measurement_test;

namespace
{
const std::string separation(78, '=');

// Runs the callable on a string stream and splits what it wrote, so that a block can be compared
// line by line without a file.
template <typename Print>
std::vector<std::string> printed(Print print)
{
    std::ostringstream out;
    print(out);
    return kel_test::SplitLines(out.str());
}

/** The lines that follow the first line equal to the marker. */
std::vector<std::string> linesAfter(const std::vector<std::string>& lines, const std::string& marker, size_t count)
{
    const auto at = std::find(lines.begin(), lines.end(), marker);
    // The distance to the end counts the marker itself, so it must exceed count. With the marker
    // at index 5 of 8 lines the distance is 3: two lines can follow, three cannot. A missing
    // marker or too few lines gives an empty vector, which fails the caller's matcher instead of
    // reading past the end.
    if (at == lines.end() || static_cast<size_t>(lines.end() - at) <= count)
        return {};
    return std::vector<std::string>(at + 1, at + 1 + static_cast<long>(count));
}
} // namespace

//==============================================================================
TEST(MetadataTexts, HeaderBlock)
{
    // The empty header text gives the shortest form of the block, 13 lines, which the second half
    // of the test uses as its base.
    const std::vector<std::string> lines =
        printed([](std::ostream& out) { SweepMetadataTexts::PrintHeader(out, ADate(), String("")); });
    const std::string host = kel::SystemInfos::GetHostName().GetStdString();
    EXPECT_THAT(lines,
                ElementsAre(separation, testing::HasSubstr("(vorn5.rvk~)"),
                            "build " + kel::ApiInfos::GetBuildDateNicelyFormatted().GetStdString(), "libvorn v7.1.1",
                            "Vorn v5.1.7", separation, "computer          : " + host,
                            "computer model    : " + kel::SystemInfos::GetComputerModel().GetStdString(),
                            "CPU Type          : " + kel::SystemInfos::GetCPUType().GetStdString(),
                            "OS                : " + kel::SystemInfos::GetOperatingSystemName().GetStdString(),
                            "user              : " + kel::SystemInfos::GetLogonName().GetStdString() + " (" +
                                kel::SystemInfos::GetFullUserName().GetStdString() + ")",
                            "date              : Mon - 04/05/2020 - 15h19m29s", separation));

    // A header text of two lines sits between two separation lines.
    const std::vector<std::string> withHeader = printed(
        [](std::ostream& out) { SweepMetadataTexts::PrintHeader(out, ADate(), String("room 4\nmic: omni")); });
    // Two text lines and one more separation line make the 3 extra lines. The size is asserted
    // first because the iterators below reach up to index 8.
    ASSERT_EQ(withHeader.size(), lines.size() + 3);
    EXPECT_THAT(std::vector<std::string>(withHeader.begin() + 4, withHeader.begin() + 9),
                ElementsAre("Vorn v5.1.7", separation, "room 4", "mic: omni", separation));
}

// Each cell is 12 characters wide between bars, and an odd leftover space goes to the right:
// "-3.25" has 3 spaces before it and 4 after. The padding is part of what is compared.
TEST(MetadataTexts, AnalysisRowsAreCentredCells)
{
    kel::Vector<SweepMetadataTexts::AnalysisRow> rows;
    // The time of direct sound is in samples: 480 / 48000 is 10.00 ms, and the 3.432 m expected
    // for it corresponds to 343.2 m/s.
    rows.PushBack({-3.25f, -70.5f, 67.25f, 480});
    // The values -80.125 and 68.125 are exact in binary, so they are true ties at two decimals.
    // The expected -80.13 and 68.13 require rounding away from zero, where rounding ties to even
    // would give -80.12 and 68.12. The zero delay covers the row without any distance.
    rows.PushBack({-12.0f, -80.125f, 68.125f, 0});
    const std::vector<std::string> lines =
        printed([&rows](std::ostream& out) { SweepMetadataTexts::PrintAnalysis(out, rows, 48000.0); });
    EXPECT_THAT(lines, ElementsAre("Analysis of DECONVOLVED IR(s)",
                                   " Channel #  | Peak (dB)  | Noise (dB) |  SNR (dB)  | TOD (smps) | TOD (msec) "
                                   "|OD (meters) |",
                                   "   1 / 2    |   -3.25    |   -70.50   |   67.25    |    480     |   10.00    "
                                   "|   3.432    |",
                                   "   2 / 2    |   -12.00   |   -80.13   |   68.13    |     0      |    0.00    "
                                   "|   0.000    |"));
}

TEST(MetadataTexts, SweepAndHostBlock)
{
    const std::vector<std::string> lines =
        printed([](std::ostream& out) { SweepMetadataTexts::PrintSweepAndHost(out, SomeSettings()); });
    const std::string hostVersion = kel::SystemInfos::GetMaxMspVersion().GetStdString();
    // Derived values follow from the settings: 65536 / 48000 is 1.37 s, and the total is 2 cycles
    // of 65536 + 65536 samples plus one block of 64, so 262208 samples or 5.46 s. The trailing
    // spaces after the block titles count, and an empty device name still leaves its label line.
    EXPECT_THAT(lines, ElementsAreArray(std::vector<std::string>{
                           separation,
                           "SWEEP  ",
                           "order                            : 16",
                           "type                             : logarithmic",
                           "waveform                         : sine",
                           "seq length (samples)             : 65536",
                           "seq length                       : 1.37 sec",
                           "cycles                           : 2",
                           "gain (linear)                    : 0.5",
                           "gain                             : -6.0 dB",
                           "f0 (Hz)                          : 50",
                           "f1 (Hz)                          : 20000",
                           "initial phase                    : 90",
                           "signal total length (samples)    : 262208",
                           "signal total length              : 5.46 sec",
                           "fade in (samples)                : 128",
                           "fade out (samples)               : 256",
                           "pause (samples)                  : 65536",
                           "sweep filtering                  : no",
                           "sweep inverse length (samples)   : 65536",
                           separation,
                           "MAX/MSP  ",
                           "sampling rate                    : 48 kHz",
                           "running mode                     : x64",
                           "version                          : " + hostVersion,
                           "audio driver                     : Core Audio",
                           "audio input device               : Built-in Microphone",
                           "audio output device              : ",
                           "buffersize (sigvs)               : 64",
                           "I/O vector size                  : 512",
                           "overdrive                        : on",
                           "audio interrupt                  : off",
                           "vorn internal dsp chain          : 32 bits",
                       }));
}

TEST(MetadataTexts, GainInDecibels)
{
    // Decibels are 20 log10 of the gain. 0.5 gives -6.02, shown as -6.0, and 0.123456789 gives
    // -18.17, shown as -18.2, while the exact values -20 and 0 carry no decimal. The linear value
    // keeps six significant digits.
    const struct
    {
        double gain;
        const char* linear;
        const char* decibels;
    } cases[] = {{0.5, "0.5", "-6.0 dB"}, {0.1, "0.1", "-20 dB"}, {1.0, "1", "0 dB"}, {0.123456789, "0.123457", "-18.2 dB"}};
    for (const auto& c : cases)
    {
        SweepMetadataTexts::Settings settings = SomeSettings();
        settings.gain = c.gain;
        const std::vector<std::string> lines =
            printed([&settings](std::ostream& out) { SweepMetadataTexts::PrintSweepAndHost(out, settings); });
        // Contains compares whole lines, so "0.1" cannot be satisfied by a line ending in
        // "0.123457". The gain appended to the assertion tells which case failed.
        EXPECT_THAT(lines, testing::Contains(std::string("gain (linear)                    : ") + c.linear)) << c.gain;
        EXPECT_THAT(lines, testing::Contains(std::string("gain                             : ") + c.decibels)) << c.gain;
    }
}

TEST(MetadataTexts, OscStatusBlock)
{
    kel::OscBundle state;
    state.AddNewMessage("/options/basename", String("impulse"));
    state.AddNewMessage("/options/repeat", 3);
    const std::vector<std::string> lines =
        printed([&state](std::ostream& out) { SweepMetadataTexts::PrintOscStatus(out, state); });
    // The bundle's own rendering is the reference, so this test fixes the order and the one line
    // per message, not the format of a message.
    const kel::StringArray expected = state.ToStringArray();
    // Two title lines and two messages: the block has no closing separation line, which the saved
    // files add after it.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], separation);
    EXPECT_EQ(lines[1], "OSC STATUS");
    EXPECT_EQ(lines[2], expected[0].GetStdString());
    EXPECT_EQ(lines[3], expected[1].GetStdString());
    // Both sides of the comparisons above come from the same rendering, so this makes sure that it
    // really holds the address.
    EXPECT_THAT(lines[3], testing::HasSubstr("/options/repeat"));
}

//==============================================================================
TEST(MetadataTexts, RawRecordingText)
{
    ASSERT_TRUE(kel_test::HasProgram("md5sum"));
    const std::string wav = PathIn("raw.wav");
    WriteWav(wav, Pattern(2, 4800));
    kel::OscBundle state;
    state.AddNewMessage("/options/bitdepth", 24);
    // The context takes the address of the bundle, so the bundle has to stay alive until the text
    // is saved.
    SweepMetadataTexts::Context context{String("first take"), SomeSettings(), &state};
    // The frame count differs on purpose from the 4800 frames in the WAV file: the text must
    // report the length given here, and likewise the 24 bits passed to the call, though the file
    // holds 32-bit samples. Size and checksum are those of the file.
    SweepMetadataTexts::Recording recording{48000.0, 2, 262208};

    ASSERT_TRUE(SweepMetadataTexts::SaveForRaw(File(wav.c_str()), ADate(), 24, recording, context));
    // The text lies beside the audio file, with the extension replaced by .txt.
    const std::vector<std::string> lines = kel_test::SplitLines(kel_test::ReadFileBytes(PathIn("raw.txt")));
    EXPECT_EQ(lines.front(), separation);
    EXPECT_EQ(lines.back(), separation);
    EXPECT_THAT(linesAfter(lines, "RAW MEASUREMENTS  ", 9),
                ElementsAre("file                            : " + wav,
                            "sampling rate                   : 48 kHz",
                            "channels                        : 2",
                            "bits                            : 24",
                            "length (samples)                : 262208",
                            "length                          : 5.46 sec",
                            "size                            : " +
                                File(wav.c_str()).GetHumanReadableSize().GetStdString(),
                            "MD5 checksum                    : " + Md5Sum(wav), separation));
    EXPECT_THAT(lines, testing::Contains("first take"));
    EXPECT_THAT(lines, testing::Contains("SWEEP  "));
    EXPECT_THAT(linesAfter(lines, "OSC STATUS", 2), ElementsAre(state.ToStringArray()[0].GetStdString(), separation));
}

TEST(MetadataTexts, ImpulseResponseText)
{
    const std::string wav = PathIn("ir.wav");
    // At 48 kHz, 4100 frames last 85.4 ms, which covers the form used for lengths below one
    // second. Depth, length and format are expected as the writer's metadata has them.
    const kel::AudioFilesMetadata metadata = WriteWav(wav, Pattern(2, 4100));
    kel::Vector<SweepMetadataTexts::AnalysisRow> rows;
    rows.PushBack({-3.25f, -70.5f, 67.25f, 480});
    rows.PushBack({-12.0f, -80.125f, 68.125f, 12});
    kel::OscBundle state;
    SweepMetadataTexts::Context context{String(""), SomeSettings(), &state};

    ASSERT_TRUE(SweepMetadataTexts::SaveForDeconvolved(File(wav.c_str()), ADate(), metadata, rows, context));
    const std::vector<std::string> lines = kel_test::SplitLines(kel_test::ReadFileBytes(PathIn("ir.txt")));
    // Twelve lines reach past the file block into the analysis, so the order of the two blocks is
    // checked as well.
    EXPECT_THAT(linesAfter(lines, "DECONVOLVED IR(s) ", 12),
                ElementsAre("file               : " + wav,
                            "sampling rate      : 48 kHz",
                            "channels           : 2",
                            "depth              : 32 bits",
                            "length (samples)   : 4100",
                            "length             : 85 ms",
                            "format             : " + metadata.GetFormat().GetStdString(),
                            "size               : " + File(wav.c_str()).GetHumanReadableSize().GetStdString(),
                            "MD5 checksum       : " + Md5Sum(wav), separation, "Analysis of DECONVOLVED IR(s)",
                            testing::StartsWith(" Channel #  |")));
    EXPECT_THAT(lines, testing::Contains(testing::StartsWith("   2 / 2    |")));
    // An empty bundle still prints its title, followed directly by the closing separation line.
    EXPECT_THAT(linesAfter(lines, "OSC STATUS", 1), ElementsAre(separation));
    // Header, file block, analysis, sweep and host, status: no header text, so 5 separation
    // lines in the header block and file block, 2 in the sweep block, 2 at the end.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), separation), 8);
}

TEST(MetadataTexts, UnwritableTextRaisesAndLeavesNothing)
{
    const std::string folder = PathIn("unwritable");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    measurement_test::WriteWav(folder + "/take.wav", measurement_test::Pattern(1, 10));
    measurement_test::WriteWav(folder + "/cut.wav", measurement_test::Pattern(1, 10));
    ASSERT_EQ(mkdir((folder + "/take.txt").c_str(), 0755), 0); // a folder where the text would go
    SweepMetadataTexts::Context context{String(""), SomeSettings(), nullptr};
    // Returns the exception's message for comparison. A save that raises nothing gives a text that
    // matches neither expected message, so it fails the test too.
    const auto messageOf = [&](const std::string& audio) {
        try
        {
            SweepMetadataTexts::SaveForRaw(File(audio.c_str()), ADate(), 24, SweepMetadataTexts::Recording{48000.0, 1, 10},
                                           context);
        }
        catch (const kel::Exception& e)
        {
            return e.GetMessage().GetStdString();
        }
        return std::string("no exception");
    };
    EXPECT_EQ(messageOf(folder + "/take.wav"), "\"" + folder + "/take.txt\" is a folder");

    // Cut short by the size limit: nothing of it stays, under its name or another.
    {
        // The limit lasts only for this block. The audio file was written before it, so the text
        // is what runs into the 1000 bytes.
        const kel_test::FileSizeLimit limit(1000);
        EXPECT_EQ(messageOf(folder + "/cut.wav"), "Error writing file \"" + folder + "/cut.txt\" (File too large)");
    }
    int status = -1;
    // The -A option also lists hidden names, so a leftover temporary file would show up. The
    // take.txt listed here is the folder made above.
    EXPECT_EQ(kel_test::RunProgram({"ls", "-A", folder}, &status), "cut.wav\ntake.txt\ntake.wav\n");
}
