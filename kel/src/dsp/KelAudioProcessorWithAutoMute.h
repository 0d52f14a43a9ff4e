#pragma once

#include "dsp/KelAudioProcessorBase.h"
#include "dsp/KelInletsActivityAnalyzer.h"

#include <chrono>

namespace kel
{
/**
    A processor that knows which of its inlets and outlets the host has connected and which
    inlets carry signal. A processor whose outlets all lead nowhere is muted by Perform; the
    activity of the inlets (auto-mute analysis, off by default, 20 s attack) is there for
    subclasses to consult.
*/
class AudioProcessorWithAutoMute : public AudioProcessorBase
{
public:
    AudioProcessorWithAutoMute(unsigned int numInputs, unsigned int numOutputs);
    ~AudioProcessorWithAutoMute() override;

    /**
        The number of cords on each signal inlet, then on each outlet. Multichannel: one count
        per side (entry 0 the inlets, entry 1 the outlets, or entry 0 when there are no inlets).
    */
    virtual void SetInletsAndOutletsStatus(const short* counts, bool multichannel);
    virtual void EnableAutoMute(bool shouldBeEnabled);
    /** Not above 0 switches auto-mute off; otherwise on, with the attack clamped to [1, 500] s. */
    virtual void SetAutoMuteThreshold(const std::chrono::duration<double>& attack);

    /** True when every inlet is connected (or there is none). */
    bool AreAllInletsConnected() const noexcept;

    bool IsAutoMuteEnabled() const noexcept { return analyzer.IsEnabled(); }
    /** In seconds. */
    double GetAutoMuteAttackTime() const noexcept { return analyzer.GetAttackTime(); }
    const InletsActivityAnalyzer& GetInletsActivityAnalyzer() const noexcept { return analyzer; }

protected:
    bool isChannelConnected(unsigned int channel) const override;
    bool isOutletConnected(unsigned int outlet) const override;
    bool isInletActive(unsigned int inlet) const override;
    bool atLeastOneOutletConnected() const override;
    void setNumInputs(unsigned int numInputs) override;
    /** The connection and activity flags and the silence counts. */
    void reserveInputs(unsigned int maxNumInputs) override;
    void setNumOutputs(unsigned int numOutputs) override;
    /** The activity analysis of the block's inputs. */
    void aboutToProcess(const AudioBufferBase<float>& in) override;

private:
    InletsActivityAnalyzer analyzer;
};
} // namespace kel
