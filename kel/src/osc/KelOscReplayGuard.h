#pragma once

namespace kel
{
/**
    Counts the replays of presets and snapshots that run within one another on this thread (a
    preset that loads itself, a snapshot whose content recalls it), and every replay started
    since the outermost one began. Making a guard beyond the sixteenth level, or beyond the
    maximumReplays-th replay of one outermost replay, raises kel::Exception instead of letting the
    stack overflow or the work grow without end; the replay then stops as a whole (ReplayStopped):
    the outermost replay reports the error once and goes no further.
    While a guard lives, what the thread handles or queues belongs to a recalled state
    (IsReplaying).
*/
class OscReplayGuard
{
public:
    static constexpr int maximumDepth = 16;
    /** Replays (files and snapshots) one outermost replay may start, itself included. */
    static constexpr long maximumReplays = 10000;

    OscReplayGuard();
    ~OscReplayGuard();
    OscReplayGuard(const OscReplayGuard&) = delete;
    OscReplayGuard& operator=(const OscReplayGuard&) = delete;

    /** True inside a replay within another one, once a guard of this thread's outermost replay
        has refused: the error then travels up to the outermost replay. */
    static bool IsInnerReplayStopping() noexcept;
    /** True inside the outermost replay once a guard has refused: it stops there. */
    static bool IsOutermostReplayStopping() noexcept;
    /** Whether a replay runs on this thread. */
    static bool IsReplaying() noexcept;
};
} // namespace kel
