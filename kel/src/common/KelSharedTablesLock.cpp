#include "common/KelSharedTablesLock.h"

#include <new>

namespace kel
{
std::shared_mutex& SharedTablesLock::Get() noexcept
{
    // Never destroyed: the tables it guards live until the process ends. Built in static
    // storage, so the first use cannot fail for want of memory.
    alignas(std::shared_mutex) static unsigned char storage[sizeof(std::shared_mutex)];
    static auto* lock = new (storage) std::shared_mutex();
    return *lock;
}
} // namespace kel
