#pragma once

#include <mutex>

namespace kel
{
/** A recursive lock: the thread that holds it may lock it again; every Lock needs its Unlock. */
class CriticalSection
{
public:
    CriticalSection() = default;
    ~CriticalSection();
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Lock() const;
    void Unlock() const;
    /** Takes the lock when it is free (or already held by this thread) without waiting; false otherwise. */
    bool TryLock() const;

private:
    mutable std::recursive_mutex mutex;
};
} // namespace kel
