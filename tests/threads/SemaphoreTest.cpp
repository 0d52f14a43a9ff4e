#include "utils/KelSemaphore.h"

#include "common/KelException.h"

#include "LogCapture.h"
#include "SemaphoreCalls.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

using kel::Semaphore;
using kel_test::FailingSemaphoreCalls;
using kel_test::SemaphoreCall;
using kel_test::SemaphoreCalls;

namespace
{
bool waitFor(const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::string textOf(const std::function<void()>& fn)
{
    try
    {
        fn();
    }
    catch (const kel::Exception& e)
    {
        return e.what();
    }
    return "(none)";
}

std::atomic<int> signalsSeen{0};
void countSignal(int)
{
    ++signalsSeen;
}
} // namespace

TEST(Semaphore, EachPostReleasesOneWait)
{
    Semaphore semaphore;
    semaphore.Post();
    semaphore.Post();
    semaphore.Wait();
    semaphore.Wait();

    // A third wait sleeps until the next post.
    std::atomic<bool> done{false};
    std::thread waiter([&] {
        semaphore.Wait();
        done = true;
    });
    ASSERT_TRUE(waitFor([] { return kel_test::ThreadsInSemaphoreWait() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(done.load());
    semaphore.Post();
    waiter.join();
    EXPECT_TRUE(done.load());
}

TEST(Semaphore, AWaitInterruptedBySignalsWaitsOn)
{
    // A handler without SA_RESTART: the system's wait returns EINTR at each signal.
    struct sigaction action = {};
    struct sigaction previous = {};
    action.sa_handler = countSignal;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

    Semaphore semaphore;
    std::atomic<bool> done{false};
    const long callsBefore = SemaphoreCalls(SemaphoreCall::wait);
    std::thread waiter([&] {
        semaphore.Wait();
        done = true;
    });
    // A signal that lands while the system waits breaks that wait (EINTR); one that lands just
    // before is handled without breaking it. Signals go on until three waits were started again.
    const bool restarted = waitFor([&] {
        if (kel_test::ThreadsInSemaphoreWait() == 1)
            pthread_kill(waiter.native_handle(), SIGUSR1);
        return SemaphoreCalls(SemaphoreCall::wait) - callsBefore >= 4;
    });
    EXPECT_TRUE(restarted);
    EXPECT_GE(signalsSeen.load(), 3);
    EXPECT_FALSE(done.load());
    semaphore.Post();
    waiter.join();
    EXPECT_TRUE(done.load());
    sigaction(SIGUSR1, &previous, nullptr);
}

TEST(Semaphore, FailuresRaiseWithTheSystemsReasonAndAreNotRetried)
{
    kel_test::LogOf([] {
        {
            FailingSemaphoreCalls failing(SemaphoreCall::init, 1, ENOSPC);
            EXPECT_EQ(textOf([] { Semaphore semaphore; }), "Cannot create a semaphore (No space left on device)");
            EXPECT_EQ(failing.NumFailed(), 1);
        }
        Semaphore semaphore;
        {
            // Interruptions are retried, nothing else.
            FailingSemaphoreCalls interrupted(SemaphoreCall::wait, 2, EINTR);
            semaphore.Post();
            const long before = SemaphoreCalls(SemaphoreCall::wait);
            semaphore.Wait();
            EXPECT_EQ(SemaphoreCalls(SemaphoreCall::wait) - before, 3);
        }
        {
            // A retry would take the post at once.
            semaphore.Post();
            FailingSemaphoreCalls failing(SemaphoreCall::wait, 1, EINVAL);
            const long before = SemaphoreCalls(SemaphoreCall::wait);
            EXPECT_EQ(textOf([&] { semaphore.Wait(); }), "Cannot wait on a semaphore (Invalid argument)");
            EXPECT_EQ(SemaphoreCalls(SemaphoreCall::wait) - before, 1);
        }
        // The semaphore works on, its post still there.
        if (!testing::Test::HasFailure())
            semaphore.Wait();
    });
}
