/*
 * Runs audio blocks through a processor and hands its sample rate and block size down to its
 * sub-processors. A host block in double precision is converted into singleInputs, wrapped by the
 * views in performInternal, sent through the single-precision Perform and converted back from
 * singleOutputs. Configure and SetNumInputs both lead to SetSamplerate, SetMaxBlockSize and Clear,
 * which pass their work on to the sub-processors. The two paths meet in performingHostBlock: while
 * it is set, a new block size leaves the conversion buffers alone, because the views point into
 * them.
 */
#include "dsp/KelAudioProcessorBase.h"

#include "common/KelLocation.h"
#include "dsp/KelScopedNoDenormals.h"
#include "math/KelArray.h"
#include "text/KelStringFormatting.h"
#include "utils/KelMaxConsoleNotifier.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kel
{
namespace
{
constexpr unsigned int maxNumChannels = 65536;
constexpr double defaultSamplerate = 44100.0;
constexpr unsigned int defaultBlockSize = 512;

/** True when each channel lies exactly numSamples values after the previous one. */
template <typename T>
bool channelsLieEndToEnd(const T* const* channels, unsigned int numChannels, unsigned int numSamples) noexcept
{
    // Starts at 1, so no channel or a single one counts as end to end. With 64 samples, channel 1
    // must begin at channel 0 + 64; the caller can then treat both as one run of 128 values.
    for (unsigned int c = 1; c < numChannels; ++c)
        if (channels[c] != channels[c - 1] + numSamples)
            return false;
    return true;
}

/** Marks the span of a host block, also when Process raises. */
class HostBlockScope
{
public:
    explicit HostBlockScope(bool& flagToSet) noexcept : flag(flagToSet) { flag = true; }
    // Resets to false and not to the former value, so two scopes on one flag must not nest.
    ~HostBlockScope() { flag = false; }
    // A copy's destructor would clear the flag while the block still runs.
    HostBlockScope(const HostBlockScope&) = delete;
    HostBlockScope& operator=(const HostBlockScope&) = delete;

private:
    bool& flag;
};
} // namespace

AudioProcessorBase::AudioProcessorBase(unsigned int numberOfInputs, unsigned int numberOfOutputs)
    : numInputs(numberOfInputs), numOutputs(numberOfOutputs)
{
    // Both limits are tested before the views are sized, so a refused count makes no channel
    // tables.
    if (numInputs > maxNumChannels)
        KEL_THROW(String("too many input channels : ") << String(numInputs)
                      << ". the maximum number of input channels is " << String(maxNumChannels) << ".",
                  "KelAudioProcessorBase", 58);
    if (numOutputs > maxNumChannels)
        KEL_THROW(String("too many output channels : ") << String(numOutputs)
                      << ". the maximum number of output channels is " << String(maxNumChannels) << ".",
                  "KelAudioProcessorBase", 65);
    // The length is just a starting value: performInternal gives the views that of each block.
    // singleInputs and singleOutputs are not sized here but by SetMaxBlockSize or the first
    // double-precision block.
    inputView.Resize(numInputs, defaultBlockSize);
    outputView.Resize(numOutputs, defaultBlockSize);
}

AudioProcessorBase::~AudioProcessorBase() = default;

//==============================================================================
void AudioProcessorBase::ProcessAdding(AudioBufferBase<float>& out, const AudioBufferBase<float>&)
{
    out.Zero();
}

void AudioProcessorBase::Bypass(AudioBufferBase<float>& out, const AudioBufferBase<float>& in)
{
    bypass(out, in);
}

void AudioProcessorBase::Bypass(AudioBufferBase<double>& out, const AudioBufferBase<double>& in)
{
    bypass(out, in);
}

template <typename T>
void AudioProcessorBase::bypass(AudioBufferBase<T>& out, const AudioBufferBase<T>& in) const
{
    // Never past the channels either buffer has. Copies are moves: the regions may overlap.
    const unsigned int outputs = std::min(numOutputs, out.GetNumChannels());
    // Example: 4 processor inputs, 2 processor outputs, an out of 2 channels and an in of 1 give
    // outputs = 2 and copied = 1, so output 0 gets the input and output 1 is zeroed.
    const unsigned int copied = std::min({numInputs, outputs, in.GetNumChannels()});
    const unsigned long length = std::min(out.GetNumSamples(), in.GetNumSamples());
    if (out.GetNumSamples() == 0)
        return;

    // Equal lengths and contiguous channels let one move and one fill do the whole block: 2
    // channels of 64 floats are a single move of 512 bytes.
    if (out.GetNumSamples() == in.GetNumSamples() && out.AreChannelsContiguous() && in.AreChannelsContiguous())
    {
        // Equal start pointers mean in-place processing: the samples are already where they
        // belong.
        if (copied > 0 && out.GetWritePointer(0) != in.GetReadPointer(0))
            std::memmove(out.GetWritePointer(0), in.GetReadPointer(0), sizeof(T) * copied * length);
        // The silent channels follow the copied ones in memory, so the fill starts at the first of
        // them and runs over the rest. The cast keeps the product in 64 bits where unsigned long
        // has 32.
        if (outputs > copied)
            Array::Fill(out.GetWritePointer(copied), T(0), static_cast<uint64_t>(outputs - copied) * length);
        return;
    }
    for (unsigned int c = 0; c < copied; ++c)
        if (length > 0 && out.GetWritePointer(c) != in.GetReadPointer(c))
            std::memmove(out.GetWritePointer(c), in.GetReadPointer(c), sizeof(T) * length);
    for (unsigned int c = copied; c < outputs; ++c)
        Array::Fill(out.GetWritePointer(c), T(0), out.GetNumSamples());
}

void AudioProcessorBase::Mute(AudioBufferBase<float>& buffer)
{
    buffer.Zero();
}

void AudioProcessorBase::Mute(AudioBufferBase<double>& buffer)
{
    buffer.Zero();
}

bool AudioProcessorBase::SupportsInplaceProcessing() const
{
    return true;
}

String AudioProcessorBase::GetInletDescription(int index, const PatchCordType& type) const
{
    if (type == PatchCordType::oneCordPerChannel && index >= 0 && static_cast<unsigned int>(index) < numInputs)
        return String("input #") << String(index + 1);
    // One cord carries all the channels, so index 0 is the sole one with a description.
    if (type == PatchCordType::multichannel && index == 0)
        return String("input (") << StringFormatting::IntToNumChannels(static_cast<int>(numInputs)) << ")";
    return String();
}

String AudioProcessorBase::GetOutletDescription(int index, const PatchCordType& type) const
{
    if (type == PatchCordType::oneCordPerChannel && index >= 0 && static_cast<unsigned int>(index) < numOutputs)
        return String("output #") << String(index + 1);
    if (type == PatchCordType::multichannel && index == 0)
        return String("output (") << StringFormatting::IntToNumChannels(static_cast<int>(numOutputs)) << ")";
    // Whatever matched neither case ends here, a negative index included.
    return String("dumpout");
}

StringArray AudioProcessorBase::GetTextInfos() const
{
    return StringArray();
}

//==============================================================================
void AudioProcessorBase::Configure(double rate, unsigned int blockSize, bool force)
{
    // Compares the raw arguments, before the defaults are put in. Configure(0, 0, false) on a new
    // processor therefore gets past this test; both setters then find 44100 and 512 already set
    // and return, but Clear still runs.
    if (rate == samplerate && blockSize == maxBlockSize && !force)
        return;
    // NaN is not above 0 either, so it becomes 44100 here and does not reach the NaN test of
    // SetSamplerate.
    SetSamplerate(rate > 0.0 ? rate : defaultSamplerate, force);
    SetMaxBlockSize(blockSize != 0 ? blockSize : defaultBlockSize, force);
    Clear();
}

void AudioProcessorBase::SetSamplerate(double rate, bool force)
{
    // NaN would slip through the clamp below, since comparisons with it are false and std::max and
    // std::min would hand it on.
    if (std::isnan(rate))
        return;
    // Noted before the early return and before the clamp: a request for 500000 leaves 500000 here
    // and 384000 in samplerate.
    askedSamplerate = rate;
    if (rate == samplerate && !force)
        return;
    previousSamplerate = samplerate;
    samplerate = std::min(std::max(rate, minSamplerate), maxSamplerate);
    // Sub-processors get the clamped rate, so that is also what they record as asked. They come
    // before this processor's own hook, which can then rely on their new rate.
    for (auto* p : subProcessors)
        p->SetSamplerate(samplerate, force);
    setSamplerate(samplerate);
}

void AudioProcessorBase::SetMaxBlockSize(unsigned int blockSize, bool force)
{
    if (blockSize == maxBlockSize && !force)
        return;
    maxBlockSize = blockSize;
    // The views keep their length: each block gives them its own, and during a block (a message
    // drained at its start) they must not reach past the host's channels. Nor may the buffers
    // they then point into move.
    if (!performingHostBlock)
        reserveSinglePrecisionBuffers();
    // The reverse of the order for the rate: when this hook runs, the sub-processors have not yet
    // been given the new size.
    setMaxBlockSize(blockSize);
    for (auto* p : subProcessors)
        p->SetMaxBlockSize(blockSize, force);
}

void AudioProcessorBase::reserveSinglePrecisionBuffers()
{
    // Blocks up to the maximum size then find their memory in place: shrinking keeps it.
    singleInputs.Resize(numInputs, maxBlockSize);
    singleOutputs.Resize(numOutputs, maxBlockSize);
}

void AudioProcessorBase::Clear()
{
    clearState();
    for (auto* p : subProcessors)
        p->Clear();
}

void AudioProcessorBase::SetNumInputs(unsigned int count)
{
    if (count == numInputs)
        return;
    // The count changes first, so that the forced calls below size everything for the new number
    // of inputs.
    setNumInputsInPlace(count);
    // Rate and block size keep their values, so without force both setters would return at once;
    // the hooks would not run and singleInputs would keep its old channel count.
    SetSamplerate(samplerate > 0.0 ? samplerate : defaultSamplerate, true);
    SetMaxBlockSize(maxBlockSize != 0 ? maxBlockSize : defaultBlockSize, true);
    Clear();
}

void AudioProcessorBase::ReserveInputs(unsigned int maxNumInputs)
{
    // Covers the view's channel table; tables that a subclass keeps per input are left to the
    // hook.
    inputView.ReserveChannels(maxNumInputs);
    reserveInputs(maxNumInputs);
}

void AudioProcessorBase::setNumInputsInPlace(unsigned int count)
{
    if (count == numInputs)
        return;
    // Set before the hook runs, so that an override calling GetNumInputs sees the new count.
    numInputs = count;
    // Changes the channel count alone and keeps the length the view has.
    if (inputView.GetNumChannels() != count)
        inputView.Resize(count, inputView.GetNumSamples());
    setNumInputs(count);
}

unsigned int AudioProcessorBase::GetLatencyInSamples() const
{
    // Bypass copies without delay and Mute writes zeros, so the delay of Process does not count in
    // either state.
    return (muted || bypassed) ? 0 : getLatencyInSamples();
}

void AudioProcessorBase::addSubProcessor(AudioProcessorBase* processor)
{
    if (processor == nullptr)
        return;
    // Adding a processor again does not list it twice, but its configuration is imposed and its
    // state cleared once more.
    if (!subProcessors.Contains(processor))
        subProcessors.PushBack(processor);
    // Forced, so that the child's hooks run even when it already has these values.
    processor->SetSamplerate(samplerate > 0.0 ? samplerate : defaultSamplerate, true);
    processor->SetMaxBlockSize(maxBlockSize != 0 ? maxBlockSize : defaultBlockSize, true);
    processor->Clear();
    // The notifier is a class that a processor may also derive from, hence the run-time casts:
    // each gives null when its object is not one, and then nothing is attached.
    auto* const parentNotifier = dynamic_cast<const MaxConsoleNotifier*>(this);
    auto* const childNotifier = dynamic_cast<MaxConsoleNotifier*>(processor);
    if (parentNotifier != nullptr && childNotifier != nullptr)
        parentNotifier->AttachMaxConsoleListenerTo(*childNotifier);
}

void AudioProcessorBase::AddLatencyListener(LatencyListener* listener)
{
    // The pointer is kept as it is and called later, so a listener must be removed before it is
    // destroyed.
    if (listener != nullptr && !latencyListeners.Contains(listener))
        latencyListeners.PushBack(listener);
}

void AudioProcessorBase::RemoveLatencyListener(LatencyListener* listener)
{
    if (listener != nullptr)
        latencyListeners.RemoveAt(latencyListeners.IndexOf(listener));
}

void AudioProcessorBase::notifyLatencyListeners()
{
    for (auto* l : latencyListeners)
        l->LatencyChanged(*this);
}

//==============================================================================
void AudioProcessorBase::Perform(AudioBufferBase<float>& out, const AudioBufferBase<float>& in)
{
    // Comes before the switches are read: an override may change muted or bypassed here, and the
    // change counts for this very block.
    enterAudioCallback();
    aboutToProcess(in);
    // A processor without outputs has no outlet to connect, so the connection test is skipped and
    // it still reaches Process. Muting is tested before bypass: with both set, the output is
    // silent.
    if ((numOutputs > 0 && !atLeastOneOutletConnected()) || muted)
    {
        Mute(out);
        return;
    }
    if (bypassed)
    {
        Bypass(out, in);
        return;
    }
    // Lives until the function returns and so covers the whole of Process.
    const ScopedNoDenormals noDenormals;
    Process(out, in);
}

void AudioProcessorBase::Perform(double** outputs, unsigned int numHostOutputs, const double** inputs,
                                 unsigned int numHostInputs, unsigned int numSamples)
{
    // Sized by the processor's own channel counts, not the host's; the differences are evened out
    // below.
    singleInputs.Resize(numInputs, numSamples);
    singleOutputs.Resize(numOutputs, numSamples);

    // A null array counts as no host inputs, which makes each processor input silent. Example: 4
    // processor inputs, 2 host inputs and 64 samples convert 2 channels and then fill 2 * 64 = 128
    // zeros from channel 2 on.
    const unsigned int converted = inputs != nullptr ? std::min(numInputs, numHostInputs) : 0;
    if (numSamples > 0)
    {
        if (converted > 0 && channelsLieEndToEnd(inputs, converted, numSamples))
            Array::DoubleToSingle(singleInputs.GetWritePointer(0), inputs[0],
                                  static_cast<uint64_t>(converted) * numSamples);
        else
            for (unsigned int c = 0; c < converted; ++c)
                Array::DoubleToSingle(singleInputs.GetWritePointer(c), inputs[c], numSamples);
        if (numInputs > converted)
            Array::Fill(singleInputs.GetWritePointer(converted), 0.0f,
                        static_cast<uint64_t>(numInputs - converted) * numSamples);
    }

    {
        // While this scope lives, SetMaxBlockSize leaves the single-precision buffers where they
        // are; the conversion back below still reads singleOutputs.
        const HostBlockScope scope(performingHostBlock);
        performInternal(numOutputs > 0 ? const_cast<float**>(singleOutputs.GetArrayOfWritePointers()) : nullptr,
                        numInputs > 0 ? const_cast<const float**>(singleInputs.GetArrayOfReadPointers()) : nullptr,
                        numSamples);
    }

    // Tested after the processing, so a processor still runs its block when the host takes no
    // output from it.
    if (outputs == nullptr || numHostOutputs == 0 || numSamples == 0)
        return;
    const unsigned int returned = std::min(numOutputs, numHostOutputs);
    if (returned > 0 && channelsLieEndToEnd(outputs, returned, numSamples))
        Array::SingleToDouble(outputs[0], singleOutputs.GetReadPointer(0), static_cast<uint64_t>(returned) * numSamples);
    else
        for (unsigned int c = 0; c < returned; ++c)
            Array::SingleToDouble(outputs[c], singleOutputs.GetReadPointer(c), numSamples);
    // Example: 2 processor outputs and 4 host outputs leave channels 2 and 3 to be zeroed here.
    for (unsigned int c = returned; c < numHostOutputs; ++c)
        Array::Fill(outputs[c], 0.0, numSamples);
}

void AudioProcessorBase::performInternal(float** outputs, const float** inputs, unsigned int numSamples)
{
    // The count is set before the pointers, since SetChannelPointers is given an array without its
    // length.
    inputView.Resize(numInputs, numSamples);
    // The view holds writable pointers, so const is cast away here; Perform takes the view as a
    // const reference again.
    inputView.SetChannelPointers(const_cast<float* const*>(inputs));
    outputView.Resize(numOutputs, numSamples);
    outputView.SetChannelPointers(outputs);
    Perform(outputView, inputView);
}

//==============================================================================
void AudioProcessorBase::setSamplerate(double) {}
void AudioProcessorBase::setMaxBlockSize(unsigned int) {}
void AudioProcessorBase::clearState() {}
unsigned int AudioProcessorBase::getLatencyInSamples() const
{
    return 0;
}
bool AudioProcessorBase::isChannelConnected(unsigned int) const
{
    return true;
}
bool AudioProcessorBase::isOutletConnected(unsigned int) const
{
    return true;
}
bool AudioProcessorBase::isInletActive(unsigned int) const
{
    return true;
}
// Keeps Perform from muting a processor that does not track its connections.
bool AudioProcessorBase::atLeastOneOutletConnected() const
{
    return true;
}
// Nothing to do at this level: setNumInputsInPlace has already updated the count and the view when
// it calls this.
void AudioProcessorBase::setNumInputs(unsigned int) {}
void AudioProcessorBase::setNumOutputs(unsigned int) {}
void AudioProcessorBase::reserveInputs(unsigned int) {}
void AudioProcessorBase::enterAudioCallback() {}
void AudioProcessorBase::aboutToProcess(const AudioBufferBase<float>&) {}
} // namespace kel
