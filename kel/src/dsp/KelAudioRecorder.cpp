#include "dsp/KelAudioRecorder.h"

#include "audiofiles/KelAudioFileWriter.h"
#include "common/KelException.h"
#include "common/KelLocation.h"
#include "files/KelFile.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace kel
{
AudioRecorder::AudioRecorder(unsigned int numChannels, unsigned long numSamples)
    : AudioProcessorWithOscInAudioInterrupt(numChannels, 0), buffer(numChannels, numSamples)
{
}

AudioRecorder::~AudioRecorder() = default;

void AudioRecorder::Reserve(unsigned int numChannels, unsigned long numSamples)
{
    if (!IsRecording())
        buffer.Resize(numChannels, numSamples);
}

bool AudioRecorder::SwapBuffer(AudioBuffer<float>& other)
{
    if (IsRecording())
        return false;
    buffer.SwapWith(other);
    writePosition = 0;
    // The buffer already has the channels: setNumInputs leaves it as it is.
    setNumInputsInPlace(buffer.GetNumChannels());
    return true;
}

void AudioRecorder::Record(unsigned int numChannels, unsigned long numSamples)
{
    if (IsRecording())
        return;
    if (buffer.GetNumChannels() != numChannels || buffer.GetNumSamples() != numSamples)
    {
        SetNumInputs(numChannels);
        buffer.Resize(numChannels, numSamples);
    }
    recording.store(true, std::memory_order_release);
}

void AudioRecorder::Interrupt()
{
    if (IsRecording())
        interruptRequested.store(true, std::memory_order_release);
}

void AudioRecorder::Process(AudioBufferBase<float>&, const AudioBufferBase<float>& in)
{
    if (!IsRecording())
        return;
    const unsigned long length = buffer.GetNumSamples();
    const unsigned long count = std::min<unsigned long>(length - writePosition, in.GetNumSamples());
    // Only the channels that the inputs, the inlet flags and the buffer all have: the number of
    // inputs may have changed while recording, and Reserve may have made the buffer narrower.
    const VectorBoolean& inletConnected = GetInletsActivityAnalyzer().inletConnected;
    const unsigned int numChannels = std::min(GetNumInputs(), buffer.GetNumChannels());
    for (unsigned int c = 0; c < numChannels && count > 0; ++c)
    {
        float* destination = buffer.GetWritePointer(c, writePosition);
        if (c < in.GetNumChannels() && c < inletConnected.Size() && inletConnected[c])
            std::memcpy(destination, in.GetReadPointer(c), count * sizeof(float));
        else
            std::memset(destination, 0, count * sizeof(float));
    }
    writePosition += count;

    if (interruptRequested.load(std::memory_order_acquire))
    {
        writePosition = 0;
        interruptRequested.store(false, std::memory_order_relaxed);
        recording.store(false, std::memory_order_release);
    }
    else if (writePosition >= length)
    {
        writePosition = 0;
        recording.store(false, std::memory_order_release);
        for (Listener* listener : listeners)
            listener->RecordingIsFinished(*this);
    }
}

const AudioBuffer<float>& AudioRecorder::GetRecording() const
{
    return IsRecording() ? AudioBuffer<float>::Empty() : buffer;
}

double AudioRecorder::GetNumMillisecondsRecorder() const noexcept
{
    return static_cast<double>(buffer.GetNumSamples()) * 1000.0 / GetSamplerate();
}

bool AudioRecorder::SaveAs(const File& file, unsigned int bitsDepth, const Overwrite& overwrite, String* failure)
{
    if (IsRecording())
        KEL_THROW(String("Can't save during recording."), "KelRecorder", 274);
    bool saved = false;
    try
    {
        std::unique_ptr<AudioFileWriter> writer(AudioFileWriter::CreateWriterFor(
            file, GetSamplerate(), GetNumInputs(), static_cast<int>(bitsDepth), overwrite));
        if (writer == nullptr)
            return false;
        saved = writer->WriteSamples(buffer, 0, buffer.GetNumSamples(), false);
        // The file is complete only once its header is rewritten and it is closed.
        saved = writer->Close() && saved;
        if (!saved && failure != nullptr)
            *failure = writer->GetFailure();
    }
    catch (const Exception& e)
    {
        throw Exception(e, KEL_LOCATION("KelRecorder", 269), true, false);
    }
    if (saved)
        for (Listener* listener : listeners)
            listener->FileProperlySaved(*this);
    return saved;
}

void AudioRecorder::AddListener(Listener* listener)
{
    if (listener != nullptr && !listeners.Contains(listener))
        listeners.PushBack(listener);
}

void AudioRecorder::clearState()
{
    if (IsRecording())
        return;
    buffer.Zero();
    writePosition = 0;
}

void AudioRecorder::setNumInputs(unsigned int numInputs)
{
    if (IsRecording())
        return;
    AudioProcessorWithOscInAudioInterrupt::setNumInputs(numInputs);
    buffer.Resize(numInputs, buffer.GetNumSamples());
}
} // namespace kel
