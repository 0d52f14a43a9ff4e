#include "dsp/KelAudioBuffer.h"

#include "common/KelExceptions.h"
#include "common/KelLocation.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace kel
{
template <typename T>
AudioBuffer<T>::AudioBuffer(unsigned int numChannels, unsigned long numSamples)
{
    resizeStorage(numChannels, numSamples);
}

template <typename T>
AudioBuffer<T>::AudioBuffer(const AudioBuffer& other) : AudioBufferBase<T>()
{
    resizeStorage(other.numChannels, other.numSamples);
    std::copy(other.storage.begin(), other.storage.end(), storage.begin());
}

template <typename T>
AudioBuffer<T>::AudioBuffer(AudioBuffer&& other) noexcept
{
    *this = std::move(other);
}

template <typename T>
AudioBuffer<T>& AudioBuffer<T>::operator=(const AudioBuffer& other)
{
    if (this != &other)
    {
        Resize(other.numChannels, other.numSamples);
        std::copy(other.storage.begin(), other.storage.end(), storage.begin());
    }
    return *this;
}

template <typename T>
AudioBuffer<T>& AudioBuffer<T>::operator=(AudioBuffer&& other) noexcept
{
    SwapWith(other);
    return *this;
}

template <typename T>
void AudioBuffer<T>::SwapWith(AudioBuffer& other) noexcept
{
    // The channel pointers travel with the storage they point into.
    std::swap(this->numChannels, other.numChannels);
    std::swap(this->numSamples, other.numSamples);
    this->channels.SwapWith(other.channels);
    storage.SwapWith(other.storage);
}

template <typename T>
AudioBuffer<T>::~AudioBuffer() = default;

template <typename T>
void AudioBuffer<T>::Resize(unsigned int newNumChannels, unsigned long newNumSamples)
{
    if (newNumChannels == this->numChannels && newNumSamples == this->numSamples)
        return;
    try
    {
        resizeStorage(newNumChannels, newNumSamples);
    }
    catch (const Exception& e)
    {
        throw Exception(e, KEL_LOCATION("KelAudioBufferImplementation", 1796), true, false);
    }
    catch (const std::exception& e)
    {
        throw Exception(e, KEL_LOCATION("KelAudioBufferImplementation", 1797), true, false);
    }
    catch (...)
    {
        throw exceptions::Unknown(KEL_LOCATION("KelAudioBufferImplementation", 1798));
    }
}

template <typename T>
void AudioBuffer<T>::resizeStorage(unsigned int newNumChannels, unsigned long newNumSamples)
{
    const bool overflows =
        newNumSamples != 0 && newNumChannels > std::numeric_limits<unsigned long>::max() / newNumSamples;
    const unsigned long count = overflows ? 0 : static_cast<unsigned long>(newNumChannels) * newNumSamples;
    if (!overflows)
    {
        // Fails without a change: the buffer keeps its old size.
        storage.Resize(count);
        try
        {
            this->resizeTable(newNumChannels, newNumSamples);
        }
        catch (...)
        {
            makeEmpty();
            throw;
        }
        pointChannelsAtStorage();
        if (count == 0 || storage.Size() == count)
            return;
        makeEmpty();
    }
    KEL_THROW(String("memory re-allocation failed (numChannels = ") << String(newNumChannels) << ", numSamples = "
                                                                        << String(newNumSamples) << ")",
              "KelAudioBufferImplementation", 1790);
}

template <typename T>
void AudioBuffer<T>::pointChannelsAtStorage() noexcept
{
    T* const first = storage.IsEmpty() ? nullptr : storage.Data();
    for (unsigned int c = 0; c < this->numChannels; ++c)
        this->channels[c] = first != nullptr ? first + static_cast<unsigned long>(c) * this->numSamples : nullptr;
}

template <typename T>
void AudioBuffer<T>::makeEmpty() noexcept
{
    Vector<T>().SwapWith(storage);
    this->numSamples = 0;
    pointChannelsAtStorage();
}

template <typename T>
double AudioBuffer<T>::GetAllocatedSizeInMB() const
{
    return static_cast<double>(storage.Capacity()) * static_cast<double>(sizeof(T)) / 1048576.0;
}

template <typename T>
void AudioBuffer<T>::ResizeAndKeepContent(unsigned int newNumChannels, unsigned long newNumSamples)
{
    if (newNumChannels == this->numChannels && newNumSamples == this->numSamples)
        return;
    AudioBuffer<T> resized(newNumChannels, newNumSamples);
    const unsigned int keptChannels = std::min(newNumChannels, this->numChannels);
    const unsigned long keptSamples = std::min(newNumSamples, this->numSamples);
    if (keptSamples > 0)
        for (unsigned int c = 0; c < keptChannels; ++c)
            std::copy(this->GetReadPointer(c), this->GetReadPointer(c) + keptSamples, resized.GetWritePointer(c));
    *this = resized;
}

template <typename T>
const AudioBuffer<T>& AudioBuffer<T>::Empty()
{
    static const AudioBuffer<T> empty;
    return empty;
}

template class AudioBuffer<float>;
template class AudioBuffer<double>;
} // namespace kel
