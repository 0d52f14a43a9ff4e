#pragma once

#include "audiofiles/KelAudioFileWriter.h"

namespace kel
{
/**
    AIFF files: a 54-byte big-endian header (FORM, COMM, SSND), interleaved big-endian integers
    of 8 (signed), 16, 24 or 32 bits, and a pad byte after odd-sized data. The sample data stays
    below 0xFFF00000 bytes: the block that would reach it is refused.
*/
class AiffFileWriter : public AudioFileWriter
{
public:
    static constexpr uint64_t headerSize = 54;
    static constexpr uint64_t dataLimit = 0xFFF00000;

    /** The checks and creation of AudioFileWriter::CreateWriterFor, for an AIFF file. */
    static AiffFileWriter* CreateWriterFor(const File& file, double sampleRate, unsigned int numChannels,
                                           int bitsPerSample, const Overwrite& overwrite);

    /** Pads, rewrites the header with the final length and closes the file unless Close did. */
    ~AiffFileWriter() override;

    String GetDefaultFileExtensionForThisFormat() const override { return ".aiff"; }

protected:
    AiffFileWriter(const File& file, double sampleRate, unsigned int numChannels, int bitsPerSample,
                   const Overwrite& overwrite);

    bool writeSamples(const int** channels, unsigned long long numFrames) override;
    bool writeHeader() override;
    bool finishFile() override;
};
} // namespace kel
