#pragma once

namespace kel_test
{
/**
    The POSIX semaphore calls of the process as the tests see them. Available to test executables
    that link SemaphoreCalls.cpp, which puts forms of sem_init, sem_wait and sem_post in front of
    the system's: they count, the first two can be made to fail, and a wait that has taken its
    count can be held before it returns.
*/
enum class SemaphoreCall
{
    init,
    wait
};

/** How many times any thread has called the function. */
long SemaphoreCalls(SemaphoreCall call) noexcept;

/** How many times this thread has called sem_post. */
long SemaphorePostsOfThisThread() noexcept;

/** How many threads are inside sem_wait now. */
long ThreadsInSemaphoreWait() noexcept;

/**
    While it lives, the next count calls of the function, on whichever thread, fail at once with
    errorNumber (-1 and errno set, nothing taken or made). One at a time.
*/
class FailingSemaphoreCalls
{
public:
    FailingSemaphoreCalls(SemaphoreCall call, long count, int errorNumber) noexcept;
    ~FailingSemaphoreCalls();

    FailingSemaphoreCalls(const FailingSemaphoreCalls&) = delete;
    FailingSemaphoreCalls& operator=(const FailingSemaphoreCalls&) = delete;

    /** How many have failed so far. */
    long NumFailed() const noexcept;
};

/**
    While it lives (until Release), each sem_wait that has taken a count, on whichever thread,
    waits before it returns: a woken thread stays where it woke, so that a test may act before
    the thread goes on. One at a time.
*/
class HeldSemaphoreWaits
{
public:
    HeldSemaphoreWaits() noexcept;
    /** Releases the held waits. */
    ~HeldSemaphoreWaits();

    HeldSemaphoreWaits(const HeldSemaphoreWaits&) = delete;
    HeldSemaphoreWaits& operator=(const HeldSemaphoreWaits&) = delete;

    /** True once a wait is held, false when none is within the given seconds. */
    bool WaitUntilHeld(double seconds);
    /** Lets the held waits return, and the next ones pass. */
    void Release();
};
} // namespace kel_test
