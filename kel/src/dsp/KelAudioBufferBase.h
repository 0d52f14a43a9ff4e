#pragma once

#include "containers/KelVector.h"

namespace kel
{
/**
    A multichannel block of samples seen through one pointer per channel: sample s of channel c
    is GetWritePointer(c)[s]. The table always has one entry per channel; an entry is null where
    nothing is assigned.

    The base resizes only its counts and its table; whether the samples belong to the buffer is
    the subclass's answer (AudioBuffer owns them in one block, AudioBufferReference does not).
    No locking: one thread uses a buffer at a time. Defined for float and double.
*/
template <typename T>
class AudioBufferBase
{
public:
    virtual ~AudioBufferBase();

    /** Sets the counts; new table entries are null, kept ones keep their pointers. */
    virtual void Resize(unsigned int numChannels, unsigned long numSamples);
    /** Resize(numChannels, current length) when the count differs. */
    virtual void SetNumChannels(unsigned int numChannels);
    /** Resize(current channels, numSamples) when the length differs. */
    virtual void SetNumSamples(unsigned long numSamples);
    /** Room in the pointer table for this many channels: a later change of the count up to it
        allocates no table (the samples are the subclass's). */
    void ReserveChannels(unsigned int maxNumChannels) { channels.Reserve(maxNumChannels); }
    /** The size of the sample memory this buffer holds: 0 when it holds none. */
    virtual double GetAllocatedSizeInMB() const;
    virtual bool IsMemoryOwned() const = 0;

    /** Every sample of every channel set to 0: one fill when the channels lie end to end. */
    void Zero();

    /**
        True when the channels can be treated as one run of channels x samples values: the memory
        is owned, there are fewer than two channels or no samples, or each channel pointer lies
        exactly one channel length after the previous one.
    */
    bool AreChannelsContiguous() const noexcept;

    unsigned int GetNumChannels() const noexcept { return numChannels; }
    unsigned long GetNumSamples() const noexcept { return numSamples; }

    /** No bounds check: channel must be below the channel count. */
    T* GetWritePointer(unsigned int channel, unsigned long offset = 0) noexcept
    {
        return channels[channel] + offset;
    }
    const T* GetReadPointer(unsigned int channel, unsigned long offset = 0) const noexcept
    {
        return channels[channel] + offset;
    }
    T* const* GetArrayOfWritePointers() noexcept { return channels.Data(); }
    const T* const* GetArrayOfReadPointers() const noexcept { return channels.Data(); }

protected:
    AudioBufferBase() noexcept = default;
    AudioBufferBase(const AudioBufferBase&) = default;
    AudioBufferBase& operator=(const AudioBufferBase&) = default;

    /** The base's resizing, without the virtual dispatch. */
    void resizeTable(unsigned int newNumChannels, unsigned long newNumSamples);

    unsigned int numChannels = 0;
    unsigned long numSamples = 0;
    Vector<T*> channels;
};

extern template class AudioBufferBase<float>;
extern template class AudioBufferBase<double>;
} // namespace kel
