/*
 * Routes the calibration's OSC messages to its actions and describes them to the host. A message
 * first goes through the inherited common and dsp handling, then meets the busy check, and what
 * remains is compared with the addresses of one shared table. The state bundle reports the order
 * under the address that the handler accepts, and the documentation spells the addresses out
 * again, so a renamed message must change in each of these places.
 */
#include "measurements/VornSpeakersDelayCalibration.h"

#include "osc/KelOscAddress.h"

#include <cstdint>

// The calibration's OSC vocabulary: its messages, its state, its documentation and reference texts.
namespace Vorn
{
namespace
{
/** The addresses of the messages, made once (before the audio thread compares with them). */
struct Addresses
{
    kel::OscAddress start{"/start"};
    kel::OscAddress sweepOrder{"/sweep/order"};
    kel::OscAddress dumpResults{"/dump/results"};
};

const Addresses& addresses()
{
    // Built by the first call, while C++ makes any concurrent caller wait; later calls only return
    // the reference.
    static const Addresses table;
    return table;
}

/** The order of "/sweep/order": the low 32 bits of the whole number (checked >= 0 and below 2^64). */
unsigned int orderOf(const kel::OscArgument& argument) noexcept
{
    // Integer tags are read as 64 bits and the others as a double, whose cast is defined only
    // within the checked range. Both 16 and 16.0 give 16, and so does 4294967312 (2^32 + 16) once
    // masked.
    const char kind = argument.GetTypeTag();
    const uint64_t value = kind == 'i' || kind == 'h' ? static_cast<uint64_t>(argument.GetInt64Value())
                                                      : static_cast<uint64_t>(argument.GetDoubleValue());
    return static_cast<unsigned int>(value & 0xffffffffu);
}

// Adjacent literals join without a separator, so a piece must end in its own space. The alignment
// described, in numbers: measured delays of 5, 8 and 6.5 ms give corrections of 3, 0 and 1.5 ms.
const char* const description =
    "In general you want to time align your speaker setup so that all speakers are in phase according to a given "
    "reference position (usually in the middle of the room).<br/><br/> This means you have to compensate for "
    "variations in propagation delays between speakers. To do so, you could either rely on geometrical coordinates "
    "(see <o>vorn5.vadud~</o>), or measure the actual propagation delays in the reference position.<br/><br/>In "
    "this case, you can use vorn5.vavozuzov.ovize to measure and calculate the appropriate delays. Basic protocol "
    "for measuring delays with vorn5.vavozuzov.ovize~ involves placing a omni-directional microphone in the desired "
    "reference position; vorn5.vavozuzov.ovize~ will emit a test signal sequentially on each speaker and measure the "
    "propagation delay based on the received signals on the microphone.<br/><br/>When the measurement is done, the "
    "object outputs the estimated correction delays that must be used to re-align the speaker signals.<br/>All "
    "speakers will be aligned according to the maximum delay detected; i.e. the speaker with the longest delay "
    "becomes the reference delay. <br/>All other speakers are offset by the channel with the largest latency.";
} // namespace

void SpeakersDelayCalibration::prepareAddresses()
{
    addresses();
}

bool SpeakersDelayCalibration::ProcessMessage(const kel::OscMessage& message, const kel::MessageFlag& flag)
{
    if (processCommonAndDspMessage(message, flag))
        return true;
    // Comes after the common messages so that those are still handled during a measurement. Past
    // this point a busy measurement refuses even an address that matches nothing below.
    if (measurement.IsBusy())
        throwBusy();

    const Addresses& a = addresses();
    const bool noArgument = message.GetNumArguments() == 0;
    // The argument count is part of the match: "/start" with an argument falls through to the
    // final false, which reports the message as not handled.
    if (noArgument && message.PatternMatches(a.start))
    {
        Start();
        return true;
    }
    // The format is tested before the address, so orderOf only sees an argument that passed the
    // check.
    if (message.CheckArgumentsFormat("u", true) && message.PatternMatches(a.sweepOrder))
    {
        SetSequenceOrder(orderOf(message.GetArgument(0)));
        return true;
    }
    if (noArgument && message.PatternMatches(a.dumpResults))
    {
        dumpResults();
        return true;
    }
    return false;
}

kel::OscBundle SpeakersDelayCalibration::getStateAsOscBundle() const
{
    kel::OscBundle state;
    state.AddNewMessage("/sweep/order", measurement.GetSequenceOrder());
    return state;
}

kel::OscDocumentation SpeakersDelayCalibration::getOscDocumentation() const
{
    kel::OscDocumentation documentation;
    documentation.Add(kel::OscAddressPattern("/sweep/order"), 'u', "set sweep order", kel::String());
    documentation.Add(kel::OscAddressPattern("/start"), kel::String(), "start a new calibration", kel::String());
    documentation.Add(kel::OscAddressPattern("/dump/results"), kel::String(), "dump the last results", kel::String());
    return documentation;
}

kel::MaxMspDocumentation SpeakersDelayCalibration::GetMaxMspDocumentation() const
{
    kel::MaxMspDocumentation documentation;
    documentation.digest = "Measurement of propagation delays";
    documentation.description = description;
    documentation.seeAlso = "vorn5.vadud~, vorn5.vaduvoviz.azov~, vorn5.zevez.azeruda, vorn5.rvk~, vorn5.zevez.azeruda";
    return documentation;
}
} // namespace Vorn
