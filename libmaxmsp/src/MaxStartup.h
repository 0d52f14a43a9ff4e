#pragma once

#include "MaxSdk.h"

namespace maxmsp
{
/** Max 8 or later, as recorded by InitializeEverything (false before). */
bool IsRunningInMax8OrHigher() noexcept;
/** Hosted inside Ableton Live, as recorded by InitializeEverything (false before). */
bool IsRunningInAbletonLive() noexcept;

/** The major version of the host: the first of the last three upper-case hexadecimal digits of
    maxversion() when it is a decimal digit ("813" gives 8), else 0 (also for fewer than three
    digits). */
int GetMaxMajorVersion();

/** Records the calling thread as the host's main thread (done by InitializeEverything). */
void RecordMainThread() noexcept;
/** Whether the calling thread is the one recorded as the host's main thread. */
bool IsMainThread() noexcept;

/** The first instance (count 0) starts the GUI framework; then count + 1. Main thread only. */
void InitializeMessageManager(int& count);
/** count - 1; the GUI framework is never shut down. Main thread only. */
void StopMessageManager(int& count);

/** Adds delta to the number of live objects of the family in this process and returns it.
    Main thread only. */
int ChangeNumLiveInstances(int delta) noexcept;
/** The shut-down of the library given to InitializeEverything (nothing before). */
void ShutdownLibrary();

namespace details
{
/** Steps 2 to 6 of InitializeEverything; an exception ends them silently. */
void initializeHost(void (*initializeSymbolsForAbletonLive)(), void (*shutdownLibrary)()) noexcept;
} // namespace details

/**
    The process's start-up, from the external's main, on the host's main thread: records the
    main thread, runs the library's start-up (Library::InitializeLibrary; its result is
    ignored), makes Max's common symbols and the binding's own, starts the GUI framework,
    records whether the host is Max 8 or later and whether it is Ableton Live, and inside Live
    runs Library::InitializeSymbolsForAbletonLive. An exception from the steps after the
    library's start-up skips the steps that follow it; nothing leaves this function.
*/
template <typename Library>
void InitializeEverything() noexcept
{
    RecordMainThread();
    try
    {
        (void)Library::InitializeLibrary();
    }
    catch (...)
    {
    }
    details::initializeHost(&Library::InitializeSymbolsForAbletonLive, &Library::ShutdownLibrary);
}
} // namespace maxmsp
