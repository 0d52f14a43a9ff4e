#pragma once

namespace kel
{
/**
    Counts the replays of presets and snapshots that run within one another on this thread (a
    preset that loads itself, a snapshot whose content recalls it), and what one outermost replay
    makes the system do: the replays it starts, the messages handled by the replays nested in it,
    and the console lines posted while it runs. Making a guard beyond the sixteenth level or beyond
    the maximumReplays-th replay, handling a message beyond maximumNestedMessages, or having posted
    more than maximumConsoleLines lines raises kel::Exception instead of letting the stack, the work
    or the console grow without end; the replay then stops as a whole (ReplayStopped): the
    outermost replay reports the error once and goes no further.
    While a guard lives, what the thread handles or queues belongs to a recalled state
    (IsReplaying).
*/
class OscReplayGuard
{
public:
    static constexpr int maximumDepth = 16;
    /** Replays (files and snapshots) one outermost replay may start, itself included. */
    static constexpr long maximumReplays = 10000;
    /** Messages the replays within one outermost replay (from the second level on) may handle;
        the outermost replay's own messages are not counted. */
    static constexpr long maximumNestedMessages = 100000;
    /** Console lines one outermost replay may post ("file loaded" included); the lines beyond are
        left out, and the error that stops the replay is posted. */
    static constexpr long maximumConsoleLines = 1000;

    OscReplayGuard();
    ~OscReplayGuard();
    OscReplayGuard(const OscReplayGuard&) = delete;
    OscReplayGuard& operator=(const OscReplayGuard&) = delete;

    /** Before a replay on this thread handles a message: counts it when the replay is nested,
        and raises (stopping the replays) once the nested ones handled more than their bound or
        the console lines went beyond theirs. Outside a replay: nothing. */
    static void BeforeMessage();
    /** After a replay on this thread handled a message: raises as BeforeMessage does once the
        console lines went beyond their bound. */
    static void AfterMessage();
    /** Whether a console line may be posted now, counting it: outside a replay always; within one,
        the first maximumConsoleLines lines, then only the error that stops it. */
    static bool MayPostLine() noexcept;

    /** True inside a replay within another one, once a guard of this thread's outermost replay
        has refused: the error then travels up to the outermost replay. */
    static bool IsInnerReplayStopping() noexcept;
    /** True inside the outermost replay once a guard has refused: it stops there. */
    static bool IsOutermostReplayStopping() noexcept;
    /** Whether a replay runs on this thread. */
    static bool IsReplaying() noexcept;
    /** Whether the last outermost replay of this thread (or the one running) was stopped by a
        bound: its error was reported by the outermost replay. */
    static bool WasStopped() noexcept;
};
} // namespace kel
