#pragma once

#include "audiofiles/KelAudioFilesManager.h"
#include "audiofiles/KelAudioFilesMetadata.h"
#include "containers/KelVector.h"
#include "files/KelFile.h"
#include "files/KelOverwrite.h"
#include "memory/KelMemoryBlock.h"
#include "text/KelString.h"

#include <cstdint>
#include <memory>

namespace kel
{
class ChnaChunk;
class File;
class FileWriter;
class TemporaryFile;
template <typename T>
class AudioBufferBase;

/**
    Writes multichannel float samples into a new PCM audio file (AIFF, or the WAV family).

    The factory picks the format from the extension, checks width, rate and the overwrite policy
    and writes a provisional header at once. The file is written under a temporary name beside
    the target (kel::TemporaryFile) and takes the target's name only once it is complete: Close
    (or the destructor) rewrites the header with the final length, flushes and closes it, then
    puts it in place, an earlier file going to the Trash. A file that failed anywhere never
    reaches the target's name, and an earlier file there stays as it was. Samples are converted
    to 32-bit integers here, in blocks of 8192 frames, and each format keeps the top bits it
    stores. A writer is used by one thread at a time.
*/
class AudioFileWriter : public AudioFilesManager
{
public:
    /** Frames converted and written per block. */
    static constexpr unsigned int blockSize = 8192;

    /**
        A new writer (the caller deletes it), or null for an empty path. Raises for an extension
        that is neither AIFF nor WAV (MP3 with its own text), a width other than 8, 16, 24 or 32,
        a rate whose integer part is not one of the accepted rates, an existing file that may not
        be replaced, and (with the system's reason) a folder that cannot be made or a file that
        cannot be created; nothing is written then.
    */
    static AudioFileWriter* CreateWriterFor(const File& file, double sampleRate, unsigned int numChannels,
                                            int bitsPerSample, const Overwrite& overwrite);

    /** The format finishes the file unless Close did; then the file is closed. */
    ~AudioFileWriter() override;

    AudioFileWriter(const AudioFileWriter&) = delete;
    AudioFileWriter& operator=(const AudioFileWriter&) = delete;

    /** Chunks appended after the samples when the file is finished; only the WAV writer has them. */
    virtual void SetAXmlChunk(const String& axml, const ChnaChunk& chna);

    /**
        Appends numFrames frames of the first channels of the buffer (as many as the file has),
        from frame startFrame. Integer formats take x <= -1 as the smallest and x >= 1 as the
        largest integer, other values x 2^31 rounded half to even, NaN as 0; 32-bit WAV files take
        the float bits unchanged. False when the buffer is too small or a block failed (every
        later block is then refused); with throwOnError raises ErrorWritingFile (with the
        system's reason) instead.
    */
    bool WriteSamples(const AudioBufferBase<float>& buffer, unsigned long long startFrame,
                      unsigned long long numFrames, bool throwOnError);

    /**
        Finishes the file (pad byte, final header, the format's trailing chunks), flushes and
        closes it and puts it under the target's name. True when all that succeeded and no
        block had failed; otherwise the temporary file is removed and GetFailure tells why.
        Later calls give the same answer.
    */
    bool Close();

    /** The error of the first failure (a block, finishing, putting the file in place), naming
        the file with the system's reason; empty while nothing failed. */
    const String& GetFailure() const noexcept { return failure; }

    const AudioFilesMetadata& GetMetadata() const noexcept { return metadata; }
    /** The file the writer makes (the target, not the temporary file). */
    const File& GetFile() const noexcept;

protected:
    /** Opens the temporary file beside the target (raising with the reason when it or its
        folder cannot be made) and fills the metadata. */
    AudioFileWriter(const File& file, double sampleRate, unsigned int numChannels, int bitsPerSample,
                    const String& formatName, const Overwrite& overwrite);

    /** The factory's checks, in order: width, rate, overwrite policy (nothing is moved yet). */
    static void checkNewFile(const File& file, double sampleRate, int bitsPerSample, const Overwrite& overwrite);

    /** Packs numFrames frames (one pointer per channel) into the format's bytes and appends them. */
    virtual bool writeSamples(const int** channels, unsigned long long numFrames) = 0;
    /** Writes or rewrites the header at the header position. */
    virtual bool writeHeader() = 0;
    /** The format's closing steps before the file is closed. */
    virtual bool finishFile() = 0;

    /** Packs numFrames frames of planar integers (or a float file's floats) into interleaved bytes. */
    using Packer = void (*)(char* out, const int* const* channels, unsigned int numChannels,
                            unsigned long long numFrames);

    /**
        The body of writeSamples: refused once a block failed; otherwise the block is packed by
        the packer of the file's width (8, 16, 24, 32 bits) and appended when the sample data
        stays below dataLimit bytes. A refused or failed block rewrites the header and makes
        every later block refused.
    */
    bool packAndAppend(const int** channels, unsigned long long numFrames, const Packer (&packers)[4],
                       uint64_t dataLimit);
    /** A zero byte after the data when its size is odd. */
    bool writePadByte(uint64_t headerSize);

    AudioFilesMetadata metadata;
    File target;
    /** Goes after the file writer has closed the file: removes it unless it took the target's name. */
    std::unique_ptr<TemporaryFile> temporary;
    std::unique_ptr<FileWriter> fileWriter;
    /** Where the header begins: the file's position when the writer was made (0 for a new file). */
    uint64_t headerPosition = 0;
    /** Sample-data bytes written so far (headers and pad not counted). */
    uint64_t bytesWritten = 0;
    bool writeFailed = false;
    /** Packed bytes of the current block; grows to the largest block. */
    MemoryBlock byteBuffer;

private:
    bool writeBlocks(const AudioBufferBase<float>& buffer, unsigned long long startFrame,
                     unsigned long long numFrames);

    /** Keeps the first failure's error for GetFailure. */
    void failed(int errorNumber);

    Vector<const int*> channelPointers;
    Vector<int> integerBuffer;
    Overwrite overwrite;
    String failure;
    bool closed = false;
    bool closedProperly = false;
};
} // namespace kel
