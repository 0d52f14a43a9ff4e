#include "audiofiles/KelAiffFileWriter.h"

#include "audiofiles/KelChunkBytes.h"
#include "audiofiles/KelSampleInterleaver.h"
#include "files/KelFileWriter.h"


namespace kel
{
namespace
{
/** The top bytesPerSample bytes of a sample, most significant first (8 bits: a signed byte). */
template <unsigned int bytesPerSample>
void packBigEndian(char* out, const int* const* channels, unsigned int numChannels, unsigned long long numFrames)
{
    SampleInterleaver::Interleave<bytesPerSample>(out, channels, numChannels, numFrames, [](char* d, int sample) {
        const uint32_t value = static_cast<uint32_t>(sample);
        for (unsigned int b = 0; b < bytesPerSample; ++b)
            d[b] = static_cast<char>(value >> (24 - 8 * b));
    });
}

/** The rate's integer part r as an 80-bit extended number: exponent 16383 + the index of r's
    highest bit, then r shifted up to the top of 32 bits, then 32 zero bits. */
void putExtendedSampleRate(ChunkBytes& bytes, double sampleRate)
{
    const uint32_t rate = sampleRate >= 1.0 && sampleRate < 4294967296.0 ? static_cast<uint32_t>(sampleRate) : 0;
    if (rate == 0)
    {
        bytes.Zeros(10);
        return;
    }
    const int highestBit = 31 - __builtin_clz(rate);
    bytes.BigEndian(static_cast<uint64_t>(16383 + highestBit), 2)
        .BigEndian(static_cast<uint64_t>(rate) << (31 - highestBit), 4)
        .Zeros(4);
}
} // namespace

AiffFileWriter* AiffFileWriter::CreateWriterFor(const File& file, double sampleRate, unsigned int numChannels,
                                                int bitsPerSample, const Overwrite& overwrite)
{
    checkNewFile(file, sampleRate, bitsPerSample, overwrite);
    return new AiffFileWriter(file, sampleRate, numChannels, bitsPerSample, overwrite);
}

AiffFileWriter::AiffFileWriter(const File& file, double sampleRate, unsigned int numChannels, int bitsPerSample,
                               const Overwrite& overwrite)
    : AudioFileWriter(file, sampleRate, numChannels, bitsPerSample, "AIFF File", overwrite)
{
    writeHeader();
}

AiffFileWriter::~AiffFileWriter()
{
    Close();
}

bool AiffFileWriter::writeHeader()
{
    const uint32_t dataSize = metadata.bitsPerSample * metadata.numChannels / 8 * static_cast<uint32_t>(metadata.length);
    const uint32_t pad = dataSize % 2;
    char header[headerSize];
    ChunkBytes bytes(header);
    bytes.Tag("FORM").BigEndian(dataSize + pad + 46, 4).Tag("AIFF");
    bytes.Tag("COMM").BigEndian(18, 4).BigEndian(metadata.numChannels, 2).BigEndian(metadata.length, 4);
    bytes.BigEndian(metadata.bitsPerSample, 2);
    putExtendedSampleRate(bytes, metadata.sampleRate);
    bytes.Tag("SSND").BigEndian(dataSize + 8, 4).BigEndian(0, 4).BigEndian(0, 4);
    return fileWriter->SetPosition(headerPosition) && fileWriter->Write(header, headerSize);
}

bool AiffFileWriter::writeSamples(const int** channels, unsigned long long numFrames)
{
    static const Packer packers[4] = {packBigEndian<1>, packBigEndian<2>, packBigEndian<3>, packBigEndian<4>};
    return packAndAppend(channels, numFrames, packers, dataLimit);
}

bool AiffFileWriter::finishFile()
{
    const bool padded = writePadByte(headerSize);
    return writeHeader() && padded;
}
} // namespace kel
