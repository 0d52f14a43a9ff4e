/*
 * Uses real threads to check the lock and the event: a short-lived helper thread asks whether the
 * lock is free, and counters show how many threads got through. A successful wait uses the signal
 * up, so three of the event tests close with a Wait(0) that must answer false, which shows that no
 * signal was left over.
 */
#include "utils/KelCriticalSection.h"
#include "utils/KelScopedLock.h"
#include "utils/KelWaitableEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

using kel::CriticalSection;
using kel::ScopedLock;
using kel::WaitableEvent;

namespace
{
// The holder may take the lock again, so only a different thread can tell whether it is free. The
// join comes before `taken` is read, which makes a plain bool enough.
bool tryLockFromAnotherThread(const CriticalSection& lock)
{
    bool taken = false;
    std::thread other([&] {
        taken = lock.TryLock();
        if (taken)
            lock.Unlock();
    });
    other.join();
    return taken;
}

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}
} // namespace

TEST(CriticalSection, IsRecursiveAndTryLockNeverWaits)
{
    CriticalSection lock;
    lock.Lock();
    ASSERT_TRUE(lock.TryLock()); // the holder may take it again
    lock.Unlock();
    EXPECT_FALSE(tryLockFromAnotherThread(lock)); // still held once
    lock.Unlock();
    EXPECT_TRUE(tryLockFromAnotherThread(lock));
}

TEST(CriticalSection, ScopedLockExcludesOtherThreadsAndReleasesOnException)
{
    CriticalSection lock;
    long counter = 0; // plain on purpose: only the lock keeps the increments apart
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < 20000; ++i)
            {
                ScopedLock scoped(lock);
                ++counter;
            }
        });
    for (auto& w : workers)
        w.join();
    // 4 threads times 20000 rounds; an increment lost to a race would make the sum smaller.
    EXPECT_EQ(counter, 80000);

    try
    {
        // Unwinding destroys `scoped` before the handler is entered, so the lock has to be free
        // again after the catch.
        ScopedLock scoped(lock);
        throw std::runtime_error("leave the scope");
    }
    catch (const std::runtime_error&)
    {
    }
    EXPECT_TRUE(tryLockFromAnotherThread(lock));
}

TEST(WaitableEvent, ZeroTimeOutOnlyTestsAndEveryWaitResets)
{
    WaitableEvent event;
    EXPECT_FALSE(event.Wait(0));
    event.Signal();
    event.Signal(); // signals do not add up
    EXPECT_TRUE(event.Wait(0));
    EXPECT_FALSE(event.Wait(0));
    event.Signal();
    EXPECT_TRUE(event.Wait(-1));
    EXPECT_FALSE(event.Wait(0));
}

TEST(WaitableEvent, TimesOutWithoutSignal)
{
    WaitableEvent event;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(event.Wait(30));
    EXPECT_GE(millisecondsSince(start), 30.0);
}

TEST(WaitableEvent, OneSignalReleasesExactlyOneWaiter)
{
    WaitableEvent event;
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i)
        waiters.emplace_back([&] {
            if (event.Wait(-1))
                ++released;
        });

    // This may come before either thread waits; the event keeps the signal for the first one to
    // arrive.
    event.Signal();
    const auto start = std::chrono::steady_clock::now();
    while (released.load() == 0 && millisecondsSince(start) < 5000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Gives a second waiter, if wrongly released, time to count itself before the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(released.load(), 1);

    // Must precede the joins: the remaining waiter has no time limit, so joining it first would
    // hang.
    event.Signal();
    for (auto& w : waiters)
        w.join();
    EXPECT_EQ(released.load(), 2);
    EXPECT_FALSE(event.Wait(0));
}

TEST(WaitableEvent, TimedWaitSeesALateSignal)
{
    WaitableEvent event;
    std::thread signaller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        event.Signal();
    });
    EXPECT_TRUE(event.Wait(10000));
    signaller.join();
    EXPECT_FALSE(event.Wait(0));
}
