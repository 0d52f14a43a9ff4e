#pragma once

#include <functional>

namespace kel_test
{
/*
    The lock and condition-variable calls of the process as the tests see them. Available to test
    executables that link LockCalls.cpp, which puts forms of pthread_mutex_lock,
    pthread_mutex_trylock, pthread_mutex_unlock, pthread_rwlock_rdlock, pthread_rwlock_wrlock,
    pthread_cond_wait, pthread_cond_signal and pthread_cond_broadcast in front of the system's
    (std::mutex, std::recursive_mutex, the shared mutexes, std::condition_variable and
    kel::CriticalSection call them). The gates below hold a thread at a chosen point, so that a
    test makes an interleaving happen in every build, however the threads are scheduled; each
    gate works one at a time. A mutex is named by the address of its pthread_mutex_t, or of an
    object that begins with one (std::mutex, std::recursive_mutex, kel::CriticalSection).
*/

/** How many times this thread has waited for a lock: pthread_mutex_lock, pthread_rwlock_rdlock and
    pthread_rwlock_wrlock, try-locks not counted. */
long LocksOfThisThread() noexcept;

/**
    While it lives, the first time the thread that made it releases the mutex wholly (its last
    unlock, for a recursive mutex), whenReleased runs on that thread right after the release,
    before the thread goes on: another thread may take the lock in the very place the releasing
    thread leaves it. The thread must not hold the mutex when the gate is made.
*/
class AfterRelease
{
public:
    AfterRelease(const void* mutex, std::function<void()> whenReleased);
    ~AfterRelease();

    AfterRelease(const AfterRelease&) = delete;
    AfterRelease& operator=(const AfterRelease&) = delete;

    /** Whether whenReleased has run. */
    bool HasRun() const noexcept;
};

/**
    While it lives, the next wait on a condition variable (pthread_cond_wait:
    std::condition_variable::wait) of the thread that made it is held after the waiter's check of
    its condition and before its sleep, the mutex still held: whenHeld runs there, then the sleep
    begins once another thread has either notified that condition variable (a notification the
    sleep then misses) or begun to take that mutex (as a thread that changes the condition under
    the mutex before notifying must).
*/
class HeldConditionWait
{
public:
    enum class Outcome
    {
        notHeld,     ///< no wait came
        notified,    ///< a notification came while the waiter held the mutex: it was lost
        mutexWanted, ///< another thread asked for the mutex first
    };

    explicit HeldConditionWait(std::function<void()> whenHeld);
    ~HeldConditionWait();

    HeldConditionWait(const HeldConditionWait&) = delete;
    HeldConditionWait& operator=(const HeldConditionWait&) = delete;

    Outcome GetOutcome() const noexcept;
};

/**
    While it lives (until Release), the first notification of a condition variable
    (pthread_cond_signal, pthread_cond_broadcast: notify_one, notify_all) that a thread whose name
    begins with the prefix makes once when() is true is held after it is made: the thread stays
    there until Release. when() is asked on the notifying thread.
*/
class HeldNotification
{
public:
    HeldNotification(const char* threadNamePrefix, std::function<bool()> when);
    /** Releases the held thread. */
    ~HeldNotification();

    HeldNotification(const HeldNotification&) = delete;
    HeldNotification& operator=(const HeldNotification&) = delete;

    /** True once a thread is held, false when none is within the given seconds. */
    bool WaitUntilHeld(double seconds) const;
    /** Lets the held thread go on; no later notification is held. */
    void Release();
};
} // namespace kel_test
