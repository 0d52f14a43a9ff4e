#include "audiofiles/KelAudioFileWriter.h"

#include "audiofiles/KelAiffFileWriter.h"
#include "audiofiles/KelWavFileWriter.h"
#include "common/KelExceptions.h"
#include "common/KelLocation.h"
#include "dsp/KelAudioBufferBase.h"
#include "files/KelFile.h"
#include "files/KelFileWriter.h"
#include "files/KelTemporaryFile.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kel
{
namespace
{
constexpr double acceptedRates[] = {4410,  8820,   11025,  22050,  32000,  44100, 48000,
                                    88200, 96000, 176400, 192000, 352800, 384000};

/**
    x <= -1 gives INT32_MIN, x >= 1 INT32_MAX, NaN 0; any other x is x * 2^31 in single precision,
    rounded to the nearest integer, halfway cases to even.
*/
void floatsToIntegers(int* __restrict d, const float* __restrict s, unsigned int n)
{
    unsigned int i = 0;
#if defined(__SSE2__)
    // cvtps2dq rounds by the current mode (nearest, ties to even) and gives INT32_MIN for
    // anything out of range or NaN: the values of x <= -1 are right as they come out.
    const __m128 scale = _mm_set1_ps(2147483648.0f);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128i largest = _mm_set1_epi32(std::numeric_limits<int32_t>::max());
    for (; i + 4 <= n; i += 4)
    {
        const __m128 x = _mm_loadu_ps(s + i);
        const __m128i converted = _mm_cvtps_epi32(_mm_mul_ps(x, scale));
        const __m128i high = _mm_castps_si128(_mm_cmpge_ps(x, one));
        const __m128i number = _mm_castps_si128(_mm_cmpord_ps(x, x));
        const __m128i saturated = _mm_or_si128(_mm_and_si128(high, largest), _mm_andnot_si128(high, converted));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_and_si128(saturated, number));
    }
#endif
    for (; i < n; ++i)
    {
        const float x = s[i];
        if (x >= 1.0f)
            d[i] = std::numeric_limits<int32_t>::max();
        else if (x <= -1.0f)
            d[i] = std::numeric_limits<int32_t>::min();
        else if (x == x)
            d[i] = static_cast<int>(std::nearbyint(x * 2147483648.0f));
        else
            d[i] = 0;
    }
}
} // namespace

AudioFileWriter* AudioFileWriter::CreateWriterFor(const File& file, double sampleRate, unsigned int numChannels,
                                                  int bitsPerSample, const Overwrite& overwrite)
{
    if (file.GetFullPathName().IsEmpty())
        return nullptr;
    if (HasAiffExtension(file))
        return AiffFileWriter::CreateWriterFor(file, sampleRate, numChannels, bitsPerSample, overwrite);
    if (HasWavExtension(file))
        return WavFileWriter::CreateWriterFor(file, sampleRate, numChannels, bitsPerSample, overwrite);
    const String quotedPath = file.GetFullPathName().Quoted('"');
    if (HasMP3Extension(file))
        KEL_THROW(String("MP3 encoding is not supported. Cannot write file ") << quotedPath, "KelAudioFileWriter", 75);
    KEL_THROW(String("Cannot determine file type ") << quotedPath, "KelAudioFileWriter", 76);
}

void AudioFileWriter::checkNewFile(const File& file, double sampleRate, int bitsPerSample, const Overwrite& overwrite)
{
    if (bitsPerSample != 8 && bitsPerSample != 16 && bitsPerSample != 24 && bitsPerSample != 32)
        KEL_THROW(String("Invalid bits depth : ") << String(bitsPerSample), "KelAudioFileWriter", 82);
    bool rateAccepted = false;
    for (double rate : acceptedRates)
        rateAccepted = rateAccepted || std::trunc(sampleRate) == rate;
    if (!rateAccepted)
        KEL_THROW(String("Invalid samplerate : ") << String(sampleRate), "KelAudioFileWriter", 87);
    // An earlier file goes to the Trash only once the new one is complete (Close).
    if (overwrite != Overwrite::Yes && file.ExistsAsFile())
        KEL_THROW(String("File already exists ") << file.GetFullPathName().Quoted('"'), "KelAudioFileWriter", 92);
}

AudioFileWriter::AudioFileWriter(const File& file, double sampleRate, unsigned int numChannels, int bitsPerSample,
                                 const String& formatName, const Overwrite& overwritePolicy)
    : target(file), temporary(std::make_unique<TemporaryFile>(file)),
      fileWriter(std::make_unique<FileWriter>(temporary->GetFile())),
      headerPosition(static_cast<uint64_t>(fileWriter->GetPosition())), overwrite(overwritePolicy)
{
    metadata.sampleRate = sampleRate;
    metadata.bitsPerSample = static_cast<uint32_t>(bitsPerSample);
    metadata.numChannels = numChannels;
    metadata.formatName = formatName;
    channelPointers.Resize(numChannels + 1);
}

AudioFileWriter::~AudioFileWriter() = default;

const File& AudioFileWriter::GetFile() const noexcept
{
    return target;
}

void AudioFileWriter::failed(int errorNumber)
{
    if (failure.IsEmpty())
        failure = exceptions::ErrorWritingFileMessage(GetFile().GetFullPathName())
                  << exceptions::SystemReason(errorNumber != 0 ? errorNumber : EIO);
}

void AudioFileWriter::SetAXmlChunk(const String&, const ChnaChunk&) {}

bool AudioFileWriter::WriteSamples(const AudioBufferBase<float>& buffer, unsigned long long startFrame,
                                   unsigned long long numFrames, bool throwOnError)
{
    if (numFrames == 0)
        return true;
    const bool bufferHoldsFrames = buffer.GetNumChannels() >= metadata.numChannels &&
                                   startFrame <= buffer.GetNumSamples() &&
                                   numFrames <= buffer.GetNumSamples() - startFrame;
    const bool written = bufferHoldsFrames && writeBlocks(buffer, startFrame, numFrames);
    if (!written && throwOnError)
    {
        // A buffer too small for the frames is no failure of the system: it has no reason to give.
        if (!bufferHoldsFrames)
            throw exceptions::ErrorWritingFile(GetFile(), KEL_LOCATION("KelAudioFileWriter", 123));
        throw exceptions::ErrorWritingFile(GetFile(), fileWriter->GetLastError(), KEL_LOCATION("KelAudioFileWriter", 123));
    }
    return written;
}

bool AudioFileWriter::writeBlocks(const AudioBufferBase<float>& buffer, unsigned long long startFrame,
                                  unsigned long long numFrames)
{
    const unsigned int numChannels = metadata.numChannels;
    if (!metadata.isFloat && integerBuffer.Size() < static_cast<unsigned long>(numChannels) * blockSize)
        integerBuffer.Resize(static_cast<unsigned long>(numChannels) * blockSize);

    bool written = true;
    for (unsigned long long done = 0; done < numFrames;)
    {
        const unsigned int count = numFrames - done < blockSize ? static_cast<unsigned int>(numFrames - done) : blockSize;
        const unsigned long first = static_cast<unsigned long>(startFrame + done);
        for (unsigned int c = 0; c < numChannels; ++c)
        {
            const float* samples = buffer.GetReadPointer(c, first);
            if (metadata.isFloat)
            {
                // The float bits go to the file as they are.
                channelPointers[c] = reinterpret_cast<const int*>(samples);
            }
            else
            {
                int* converted = integerBuffer.Data() + static_cast<unsigned long>(c) * blockSize;
                floatsToIntegers(converted, samples, count);
                channelPointers[c] = converted;
            }
        }
        written = writeSamples(channelPointers.Data(), count) && written;
        done += count;
    }
    return written;
}

bool AudioFileWriter::packAndAppend(const int** channels, unsigned long long numFrames, const Packer (&packers)[4],
                                    uint64_t dataLimit)
{
    if (writeFailed)
        return false;
    const unsigned int numChannels = metadata.numChannels;
    const uint64_t numBytes = numFrames * numChannels * metadata.bitsPerSample / 8;
    byteBuffer.EnsureSize(numBytes, false);
    packers[metadata.bitsPerSample / 8 - 1](byteBuffer.GetData(), channels, numChannels, numFrames);
    const bool fits = bytesWritten + numBytes < dataLimit;
    if (fits && fileWriter->Write(byteBuffer.GetData(), numBytes))
    {
        bytesWritten += numBytes;
        metadata.length += numFrames;
        return true;
    }
    failed(fits ? fileWriter->GetLastError() : EFBIG);
    writeHeader();
    writeFailed = true;
    return false;
}

bool AudioFileWriter::writePadByte(uint64_t headerSize)
{
    if (bytesWritten % 2 == 0)
        return true;
    return fileWriter->SetPosition(headerPosition + headerSize + bytesWritten) && fileWriter->WriteByte(0);
}

bool AudioFileWriter::Close()
{
    if (closed)
        return closedProperly;
    closed = true;
    bool finished = false;
    try
    {
        finished = finishFile();
    }
    catch (...)
    {
        // A failure while finishing (an allocation) leaves the file as it is; it is still closed.
    }
    if (!finished)
        failed(fileWriter->GetLastError());
    const bool fileClosed = fileWriter->Close();
    if (!fileClosed)
        failed(fileWriter->GetLastError());
    if (finished && fileClosed && !writeFailed)
    {
        try
        {
            temporary->OverwriteTargetFileWithTemporary(overwrite);
            closedProperly = true;
        }
        catch (const Exception& e)
        {
            failure = e.GetMessage();
        }
    }
    // What failed goes at once: nothing of it stays beside the target.
    if (!closedProperly)
        temporary.reset();
    return closedProperly;
}
} // namespace kel
