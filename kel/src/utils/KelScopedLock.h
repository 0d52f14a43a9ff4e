#pragma once

#include "utils/KelCriticalSection.h"

namespace kel
{
/** Holds a CriticalSection for the life of the scope, also when an exception leaves it. */
class ScopedLock
{
public:
    explicit ScopedLock(const CriticalSection& lock) : lock(lock) { lock.Lock(); }
    ~ScopedLock() { lock.Unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    const CriticalSection& lock;
};
} // namespace kel
