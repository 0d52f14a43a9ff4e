#include "utils/KelThread.h"

#include "utils/KelScopedAutoReleasePool.h"
#include "utils/KelScopedLock.h"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <new>
#include <string>

namespace kel
{
namespace
{
struct StartInfo
{
    Thread* thread;
    uint64_t generation;
};

// The object and generation of the body that runs on this thread (none on other threads).
thread_local const Thread* bodyOwner = nullptr;
thread_local uint64_t bodyGeneration = 0;

constexpr double startGateMilliseconds = 10000.0;
constexpr double stopPollMilliseconds = 5.0;
constexpr size_t maxThreadNameBytes = 15;
} // namespace

Thread::Thread(const String& threadName) : name(threadName) {}

Thread::~Thread()
{
    StopThread(500.0);
    WaitForThreadToExit(-1.0);
}

void Thread::StartThread()
{
    ScopedLock lock(startStopLock);
    exitFlag.exchange(0);

    if (IsThreadRunning())
        return;

    uint64_t newGeneration = 0;
    {
        std::lock_guard<std::mutex> guard(bodiesLock);
        newGeneration = generation.load() + 1;
        generation.exchange(newGeneration);
        ++runningBodies;
    }

    auto* info = new (std::nothrow) StartInfo{this, newGeneration};
    pthread_t newThread = pthread_t();
    const bool created = info != nullptr && pthread_create(&newThread, nullptr, &Thread::entryPoint, info) == 0;

    if (created)
    {
        pthread_detach(newThread);
        std::lock_guard<std::mutex> guard(bodiesLock);
        if (generation.load() == newGeneration)
        {
            handle.exchange(newThread);
            threadId.exchange(newThread);
        }
    }
    else
    {
        delete info;
        std::lock_guard<std::mutex> guard(bodiesLock);
        --runningBodies;
        bodiesChanged.notify_all();
    }

    startEvent.Signal();
}

bool Thread::StopThread(double timeOutMilliseconds)
{
    ScopedLock lock(startStopLock);

    if (!IsThreadRunning())
        return true;

    exitFlag.exchange(1);
    wakeUpEvent.Signal();

    if (timeOutMilliseconds < 0.0)
    {
        while (IsThreadRunning())
            Sleep(stopPollMilliseconds);
    }
    else if (timeOutMilliseconds > 0.0)
    {
        const double bounded = timeOutMilliseconds <= 1.0e15 ? timeOutMilliseconds : 1.0e15;
        const long long maxSteps = static_cast<long long>(bounded) / static_cast<long long>(stopPollMilliseconds);
        for (long long step = 0; step < maxSteps && IsThreadRunning(); ++step)
            Sleep(stopPollMilliseconds);
    }

    std::lock_guard<std::mutex> guard(bodiesLock);
    if (handle.load() == pthread_t())
        return true;

    // Abandon the body: it sees ThreadShouldExit() from now on, whatever later starts do to the
    // exit flag, and it no longer owns the handle.
    generation.exchange(generation.load() + 1);
    handle.exchange(pthread_t());
    threadId.exchange(pthread_t());
    return false;
}

bool Thread::WaitForThreadToExit(double timeOutMilliseconds) const
{
    std::unique_lock<std::mutex> guard(bodiesLock);
    const auto noneRuns = [this] { return runningBodies == 0; };

    if (timeOutMilliseconds < 0.0)
    {
        bodiesChanged.wait(guard, noneRuns);
        return true;
    }

    const double bounded = timeOutMilliseconds <= 1.0e12 ? timeOutMilliseconds : 1.0e12;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double, std::milli>(bounded));
    return bodiesChanged.wait_until(guard, deadline, noneRuns);
}

bool Thread::ThreadShouldExit() const noexcept
{
    if (exitFlag.load() == 1)
        return true;
    return bodyOwner == this && bodyGeneration != generation.load();
}

void Thread::Sleep(double milliseconds)
{
    if (!(milliseconds >= 1.0))
        return;

    const long long whole = static_cast<long long>(milliseconds <= 1.0e15 ? milliseconds : 1.0e15);
    timespec request;
    request.tv_sec = static_cast<time_t>(whole / 1000);
    request.tv_nsec = static_cast<long>((whole % 1000) * 1000000);
    timespec remaining;
    while (nanosleep(&request, &remaining) != 0 && errno == EINTR)
        request = remaining;
}

void* Thread::entryPoint(void* startInfo)
{
    const StartInfo info = *static_cast<StartInfo*>(startInfo);
    delete static_cast<StartInfo*>(startInfo);
    info.thread->threadEntry(info.generation);
    return nullptr;
}

void Thread::threadEntry(uint64_t myGeneration)
{
    const pthread_t self = pthread_self();
    {
        std::lock_guard<std::mutex> guard(bodiesLock);
        if (generation.load() == myGeneration)
            threadId.exchange(self);
    }

    if (name.IsNotEmpty())
    {
        ScopedAutoReleasePool pool;
        const std::string shortName = name.GetStdString().substr(0, maxThreadNameBytes);
        pthread_setname_np(self, shortName.c_str());
    }

    bodyOwner = this;
    bodyGeneration = myGeneration;

    if (startEvent.Wait(startGateMilliseconds))
    {
        if (generation.load() == myGeneration)
            Run();
        else
            startEvent.Signal(); // the gate was meant for the newer body that replaced this one
    }

    bodyOwner = nullptr;
    bodyEnded(myGeneration);
}

void Thread::bodyEnded(uint64_t myGeneration)
{
    // The last touch of the object: once the count drops, an owner may destroy it.
    std::lock_guard<std::mutex> guard(bodiesLock);
    if (generation.load() == myGeneration)
    {
        handle.exchange(pthread_t());
        threadId.exchange(pthread_t());
    }
    --runningBodies;
    bodiesChanged.notify_all();
}
} // namespace kel
