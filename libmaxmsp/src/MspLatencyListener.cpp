/*
 * Sends latency reports out of the dump outlet on the main thread, in order. A report made there
 * first empties the queue, then goes out itself; one made elsewhere is queued, and a queue element
 * drains it later.
 */
#include "MspLatencyListener.h"

#include "MaxOscOutput.h"
#include "MaxStartup.h"
#include "osc/KelOscAddressPattern.h"
#include "osc/KelOscMessage.h"

namespace maxmsp
{
namespace
{
const kel::OscAddressPattern& latencyAddress()
{
    static const kel::OscAddressPattern address("/dsp/latency");
    return address;
}
} // namespace

MspLatencyListener::MspLatencyListener(t_object* object, kel::AudioProcessorBase* processor,
                                       DumpHandOff* handOff)
    : object(object),
      processor(processor),
      handOff(handOff),
      pending(qelem_new(this, reinterpret_cast<method>(&MspLatencyListener::deliver)))
{
}

MspLatencyListener::~MspLatencyListener()
{
    // Unregistering comes before the free, so that no later report sets a freed queue element; the
    // processor must still be alive here.
    if (processor != nullptr)
        processor->RemoveLatencyListener(this);
    qelem_free(pending);
}

void MspLatencyListener::LatencyChanged(const kel::AudioProcessorBase& changed)
{
    const unsigned int latency = changed.GetLatencyInSamples();
    if (IsMainThread())
    {
        // The values handed over before this report leave before it.
        sendHandedOver();
        if (handOff != nullptr)
            handOff->Dump(message(latency));
        else
            DumpOsc(object, message(latency));
        return;
    }
    // When Push answers false the value is still kept as the latest, so the main thread is woken
    // either way.
    reports.Push(latency);
    qelem_set(pending);
}

void MspLatencyListener::deliver(MspLatencyListener* listener)
{
    // The host runs queue elements on its main thread.
    listener->sendHandedOver();
}

void MspLatencyListener::sendHandedOver()
{
    unsigned int latency = 0;
    while (reports.Pop(latency))
        DumpOsc(object, message(latency));
    // With 66 values pushed before a drain, the loop sends 64, this sends the 66th, and the 65th
    // is lost.
    if (reports.TakeLatest(latency))
        DumpOsc(object, message(latency));
}

kel::OscMessage MspLatencyListener::message(unsigned int latency)
{
    kel::OscMessage report(latencyAddress());
    report.Add(static_cast<int>(latency));
    return report;
}
} // namespace maxmsp
