/*
 * Stands in front of sem_init, sem_wait and sem_post and passes them on to the system's forms,
 * counting on the way. sem_init and sem_wait first ask failsNow, which may spend one of the
 * failures set up by a FailingSemaphoreCalls. A sem_wait that took its count then goes through
 * passTheGate, where a HeldSemaphoreWaits can keep the thread. The failure settings are atomics;
 * the gate's flag and count are guarded by gateLock.
 */
#include "SemaphoreCalls.h"

#include "NextSymbol.h"

#include <semaphore.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace
{
using Init = int (*)(sem_t*, int, unsigned int);
using Wait = int (*)(sem_t*);
using Post = int (*)(sem_t*);

std::atomic<long> calls[2];
std::atomic<long> waiting{0};
thread_local long postsOfThisThread = 0;
// The call that fails, how many more times, with which error; and how many have failed.
std::atomic<int> failingCall{-1};
std::atomic<long> failuresLeft{0};
std::atomic<int> failureError{0};
std::atomic<long> failures{0};

Init systemInit()
{
    static const Init f = kel_test::NextSymbol<Init>("sem_init");
    return f;
}

Wait systemWait()
{
    static const Wait f = kel_test::NextSymbol<Wait>("sem_wait");
    return f;
}

Post systemPost()
{
    static const Post f = kel_test::NextSymbol<Post>("sem_post");
    return f;
}

// Found before main, so that no thread looks them up while it waits.
[[maybe_unused]] const bool found = systemInit() != nullptr && systemWait() != nullptr && systemPost() != nullptr;

// The gate where the waits that took a count are held, and how many are held there.
std::mutex gateLock;
// Serves both directions: an arrival at the gate wakes WaitUntilHeld, and an opened gate wakes the
// held threads.
std::condition_variable gateChanged;
bool gateClosed = false;
long heldAtGate = 0;

void passTheGate()
{
    std::unique_lock<std::mutex> lock(gateLock);
    if (!gateClosed)
        return;
    ++heldAtGate;
    gateChanged.notify_all();
    gateChanged.wait(lock, [] { return !gateClosed; });
    --heldAtGate;
}

/** True (errno set) when this call of the function is to fail. */
bool failsNow(kel_test::SemaphoreCall call)
{
    calls[static_cast<int>(call)].fetch_add(1);
    if (failingCall.load() != static_cast<int>(call))
        return false;
    // Spends one failure by compare-and-swap, so that threads calling at once don't fail more
    // often than asked: with 1 left and two callers, one swaps 1 for 0 and fails, the other
    // reloads 0 and goes on to the system's call.
    long left = failuresLeft.load();
    while (left > 0)
        if (failuresLeft.compare_exchange_weak(left, left - 1))
        {
            failures.fetch_add(1);
            errno = failureError.load();
            return true;
        }
    return false;
}
} // namespace

long kel_test::SemaphoreCalls(SemaphoreCall call) noexcept
{
    return calls[static_cast<int>(call)].load();
}

long kel_test::SemaphorePostsOfThisThread() noexcept
{
    return postsOfThisThread;
}

long kel_test::ThreadsInSemaphoreWait() noexcept
{
    return waiting.load();
}

kel_test::FailingSemaphoreCalls::FailingSemaphoreCalls(SemaphoreCall call, long count, int errorNumber) noexcept
{
    failures = 0;
    failureError = errorNumber;
    failuresLeft = count;
    // Set last, because failsNow looks at it first: a thread that sees the call named here finds
    // the count and the error already in place.
    failingCall = static_cast<int>(call);
}

kel_test::FailingSemaphoreCalls::~FailingSemaphoreCalls()
{
    failingCall = -1;
    failuresLeft = 0;
}

long kel_test::FailingSemaphoreCalls::NumFailed() const noexcept
{
    return failures.load();
}

kel_test::HeldSemaphoreWaits::HeldSemaphoreWaits() noexcept
{
    const std::lock_guard<std::mutex> lock(gateLock);
    gateClosed = true;
}

kel_test::HeldSemaphoreWaits::~HeldSemaphoreWaits()
{
    Release();
}

bool kel_test::HeldSemaphoreWaits::WaitUntilHeld(double seconds)
{
    std::unique_lock<std::mutex> lock(gateLock);
    return gateChanged.wait_for(lock, std::chrono::duration<double>(seconds), [] { return heldAtGate > 0; });
}

void kel_test::HeldSemaphoreWaits::Release()
{
    {
        const std::lock_guard<std::mutex> lock(gateLock);
        gateClosed = false;
    }
    gateChanged.notify_all();
}

extern "C" {
int sem_init(sem_t* semaphore, int shared, unsigned int value)
{
    if (failsNow(kel_test::SemaphoreCall::init))
        return -1;
    return systemInit()(semaphore, shared, value);
}

int sem_post(sem_t* semaphore)
{
    ++postsOfThisThread;
    return systemPost()(semaphore);
}

int sem_wait(sem_t* semaphore)
{
    if (failsNow(kel_test::SemaphoreCall::wait))
        return -1;
    waiting.fetch_add(1);
    const int result = systemWait()(semaphore);
    // Kept because the gate's locking and waiting may change errno, and the caller must see what
    // the system's wait left.
    const int error = errno;
    // Before the gate, so a held thread no longer counts as waiting.
    waiting.fetch_sub(1);
    if (result == 0)
        passTheGate();
    errno = error;
    return result;
}
}
