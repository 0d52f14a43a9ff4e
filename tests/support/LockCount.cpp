#include "LockCount.h"

#include "NextSymbol.h"

#include <pthread.h>

#include <atomic>

namespace
{
thread_local long numLocks = 0;

using MutexLock = int (*)(pthread_mutex_t*);
using RwLock = int (*)(pthread_rwlock_t*);

std::atomic<MutexLock> systemMutexLock{nullptr};
std::atomic<RwLock> systemReadLock{nullptr};
std::atomic<RwLock> systemWriteLock{nullptr};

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

// Found before main, so that no thread looks them up while it locks.
[[maybe_unused]] const bool found = systemFunction(systemMutexLock, "pthread_mutex_lock") != nullptr
                                    && systemFunction(systemReadLock, "pthread_rwlock_rdlock") != nullptr
                                    && systemFunction(systemWriteLock, "pthread_rwlock_wrlock") != nullptr;
} // namespace

long kel_test::LocksOfThisThread() noexcept
{
    return numLocks;
}

extern "C" {
int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    ++numLocks;
    return systemFunction(systemMutexLock, "pthread_mutex_lock")(mutex);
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
}
