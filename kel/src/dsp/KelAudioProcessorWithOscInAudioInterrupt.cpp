/*
 * Receives OSC messages for a processor whose audio may be running on another thread. Messages
 * that arrive in the audio interrupt are queued; others run at once under the state lock, after
 * the queue has been drained. The queue is also drained at the start of each block, through
 * enterAudioCallback, and when the host's audio stops. ProcessDspMessage turns the "/dsp" messages
 * into calls of the base class's setters, and the state, documentation and status methods report
 * the same settings back.
 */
#include "dsp/KelAudioProcessorWithOscInAudioInterrupt.h"

#include "dsp/KelDspMessagesTable.h"
#include "osc/KelCommonPatterns.h"
#include "osc/KelOscAddress.h"
#include "osc/KelOscReplayGuard.h"
#include "osc/KelOscWorkBudget.h"
#include "text/KelStringFormatting.h"
#include "utils/KelScopedLock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>

namespace kel
{
namespace
{
/** The addresses of the "/dsp" rows, made once (the constructor makes them ahead of any block). */
struct DspAddresses
{
    OscAddress samplerate{"/dsp/samplerate"};
    OscAddress buffersize{"/dsp/buffersize"};
    OscAddress mute{"/dsp/mute"};
    OscAddress bypass{"/dsp/bypass"};
    OscAddress automute{"/dsp/automute"};
    OscAddress automuteActive{"/dsp/automute/active"};
    OscAddress automuteAttack{"/dsp/automute/attack"};
    OscAddress clear{"/dsp/clear"};
    OscAddress post{"/dsp/post"};
    OscAddress latency{"/dsp/latency"};
    OscAddress dumpLatency{"/dump/dsp/latency"};
};

const DspAddresses& dspAddresses()
{
    static const DspAddresses addresses;
    return addresses;
}

// Upper limit for a block size asked for by message; SetMaxBlockSize itself sets none.
constexpr unsigned int maxDspBlockSize = 81920;

bool isNumber(const OscMessage& m) noexcept
{
    return m.CheckArgumentsFormat("n", true);
}

bool isSwitch(const OscMessage& m) noexcept
{
    return m.CheckArgumentsFormat("b", true);
}

bool isCount(const OscMessage& m) noexcept
{
    return m.CheckArgumentsFormat("u", true);
}

unsigned long countFlags(const VectorBoolean& flags) noexcept
{
    unsigned long n = 0;
    for (unsigned long i = 0; i < flags.Size(); ++i)
        n += flags[i] ? 1 : 0;
    return n;
}
} // namespace

AudioProcessorWithOscInAudioInterrupt::AudioProcessorWithOscInAudioInterrupt(unsigned int numInputs,
                                                                             unsigned int numOutputs)
    : AudioProcessorWithAutoMute(numInputs, numOutputs)
{
    // The returned reference is dropped: the call is there to have the static built now.
    dspAddresses();
}

AudioProcessorWithOscInAudioInterrupt::~AudioProcessorWithOscInAudioInterrupt() = default;

//==============================================================================
template <typename MessageOrBundle>
bool AudioProcessorWithOscInAudioInterrupt::processOsc(const MessageOrBundle& x, const MessageFlag& flag,
                                                       bool inAudioInterrupt)
{
    // True means accepted here, not carried out: the outcome of a queued message is not known to
    // this caller.
    if (inAudioInterrupt)
    {
        AddToQueue(x);
        return true;
    }
    // A window may read the state on another thread meanwhile: the state lock keeps them apart.
    const ScopedLock state(GetStateLock());
    // What is still queued is older: it runs first, so that it cannot undo this message later.
    drainQueue(true);
    // Still under the state lock. drainQueue turns the exceptions of older messages into error
    // messages, so they do not keep this one from running; what this one raises goes to the
    // caller.
    return ProcessMessageOrBundle(x, flag);
}

bool AudioProcessorWithOscInAudioInterrupt::ProcessOsc(const OscMessage& message, const MessageFlag& flag,
                                                       bool inAudioInterrupt)
{
    return processOsc(message, flag, inAudioInterrupt);
}

bool AudioProcessorWithOscInAudioInterrupt::ProcessOsc(const OscBundle& bundle, const MessageFlag& flag,
                                                       bool inAudioInterrupt)
{
    return processOsc(bundle, flag, inAudioInterrupt);
}

bool AudioProcessorWithOscInAudioInterrupt::ProcessOsc(const OscBundle& bundle, const PresetLoad& load,
                                                       bool inAudioInterrupt)
{
    if (inAudioInterrupt)
    {
        // The load travels with the bundle, so that the later replay still has it.
        AddToQueue(bundle, load);
        return true;
    }
    const ScopedLock state(GetStateLock());
    drainQueue(true);
    // Made after the drain, so older messages run outside it, and it lives until ReplayPreset has
    // returned.
    const OscReplayGuard::InletMessage inlet(*this, OscWorkBudget::BytesOf(load.message));
    return ReplayPreset(bundle, load, MessageFlag(0));
}

void AudioProcessorWithOscInAudioInterrupt::SetHostAudioRunning(bool running)
{
    // The exchange gives the former value in the same step, so that of several calls with false
    // just the first one after running drains the queue.
    const bool wasRunning = hostAudioRunning.exchange(running);
    // The hook runs before the drain, when hostAudioRunning already has its new value.
    hostAudioRunningChanged(running);
    if (wasRunning && !running)
    {
        // No block comes to take what the audio left queued: a reader would see the old state.
        const ScopedLock state(GetStateLock());
        drainQueue(true);
    }
    // Happens on each call with false, also when the audio was already stopped. The state lock has
    // been released by now.
    if (!running)
        logHandOff.Write();
}

void AudioProcessorWithOscInAudioInterrupt::enterAudioCallback()
{
    // No log call here: the lines wait in room made beforehand for the host's main thread.
    const LogHandOff::Scope handingOff(logHandOff);
    // Perform calls this before it reads the mute and bypass switches, so a queued "/dsp/mute"
    // already silences the block that drains it. Unlike the other callers, this one passes force
    // as false and does not take the state lock itself.
    drainQueue(false);
}

void AudioProcessorWithOscInAudioInterrupt::drainQueue(bool force)
{
    // Failing messages are reported one by one by processBundle; what still escapes ends the
    // batch. Queued messages always run with the flag value 0.
    try
    {
        ProcessMessageOrBundleInQueue(MessageFlag(0), force);
    }
    catch (const std::exception& e)
    {
        // Ends the exception here as an error message; otherwise it would leave through
        // enterAudioCallback and Perform into the host's audio call.
        SendError(String(e.what()));
    }
    catch (...)
    {
        // Something thrown that is not a std::exception carries no text to pass on.
        SendError(String("unknown error occurred"));
    }
}

//==============================================================================
bool AudioProcessorWithOscInAudioInterrupt::processCommonAndDspMessage(const OscMessage& message,
                                                                       const MessageFlag& flag)
{
    // The order matters: a message taken as a common one is not offered to the DSP messages.
    return ProcessCommonMessage(message, flag) || ProcessDspMessage(message, flag);
}

bool AudioProcessorWithOscInAudioInterrupt::ProcessDspMessage(const OscMessage& message, const MessageFlag&)
{
    // Answered by the latency listeners (the host binding's sends it out of the dump outlet).
    if (message.GetNumArguments() == 0 && message.PatternMatches(dspAddresses().dumpLatency))
    {
        notifyLatencyListeners();
        return true;
    }
    if (message.GetPattern().StartsWith(CommonPatterns::dsp()))
    {
        const DspAddresses& a = dspAddresses();
        const bool noArgument = message.GetNumArguments() == 0;
        // OSC patterns may match several addresses, so the rows are tried in turn and do not
        // return at once: "/dsp/{mute,bypass}" with a true argument sets both switches. The
        // argument test of each row keeps a wide pattern from reaching rows of another type.
        bool acted = false;
        if (isNumber(message) && message.PatternMatches(a.samplerate))
        {
            if (followsMessage(true))
                SetSamplerate(message.GetArgument(0).GetDoubleValue(), false);
            // Set even when the rate was refused: the message was recognised, and the caller must
            // not take it for an unknown one.
            acted = true;
        }
        if (isCount(message) && message.PatternMatches(a.buffersize))
        {
            // Clamped as a double, before the cast, because converting a value outside the range
            // of unsigned int is undefined. 0 becomes 1 and 100000 becomes 81920.
            const double n = std::min(std::max(message.GetArgument(0).GetDoubleValue(), 1.0),
                                      static_cast<double>(maxDspBlockSize));
            if (followsMessage(false))
                SetMaxBlockSize(static_cast<unsigned int>(n), false);
            acted = true;
        }
        if (isSwitch(message) && message.PatternMatches(a.mute))
        {
            setMuted(message.GetArgument(0).GetBooleanValue());
            // The latency reads 0 while muted, so it may just have changed. The switch is set
            // first because listeners ask for the new value during this call.
            notifyLatencyListeners();
            acted = true;
        }
        if (isSwitch(message) && message.PatternMatches(a.bypass))
        {
            setBypassed(message.GetArgument(0).GetBooleanValue());
            notifyLatencyListeners();
            acted = true;
        }
        if (isSwitch(message) && (message.PatternMatches(a.automute) || message.PatternMatches(a.automuteActive)))
        {
            EnableAutoMute(message.GetArgument(0).GetBooleanValue());
            acted = true;
        }
        if (isNumber(message) && message.PatternMatches(a.automuteAttack))
        {
            // The argument is in seconds, the unit of a plain std::chrono::duration<double>.
            SetAutoMuteThreshold(std::chrono::duration<double>(message.GetArgument(0).GetDoubleValue()));
            acted = true;
        }
        if (noArgument && message.PatternMatches(a.clear))
        {
            // Reaches the sub-processors as well as this processor's own state.
            Clear();
            acted = true;
        }
        if (noArgument && message.PatternMatches(a.post))
        {
            SendMessage(getDspStatus());
            acted = true;
        }
        // GetDspStateAsOscBundle writes this message into the state, so it comes back when a state
        // is recalled; it is accepted without effect.
        if (isCount(message) && message.PatternMatches(a.latency))
            return true; // read-only
        if (acted)
            return true;
    }
    // A second address for the rate, outside the "/dsp" rows, under the same rule about the host's
    // audio.
    if (isNumber(message) && message.PatternMatches(CommonPatterns::samplerate()))
    {
        if (followsMessage(true))
            SetSamplerate(message.GetArgument(0).GetDoubleValue(), false);
        return true;
    }
    return false;
}

bool AudioProcessorWithOscInAudioInterrupt::followsMessage(bool samplerate)
{
    // With the audio stopped, a message may set the rate or block size freely.
    if (!IsHostAudioRunning())
        return true;
    // A saved state holds the rate and block size of its time, so they are passed over without an
    // error message for each recall.
    if (OscReplayGuard::IsRecalledState())
        return false;
    if (samplerate)
    {
        const double rate = GetSamplerate();
        // A whole rate is printed as an integer, so 48000.0 gives "48000"; another keeps its
        // decimals.
        const String rateText = rate == std::floor(rate) ? String(static_cast<long long>(rate)) : String(rate);
        SendError(String("the sample rate follows the host while its audio runs (") << rateText << " Hz)");
    }
    else
        SendError(String("the block size follows the host while its audio runs (") << String(GetMaxBlockSize())
                                                                                     << " samples)");
    return false;
}

//==============================================================================
OscBundle AudioProcessorWithOscInAudioInterrupt::GetStateAsOscBundle() const
{
    // The subclass's own messages come first, then the DSP settings, added flat to the same
    // bundle.
    OscBundle state = getStateAsOscBundle();
    if (supportsOscDspMessages())
        state.AddFlattening(GetDspStateAsOscBundle());
    return state;
}

OscBundle AudioProcessorWithOscInAudioInterrupt::GetStateAsOscBundle(bool full) const
{
    // Without full, just the subclass's own messages are returned, without the DSP settings.
    return full ? GetStateAsOscBundle() : getStateAsOscBundle();
}

OscBundle AudioProcessorWithOscInAudioInterrupt::GetDspStateAsOscBundle() const
{
    const DspAddresses& a = dspAddresses();
    OscBundle state;
    // In OSC a time tag of 1 means "immediately".
    state.SetTimeTag(1);
    state.AddNewMessage(OscAddressPattern(a.mute), IsMuted());
    state.AddNewMessage(OscAddressPattern(a.bypass), IsBypassed());
    // A float holds whole numbers exactly up to 16777216, so whole rates within the clamp of 8000
    // to 384000 lose nothing.
    state.AddNewMessage(OscAddressPattern(a.samplerate), static_cast<float>(GetSamplerate()));
    state.AddNewMessage(OscAddressPattern(a.buffersize), static_cast<int>(GetMaxBlockSize()));
    state.AddNewMessage(OscAddressPattern(a.automute), IsAutoMuteEnabled());
    state.AddNewMessage(OscAddressPattern(a.automuteAttack), static_cast<float>(GetAutoMuteAttackTime()));
    // The public getter is used, so a state taken while muted or bypassed records 0.
    state.AddNewMessage(OscAddressPattern(a.latency), static_cast<int>(GetLatencyInSamples()));
    return state;
}

OscDocumentation AudioProcessorWithOscInAudioInterrupt::GetOscDocumentation(bool full) const
{
    OscDocumentation documentation = getOscDocumentation();
    if (full && supportsOscDspMessages())
        for (unsigned int i = 0; i < DspMessagesTable::numEntries; ++i)
        {
            const DspMessageDocumentation& e = DspMessagesTable::entries[i];
            // A row whose type is 0 is listed with an empty type string.
            if (e.type != 0)
                documentation.Add(OscAddressPattern(e.pattern), e.type, e.description, e.shortDescription);
            else
                documentation.Add(OscAddressPattern(e.pattern), String(), e.description, e.shortDescription);
        }
    // The class name in the call picks that version directly; a virtual call would come back to
    // this method without end.
    documentation.Add(OscInterface::GetOscDocumentation(full));
    return documentation;
}

StringArray AudioProcessorWithOscInAudioInterrupt::getDspStatus() const
{
    const InletsActivityAnalyzer& status = GetInletsActivityAnalyzer();
    StringArray lines;
    lines.PushBack(String("samplerate : ") << StringFormatting::FrequencyToString(GetSamplerate(), true));
    lines.PushBack(String("buffersize : ") << String(GetMaxBlockSize()));
    lines.PushBack(String("number of inlets : ") << String(GetNumInputs()));
    lines.PushBack(String("number of outlets : ") << String(GetNumOutputs()));
    // These three lines count the analyzer's flags, whereas the two above give the processor's
    // channel counts.
    lines.PushBack(String("number of connected inlets : ") << String(countFlags(status.inletConnected)));
    lines.PushBack(String("number of connected outlets : ") << String(countFlags(status.outletConnected)));
    lines.PushBack(String("number of active inlets : ") << String(countFlags(status.inletActive)));
    // The hook gives the processor's own delay whatever the switches say, which is why mute and
    // bypass are tested separately below.
    const unsigned int latency = getLatencyInSamples();
    if (IsMuted() || IsBypassed() || latency == 0)
        lines.PushBack(String("latency : 0"));
    else
    {
        // Whole milliseconds, cut and not rounded: 512 samples at 44100 Hz are 11.6 ms and show as
        // 11, with the exact sample count beside them. SetSamplerate keeps the rate at 8000 or
        // more, so the division is never by 0.
        const double milliseconds = std::trunc(static_cast<double>(latency) * 1000.0 / GetSamplerate());
        lines.PushBack(String("latency : ") << StringFormatting::msecToString(milliseconds, 0, true) << " = "
                                            << String(latency) << " samples");
    }
    return lines;
}

//==============================================================================
OscDocumentation AudioProcessorWithOscInAudioInterrupt::getOscDocumentation() const
{
    return OscDocumentation();
}

OscBundle AudioProcessorWithOscInAudioInterrupt::getStateAsOscBundle() const
{
    // An empty bundle with the immediate time tag, for processors that have no messages of their
    // own to save.
    OscBundle state;
    state.SetTimeTag(1);
    return state;
}

bool AudioProcessorWithOscInAudioInterrupt::supportsOscDspMessages() const
{
    // A subclass that returns false leaves the DSP messages out of its state and documentation;
    // ProcessDspMessage does not ask this.
    return true;
}
} // namespace kel
