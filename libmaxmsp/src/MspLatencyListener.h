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
    latency in samples (one long atom) out of the dump outlet, all reports in the order they were
    made, whatever thread made them:
    - told on another thread (the audio thread, where the messages queued while the host's audio
      runs are handled; or the thread that delivers a message handled at once), the value is
      handed over without allocation or lock (a bounded queue and a queue element), and the main
      thread sends the values in order;
    - told on the main thread, the values handed over before are sent first, then this one. Its
      callers there hold the processor's state lock ("dsp64", a message handled at once; at
      creation no other thread reaches the object yet), which every change of the latency holds
      too: no value made on another thread comes between the reading of this one and its
      sending, so the last report is the value in force.
    "/dump/dsp/latency" is a message like the others (the binding's method hands it to the
    processor): while the host's audio runs it is answered on the audio thread, after the
    changes queued before it.
    Made and owned by the object on the main thread; it removes itself from the processor when
    destroyed, and values still on their way are dropped.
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
    /** The queue element's call on the main thread: sendHandedOver. */
    static void deliver(MspLatencyListener* listener);
    /** The values handed over and not sent yet, in order (main thread). */
    void sendHandedOver();
    /** "/dsp/latency" and the value. */
    static kel::OscMessage message(unsigned int latency);

    t_object* object;
    kel::AudioProcessorBase* processor;
    DumpHandOff* handOff;
    MspLatencyQueue reports;
    t_qelem pending;
};
} // namespace maxmsp
