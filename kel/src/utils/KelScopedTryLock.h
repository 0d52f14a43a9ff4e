#pragma once

#include "utils/KelCriticalSection.h"

namespace kel
{
/** Tries a CriticalSection once, without waiting, and holds it for the life of the scope when
    it was taken. */
class ScopedTryLock
{
public:
    explicit ScopedTryLock(const CriticalSection& lock) : lock(lock), locked(lock.TryLock()) {}
    ~ScopedTryLock()
    {
        if (locked)
            lock.Unlock();
    }
    ScopedTryLock(const ScopedTryLock&) = delete;
    ScopedTryLock& operator=(const ScopedTryLock&) = delete;

    bool IsLocked() const noexcept { return locked; }

private:
    const CriticalSection& lock;
    const bool locked;
};
} // namespace kel
