#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace kel
{
/**
    An auto-reset event: Signal sets it, and the first Wait that sees it set resets it again,
    so one signal releases exactly one Wait. Time-outs are in milliseconds.
*/
class WaitableEvent
{
public:
    WaitableEvent() = default;
    ~WaitableEvent();
    WaitableEvent(const WaitableEvent&) = delete;
    WaitableEvent& operator=(const WaitableEvent&) = delete;

    /**
        True when the event was or became signalled within the time-out (the event is reset),
        false when the time-out passed. A negative time-out waits as long as it takes; 0 only tests.
    */
    bool Wait(double timeOutMilliseconds) const;

    /** Sets the event and wakes the waiters. */
    void Signal() const;

private:
    mutable std::mutex mutex;
    mutable std::condition_variable condition;
    mutable std::atomic<bool> signalled{false};
};
} // namespace kel
