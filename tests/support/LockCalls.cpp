#include "LockCalls.h"

#include "NextSymbol.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace
{
thread_local long numLocks = 0;

using MutexCall = int (*)(pthread_mutex_t*);
using RwLock = int (*)(pthread_rwlock_t*);
using CondWait = int (*)(pthread_cond_t*, pthread_mutex_t*);
using CondNotify = int (*)(pthread_cond_t*);

/** The system's function of that name (the one this file's form stands in front of). */
template <typename Function>
Function systemFunction(std::atomic<Function>& slot, const char* name)
{
    Function f = slot.load(std::memory_order_relaxed);
    if (f == nullptr)
    {
        f = kel_test::NextSymbol<Function>(name);
        slot.store(f, std::memory_order_relaxed);
    }
    return f;
}

std::atomic<MutexCall> systemMutexLock{nullptr};
std::atomic<MutexCall> systemMutexTryLock{nullptr};
std::atomic<MutexCall> systemMutexUnlock{nullptr};
std::atomic<RwLock> systemReadLock{nullptr};
std::atomic<RwLock> systemWriteLock{nullptr};
std::atomic<CondWait> systemCondWait{nullptr};
std::atomic<CondNotify> systemCondSignal{nullptr};
std::atomic<CondNotify> systemCondBroadcast{nullptr};

// Found before main, so that no thread looks them up while it locks.
[[maybe_unused]] const bool found = systemFunction(systemMutexLock, "pthread_mutex_lock") != nullptr
                                    && systemFunction(systemMutexTryLock, "pthread_mutex_trylock") != nullptr
                                    && systemFunction(systemMutexUnlock, "pthread_mutex_unlock") != nullptr
                                    && systemFunction(systemReadLock, "pthread_rwlock_rdlock") != nullptr
                                    && systemFunction(systemWriteLock, "pthread_rwlock_wrlock") != nullptr
                                    && systemFunction(systemCondWait, "pthread_cond_wait") != nullptr
                                    && systemFunction(systemCondSignal, "pthread_cond_signal") != nullptr
                                    && systemFunction(systemCondBroadcast, "pthread_cond_broadcast") != nullptr;

/** The gates wait by polling: a wait of their own on a condition variable would come back here. */
void pause() noexcept
{
    std::this_thread::sleep_for(std::chrono::microseconds(100));
}

bool isThread(const std::atomic<pthread_t>& thread) noexcept
{
    return pthread_equal(thread.load(), pthread_self()) != 0;
}

// AfterRelease: the thread, its mutex and how many times it holds it.
std::atomic<bool> releaseArmed{false};
std::atomic<pthread_t> releaseThread{};
std::atomic<const void*> releaseMutex{nullptr};
long releaseDepth = 0; // the releasing thread's only
std::atomic<bool> releaseRan{false};
std::function<void()> whenReleased;

bool isReleaseMutex(const pthread_mutex_t* mutex) noexcept
{
    return releaseArmed.load() && releaseMutex.load() == mutex && isThread(releaseThread);
}

// HeldConditionWait: the waiter, and while it is held, the condition variable and mutex it waits on.
using Outcome = kel_test::HeldConditionWait::Outcome;
std::atomic<bool> waitArmed{false};
std::atomic<pthread_t> waitThread{};
std::atomic<const void*> heldCondition{nullptr};
std::atomic<const void*> heldMutex{nullptr};
std::atomic<bool> waitHeld{false};
std::atomic<Outcome> waitOutcome{Outcome::notHeld};
std::function<void()> whenWaitHeld;

/** While the waiter is held: the first of the events that end its hold. */
void endWaitHold(const void* condition, const void* mutex, Outcome outcome) noexcept
{
    if (!waitHeld.load() || isThread(waitThread))
        return;
    if ((condition != nullptr && heldCondition.load() == condition) || (mutex != nullptr && heldMutex.load() == mutex))
    {
        Outcome expected = Outcome::notHeld;
        waitOutcome.compare_exchange_strong(expected, outcome);
    }
}

// HeldNotification: the notifying thread's name prefix and condition; the threads that look at
// them now (the gate waits for them before it goes).
std::atomic<bool> notificationArmed{false};
std::atomic<int> notificationLookers{0};
std::atomic<bool> notificationHeld{false};
std::atomic<bool> notificationReleased{false};
std::string notifierPrefix;
std::function<bool()> notificationWhen;

void holdNotificationIfDue() noexcept
{
    notificationLookers.fetch_add(1);
    if (notificationArmed.load() && !notificationHeld.load())
    {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        if (std::strncmp(name, notifierPrefix.c_str(), notifierPrefix.size()) == 0 && notificationWhen()
            && !notificationHeld.exchange(true))
        {
            notificationLookers.fetch_sub(1);
            while (!notificationReleased.load())
                pause();
            return;
        }
    }
    notificationLookers.fetch_sub(1);
}
} // namespace

long kel_test::LocksOfThisThread() noexcept
{
    return numLocks;
}

//==============================================================================
kel_test::AfterRelease::AfterRelease(const void* mutex, std::function<void()> f)
{
    whenReleased = std::move(f);
    releaseDepth = 0;
    releaseRan = false;
    releaseMutex = mutex;
    releaseThread = pthread_self();
    releaseArmed = true;
}

kel_test::AfterRelease::~AfterRelease()
{
    releaseArmed = false;
    whenReleased = nullptr;
}

bool kel_test::AfterRelease::HasRun() const noexcept
{
    return releaseRan.load();
}

//==============================================================================
kel_test::HeldConditionWait::HeldConditionWait(std::function<void()> f)
{
    whenWaitHeld = std::move(f);
    waitOutcome = Outcome::notHeld;
    waitThread = pthread_self();
    waitArmed = true;
}

kel_test::HeldConditionWait::~HeldConditionWait()
{
    waitArmed = false;
    whenWaitHeld = nullptr;
}

kel_test::HeldConditionWait::Outcome kel_test::HeldConditionWait::GetOutcome() const noexcept
{
    return waitOutcome.load();
}

//==============================================================================
kel_test::HeldNotification::HeldNotification(const char* threadNamePrefix, std::function<bool()> when)
{
    notifierPrefix = threadNamePrefix;
    notificationWhen = std::move(when);
    notificationHeld = false;
    notificationReleased = false;
    notificationArmed = true;
}

kel_test::HeldNotification::~HeldNotification()
{
    Release();
    while (notificationLookers.load() != 0)
        pause();
    notificationWhen = nullptr;
}

bool kel_test::HeldNotification::WaitUntilHeld(double seconds) const
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!notificationHeld.load() && std::chrono::steady_clock::now() < end)
        pause();
    return notificationHeld.load();
}

void kel_test::HeldNotification::Release()
{
    notificationArmed = false;
    notificationReleased = true;
}

//==============================================================================
extern "C" {
int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    ++numLocks;
    endWaitHold(nullptr, mutex, Outcome::mutexWanted);
    const int result = systemFunction(systemMutexLock, "pthread_mutex_lock")(mutex);
    if (result == 0 && isReleaseMutex(mutex))
        ++releaseDepth;
    return result;
}

int pthread_mutex_trylock(pthread_mutex_t* mutex)
{
    const int result = systemFunction(systemMutexTryLock, "pthread_mutex_trylock")(mutex);
    if (result == 0 && isReleaseMutex(mutex))
        ++releaseDepth;
    return result;
}

int pthread_mutex_unlock(pthread_mutex_t* mutex)
{
    const int result = systemFunction(systemMutexUnlock, "pthread_mutex_unlock")(mutex);
    if (result == 0 && isReleaseMutex(mutex) && --releaseDepth == 0 && !releaseRan.exchange(true))
        whenReleased();
    return result;
}

int pthread_rwlock_rdlock(pthread_rwlock_t* lock)
{
    ++numLocks;
    return systemFunction(systemReadLock, "pthread_rwlock_rdlock")(lock);
}

int pthread_rwlock_wrlock(pthread_rwlock_t* lock)
{
    ++numLocks;
    return systemFunction(systemWriteLock, "pthread_rwlock_wrlock")(lock);
}

int pthread_cond_wait(pthread_cond_t* condition, pthread_mutex_t* mutex)
{
    if (waitArmed.load() && isThread(waitThread) && waitOutcome.load() == Outcome::notHeld && !waitHeld.load())
    {
        heldCondition = condition;
        heldMutex = mutex;
        waitHeld = true;
        whenWaitHeld();
        while (waitOutcome.load() == Outcome::notHeld)
            pause();
        waitHeld = false;
        waitArmed = false;
    }
    return systemFunction(systemCondWait, "pthread_cond_wait")(condition, mutex);
}

int pthread_cond_signal(pthread_cond_t* condition)
{
    endWaitHold(condition, nullptr, Outcome::notified);
    const int result = systemFunction(systemCondSignal, "pthread_cond_signal")(condition);
    holdNotificationIfDue();
    return result;
}

int pthread_cond_broadcast(pthread_cond_t* condition)
{
    endWaitHold(condition, nullptr, Outcome::notified);
    const int result = systemFunction(systemCondBroadcast, "pthread_cond_broadcast")(condition);
    holdNotificationIfDue();
    return result;
}
}
