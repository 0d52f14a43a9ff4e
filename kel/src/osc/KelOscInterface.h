#pragma once

#include "containers/KelVector.h"
#include "files/KelFile.h"
#include "osc/KelFilePathSearcher.h"
#include "osc/KelMaxMspDocumentation.h"
#include "osc/KelMessageFlag.h"
#include "osc/KelOscBundle.h"
#include "osc/KelOscDocumentation.h"
#include "osc/KelOscMessage.h"
#include "osc/KelOscObserver.h"
#include "osc/KelOscPresetManager.h"
#include "osc/KelOscSnapshotManager.h"
#include "text/KelString.h"
#include "text/KelStringArray.h"
#include "utils/KelCriticalSection.h"
#include "utils/KelMaxConsoleNotifier.h"

#include <chrono>
#include <exception>
#include <memory>

namespace kel
{
/**
    The base of every object driven by OSC messages.

    Messages come in through the virtual ProcessMessage (one message) and processBundle (each
    element in order; a message nobody handled, or one whose handler raised a standard
    exception, is reported on the console and never stops the rest of the bundle).

    Threads that receive messages queue them with AddToQueue (under a recursive lock); the
    thread that may change the object's state drains the queue with
    ProcessMessageOrBundleInQueue, which only tries the lock unless forced and handles the
    swapped-out batch after releasing it. A thread that reads the state (or the snapshots)
    while another may drain the queue holds the state lock: a drain that is not forced leaves
    the queue for its next turn while the lock is held elsewhere. Everything else is used by
    one thread at a time.

    Every interface owns a preset manager (of which it is a listener) and a snapshot manager.
*/
class OscInterface : public MaxConsoleNotifier, public OscPresetManager::Listener
{
public:
    OscInterface();
    /** Messages still queued are dropped unprocessed; the searcher is deleted, observers and
        console listeners are not. */
    ~OscInterface() override;

    OscInterface(const OscInterface&) = delete;
    OscInterface& operator=(const OscInterface&) = delete;

    //==============================================================================
    /** Handles one message and answers whether it understood it; the base understands none. */
    virtual bool ProcessMessage(const OscMessage& message, const MessageFlag& flag);
    /** The object's state as a flat list of messages; the base's is empty. */
    virtual OscBundle GetStateAsOscBundle() const;
    /** The documented messages; the base gives the common ones and the snapshot ones when asked. */
    virtual OscDocumentation GetOscDocumentation(bool withCommonMessages) const;
    /** The texts of the object's Max reference; the base's are empty. */
    virtual MaxMspDocumentation GetMaxMspDocumentation() const;

    /**
        Each element in order: a message through ProcessMessage (unhandled: reported, counts
        false; a kel::exceptions::ExceptionalWarning reported as a warning, any other standard
        exception as an error, counts false), a nested bundle through processBundle. True when
        every element counted true (an empty bundle too). Exceptions that are not standard ones
        leave at once. Time tags are not looked at. Once a replay guard refused (OscReplayGuard),
        the error leaves the replays within the outermost one, which reports it and stops, and so
        does the inlet message it belongs to (OscReplayGuard::IsStopped).
    */
    virtual bool processBundle(const OscBundle& bundle, const MessageFlag& flag);

    /** A preset read from its file for a load message (the message as the user sent it), and
        when its reading began: what its replay announces. */
    struct PresetLoad
    {
        OscMessage message;
        File file;
        std::chrono::steady_clock::time_point start;
        /** The bytes of the file read. */
        unsigned long long bytes = 0;
    };

    //==============================================================================
    /** Appends a copy to the queue, waiting for its lock as long as needed. Queued while a
        replay runs on this thread (OscReplayGuard), it is handled as part of a replay; in a
        recalled state, as one; within an inlet message, as part of it. */
    void AddToQueue(const OscMessage& message);
    /** Appends a copy of the bundle as one nested element (a replay's, as above). */
    void AddToQueue(const OscBundle& bundle);
    /** Appends a copy of a preset's messages as one nested element, replayed and announced as
        ReplayPreset does once it has run. */
    void AddToQueue(const OscBundle& bundle, const PresetLoad& load);

    /**
        Takes the queue (forced: waiting for its lock; otherwise only when one try gets the
        state lock and one try the queue's lock, the state lock held while the batch is handled)
        and handles it once the queue's lock is released: each element as processBundle does,
        as a message at the inlet of its own (OscReplayGuard::InletMessage; the elements queued
        for one inlet message share it, and those after a refusal are left out), under an
        OscReplayGuard when it was queued during a replay, as a recalled state when queued in one,
        and a preset's as ReplayPreset does. True when nothing was taken.
    */
    bool ProcessMessageOrBundleInQueue(const MessageFlag& flag, bool force);
    /** How many elements have been queued so far (numbered from 1 in queueing order). */
    unsigned long long GetNumQueued() const;
    /** The number of the queued element being handled (GetNumQueued when it was queued), on the
        thread that drains the queue; 0 outside a queued element (a message handled at once). */
    unsigned long long GetQueuedElementHandled() const noexcept { return queuedElementHandled; }

    /** Held (recursively) by a reader of the state or the snapshots while the queue may be
        drained on another thread without force. */
    const CriticalSection& GetStateLock() const noexcept { return stateLock; }
    /** GetStateAsOscBundle under the state lock. */
    OscBundle GetLockedStateAsOscBundle() const;

    /** ProcessMessage as a message at the inlet (OscReplayGuard::InletMessage); an unhandled
        message is reported. Exceptions reach the caller. */
    bool ProcessMessageOrBundle(const OscMessage& message, const MessageFlag& flag);
    /** processBundle as a message at the inlet (a packet). */
    bool ProcessMessageOrBundle(const OscBundle& bundle, const MessageFlag& flag);

    /**
        The messages every object answers: "/preset", "/snapshot", "/post" without arguments,
        and "/set/...", dispatched again through ProcessMessage without "/set" and with the
        flag value 1. False for anything else and for a pattern of fewer than two words.
    */
    bool ProcessCommonMessage(const OscMessage& message, const MessageFlag& flag);

    /** "/post/state", "/post/snapshots", "/post/doc", "/post/version", "/post/symbols" and their
        aliases, without arguments: the lines go to the console. */
    bool handlePostMessage(const OscMessage& message);
    /** "/preset/export" (save, store), with "/withsnapshots", and "/preset/load" (import, recall)
        with a file name (and, for saves, an end-of-line text). A load whose messages were not all
        handled raises NotWholeLoadMessage (one stopped by a replay bound was reported already). */
    bool handlePresetMessage(const OscMessage& message, const MessageFlag& flag);
    /** Whether handlePresetMessage writes a file for the message (a save, with or without the
        snapshots): counted with the files the message writes (OscWorkBudget::CheckFiles). */
    static bool IsPresetSave(const OscMessage& message);

    //==============================================================================
    /** The preset manager's save; posts "file saved: " and the quoted path of the file written
        (with the extension the save added). Its failures raise as the manager's do. */
    bool SavePreset(const File& file, const String& endOfLine, bool withSnapshots) const;
    /** The preset manager's load (replayed on this thread); posts "file loaded: ", the quoted
        path and the duration when every message was handled. */
    bool LoadPreset(const File& file, const MessageFlag& flag);
    /** The preset manager's load from memory, without a console line. */
    bool LoadPresetFrom(const OscBundle& bundle, const MessageFlag& flag);
    /** The reason of a load whose messages were not all handled: "not every message of ", the
        quoted path, " was handled". */
    static String NotWholeLoadMessage(const File& file);
    /** Posts "file loaded: ", the quoted path and the time since start, as LoadPreset does. */
    void PostFileLoaded(const File& file, const std::chrono::steady_clock::time_point& start) const;
    /**
        Replays a preset's messages on this thread (under an OscReplayGuard) and announces the
        outcome once they have run: "file loaded" (PostFileLoaded, timed from the load's start)
        when every message was handled; otherwise, unless a replay bound stopped it (reported
        where it stopped), the error "when processing " with the load message quoted, ". Reason: "
        and NotWholeLoadMessage. True when every message was handled.
    */
    bool ReplayPreset(const OscBundle& bundle, const PresetLoad& load, const MessageFlag& flag);

    OscPresetManager& GetPresetManager() noexcept { return presetManager; }
    const OscPresetManager& GetPresetManager() const noexcept { return presetManager; }
    OscSnapshotManager& GetSnapshotManager() noexcept { return snapshotManager; }
    const OscSnapshotManager& GetSnapshotManager() const noexcept { return snapshotManager; }

    /** Console error: when processing "<message>". Reason: unsupported message ? */
    void notifyUnhandledMessage(const OscMessage& message) const;
    /** Console report of an exception raised by the message's handler, as the given kind. */
    void handleException(std::exception& e, const OscMessage& message, const Notification& kind) const;

    //==============================================================================
    /** The state, or only its messages under one of the prefixes (whole words, wildcards
        allowed in the prefixes); an empty list gives the whole state. */
    OscBundle GetPartialStateAsOscBundle(const StringArray& prefixes) const;

    String GetMaxMspDigest() const;
    String GetMaxMspCompleteDescription() const;
    String GetMaxMspSeeAlso() const;

    //==============================================================================
    /**
        For managers of numbered items addressed as word/number/...: after a message was not
        handled, raises "there is no <word>" when there is no item and the message addresses
        them all by '*' or '?', or "invalid <word> index "<n>" ?" when the message names a
        number that is not among indices. Otherwise nothing happens.
    */
    static void DetectIndexErrorNonContiguous(const OscMessage& message, const OscAddress& word,
                                              const Vector<unsigned int>& indices);

    //==============================================================================
    bool HasObserver() const noexcept { return observers.IsNotEmpty(); }
    /** Observers are not owned; null or present: nothing. */
    void AddObserver(OscObserver* observer);
    void RemoveObserver(OscObserver* observer);
    void SendToObservers(const OscMessage& message);
    void SendToObservers(const OscBundle& bundle);

    /** Takes ownership; the searcher held before is deleted (passing the one held does nothing). */
    void SetFilePathSearcher(FilePathSearcher* searcher);
    FilePathSearcher* GetFilePathSearcher() const noexcept { return filePathSearcher.get(); }

private:
    friend class OscInterfaceTestAccess;

    /** The entries of the common messages, without the snapshot entries. */
    static const OscDocumentation& commonDocumentation();
    /** One element of processBundle, counted by a replay that runs (OscReplayGuard). */
    bool processElement(const OscBundle::Element& element, const MessageFlag& flag);
    /** One message of processBundle: handled, or reported (unhandled, a warning or an error). */
    bool handleMessage(const OscMessage& message, const MessageFlag& flag);
    /** Draws the handling of the message from the work budget of the inlet message. */
    static void drawHandled(const OscMessage& message);
    /** How a queued element is handled when it is not a message at the inlet of its own. */
    struct Queued
    {
        /** In queuedBundle. */
        unsigned long index = 0;
        /** The inlet message it was queued for (OscReplayGuard::CurrentInletMessage; 0: its own). */
        unsigned long long message = 0;
        /** Queued during a replay: handled as one (under a guard). */
        bool replay = false;
        /** Queued in a recalled state: handled as one. */
        bool recalled = false;
        /** A preset's messages, announced once replayed (ReplayPreset). */
        std::shared_ptr<const PresetLoad> load;
        /** The work budget the inlet message had left once it was queued (OscWorkBudget). */
        unsigned long long budgetLeft = 0;
    };

    /** Records how the last queued element is to be handled, when it is not a message of its
        own; the caller holds queueMutex. */
    void markQueued(std::shared_ptr<const PresetLoad> load);
    /** Handles a batch taken from the queue, with the records of its elements. */
    bool processTaken(const OscBundle& batch, const Vector<Queued>& records, const MessageFlag& flag,
                      unsigned long long firstNumber);

    OscPresetManager presetManager;
    CriticalSection queueMutex;
    CriticalSection stateLock;
    OscBundle queuedBundle;
    /** Elements queued and elements taken so far (under queueMutex); the one being handled. */
    unsigned long long numQueued = 0;
    unsigned long long numTaken = 0;
    unsigned long long queuedElementHandled = 0;
    /** The records of the elements of queuedBundle that are not messages of their own, ascending. */
    Vector<Queued> queuedRecords;
    Vector<OscObserver*> observers;
    std::unique_ptr<FilePathSearcher> filePathSearcher;
    OscSnapshotManager snapshotManager;
};
} // namespace kel
