#pragma once

#include "common/KelLogHandOff.h"
#include "dsp/KelAudioProcessorWithAutoMute.h"
#include "osc/KelMessageFlag.h"
#include "osc/KelOscBundle.h"
#include "osc/KelOscDocumentation.h"
#include "osc/KelOscInterface.h"
#include "osc/KelOscMessage.h"
#include "text/KelStringArray.h"

#include <atomic>

namespace kel
{
/**
    A processor driven by OSC messages without racing its audio: while the host's audio runs,
    messages are queued by the thread that receives them and handled on the audio thread at the
    start of the next block (the drain only tries the queue's lock, so the audio thread never
    waits). With the audio stopped they are handled at once, after whatever is still queued.

    It also answers the "/dsp" messages every processor shares (sample rate, block size, mute,
    bypass, auto-mute, clear, status), exports that state and documents it. Subclasses override
    ProcessMessage, starting with processCommonAndDspMessage, and add their own state and
    documentation through getStateAsOscBundle and getOscDocumentation.
*/
class AudioProcessorWithOscInAudioInterrupt : public AudioProcessorWithAutoMute, public OscInterface
{
public:
    AudioProcessorWithOscInAudioInterrupt(unsigned int numInputs, unsigned int numOutputs);
    ~AudioProcessorWithOscInAudioInterrupt() override;

    /** Queued (answering true) when the host's audio runs; otherwise handled at once, after the
        messages still queued, under the state lock, and the handler's answer returned. */
    bool ProcessOsc(const OscMessage& message, const MessageFlag& flag, bool inAudioInterrupt);
    bool ProcessOsc(const OscBundle& bundle, const MessageFlag& flag, bool inAudioInterrupt);
    /** A preset's messages read for a load: queued (answering true) when the host's audio runs,
        replayed and announced once they have run (ReplayPreset); otherwise replayed and announced
        at once, after the messages still queued, as one message at the inlet, and whether every
        message was handled returned. */
    bool ProcessOsc(const OscBundle& bundle, const PresetLoad& load, bool inAudioInterrupt);

    /**
        The host tells when its audio starts and stops (false at construction). While it runs,
        the rate and block size are the host's: "/dsp/samplerate", "/samplerate" and
        "/dsp/buffersize" are not applied; sent as messages each posts an error naming the
        host's value, inside a recalled state (OscReplayGuard::IsRecalledState) they are skipped
        without a word.
        When the audio stops, what it left queued is handled at once (call it after the last block),
        and the log lines it handed over are written.
    */
    void SetHostAudioRunning(bool running);
    bool IsHostAudioRunning() const noexcept { return hostAudioRunning.load(); }

    /** The log lines of the messages handled on the audio thread are handed over there
        (LogHandOff) rather than written: whether some wait, from any thread; writing them, on the
        host's main thread (which the host is asked to do when some wait). What waits is also
        written when the audio stops and when the processor is destroyed. */
    bool HasHandedOverLog() const noexcept { return logHandOff.HasLines(); }
    void WriteHandedOverLog() noexcept { logHandOff.Write(); }

    /** The common messages of the OSC interface, then the "/dsp" ones. */
    bool processCommonAndDspMessage(const OscMessage& message, const MessageFlag& flag);
    /**
        "/dsp/samplerate" (number), "/dsp/buffersize" (count, limited to [1, 81920]), "/dsp/mute"
        and "/dsp/bypass" (switch; latency listeners told), "/dsp/automute[/active]" (switch),
        "/dsp/automute/attack" (seconds), "/dsp/clear" and "/dsp/post" (no argument),
        "/dsp/latency" (count, read-only: accepted and ignored); every row the pattern matches
        acts. Failing those, "/samplerate" with a number sets the rate. "/dump/dsp/latency" (no
        argument) tells the latency listeners. The rate and block size
        rows follow the host while its audio runs (SetHostAudioRunning).
    */
    bool ProcessDspMessage(const OscMessage& message, const MessageFlag& flag);

    /** The subclass's state, then the "/dsp" state (flattened). */
    OscBundle GetStateAsOscBundle() const override;
    /** full false: the subclass's state only. */
    OscBundle GetStateAsOscBundle(bool full) const;
    /** "/dsp/mute", "/dsp/bypass", "/dsp/samplerate", "/dsp/buffersize", "/dsp/automute",
        "/dsp/automute/attack" and "/dsp/latency", in the order a recall must replay them. */
    OscBundle GetDspStateAsOscBundle() const;
    /** The subclass's entries; with full, the "/dsp" entries; then the common ones. */
    OscDocumentation GetOscDocumentation(bool full) const override;

    /** The status lines ("samplerate : 44.1 kHz", ..., "latency : 0"). */
    StringArray getDspStatus() const;

protected:
    /** Drains the queue without waiting, its log lines handed over; a failure that escapes it
        is posted as an error. */
    void enterAudioCallback() override;

    virtual OscDocumentation getOscDocumentation() const;
    virtual OscBundle getStateAsOscBundle() const;
    /** False drops the "/dsp" state and documentation. */
    virtual bool supportsOscDspMessages() const;
    /** Told by SetHostAudioRunning, after the flag is stored: a processor that runs another
        inside its own blocks passes it on. Nothing by default. */
    virtual void hostAudioRunningChanged(bool) noexcept {}

private:
    template <typename MessageOrBundle>
    bool processOsc(const MessageOrBundle& x, const MessageFlag& flag, bool inAudioInterrupt);
    void drainQueue(bool force);
    /** Whether a rate or block-size row may act; refused while the host's audio runs, with an
        error naming the host's value unless a recalled state is replayed. */
    bool followsMessage(bool samplerate);

    std::atomic<bool> hostAudioRunning{false};
    LogHandOff logHandOff;
};
} // namespace kel
