#pragma once

namespace kel
{
/**
    Counts the replays of presets and snapshots that run within one another on this thread (a
    preset that loads itself, a snapshot whose content recalls it): making a guard beyond the
    sixteenth level raises kel::Exception instead of letting the stack overflow. While a guard
    lives, what the thread handles or queues belongs to a recalled state (IsReplaying).
*/
class OscReplayGuard
{
public:
    static constexpr int maximumDepth = 16;

    OscReplayGuard();
    ~OscReplayGuard();
    OscReplayGuard(const OscReplayGuard&) = delete;
    OscReplayGuard& operator=(const OscReplayGuard&) = delete;

    /** Whether a replay runs on this thread. */
    static bool IsReplaying() noexcept;
};
} // namespace kel
