#include "audiofiles/KelWavFileWriter.h"

#include "audiofiles/KelChunkBytes.h"
#include "audiofiles/KelSampleInterleaver.h"
#include "files/KelFileWriter.h"

#include <cstdint>
#include <cstring>

namespace kel
{
namespace
{
/** The top bytesPerSample bytes of a sample, least significant first. */
template <unsigned int bytesPerSample>
void packLittleEndian(char* out, const int* const* channels, unsigned int numChannels, unsigned long long numFrames)
{
    SampleInterleaver::Interleave<bytesPerSample>(out, channels, numChannels, numFrames, [](char* d, int sample) {
        const uint32_t value = static_cast<uint32_t>(sample);
        for (unsigned int b = 0; b < bytesPerSample; ++b)
            d[b] = static_cast<char>(value >> (32 - 8 * bytesPerSample + 8 * b));
    });
}

/** Unsigned bytes: the top byte offset by 128. */
void packUnsigned8(char* out, const int* const* channels, unsigned int numChannels, unsigned long long numFrames)
{
    SampleInterleaver::Interleave<1>(out, channels, numChannels, numFrames, [](char* d, int sample) {
        *d = static_cast<char>((static_cast<uint32_t>(sample) >> 24) + 128);
    });
}

/**
    The four bytes as they lie in memory (an integer, or a float's bits), little-endian. Read as
    bytes: a float file's channels point at floats.
*/
void pack32(char* out, const int* const* channels, unsigned int numChannels, unsigned long long numFrames)
{
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "32-bit samples are copied as they lie in memory");
    if (numChannels == 1)
    {
        std::memcpy(out, channels[0], numFrames * 4);
        return;
    }
    SampleInterleaver::Interleave<4>(out, channels, numChannels, numFrames, [](char* d, const int& sample) {
        std::memcpy(d, &sample, 4);
    });
}

/** The sub-format GUIDs' common tail, after the format number (32 bits) and 0x0000, 0x0010. */
constexpr unsigned char guidTail[8] = {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
} // namespace

WavFileWriter* WavFileWriter::CreateWriterFor(const File& file, double sampleRate, unsigned int numChannels,
                                              int bitsPerSample, const Overwrite& overwrite)
{
    checkNewFile(file, sampleRate, bitsPerSample, overwrite);
    return new WavFileWriter(file, sampleRate, numChannels, bitsPerSample, overwrite);
}

WavFileWriter::WavFileWriter(const File& file, double sampleRate, unsigned int numChannels, int bitsPerSample,
                               const Overwrite& overwrite)
    : AudioFileWriter(file, sampleRate, numChannels, bitsPerSample, "WAV File", overwrite)
{
    writeHeader();
}

WavFileWriter::~WavFileWriter()
{
    Close();
}

void WavFileWriter::SetAXmlChunk(const String& axml, const ChnaChunk& newChna)
{
    const uint64_t length = axml.GetStdString().size();
    MemoryBlock block((length + 3) / 4 * 4, true);
    block.CopyFrom(axml.GetChars(), 0, length);
    chna = newChna;
    axmlBlock = std::move(block);
}

uint32_t WavFileWriter::GetChannelMask(unsigned int numChannels) noexcept
{
    switch (numChannels)
    {
        case 2: return 0x3;
        case 5: return 0x37;
        case 6: return 0x3F;
        case 7: return 0x637;
        case 8: return 0x63F;
        default: return 0;
    }
}

bool WavFileWriter::writeHeader()
{
    const uint32_t bits = metadata.bitsPerSample;
    const uint32_t numChannels = metadata.numChannels;
    const uint32_t blockAlign = bits * numChannels / 8;
    const uint64_t dataSize = metadata.length * blockAlign;
    const uint64_t pad = dataSize % 2;
    const uint64_t axmlTotal = axmlBlock.GetSize() == 0 ? 0 : 8 + axmlBlock.GetSize();
    const uint64_t riffSize = dataSize + pad + chna.GetTotalChunkSize() + axmlTotal + 96;
    const bool rf64 = dataSize >= rf64DataThreshold || riffSize > 0xFFFFFFFF;
    const bool extensible = rf64 || numChannels > 2;
    const bool isFloat = bits == 32;
    const uint32_t rate = static_cast<uint32_t>(metadata.sampleRate);

    char header[headerSize];
    ChunkBytes bytes(header);
    bytes.Tag(rf64 ? "RF64" : "RIFF").LittleEndian(rf64 ? 0xFFFFFFFF : riffSize, 4).Tag("WAVE");
    if (rf64)
        bytes.Tag("ds64").LittleEndian(28, 4).LittleEndian(riffSize, 8).LittleEndian(dataSize, 8).Zeros(12);
    else
        bytes.Tag("JUNK").LittleEndian(extensible ? 28 : 52, 4).Zeros(extensible ? 28 : 52);
    bytes.Tag("fmt ").LittleEndian(extensible ? 40 : 16, 4);
    bytes.LittleEndian(extensible ? 0xFFFE : (isFloat ? 3 : 1), 2).LittleEndian(numChannels, 2);
    bytes.LittleEndian(rate, 4).LittleEndian(static_cast<uint64_t>(blockAlign) * rate, 4);
    bytes.LittleEndian(blockAlign, 2).LittleEndian(bits, 2);
    if (extensible)
    {
        bytes.LittleEndian(22, 2).LittleEndian(bits, 2).LittleEndian(GetChannelMask(numChannels), 4);
        bytes.LittleEndian(isFloat ? 3 : 1, 4).LittleEndian(0x0000, 2).LittleEndian(0x0010, 2);
        for (unsigned char b : guidTail)
            bytes.Byte(b);
    }
    bytes.Tag("data").LittleEndian(rf64 ? 0xFFFFFFFF : dataSize, 4);

    metadata.isRF64 = rf64;
    metadata.isFloat = isFloat;
    return fileWriter->SetPosition(headerPosition) && fileWriter->Write(header, headerSize);
}

bool WavFileWriter::writeSamples(const int** channels, unsigned long long numFrames)
{
    static const Packer packers[4] = {packUnsigned8, packLittleEndian<2>, packLittleEndian<3>, pack32};
    return packAndAppend(channels, numFrames, packers, UINT64_MAX);
}

bool WavFileWriter::finishFile()
{
    const uint64_t dataStart = headerPosition + headerSize;
    bool finished = writePadByte(headerSize);
    finished = writeHeader() && finished;
    // The chunks follow the data and its pad byte.
    if (!fileWriter->SetPosition(dataStart + bytesWritten + bytesWritten % 2))
        return false;
    if (!chna.IsEmpty())
        finished = fileWriter->Write(chna.CreateChunk()) && finished;
    if (axmlBlock.GetSize() != 0)
    {
        char chunkHeader[8];
        ChunkBytes(chunkHeader).Tag("axml").LittleEndian(axmlBlock.GetSize(), 4);
        finished = fileWriter->Write(chunkHeader, 8) && fileWriter->Write(axmlBlock) && finished;
    }
    return finished;
}
} // namespace kel
