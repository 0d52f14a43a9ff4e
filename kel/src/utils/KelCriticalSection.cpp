#include "utils/KelCriticalSection.h"

namespace kel
{
CriticalSection::~CriticalSection() = default;

void CriticalSection::Lock() const
{
    mutex.lock();
}

void CriticalSection::Unlock() const
{
    mutex.unlock();
}

bool CriticalSection::TryLock() const
{
    return mutex.try_lock();
}
} // namespace kel
