#pragma once

#include "dsp/KelAudioBufferBase.h"

namespace kel
{
/**
    A multichannel buffer that owns its samples: all channels in one contiguous block, channel
    after channel, channel c starting at position c x samples. New samples are 0.

    Allocation failures raise kel::Exception ("out of memory", "memory re-allocation failed (...)").
    A failed Resize leaves the buffer usable: either at its old size, or empty with null channel
    pointers.
*/
template <typename T>
class AudioBuffer : public AudioBufferBase<T>
{
public:
    AudioBuffer() noexcept = default;
    /** numChannels x numSamples zeroed samples; null channel pointers when that is empty. */
    AudioBuffer(unsigned int numChannels, unsigned long numSamples);
    AudioBuffer(const AudioBuffer& other);
    AudioBuffer(AudioBuffer&& other) noexcept;
    /** Takes other's size and copies all its samples. */
    AudioBuffer& operator=(const AudioBuffer& other);
    AudioBuffer& operator=(AudioBuffer&& other) noexcept;
    ~AudioBuffer() override;

    /**
        Nothing when the size is unchanged. Otherwise the flat storage is resized: samples that
        survive keep their position in it (not their channel), new ones are 0.
    */
    void Resize(unsigned int numChannels, unsigned long numSamples) override;
    /** The reserved capacity of the storage, in MiB. */
    double GetAllocatedSizeInMB() const override;
    bool IsMemoryOwned() const override { return true; }

    /** New size; each channel keeps its first samples where old and new sizes overlap, the rest is 0. */
    void ResizeAndKeepContent(unsigned int numChannels, unsigned long numSamples);
    /** Exchanges sizes and samples with other: no allocation, no copy. */
    void SwapWith(AudioBuffer& other) noexcept;

    /** A shared buffer with no channels and no samples. */
    static const AudioBuffer& Empty();

private:
    void resizeStorage(unsigned int newNumChannels, unsigned long newNumSamples);
    void pointChannelsAtStorage() noexcept;
    void makeEmpty() noexcept;

    Vector<T> storage;
};

extern template class AudioBuffer<float>;
extern template class AudioBuffer<double>;
} // namespace kel
