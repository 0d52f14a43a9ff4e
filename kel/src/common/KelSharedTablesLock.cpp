#include "common/KelSharedTablesLock.h"

namespace kel
{
std::shared_mutex& SharedTablesLock::Get() noexcept
{
    // Never destroyed: the tables it guards live until the process ends.
    static auto* lock = new std::shared_mutex();
    return *lock;
}
} // namespace kel
