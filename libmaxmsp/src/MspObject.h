#pragma once

#include "MaxCommonSymbols.h"
#include "MaxConsole.h"
#include "MaxDumpHandOff.h"
#include "MaxExceptions.h"
#include "MaxInspectorWindows.h"
#include "MaxMspConsole.h"
#include "MaxMspFilePathSearcher.h"
#include "MaxOscInput.h"
#include "MaxOscOutput.h"
#include "MaxSdk.h"
#include "MaxStartup.h"
#include "MspLatencyListener.h"
#include "common/KelException.h"
#include "common/KelExceptions.h"
#include "common/KelLocation.h"
#include "osc/KelMessageFlag.h"
#include "osc/KelOscBundle.h"
#include "osc/KelOscMessage.h"
#include "osc/KelOscReplayGuard.h"
#include "text/KelErrorText.h"
#include "text/KelString.h"
#include "text/KelStringArray.h"
#include "utils/KelMaxConsoleNotifier.h"
#include "utils/KelScopedLock.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <new>

namespace olma
{
class MaxMspOscHelpAndStatus;
class MessageThreadCaller;
} // namespace olma

namespace maxmsp
{
/** The console report of an exception raised while a message was handled: "when processing ",
    the quoted message and, when the exception has a text, ". Reason: " and that text, sent with
    the kind to every console listener of the notifier. */
void ReportMessageException(const kel::MaxConsoleNotifier& notifier, const std::exception& e,
                            const kel::OscMessage& message, kel::MaxConsoleNotifier::Notification kind);

/** The configuration error of a processor, posted on the host's bug channel ("exception : ",
    "out of memory : " or "unknown exception"). Call it inside a catch block only. */
void PostConfigurationException(t_object* object) noexcept;

/**
    The generic part at the head of every signal object of the family: the Max signal-object
    header, then the processor T (a kel::AudioProcessorWithOscInAudioInterrupt) that the object
    owns, the generic attributes, and the listeners that join the processor to Max. Max
    allocates it zeroed, as the beginning of the object's own struct; it lives on the main
    thread (creation, messages, free), the audio thread (perform) and the processor's threads
    (through the listeners).
*/
template <typename T>
struct MspObject
{
    t_pxobject header;
    /** Owned; null until built. */
    T* processor;
    /** The "initwith" attribute: comma-separated OSC lines replayed at creation. */
    t_symbol* initwith;
    /** The "mc" attribute (Max 8 or later): one multichannel outlet. */
    t_atom_long mc;
    int numInputs;
    int numOutputs;
    /** The inspector windows, made on first use; null until then. */
    olma::MaxMspOscHelpAndStatus* helpAndStatus;
    /** Window work asked for off the window thread waits in it until the window thread runs
        it; cancelled at free. Owned. */
    olma::MessageThreadCaller* windowCaller;
    MaxMspConsole<MspObject<T>, T>* console;
    MspLatencyListener* latencyListener;
    /** Handed to the processor's OSC interface, which owns it from then on. */
    MaxMspFilePathSearcher* pathSearcher;
    /** Output made off the main thread reaches the dump outlet through it. */
    DumpHandOff* handOff;
    /** Set by the perform routine when the processor handed log lines over; writes them on
        the main thread. */
    t_qelem handedOverLog;
    /** Whether the object is set up for the signal chain (z_dsp_setup ran, z_dsp_free not yet). */
    bool dspSetUp;
    /** Whether this instance counts among the live ones (Initialize reached that step). */
    bool counted;

    /** The live instances with this processor type (main thread only). */
    static int numInstances;

    t_object* GetObject() noexcept { return &header.z_ob; }

    /**
        The set-up after the processor is built: checks the channel limits (8192 in Max 8 or
        later, else 250; more raises "too many input channels : " or "too many output channels
        : "), inside Live enters the processor's state addresses in the address cache, counts
        the instance, and attaches the console listener, the dump hand-off, the latency listener,
        the file-path searcher and the queue element that writes the handed-over log.
    */
    void Initialize()
    {
        const unsigned int limit = IsRunningInMax8OrHigher() ? 8192u : 250u;
        if (processor->GetNumInputs() > limit)
            KEL_THROW(kel::String("too many input channels : ") << kel::String(processor->GetNumInputs()),
                      "MaxMspObject", 141);
        if (processor->GetNumOutputs() > limit)
            KEL_THROW(kel::String("too many output channels : ") << kel::String(processor->GetNumOutputs()),
                      "MaxMspObject", 144);
        if (IsRunningInAbletonLive())
            (void)processor->GetStateAsOscBundle();

        InitializeMessageManager(numInstances);
        ChangeNumLiveInstances(1);
        counted = true;

        console = new MaxMspConsole<MspObject<T>, T>(this, processor);
        processor->AddMaxConsoleListener(console);
        handOff = new DumpHandOff(GetObject());
        latencyListener = new MspLatencyListener(GetObject(), processor, handOff);
        processor->AddLatencyListener(latencyListener);
        auto searcher = std::make_unique<MaxMspFilePathSearcher>();
        processor->SetFilePathSearcher(searcher.get());
        pathSearcher = searcher.release();
        windowCaller = InspectorWindows::NewCaller();
        handedOverLog = qelem_new(this, reinterpret_cast<method>(&MspObject::writeHandedOverLog));
    }

    /** After a block (the perform routine, audio thread): asks the main thread to write the log
        lines the block's messages handed over. Neither waits nor allocates. */
    void AfterBlock() noexcept
    {
        if (handedOverLog != nullptr && processor->HasHandedOverLog())
            qelem_set(handedOverLog);
    }

    /** The queue element's call (main thread). */
    static void writeHandedOverLog(MspObject* msp)
    {
        if (msp->processor != nullptr)
            msp->processor->WriteHandedOverLog();
    }

    /** Configures the processor with Max's sample rate and vector size (errors are posted and
        creation goes on) and tells it whether the host's audio runs, then reports the latency. */
    void PreConfigureAudioRenderer()
    {
        processor->SetHostAudioRunning(sys_getdspstate() != 0);
        try
        {
            processor->Configure(static_cast<double>(sys_getsr()), static_cast<unsigned int>(std::max(0, sys_getblksize())),
                                 true);
        }
        catch (...)
        {
            PostConfigurationException(GetObject());
        }
        if (latencyListener != nullptr)
            latencyListener->LatencyChanged(*processor);
    }

    /** Takes the object out of the signal chain (once, and only when it was set up for it): no
        perform routine of it runs after. */
    void LeaveSignalChain() noexcept
    {
        if (dspSetUp)
            z_dsp_free(&header);
        dspSetUp = false;
    }

    /**
        Releases what the generic part holds, in this order: the signal chain, the queue
        element of the log, the inspector windows (window work still posted is dropped first),
        the latency and console listeners, the processor (which writes the log lines still
        handed over), the dump hand-off (what it still holds is dropped), the
        instance count (inside Live the last instance empties the address cache). Works on a
        half-built object. Threads of the processor that post or send must be stopped before
        (the object's own free routine does it after LeaveSignalChain).
    */
    void Free()
    {
        LeaveSignalChain();
        if (handedOverLog != nullptr)
            qelem_free(handedOverLog);
        handedOverLog = nullptr;
        InspectorWindows::DeleteCaller(windowCaller);
        InspectorWindows::Destroy(helpAndStatus);
        delete latencyListener;
        latencyListener = nullptr;
        delete console;
        console = nullptr;
        delete processor;
        processor = nullptr;
        pathSearcher = nullptr;
        delete handOff;
        handOff = nullptr;
        if (counted)
        {
            counted = false;
            try
            {
                StopMessageManager(numInstances);
            }
            catch (...)
            {
                PostThrownException(this);
            }
            if (ChangeNumLiveInstances(-1) == 0 && IsRunningInAbletonLive())
                ShutdownLibrary();
        }
    }

    //==============================================================================
    /**
        "dsp64": the processor takes the rate and vector size (errors posted on the bug
        channel) and from then on follows the host's (until "dspstate" 0) and reports its latency,
        learns which inlets and outlets have cords, and the perform routine is added to the
        chain.

        The host tells the audio's start ("dspstate", sys_getdspstate) only after the chain is
        compiled: until then a message from another thread is handled at once, under the
        processor's state lock. The configuration and the following of the host take that lock
        too, so such a message runs wholly before them (the host's rate then replaces its rate
        rows) or after them (its rate rows refused, or skipped inside a recalled state). The
        latency is reported under that lock as well: a change made on another thread (which holds
        it) is reported wholly before this report or after it, never in between its reading and
        its sending.
    */
    void MspObjectConfigure(method perform, t_object* dsp64, short* count, double samplerate, long maxvectorsize,
                            long flags)
    {
        (void)flags;
        {
            const kel::ScopedLock state(processor->GetStateLock());
            try
            {
                processor->Configure(samplerate, static_cast<unsigned int>(std::max(0L, maxvectorsize)), true);
            }
            catch (...)
            {
                PostConfigurationException(GetObject());
            }
            processor->SetHostAudioRunning(true);
            // Read and sent under the lock that every change of the latency holds: no report made
            // on another thread meanwhile can leave after it with an older value.
            if (latencyListener != nullptr)
                latencyListener->LatencyChanged(*processor);
        }
        try
        {
            processor->SetInletsAndOutletsStatus(count, mc != 0);
        }
        catch (...)
        {
            PostConfigurationException(GetObject());
        }
        object_method(dsp64, CommonSymbols::Get(CommonSymbols::sym_dsp_add64, "dsp_add64"), GetObject(), perform, 0L,
                      nullptr);
    }

    //==============================================================================
    /** Whether messages wait for the audio thread: while audio runs, and always inside Live. */
    static bool ShouldQueue() { return IsRunningInAbletonLive() || sys_getdspstate() != 0; }

    /** A message at the inlet: made into an OSC message (a failure is posted and the message
        dropped), then handed on. */
    void ProcessOscMessageOrBundleInQueueMSP(t_symbol* selector, long argc, t_atom* argv)
    {
        std::unique_ptr<kel::OscMessage> message;
        try
        {
            message = std::make_unique<kel::OscMessage>(Atoms2OscMessage(GetObject(), selector, argc, argv));
        }
        catch (...)
        {
            PostThrownException(this);
            return;
        }
        ProcessOscMessageOrBundleInQueueMSP(*message);
    }

    /** To the processor: queued for the audio thread (ShouldQueue) or handled at once, either
        way bounded as one message at the inlet (kel::OscReplayGuard::InletMessage); errors
        reach the console through handleException. */
    void ProcessOscMessageOrBundleInQueueMSP(const kel::OscMessage& message)
    {
        if (processor == nullptr)
            return;
        try
        {
            if (ProcessHelpAndStatus(message))
                return;
            processor->ProcessOsc(message, kel::MessageFlag(0), ShouldQueue());
        }
        catch (kel::exceptions::ExceptionalWarning& e)
        {
            handleException(e, message, kel::MaxConsoleNotifier::Notification::warning);
        }
        catch (std::exception& e)
        {
            handleException(e, message, kel::MaxConsoleNotifier::Notification::error);
        }
        catch (...)
        {
        }
    }

    /** A "FullPacket" message: the packet read now, its bundle queued or handled at once as one
        message at the inlet, all its loads bounded together; what fails outside the single
        messages is posted. */
    void ProcessOscFullPacketInQueueMSP(t_symbol* selector, long argc, t_atom* argv)
    {
        (void)selector;
        if (processor == nullptr)
            return;
        try
        {
            QueueOrProcessOscBundle(FullPacketToBundle(argv, argc));
        }
        catch (...)
        {
            PostThrownException(this);
        }
    }

    /** A bundle to the processor, queued for the audio thread (ShouldQueue) or handled at once;
        what handling it raises passes on. The path of the inspector windows' recall too. */
    void QueueOrProcessOscBundle(const kel::OscBundle& bundle)
    {
        if (processor != nullptr)
            processor->ProcessOsc(bundle, kel::MessageFlag(0), ShouldQueue());
    }

    //==============================================================================
    /**
        The inspector windows' share of the messages: false for a message whose address does
        not start with "/status", "/help" or "/snapshot". The others are the windows': one they
        do not take, decided by its address and arguments, is refused at once with the reason
        InspectorWindows::Refusal gives, the windows not built for it. Off the window thread
        the others are posted to the window thread (the trio built first there), where what
        building and acting raise is reported as handleException does.
    */
    bool ProcessHelpAndStatus(const kel::OscMessage& message)
    {
        if (!InspectorWindows::IsFor(message))
            return false;
        if (!InspectorWindows::Takes(message))
            throwNotProcessed(message);
        if (!InspectorWindows::IsWindowThread())
        {
            InspectorWindows::Post(windowCaller, [this, message] {
                try
                {
                    createMaxMspOscHelpAndStatus();
                    if (helpAndStatus != nullptr)
                        (void)InspectorWindows::Process(*helpAndStatus, message);
                }
                catch (std::exception& e)
                {
                    handleException(e, message, kel::MaxConsoleNotifier::Notification::error);
                }
            });
            return true;
        }
        createMaxMspOscHelpAndStatus();
        if (helpAndStatus != nullptr && InspectorWindows::Process(*helpAndStatus, message))
            return true;
        throwNotProcessed(message);
    }

    /** Builds the inspector windows on the processor's interface when they do not exist yet,
        titled with the class name; a snapshot they recall takes QueueOrProcessOscBundle as a
        recalled state (under a replay guard). Window thread only. */
    void createMaxMspOscHelpAndStatus()
    {
        if (processor != nullptr)
            InspectorWindows::Create(helpAndStatus, *processor, GetObject(), [this](const kel::OscBundle& bundle) {
                const kel::OscReplayGuard recalled;
                QueueOrProcessOscBundle(bundle);
            });
    }

    /** "dblclick": the inspector windows are built if needed and the status window is shown in
        front; a failure is posted. */
    void OpenStatusWindow() noexcept
    {
        try
        {
            if (!InspectorWindows::IsWindowThread())
            {
                InspectorWindows::Post(windowCaller, [this] { OpenStatusWindow(); });
                return;
            }
            createMaxMspOscHelpAndStatus();
            if (helpAndStatus != nullptr)
                InspectorWindows::OpenStatus(*helpAndStatus);
        }
        catch (...)
        {
            PostThrownException(this);
        }
    }

    /** Raises the reason the windows do not take the message (the report names the message). */
    [[noreturn]] static void throwNotProcessed(const kel::OscMessage& message)
    {
        KEL_THROW(InspectorWindows::Refusal(message), "MaxMspObject", 402);
    }

    void handleException(std::exception& e, const kel::OscMessage& message,
                         kel::MaxConsoleNotifier::Notification kind)
    {
        ReportMessageException(*processor, e, message, kind);
    }
};

template <typename T>
int MspObject<T>::numInstances = 0;

/** The object Max passes to a method, as the generic part it begins with. */
template <typename T>
MspObject<T>* AsMspObject(t_object* object) noexcept
{
    return reinterpret_cast<MspObject<T>*>(object);
}

/** Raises "Couldn't create object" when the processor was not built. */
template <typename T>
void EnsureNonNullptr(MspObject<T>* msp)
{
    if (msp->processor == nullptr)
        KEL_THROW(kel::String("Couldn't create object"), "MaxMspObject", 97);
}
} // namespace maxmsp
