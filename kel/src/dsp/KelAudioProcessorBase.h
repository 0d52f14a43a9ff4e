#pragma once

#include "containers/KelVector.h"
#include "dsp/KelAudioBuffer.h"
#include "dsp/KelAudioBufferReference.h"
#include "text/KelString.h"
#include "text/KelStringArray.h"

#include <cstdint>

namespace kel
{
/** How the host wires a side of a processor. */
enum class PatchCordType : int32_t
{
    oneCordPerChannel = 0,
    multichannel = 1
};

/**
    The root of every signal processor: channel counts, sample rate, maximum block size, the mute
    and bypass switches, sub-processors that follow its configuration, and latency listeners.

    Perform decides per block what happens: outputs zeroed (muted, or none of its outlets
    connected), inputs copied (bypassed), or Process under a denormal guard. The double-precision
    Perform converts the host's channels to and from single precision around it.

    The public setters keep the books and call the lower-case virtual hooks that subclasses
    override; without force, setting the current value does nothing. Configuration runs on the
    host's main thread while its audio is stopped; Perform on the audio thread, without locks and,
    at a steady block size, without allocation.
*/
class AudioProcessorBase
{
public:
    /** Told when a processor's latency may have changed; it asks GetLatencyInSamples itself. */
    class LatencyListener
    {
    public:
        virtual ~LatencyListener() = default;
        virtual void LatencyChanged(const AudioProcessorBase& processor) = 0;
    };

    /** At most 65536 inputs and 65536 outputs; more raises kel::Exception. */
    AudioProcessorBase(unsigned int numInputs, unsigned int numOutputs);
    /** Sub-processors and listeners are not deleted. */
    virtual ~AudioProcessorBase();

    AudioProcessorBase(const AudioProcessorBase&) = delete;
    AudioProcessorBase& operator=(const AudioProcessorBase&) = delete;

    //==============================================================================
    virtual void Process(AudioBufferBase<float>& out, const AudioBufferBase<float>& in) = 0;
    /** Zeroes out. */
    virtual void ProcessAdding(AudioBufferBase<float>& out, const AudioBufferBase<float>& in);
    /** Input i to output i for the channels both have; the other outputs zeroed. */
    virtual void Bypass(AudioBufferBase<float>& out, const AudioBufferBase<float>& in);
    virtual void Bypass(AudioBufferBase<double>& out, const AudioBufferBase<double>& in);
    virtual void Mute(AudioBufferBase<float>& buffer);
    virtual void Mute(AudioBufferBase<double>& buffer);
    virtual bool SupportsInplaceProcessing() const;
    /** "input #2"; with one multichannel cord "input (2 channels)"; empty past the inputs. */
    virtual String GetInletDescription(int index, const PatchCordType& type) const;
    /** "output #2", "output (2 channels)"; "dumpout" past the outputs. */
    virtual String GetOutletDescription(int index, const PatchCordType& type) const;
    /** Extra status lines; none here. */
    virtual StringArray GetTextInfos() const;

    //==============================================================================
    /** force true: the host prepares its audio. A rate not above 0 means 44100, a block size
        of 0 means 512; Clear runs whenever the call is not a no-op. */
    void Configure(double samplerate, unsigned int maxBlockSize, bool force);
    /** Clamped to [minSamplerate, maxSamplerate]; sub-processors first, then setSamplerate.
        NaN is ignored. */
    void SetSamplerate(double samplerate, bool force);
    static constexpr double minSamplerate = 8000.0;
    static constexpr double maxSamplerate = 384000.0;
    /** setMaxBlockSize first, then the sub-processors. */
    void SetMaxBlockSize(unsigned int maxBlockSize, bool force);
    /** clearState, then Clear of every sub-processor. */
    void Clear();
    /** Re-applies the configuration with force when the count changes. */
    void SetNumInputs(unsigned int numInputs);
    /** Room in the per-input tables for up to maxNumInputs inputs, so that a later count up to
        it only sets their sizes (setNumInputsInPlace). */
    void ReserveInputs(unsigned int maxNumInputs);

    unsigned int GetNumInputs() const noexcept { return numInputs; }
    unsigned int GetNumOutputs() const noexcept { return numOutputs; }
    double GetSamplerate() const noexcept { return samplerate; }
    /** The rate last asked for (the host's), before the clamp; the default's until one is. */
    double GetAskedSamplerate() const noexcept { return askedSamplerate; }
    double GetPreviousSamplerate() const noexcept { return previousSamplerate; }
    double GetNyquist() const noexcept { return samplerate * 0.5; }
    unsigned int GetMaxBlockSize() const noexcept { return maxBlockSize; }
    bool IsMuted() const noexcept { return muted; }
    bool IsBypassed() const noexcept { return bypassed; }

    /** 0 while muted or bypassed. */
    unsigned int GetLatencyInSamples() const;

    /** Appended once (not owned); its rate and block size are imposed and it is cleared, and it
        receives the console listeners this processor has now when both are console notifiers. */
    void addSubProcessor(AudioProcessorBase* processor);
    void addSubProcessor(AudioProcessorBase& processor) { addSubProcessor(&processor); }

    /** Null and duplicates are ignored. */
    void AddLatencyListener(LatencyListener* listener);
    void RemoveLatencyListener(LatencyListener* listener);

    //==============================================================================
    /** One block: enterAudioCallback, aboutToProcess, then mute, bypass or Process. */
    void Perform(AudioBufferBase<float>& out, const AudioBufferBase<float>& in);
    /** One block of the host's double channels, processed in single precision. Processor inputs
        the host lacks are silent; host outputs the processor lacks are zeroed. */
    void Perform(double** outputs, unsigned int numHostOutputs, const double** inputs, unsigned int numHostInputs,
                 unsigned int numSamples);

protected:
    //==============================================================================
    virtual void setSamplerate(double samplerate);
    virtual void setMaxBlockSize(unsigned int maxBlockSize);
    virtual void clearState();
    virtual unsigned int getLatencyInSamples() const;
    virtual bool isChannelConnected(unsigned int channel) const;
    virtual bool isOutletConnected(unsigned int outlet) const;
    virtual bool isInletActive(unsigned int inlet) const;
    virtual bool atLeastOneOutletConnected() const;
    virtual void setNumInputs(unsigned int numInputs);
    virtual void setNumOutputs(unsigned int numOutputs);
    /** ReserveInputs' room in the subclass's per-input tables; nothing here. */
    virtual void reserveInputs(unsigned int maxNumInputs);

    /** The count, its view and setNumInputs, without re-applying the configuration or clearing:
        no allocation up to the inputs reserved. For an owner that brings the buffers of the new
        count itself, at a block boundary. */
    void setNumInputsInPlace(unsigned int numInputs);
    /** First call of every block. */
    virtual void enterAudioCallback();
    /** Second call of every block. */
    virtual void aboutToProcess(const AudioBufferBase<float>& in);

    /** Points the views at the channels (null arrays: null channels) and runs Perform on them. */
    void performInternal(float** outputs, const float** inputs, unsigned int numSamples);

    void setMuted(bool shouldBeMuted) noexcept { muted = shouldBeMuted; }
    void setBypassed(bool shouldBeBypassed) noexcept { bypassed = shouldBeBypassed; }
    /** LatencyChanged(*this) on every latency listener in order. */
    void notifyLatencyListeners();

private:
    template <typename T>
    void bypass(AudioBufferBase<T>& out, const AudioBufferBase<T>& in) const;
    void reserveSinglePrecisionBuffers();

    unsigned int numInputs;
    unsigned int numOutputs;
    double samplerate = 44100.0;
    double askedSamplerate = 44100.0;
    double previousSamplerate = 44100.0;
    unsigned int maxBlockSize = 512;
    bool muted = false;
    bool bypassed = false;
    AudioBufferReference<float> inputView;
    AudioBufferReference<float> outputView;
    AudioBuffer<float> singleInputs;
    AudioBuffer<float> singleOutputs;
    /** True while a host block runs on the single-precision buffers. */
    bool performingHostBlock = false;
    Vector<AudioProcessorBase*> subProcessors;
    Vector<LatencyListener*> latencyListeners;
};
} // namespace kel
