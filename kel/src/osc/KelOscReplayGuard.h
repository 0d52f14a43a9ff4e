#pragma once

#include "common/KelConsoleLog.h"

#include <optional>
#include <string>
#include <unordered_map>

namespace kel
{
class MaxConsoleNotifier;
class OscInterface;
class OscSnapshotRollback;

/**
    Counts the replays of presets and snapshots that run within one another on this thread (a
    preset that loads itself, a snapshot whose content recalls it), and bounds what one message at
    an object's inlet makes them do (InletMessage: a typed message, a packet, an "initwith" text, a
    pattr state, whatever it holds): the replays started within other replays, the messages those
    nested replays handle, and the console lines the replays post, all summed over the replays of
    that one message. The message itself is no replay: the replays it starts (its loads) are the
    first level, and what they handle themselves is not counted, so a packet of many loads, or a
    long file, is not refused for its size.

    Making a guard beyond the sixteenth level or beyond the maximumReplays-th nested replay,
    handling a message beyond maximumNestedMessages, or having posted more than
    maximumConsoleLines lines raises kel::Exception instead of letting the stack, the work or the
    console grow without end; the replay then stops as a whole: the outermost replay reports the
    error once and goes no further, and neither does the inlet message (IsStopped).

    The lines the inlet message posts outside its replays (its own messages' errors, a load's
    "file loaded") are counted apart: beyond maximumConsoleLines they are left out while its
    messages go on being handled, and one line at its end says how many were left out.

    While a guard lives, or a recalled state (RecalledState) is handled, what the thread handles
    or queues belongs to a recalled state (IsRecalledState).

    The outermost replay of a thread that was stopped puts back what it changed in the
    snapshots (OscSnapshotRollback).

    The inlet message also holds the work budget that every step of it draws from
    (OscWorkBudget), kept with these counts.
*/
class OscReplayGuard
{
    /** What this thread counts (one per thread; an inlet message of its own saves and restores it). */
    struct State
    {
        int replayDepth = 0;
        /** Inlet messages open (one within another). */
        int messageDepth = 0;
        int recallDepth = 0;
        /** Of the inlet message, or of the replay outside any: the counts since it began. */
        unsigned long long messageNumber = 0;
        long replayCount = 0;
        long nestedMessages = 0;
        long replayLines = 0;
        long ownLines = 0;
        long ownLinesLeftOut = 0;
        /** A line of the replays was left out; a bound refused; the error that stops them was posted. */
        bool linesLeftOut = false;
        bool refused = false;
        bool stopPosted = false;
        /** A fan-out guard is the outermost replay: lines posted directly within it are the
            message's own. */
        bool fanOut = false;
        /** The work budget (OscWorkBudget): whether one counts, the units allowed and drawn. */
        bool budgeted = false;
        unsigned long long allowed = 0;
        unsigned long long drawn = 0;
        /** The credit the state it keeps may still add (unitsPerByte x its bytes and those of
            each distinct file it loads), and the read units of the file replayed at each level
            not yet credited (readLevels: the levels from 0 to maximumDepth + 1). */
        unsigned long long creditLeft = 0;
        static constexpr int readLevels = 18;
        unsigned long long readLeft[readLevels] = {};
        /** The bytes counted for each file it loaded, by name (the outermost InletMessage's). */
        std::unordered_map<std::string, unsigned long long>* loadedFiles = nullptr;
        /** The files it wrote (OscWorkBudget::maximumFilesPerMessage). */
        unsigned long long filesWritten = 0;
    };

public:
    static constexpr int maximumDepth = 16;
    /** Replays started within other replays (the second level on) for one inlet message. */
    static constexpr long maximumReplays = 10000;
    /** Messages handled by the replays within other replays (the second level on) for one inlet
        message; what the first level handles is not counted. */
    static constexpr long maximumNestedMessages = 100000;
    /** Console lines the replays for one inlet message may post ("file loaded" of nested loads
        included): the lines beyond are left out, and the error that stops the replay is posted.
        The inlet message's own lines have a bound of the same size of their own. */
    static constexpr long maximumConsoleLines = 1000;

    OscReplayGuard();
    /** The guard of one message that fans out over several snapshots (a recall of every snapshot):
        the replays it starts are nested in it, as in a replay; the lines posted by the message
        itself within it (a "file saved" of each export) are the inlet message's own. */
    struct FanOut
    {
    };
    explicit OscReplayGuard(FanOut);
    ~OscReplayGuard();
    OscReplayGuard(const OscReplayGuard&) = delete;
    OscReplayGuard& operator=(const OscReplayGuard&) = delete;

    /**
        One message at an object's inlet, as long as it is handled on this thread: the bounds of
        the guard hold for all its replays together. Made within another one on the same thread,
        it is part of that one (an "initwith" text replays its lines through the inlet), unless
        it is a queued message of its own (ownBudget: the drain of a queue). A replay outside any
        inlet message is one by itself.
        Its log lines (ConsoleLog::MessageLines) are bounded alike, from the outermost one.
        At the end of the outermost one, when some of its own lines were left out, one error on
        the console tells how many ("<n> more console lines for one message were left out (at
        most 1000 are posted)"; for one, "1 more console line for one message was left out
        ...").

        The outermost one starts the work budget of the message: of its bytes (the binary form
        of its OSC message or bundle, the text of an "initwith") and of the credit of the
        snapshots the receiver holds, or, for an element queued by another inlet message, with
        what that message left (carriedUnits).
    */
    class InletMessage
    {
    public:
        /** No carried budget: the message's own. */
        static constexpr unsigned long long noCarriedUnits = ~0ull;

        InletMessage(const OscInterface& receiver, unsigned long long bytes, bool ownBudget = false,
                     unsigned long long carriedUnits = noCarriedUnits);
        ~InletMessage();
        InletMessage(const InletMessage&) = delete;
        InletMessage& operator=(const InletMessage&) = delete;

    private:
        const MaxConsoleNotifier& console;
        const bool ownBudget;
        bool began = false;
        /** The outermost one's log lines, bounded as its console lines are. */
        std::optional<ConsoleLog::MessageLines> logLines;
        /** With ownBudget: the thread's counts before it, restored at its end. */
        State saved;
        /** The files the message loaded (State::loadedFiles), when it is the outermost one. */
        std::unordered_map<std::string, unsigned long long> loadedFiles;
    };

    /** While it lives, what this thread handles is a recalled state (an "initwith" text, a pattr
        state) without being a replay level. */
    class RecalledState
    {
    public:
        RecalledState() noexcept;
        ~RecalledState();
        RecalledState(const RecalledState&) = delete;
        RecalledState& operator=(const RecalledState&) = delete;
    };

    /** Before a replay on this thread handles a message: counts it when the replay is nested,
        and raises (stopping the replays) once the nested ones handled more than their bound or
        the console lines went beyond theirs. Outside a replay: nothing. */
    static void BeforeMessage();
    /** After a replay on this thread handled a message: raises as BeforeMessage does once the
        console lines went beyond their bound. */
    static void AfterMessage();
    /** Whether a console line may be posted now, counting it: outside an inlet message and a
        replay always; within a replay, the first maximumConsoleLines lines of the inlet message's
        replays, then only the error that stops them; outside a replay, the first
        maximumConsoleLines lines of the inlet message's own. Once stopped, none but that error. */
    static bool MayPostLine() noexcept;

    /** True inside a replay within another one, once a guard of this thread's outermost replay
        has refused: the error then travels up to the outermost replay. */
    static bool IsInnerReplayStopping() noexcept;
    /** True inside the outermost replay once a guard has refused: it stops there. */
    static bool IsOutermostReplayStopping() noexcept;
    /** True once a guard refused within the inlet message (or the replay) that this thread
        handles: nothing more of it is handled. */
    static bool IsStopped() noexcept;
    /** Whether a replay runs on this thread. */
    static bool IsReplaying() noexcept;
    /** Whether a replay other than a fan-out alone runs on this thread: what it handles comes from
        a preset, a snapshot file or a snapshot's content, not from the message's own rows. */
    static bool IsReplayingContent() noexcept;
    /** Whether a replay or a recalled state (RecalledState) runs on this thread. */
    static bool IsRecalledState() noexcept;
    /** The number of the inlet message this thread handles (of the replay outside any inlet
        message that runs), unique in the process; 0 when none. */
    static unsigned long long CurrentInletMessage() noexcept;
    /** Whether the last outermost replay of this thread (or the one running) was stopped by a
        bound: its error was reported by the outermost replay. */
    static bool WasStopped() noexcept;

private:
    friend class OscWorkBudget;

    /** Starts the counts of a new inlet message, keeping the depths. */
    static void beginMessage() noexcept;
    [[noreturn]] static void refuseForLines();

    static thread_local State current;
    /** What the last inlet message that ended on this thread drew, and was allowed. */
    static thread_local unsigned long long lastDrawn;
    static thread_local unsigned long long lastAllowed;
    /** Whether this guard opened a fan-out. */
    bool fanOut = false;
    /** Whether it is its thread's outermost replay, and the snapshot rollbacks it set aside. */
    bool outermost = false;
    OscSnapshotRollback* setAsideRollbacks = nullptr;
    /** The log lines of a replay outside any inlet message, which is one by itself. */
    std::optional<ConsoleLog::MessageLines> logLines;
};
} // namespace kel
