#pragma once

#include "audiofiles/KelAudioFileWriter.h"
#include "dsp/KelAudioBuffer.h"
#include "files/KelFile.h"

#include "TestSupport.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>

// Helpers shared by the audio-file tests: paths, byte decoding, test signals and the reference
// float-to-integer conversion that the readers' samples are compared with.
namespace kel_test
{
inline std::string AudioPath(const std::string& name)
{
    return TemporaryFolder() + "/audio/" + name;
}

/** The file a writer is writing in the folder (under its temporary name); empty when there is none. */
inline std::string FileBeingWritten(const std::string& folder)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().filename().string().rfind(".kel-write.", 0) == 0)
            return entry.path().string();
    return {};
}

inline std::unique_ptr<kel::AudioFileWriter> CreateWriter(const std::string& path, double rate, unsigned int channels,
                                                          int bits)
{
    return std::unique_ptr<kel::AudioFileWriter>(
        kel::AudioFileWriter::CreateWriterFor(kel::File(path.c_str()), rate, channels, bits, kel::Overwrite::Yes));
}

inline uint64_t LittleEndianAt(const std::string& bytes, size_t offset, int numBytes)
{
    uint64_t value = 0;
    for (int i = numBytes - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes.at(offset + static_cast<size_t>(i)));
    return value;
}

inline uint64_t BigEndianAt(const std::string& bytes, size_t offset, int numBytes)
{
    uint64_t value = 0;
    for (int i = 0; i < numBytes; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes.at(offset + static_cast<size_t>(i)));
    return value;
}

/** A buffer whose sample (channel, frame) is value(channel, frame). */
inline kel::AudioBuffer<float> MakeBuffer(unsigned int channels, unsigned long frames,
                                          const std::function<float(unsigned int, unsigned long)>& value)
{
    kel::AudioBuffer<float> buffer(channels, frames);
    for (unsigned int c = 0; c < channels; ++c)
        for (unsigned long f = 0; f < frames; ++f)
            buffer.GetWritePointer(c)[f] = value(c, f);
    return buffer;
}

/** A different sample for every channel and frame, mostly inside [-1, 1], now and then beyond. */
inline float TestSignal(unsigned int channel, unsigned long frame)
{
    const double phase = 0.001 * static_cast<double>(frame) * (channel + 1) + 0.37 * channel;
    return static_cast<float>(1.1 * std::sin(phase) + 0.05 * std::sin(97.0 * phase));
}

/** The integer a sample becomes: saturated at +-1, x * 2^31 rounded half to even, NaN 0. */
inline int32_t ReferenceInteger(float x)
{
    if (std::isnan(x))
        return 0;
    if (x >= 1.0f)
        return std::numeric_limits<int32_t>::max();
    if (x <= -1.0f)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(std::nearbyint(static_cast<double>(x) * 2147483648.0));
}

/** The signed value a file of the given width holds for a sample (its top bits). */
inline int32_t ReferenceSample(float x, int bits)
{
    return ReferenceInteger(x) >> (32 - bits);
}
} // namespace kel_test
