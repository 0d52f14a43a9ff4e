#pragma once

#include "audiofiles/KelAudioFileWriter.h"
#include "audiofiles/KelChnaChunk.h"

namespace kel
{
/**
    WAV-family files (every WAV extension gets this layout): a fixed 104-byte little-endian
    header whose JUNK chunk becomes the ds64 chunk of the RF64 form, so a file that grows past
    4 GiB is rewritten in place when it is closed; interleaved integers of 8 (unsigned, offset by
    128), 16 or 24 bits, or 32-bit IEEE floats; an optional chna and axml chunk after the data.

    The fmt chunk is extensible (mask and sub-format GUID) for more than two channels and in the
    RF64 form, plain otherwise.
*/
class WavFileWriter : public AudioFileWriter
{
public:
    static constexpr uint64_t headerSize = 104;

    /** The checks and creation of AudioFileWriter::CreateWriterFor, for a WAV file. */
    static WavFileWriter* CreateWriterFor(const File& file, double sampleRate, unsigned int numChannels,
                                          int bitsPerSample, const Overwrite& overwrite);

    /** Pads, rewrites the header, appends the chunks and closes the file unless Close did. */
    ~WavFileWriter() override;

    String GetDefaultFileExtensionForThisFormat() const override { return ".wav"; }

    /**
        The axml text (zero-padded to a multiple of 4 bytes) and the chna table, written after the
        data when the file is finished; an empty text or table writes no chunk.
    */
    void SetAXmlChunk(const String& axml, const ChnaChunk& chna) override;

    /** The channel mask of the extensible format for a channel count (0 where no layout is assumed). */
    static uint32_t GetChannelMask(unsigned int numChannels) noexcept;

protected:
    WavFileWriter(const File& file, double sampleRate, unsigned int numChannels, int bitsPerSample,
                  const Overwrite& overwrite);

    bool writeSamples(const int** channels, unsigned long long numFrames) override;
    bool writeHeader() override;
    bool finishFile() override;

    /** Data of this size or more is written in the RF64 form, as is a RIFF size over 32 bits. */
    uint64_t rf64DataThreshold = uint64_t(1) << 32;

private:
    MemoryBlock axmlBlock;
    ChnaChunk chna;
};
} // namespace kel
