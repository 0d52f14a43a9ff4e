#pragma once

#include "containers/KelVector.h"
#include "dsp/KelAudioBuffer.h"
#include "dsp/KelAudioProcessorWithOscInAudioInterrupt.h"
#include "files/KelOverwrite.h"

#include <atomic>
#include <cstdint>

namespace kel
{
class File;

/**
    Records its inputs, block by block on the audio thread, into an owned buffer of a fixed
    length, and tells its listeners when the buffer is full. The recording can then be read or
    saved as an audio file from another thread.

    Record and Interrupt are called on the audio thread (by the owner's own Process); the
    recording flag, written with release and read with acquire ordering, separates the audio
    thread's writing from the readers: while it is set, GetRecording gives an empty buffer and
    SaveAs refuses. An unconnected inlet records zeros.
*/
class AudioRecorder : public AudioProcessorWithOscInAudioInterrupt
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** The buffer is full; called on the audio thread, inside Process. */
        virtual void RecordingIsFinished(const AudioRecorder& recorder) = 0;
        /** SaveAs wrote the whole recording. */
        virtual void FileProperlySaved(const AudioRecorder&) {}
    };

    /** numChannels inputs, no output, an idle recorder with a buffer of that size. */
    AudioRecorder(unsigned int numChannels, unsigned long numSamples);
    ~AudioRecorder() override;

    /** Resizes the buffer; ignored while recording. */
    void Reserve(unsigned int numChannels, unsigned long numSamples);
    /** Unless recording, takes other as its buffer and hands its own back in other, without a
        copy, and records as many inputs as the buffer has channels, the configuration kept:
        nothing is allocated up to the inputs reserved (ReserveInputs). False while recording
        (nothing changes). */
    bool SwapBuffer(AudioBuffer<float>& other);
    /**
        Starts a recording of that size, unless one runs. A new size sets the number of inputs and
        resizes the buffer; the buffer is not cleared (a complete recording writes every sample).
    */
    void Record(unsigned int numChannels, unsigned long numSamples);
    /** Stops a running recording at the end of the next processed block; nobody is told. */
    void Interrupt();
    /** True from Record until the buffer is full or an interruption took effect. */
    bool IsRecording() const noexcept { return recording.load(std::memory_order_acquire); }

    /** Copies the block's inputs at the write position (zeros for unconnected inlets). */
    void Process(AudioBufferBase<float>& out, const AudioBufferBase<float>& in) override;

    /** The recording; a shared empty buffer while recording. */
    const AudioBuffer<float>& GetRecording() const;
    unsigned int GetNumChannels() const noexcept { return buffer.GetNumChannels(); }
    /** The length of a complete recording, not the progress of a running one. */
    unsigned long GetNumSamplesRecorded() const noexcept { return buffer.GetNumSamples(); }
    /** The length of a complete recording in ms at the processor's rate. */
    double GetNumMillisecondsRecorder() const noexcept;
    /** No bounds check. */
    const float* GetReadPointer(unsigned int channel, unsigned long offset) const noexcept
    {
        return buffer.GetReadPointer(channel, offset);
    }

    /**
        Writes the whole recording (the processor's rate, one channel per input) into a new audio
        file whose extension chooses the format; the file takes its name only once complete
        (AudioFileWriter). False for an empty path or a failed write, failure (when given) then
        receiving the writer's error with the system's reason; true tells FileProperlySaved to
        every listener. Raises "Can't save during recording." while recording, and the writer's
        own refusals.
    */
    bool SaveAs(const File& file, unsigned int bitsDepth, const Overwrite& overwrite, String* failure = nullptr);

    /** Null and duplicates are ignored; listeners are not owned. */
    void AddListener(Listener* listener);

protected:
    /** Zeroes the buffer and the write position, unless recording. */
    void clearState() override;
    /** Ignored while recording; otherwise the buffer takes n channels, keeping its length. */
    void setNumInputs(unsigned int numInputs) override;

private:
    AudioBuffer<float> buffer;
    std::atomic<bool> recording{false};
    std::atomic<bool> interruptRequested{false};
    uint64_t writePosition = 0;
    Vector<Listener*> listeners;
};
} // namespace kel
