/*
 * Keeps the connection flags of the inlets and outlets in an InletsActivityAnalyzer and answers
 * the base class's connection and activity queries from them. SetInletsAndOutletsStatus fills the
 * flags from the host's cord counts; Perform reads them through atLeastOneOutletConnected to
 * decide whether to mute. The analyzer also examines each block's inputs through aboutToProcess.
 */
#include "dsp/KelAudioProcessorWithAutoMute.h"

namespace kel
{
AudioProcessorWithAutoMute::AudioProcessorWithAutoMute(unsigned int numInputs, unsigned int numOutputs)
    : AudioProcessorBase(numInputs, numOutputs), analyzer(numInputs, numOutputs)
{
}

AudioProcessorWithAutoMute::~AudioProcessorWithAutoMute() = default;

void AudioProcessorWithAutoMute::SetInletsAndOutletsStatus(const short* counts, bool multichannel)
{
    if (counts == nullptr)
        return;
    const unsigned long numInlets = analyzer.inletConnected.Size();
    const unsigned long numOutlets = analyzer.outletConnected.Size();
    if (multichannel)
    {
        // Only the counts of the sides that exist are read.
        if (numInlets > 0)
            analyzer.inletConnected.SetAll(counts[0] > 0);
        if (numOutlets > 0)
            analyzer.outletConnected.SetAll(counts[numInlets > 0 ? 1 : 0] > 0);
        return;
    }
    // The array must hold one entry per inlet and then one per outlet. With 2 inlets and 1 outlet,
    // {1, 0, 2} connects inlet 0, leaves inlet 1 unconnected and connects the outlet through
    // counts[2].
    for (unsigned long i = 0; i < numInlets; ++i)
        analyzer.inletConnected.Set(i, counts[i] > 0);
    for (unsigned long j = 0; j < numOutlets; ++j)
        analyzer.outletConnected.Set(j, counts[numInlets + j] > 0);
}

void AudioProcessorWithAutoMute::EnableAutoMute(bool shouldBeEnabled)
{
    analyzer.SetEnabled(shouldBeEnabled);
}

void AudioProcessorWithAutoMute::SetAutoMuteThreshold(const std::chrono::duration<double>& attack)
{
    analyzer.SetAttackTime(attack.count());
}

bool AudioProcessorWithAutoMute::AreAllInletsConnected() const noexcept
{
    for (unsigned long i = 0; i < analyzer.inletConnected.Size(); ++i)
        if (!analyzer.inletConnected[i])
            return false;
    return true;
}

bool AudioProcessorWithAutoMute::isChannelConnected(unsigned int channel) const
{
    // One index serves both sides, so it must be below the number of inlets and of outlets.
    return analyzer.inletConnected[channel] && analyzer.outletConnected[channel];
}

bool AudioProcessorWithAutoMute::isOutletConnected(unsigned int outlet) const
{
    return analyzer.outletConnected[outlet];
}

bool AudioProcessorWithAutoMute::isInletActive(unsigned int inlet) const
{
    return analyzer.inletActive[inlet];
}

bool AudioProcessorWithAutoMute::atLeastOneOutletConnected() const
{
    return analyzer.outletConnected.IsAnySet();
}

void AudioProcessorWithAutoMute::setNumInputs(unsigned int numInputs)
{
    // An unchanged count returns here and so keeps the connections already known.
    if (numInputs == analyzer.inletConnected.Size())
        return;
    analyzer.inletConnected.Resize(numInputs);
    analyzer.setNumInputs(numInputs);
    // The old flags say nothing about a new layout: all inlets count as connected until the next
    // SetInletsAndOutletsStatus.
    analyzer.inletConnected.SetAll(true);
    analyzer.markAllInletsAsConnected();
}

void AudioProcessorWithAutoMute::reserveInputs(unsigned int maxNumInputs)
{
    analyzer.inletConnected.Reserve(maxNumInputs);
    analyzer.inletActive.Reserve(maxNumInputs);
    analyzer.silentSamples.Reserve(maxNumInputs);
}

void AudioProcessorWithAutoMute::setNumOutputs(unsigned int numOutputs)
{
    if (numOutputs == analyzer.outletConnected.Size())
        return;
    analyzer.outletConnected.Resize(numOutputs);
    analyzer.outletConnected.SetAll(true);
}

void AudioProcessorWithAutoMute::aboutToProcess(const AudioBufferBase<float>& in)
{
    // Perform calls this before it tests for mute and bypass, so the analysis goes on in those
    // states too.
    analyzer.Analyse(in);
}
} // namespace kel
