#pragma once

namespace kel_test
{
/** How many times this thread has waited for a lock: pthread_mutex_lock, pthread_rwlock_rdlock and
    pthread_rwlock_wrlock (std::mutex, the recursive and shared mutexes, kel::CriticalSection),
    try-locks not counted. Available to test executables that link LockCount.cpp, which puts
    counting forms of those functions in front of the system's. */
long LocksOfThisThread() noexcept;
} // namespace kel_test
