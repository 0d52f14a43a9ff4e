#pragma once

#include "text/KelString.h"
#include "utils/KelCriticalSection.h"
#include "utils/KelWaitableEvent.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace kel
{
/**
    A named, detached worker thread whose body is Run().

    Stopping is cooperative: StopThread raises the exit flag, wakes the body and polls for its end;
    a body that does not end in time is abandoned (never cancelled), the object is idle again at
    once and can be started anew. An abandoned body goes on until it returns and then leaves the
    object alone. Before destroying anything Run uses, an owner stops the thread and, when StopThread
    answered false, waits with WaitForThreadToExit; subclasses do this in their own destructor.
*/
class Thread
{
public:
    explicit Thread(const String& threadName);
    /** Stops the thread (500 ms), then waits until no body of this object runs any more. */
    virtual ~Thread();

    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    /** The thread's body. It checks ThreadShouldExit() often and returns soon after it turns true. */
    virtual void Run() = 0;

    /**
        Clears the exit flag; when no thread runs, starts one that names itself, waits at the start
        gate (at most 10 s) and calls Run(). A failed creation leaves the object idle.
    */
    void StartThread();

    /**
        True when no thread is left running. Otherwise sets the exit flag, signals the wake-up event
        and polls in 5 ms steps: a negative time-out waits as long as it takes, a positive one at
        most trunc(timeOut) / 5 steps, 0 does not wait. A body still running is abandoned: the object
        turns idle and the answer is false.
    */
    bool StopThread(double timeOutMilliseconds);

    /**
        Waits until no body of this object runs, abandoned ones included (negative: as long as it
        takes). True when none runs.
    */
    bool WaitForThreadToExit(double timeOutMilliseconds) const;

    /** True from a successful start until the body ends or is abandoned. */
    bool IsThreadRunning() const noexcept { return handle.load() != pthread_t(); }

    /** True once a stop was asked, and always in a body that was abandoned. */
    bool ThreadShouldExit() const noexcept;

    const String& GetThreadName() const noexcept { return name; }

    /** Blocks the calling thread for the whole milliseconds of the duration. */
    static void Sleep(double milliseconds);

protected:
    /** Waits on the wake-up event, which every stop request signals (see WaitableEvent::Wait). */
    bool WaitForWakeUp(double timeOutMilliseconds) const { return wakeUpEvent.Wait(timeOutMilliseconds); }

private:
    static void* entryPoint(void* startInfo);
    void threadEntry(uint64_t bodyGeneration);
    void bodyEnded(uint64_t bodyGeneration);

    String name;
    std::atomic<pthread_t> handle{pthread_t()};
    CriticalSection startStopLock;
    WaitableEvent startEvent;
    WaitableEvent wakeUpEvent;
    std::atomic<pthread_t> threadId{pthread_t()};
    std::atomic<int32_t> exitFlag{0};

    // Which body is the current one, and how many bodies (abandoned ones included) still run.
    mutable std::mutex bodiesLock;
    mutable std::condition_variable bodiesChanged;
    std::atomic<uint64_t> generation{0};
    int runningBodies = 0;
};
} // namespace kel
