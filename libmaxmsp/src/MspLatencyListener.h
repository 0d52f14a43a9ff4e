#pragma once

#include "MaxDumpHandOff.h"
#include "MaxSdk.h"
#include "MspLatencyQueue.h"
#include "dsp/KelAudioProcessorBase.h"
#include "osc/KelOscMessage.h"

namespace maxmsp
{
/**
    The object's listener on its processor's latency: each change sends "/dsp/latency" with the
    latency in samples (one long atom) out of the dump outlet. Told on the main thread it goes
    out at once; told on another thread (the audio thread) the value is handed over without
    allocation or lock (a bounded queue and a queue element) and the main thread sends the
    values in order. Made and owned by the object on the main thread; it removes itself from
    the processor when destroyed, and values still on their way are dropped.
*/
class MspLatencyListener : public kel::AudioProcessorBase::LatencyListener
{
public:
    MspLatencyListener(t_object* object, kel::AudioProcessorBase* processor, DumpHandOff* handOff);
    ~MspLatencyListener() override;
    MspLatencyListener(const MspLatencyListener&) = delete;
    MspLatencyListener& operator=(const MspLatencyListener&) = delete;

    void LatencyChanged(const kel::AudioProcessorBase& changed) override;

private:
    /** The queue element's call on the main thread: the values handed over, in order. */
    static void deliver(MspLatencyListener* listener);
    /** "/dsp/latency" and the value. */
    static kel::OscMessage message(unsigned int latency);

    t_object* object;
    kel::AudioProcessorBase* processor;
    DumpHandOff* handOff;
    MspLatencyQueue reports;
    t_qelem pending;
};
} // namespace maxmsp
