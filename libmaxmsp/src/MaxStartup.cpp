/*
 * Keeps process-wide facts about the host and answers queries about them. initializeHost fills in
 * the host flags and the shutdown hook; until it has run, the flags read false and ShutdownLibrary
 * does nothing. The main thread is recorded separately, by whichever thread calls
 * RecordMainThread.
 */
#include "MaxStartup.h"

#include "MaxCommonSymbols.h"
#include "MaxInspectorWindows.h"
#include "text/KelString.h"
#include "utils/KelSystemInfos.h"

#include <atomic>
#include <thread>

namespace maxmsp
{
namespace
{
// Written on the main thread at start-up, read from any thread afterwards.
std::atomic<bool> runningInMax8{false};
std::atomic<bool> runningInAbletonLive{false};
// The default id matches no running thread, so IsMainThread is false everywhere until a thread is
// recorded.
std::atomic<std::thread::id> mainThread{std::thread::id()};
std::atomic<void (*)()> libraryShutdown{nullptr};
int numLiveInstances = 0;

/** The GUI framework's start-up, for the inspector windows. */
void startGuiFramework()
{
    InspectorWindows::StartGuiFramework();
}
} // namespace

bool IsRunningInMax8OrHigher() noexcept
{
    return runningInMax8.load(std::memory_order_relaxed);
}

bool IsRunningInAbletonLive() noexcept
{
    return runningInAbletonLive.load(std::memory_order_relaxed);
}

int GetMaxMajorVersion()
{
    const kel::String hexadecimal = kel::String::Int2Hexa(static_cast<int>(maxversion()), true);
    const unsigned long length = hexadecimal.GetLength();
    if (length < 3)
        return 0;
    // The major version is the third hexadecimal digit from the end: 0x865 gives '8', with or
    // without leading zeros.
    const char first = hexadecimal[length - 3];
    return first >= '0' && first <= '9' ? first - '0' : 0;
}

void RecordMainThread() noexcept
{
    mainThread.store(std::this_thread::get_id());
}

bool IsMainThread() noexcept
{
    return mainThread.load() == std::this_thread::get_id();
}

void InitializeMessageManager(int& count)
{
    // Only a count of 0 starts the framework; StopMessageManager just lowers the count, so coming
    // back from 0 calls the start again.
    if (count == 0)
        startGuiFramework();
    ++count;
}

void StopMessageManager(int& count)
{
    --count;
}

int ChangeNumLiveInstances(int delta) noexcept
{
    numLiveInstances += delta;
    return numLiveInstances;
}

void ShutdownLibrary()
{
    if (void (*shutdown)() = libraryShutdown.load())
        shutdown();
}

namespace details
{
void initializeHost(void (*initializeSymbolsForAbletonLive)(), void (*shutdownLibrary)()) noexcept
{
    // Stored outside the try block, so the hook remains even if a later step raises and leaves the
    // flags false.
    libraryShutdown.store(shutdownLibrary);
    try
    {
        common_symbols_init();
        CommonSymbols::Initialize();
        startGuiFramework();
        runningInMax8.store(GetMaxMajorVersion() > 7);
        runningInAbletonLive.store(kel::SystemInfos::IsRunningInsideAbletonLive());
        if (IsRunningInAbletonLive() && initializeSymbolsForAbletonLive != nullptr)
            initializeSymbolsForAbletonLive();
    }
    catch (...)
    {
    }
}
} // namespace details
} // namespace maxmsp
