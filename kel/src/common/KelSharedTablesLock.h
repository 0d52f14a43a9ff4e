#pragma once

#include <shared_mutex>

namespace kel
{
/**
    The one process-wide reader/writer lock of the shared word tables: the string pool and
    the OSC address cache. Look-ups take the shared side; an insert takes the exclusive side
    for the few microseconds of that one insert.
*/
class SharedTablesLock
{
public:
    static std::shared_mutex& Get() noexcept;
};
} // namespace kel
