/*
 * Asks AudioFileWriter::CreateWriterFor for writers and checks its three kinds of answer: a
 * refusal with its exact text, a null result without an exception, and a writer whose header is
 * already in a file. Refusals and overwriting go through create, which turns a kel::Exception into
 * an Outcome that can be compared field by field. The test of accepted formats holds the writer
 * itself, so that it can read the metadata while the file is still being written. Where a test
 * needs an existing file, it makes the folder of AudioPath first.
 */
#include "audiofiles/KelAiffFileWriter.h"
#include "audiofiles/KelAudioFileWriter.h"
#include "audiofiles/KelWavFileWriter.h"
#include "common/KelException.h"

#include "AudioFileTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

using kel::AudioFileWriter;
using kel::File;
using kel::Overwrite;
using kel_test::AudioPath;

namespace
{
// A null writer and a thrown refusal both leave created false. The error text tells them apart: it
// stays empty when nothing was thrown.
struct Outcome
{
    bool created = false;
    std::string error;
    std::string unit;
};

Outcome create(const std::string& path, double rate, unsigned int channels, int bits, Overwrite overwrite)
{
    Outcome outcome;
    try
    {
        // The writer is destroyed at the end of the try block, so callers of create see the disk
        // as it is after the writer has gone. An exception that is not a kel::Exception passes
        // through and fails the test.
        std::unique_ptr<AudioFileWriter> writer(
            AudioFileWriter::CreateWriterFor(File(path.c_str()), rate, channels, bits, overwrite));
        outcome.created = writer != nullptr;
    }
    catch (const kel::Exception& e)
    {
        outcome.error = e.GetMessage().GetStdString();
        outcome.unit = e.GetLocation().GetFile().GetStdString();
    }
    return outcome;
}
} // namespace

TEST(AudioFileWriterCreation, RefusalsInOrder)
{
    const std::string wav = AudioPath("refused.wav");
    const std::string aiff = AudioPath("refused.aiff");
    struct Case
    {
        std::string path;
        double rate;
        int bits;
        std::string error;
    };
    // Messages show the rate with six significant digits, which can hide why it was refused:
    // 44099.99 is printed as 44100, an accepted rate, but its integer part 44099 is not. In the
    // same way 1234567.5 becomes 1.23457e+06.
    const Case cases[] = {
        {AudioPath("song.mp3"), 44100, 16,
         "MP3 encoding is not supported. Cannot write file \"" + AudioPath("song.mp3") + "\""},
        {AudioPath("song.ogg"), 44100, 16, "Cannot determine file type \"" + AudioPath("song.ogg") + "\""},
        {AudioPath("noext"), 44100, 16, "Cannot determine file type \"" + AudioPath("noext") + "\""},
        {wav, 44100, 12, "Invalid bits depth : 12"},
        {aiff, 44100, 0, "Invalid bits depth : 0"},
        // The width is checked before the rate.
        {wav, 8000, 12, "Invalid bits depth : 12"},
        {wav, 8000, 16, "Invalid samplerate : 8000"},
        {aiff, 16000, 24, "Invalid samplerate : 16000"},
        {wav, 44099.99, 16, "Invalid samplerate : 44100"},
        {wav, 1234567.5, 16, "Invalid samplerate : 1.23457e+06"},
        {wav, -44100, 16, "Invalid samplerate : -44100"},
        {aiff, std::nan(""), 16, "Invalid samplerate : nan"},
    };
    for (const Case& c : cases)
    {
        // With Overwrite::Yes a file left at the path cannot cause the refusal, so each row fails
        // for the reason it states.
        const Outcome outcome = create(c.path, c.rate, 2, c.bits, Overwrite::Yes);
        EXPECT_FALSE(outcome.created) << c.path;
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_EQ(outcome.unit, "KelAudioFileWriter");
        // A refusal must come before anything is created at the path.
        EXPECT_FALSE(std::filesystem::exists(c.path)) << c.path;
    }
}

TEST(AudioFileWriterCreation, AcceptedRatesAndWidths)
{
    // The integer part of the rate decides; 4410 and 8820 are in the table.
    const double rates[] = {4410,  8820,   11025,  22050,  32000,  44100,    48000,
                            88200, 96000, 176400, 192000, 352800, 384000, 44100.7};
    // Numbers the files through all three loops, 14 rates by 4 widths by 3 extensions, so that
    // none of the 168 writers meets the file of an earlier one.
    int i = 0;
    for (double rate : rates)
        for (int bits : {8, 16, 24, 32})
            for (const char* extension : {".wav", ".aif", ".bw64"})
            {
                const std::string path = AudioPath("accepted" + std::to_string(i++) + extension);
                std::unique_ptr<AudioFileWriter> writer(kel_test::CreateWriter(path, rate, 2, bits));
                ASSERT_NE(writer, nullptr) << path;
                // The rate is kept as given, not cut to the integer part that was looked up:
                // 44100.7 must come back as 44100.7.
                EXPECT_EQ(writer->GetMetadata().sampleRate, rate);
                EXPECT_EQ(writer->GetMetadata().bitsPerSample, static_cast<uint32_t>(bits));
                EXPECT_EQ(writer->GetMetadata().numChannels, 2u);
                EXPECT_EQ(writer->GetMetadata().formatName.GetStdString(),
                          std::string(extension) == ".aif" ? "AIFF File" : "WAV File");
                // The extension belongs to the format, not to the path: a .aif path answers .aiff,
                // and .bw64 answers .wav.
                EXPECT_EQ(writer->GetDefaultFileExtensionForThisFormat().GetStdString(),
                          std::string(extension) == ".aif" ? ".aiff" : ".wav");
                // The header is on disk at once, in the file being written.
                EXPECT_EQ(std::filesystem::file_size(kel_test::FileBeingWritten(AudioPath(""))),
                          std::string(extension) == ".aif" ? 54u : 104u);
            }
}

TEST(AudioFileWriterCreation, EmptyPathGivesNoWriterAndAnUnmakeableFolderItsReason)
{
    // An empty path is not an error: the result is null and nothing is thrown, so callers have to
    // check the pointer as well as catch.
    EXPECT_EQ(AudioFileWriter::CreateWriterFor(File(), 44100, 1, 16, Overwrite::Yes), nullptr);

    // The folder would have to be made below a plain file.
    const std::string plain = AudioPath("plain");
    std::filesystem::create_directories(AudioPath(""));
    // The temporary stream closes at the end of the statement, so the plain file is complete
    // before a folder is asked for below it.
    std::ofstream(plain) << "x";
    const Outcome outcome = create(plain + "/sub/take.wav", 44100, 1, 16, Overwrite::Yes);
    EXPECT_FALSE(outcome.created);
    // The system's reason is added in brackets at the end; without it this would read like a file
    // of an unknown format.
    EXPECT_EQ(outcome.error, "Could not open file \"" + plain + "/sub/take.wav\". Unsupported format? (Not a directory)");
}

TEST(AudioFileWriterCreation, OverwritePolicy)
{
    const std::string path = AudioPath("existing.wav");
    std::filesystem::create_directories(AudioPath(""));
    std::ofstream(path) << "old content";

    const Outcome refused = create(path, 48000, 1, 16, Overwrite::No);
    EXPECT_FALSE(refused.created);
    EXPECT_EQ(refused.error, "File already exists \"" + path + "\"");
    // Refusing must leave the existing file's bytes untouched, which the replacement below relies
    // on when it looks for the same content in the Trash.
    EXPECT_EQ(kel_test::ReadFileBytes(path), "old content");

    const Outcome replaced = create(path, 48000, 1, 16, Overwrite::Yes);
    EXPECT_TRUE(replaced.created);
    // The writer is gone by now and no audio was written, so the new file holds its header alone.
    EXPECT_EQ(std::filesystem::file_size(path), 104u);
    // The old file went to the Trash.
    const std::string trashed = kel_test::TemporaryFolder() + "/.local/share/Trash/files/existing.wav";
    EXPECT_EQ(kel_test::ReadFileBytes(trashed), "old content");
}

TEST(AudioFileWriterCreation, MakesTheFolder)
{
    // Two folder levels are missing here, so making just the last one would not be enough.
    const std::string path = AudioPath("deep/er/take.aiff");
    ASSERT_NE(kel_test::CreateWriter(path, 48000, 1, 16), nullptr);
    EXPECT_EQ(std::filesystem::file_size(path), 54u);
}
