#include "MspLatencyListener.h"

#include "MaxOscOutput.h"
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

MspLatencyListener::~MspLatencyListener()
{
    if (processor != nullptr)
        processor->RemoveLatencyListener(this);
}

void MspLatencyListener::LatencyChanged(const kel::AudioProcessorBase& changed)
{
    kel::OscMessage message(latencyAddress());
    message.Add(static_cast<int>(changed.GetLatencyInSamples()));
    if (handOff != nullptr)
        handOff->Dump(message);
    else
        DumpOsc(object, message);
}
} // namespace maxmsp
