#pragma once

#include "MaxDumpHandOff.h"
#include "MaxSdk.h"
#include "dsp/KelAudioProcessorBase.h"

namespace maxmsp
{
/**
    The object's listener on its processor's latency: each change sends "/dsp/latency" with the
    latency in samples (one long atom) out of the dump outlet; made on the main thread it goes
    out at once, made elsewhere it is handed to the main thread. Made and owned by the object;
    it removes itself from the processor when destroyed.
*/
class MspLatencyListener : public kel::AudioProcessorBase::LatencyListener
{
public:
    MspLatencyListener(t_object* object, kel::AudioProcessorBase* processor, DumpHandOff* handOff) noexcept
        : object(object), processor(processor), handOff(handOff)
    {
    }
    ~MspLatencyListener() override;
    MspLatencyListener(const MspLatencyListener&) = delete;
    MspLatencyListener& operator=(const MspLatencyListener&) = delete;

    void LatencyChanged(const kel::AudioProcessorBase& changed) override;

private:
    t_object* object;
    kel::AudioProcessorBase* processor;
    DumpHandOff* handOff;
};
} // namespace maxmsp
