/*
 * Drives starting, stopping and waiting through a small subclass whose body is a function supplied
 * by the test. Bodies report through events and atomics, and tests of a running body wait for its
 * `entered` signal before they stop it. Two answers are kept apart: IsThreadRunning turns false as
 * soon as a stop gives up, while WaitForThreadToExit stays false until the abandoned body has
 * ended. Such a body still uses the thread object and the test's locals, so it must end before
 * they are destroyed.
 */
#include "utils/KelThread.h"
#include "utils/KelWaitableEvent.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using kel::String;
using kel::Thread;
using kel::WaitableEvent;

namespace
{
/** A thread whose body is a function; like every owner it stops and waits in its own destructor. */
class FunctionThread : public Thread
{
public:
    using Body = std::function<void(FunctionThread&)>;

    FunctionThread(const String& name, Body body) : Thread(name), body(std::move(body)) {}
    ~FunctionThread() override
    {
        // The wait belongs here because the running function is the member `body`, which is
        // destroyed as soon as this destructor finishes. A body that outlasts the 1000 ms is
        // waited for without limit.
        if (!StopThread(1000))
            WaitForThreadToExit(-1);
    }

    void Run() override { body(*this); }
    using Thread::WaitForWakeUp;

private:
    Body body;
};

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

/** A body that ignores the exit flag until the test releases it. */
struct BlockedBody
{
    WaitableEvent entered;
    WaitableEvent release;
    std::atomic<int> runs{0};

    FunctionThread::Body body()
    {
        // The function keeps a pointer to this struct, so the struct must outlive the thread.
        // Tests declare it before the FunctionThread: locals are destroyed in reverse order, and
        // the thread's destructor waits for the body.
        return [this](FunctionThread&) {
            ++runs;
            entered.Signal();
            release.Wait(-1);
        };
    }
};
} // namespace

TEST(Thread, StopWithoutStartAnswersTrueAtOnce)
{
    FunctionThread thread("idle", [](FunctionThread&) {});
    EXPECT_FALSE(thread.IsThreadRunning());
    // With no body to wait for, even the unlimited stop has to return.
    EXPECT_TRUE(thread.StopThread(-1));
    EXPECT_TRUE(thread.StopThread(0));
    EXPECT_TRUE(thread.WaitForThreadToExit(0));
}

TEST(Thread, ABodyThatReturnsLeavesTheObjectIdleAndReadyForANewStart)
{
    std::atomic<int> runs{0};
    WaitableEvent done;
    FunctionThread thread("quick", [&](FunctionThread&) {
        ++runs;
        done.Signal();
    });

    for (int round = 1; round <= 3; ++round)
    {
        thread.StartThread();
        ASSERT_TRUE(done.Wait(10000));
        // `done` is signalled while the body is still running, so the idle state can be checked
        // only after this wait.
        ASSERT_TRUE(thread.WaitForThreadToExit(10000));
        EXPECT_FALSE(thread.IsThreadRunning());
        EXPECT_EQ(runs.load(), round);
    }
    EXPECT_TRUE(thread.StopThread(0));
}

TEST(Thread, StopRaisesTheExitFlagWakesTheBodyAndWaitsForIt)
{
    std::atomic<int> runs{0};
    std::atomic<bool> sawExit{false};
    WaitableEvent entered;
    FunctionThread thread("cooperative", [&](FunctionThread& self) {
        ++runs;
        entered.Signal();
        // The flag is read again after every wake-up, so waking alone does not end the body. As
        // the wait has no limit, StopThread must both raise the flag and wake the thread.
        while (!self.ThreadShouldExit())
            self.WaitForWakeUp(-1);
        sawExit = true;
    });

    for (double timeOut : {-1.0, 5000.0})
    {
        sawExit = false;
        thread.StartThread();
        thread.StartThread(); // a second start while running starts nothing
        ASSERT_TRUE(entered.Wait(10000));
        EXPECT_TRUE(thread.IsThreadRunning());
        EXPECT_FALSE(thread.ThreadShouldExit());

        EXPECT_TRUE(thread.StopThread(timeOut));
        EXPECT_TRUE(sawExit.load());
        EXPECT_FALSE(thread.IsThreadRunning());
        EXPECT_TRUE(thread.WaitForThreadToExit(10000));
    }
    // Two rounds with two StartThread calls each, yet two runs: the extra starts ran nothing.
    EXPECT_EQ(runs.load(), 2);
}

TEST(Thread, TimeOutPollsInWholeStepsAndAbandonsWithoutCancelling)
{
    struct Row
    {
        double timeOut;
        double minElapsed;
    };
    // 3 ms fits no 5 ms step, 12 ms fits two.
    const Row rows[] = {{0, 0}, {3, 0}, {12, 10}};

    for (const auto& row : rows)
    {
        BlockedBody blocked;
        std::atomic<bool> bodyFinished{false};
        FunctionThread thread("stubborn", [&](FunctionThread& self) {
            blocked.body()(self);
            bodyFinished = true;
        });
        thread.StartThread();
        ASSERT_TRUE(blocked.entered.Wait(10000));

        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(thread.StopThread(row.timeOut)) << row.timeOut;
        const double elapsed = millisecondsSince(start);
        EXPECT_GE(elapsed, row.minElapsed) << row.timeOut;
        // The body stays blocked until it is released below, so coming back within a second shows
        // that the stop gave up on it.
        EXPECT_LT(elapsed, 1000.0) << row.timeOut;

        // Idle at once, but the body was not cancelled: it ends on its own once released.
        EXPECT_FALSE(thread.IsThreadRunning());
        EXPECT_TRUE(thread.ThreadShouldExit());
        // A limit of 0 asks without waiting. The body still sits on `release`, so it cannot have
        // exited although the object already reads as idle.
        EXPECT_FALSE(thread.WaitForThreadToExit(0));
        blocked.release.Signal();
        EXPECT_TRUE(thread.WaitForThreadToExit(10000));
        EXPECT_TRUE(bodyFinished.load());
    }
}

TEST(Thread, AnAbandonedBodyNeverTouchesTheHandleOfANewerOne)
{
    WaitableEvent entered[2];
    WaitableEvent release[2];
    WaitableEvent firstDone;
    WaitableEvent secondChecked;
    std::atomic<int> runs{0};
    std::atomic<bool> firstSawExit{false};
    // Starts as true so that the final check passes only if the second body really stored its own
    // reading.
    std::atomic<bool> secondSawExitEarly{true};

    FunctionThread thread("generations", [&](FunctionThread& self) {
        // Both bodies run the same function on the same object; the number drawn here, 0 for the
        // abandoned one and 1 for the newer, selects their events and results.
        const int index = runs++;
        entered[index].Signal();
        release[index].Wait(-1);
        if (index == 0)
        {
            firstSawExit = self.ThreadShouldExit();
            firstDone.Signal();
            return;
        }
        secondSawExitEarly = self.ThreadShouldExit();
        secondChecked.Signal();
        while (!self.ThreadShouldExit())
            self.WaitForWakeUp(-1);
    });

    thread.StartThread();
    ASSERT_TRUE(entered[0].Wait(10000));
    EXPECT_FALSE(thread.StopThread(0));
    EXPECT_FALSE(thread.IsThreadRunning());

    thread.StartThread(); // clears the exit flag for the new body only
    ASSERT_TRUE(entered[1].Wait(10000));
    // Body 0 is let go only after body 1 has entered, so it reads the flag when the second start
    // is already through. It must still see true, although body 1 sees false on the same object.
    release[0].Signal();
    ASSERT_TRUE(firstDone.Wait(10000));
    EXPECT_TRUE(firstSawExit.load());

    // The first body's end must leave the second body's handle alone.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(thread.IsThreadRunning());

    release[1].Signal();
    ASSERT_TRUE(secondChecked.Wait(10000));
    // Must follow `secondChecked`; a stop raised earlier could be what the second body reads, and
    // the check below would fail.
    EXPECT_TRUE(thread.StopThread(-1));
    EXPECT_FALSE(secondSawExitEarly.load());
    EXPECT_TRUE(thread.WaitForThreadToExit(10000));
    EXPECT_EQ(runs.load(), 2);
}

TEST(Thread, OwnerDestructorWaitsForAnAbandonedBody)
{
    BlockedBody blocked;
    // The body holds its own share of the result, and the test reads it after the thread object is
    // gone: 0 means the body never got that far, 1 that the name was intact, 2 that it was not.
    auto state = std::make_shared<std::atomic<int>>(0);
    auto thread = std::make_unique<FunctionThread>("owner", [&, state](FunctionThread& self) {
        blocked.body()(self);
        // Touches the object after a long delay: the owner must still be alive.
        state->store(self.GetThreadName() == "owner" ? 1 : 2);
    });
    thread->StartThread();
    ASSERT_TRUE(blocked.entered.Wait(10000));

    // 1200 ms outlasts the destructor's 1000 ms stop, so the unlimited wait has to cover the rest.
    // The releaser starts first because reset() blocks this thread.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        blocked.release.Signal();
    });
    thread.reset(); // its StopThread(1000) gives up, then it waits for the body
    EXPECT_EQ(state->load(), 1);
    releaser.join();
}

TEST(Thread, NamesItselfWithAtMostFifteenBytes)
{
    struct Row
    {
        const char* name;
        std::string expected;
    };
    // Linux limits a thread name to 16 bytes including the closing zero, so the long name is cut
    // after 15 characters.
    const Row rows[] = {{"Vorn::SweepDeconvolution::BackgroundThread", "Vorn::SweepDeco"}, {"short", "short"}};
    for (const auto& row : rows)
    {
        std::string seen;
        WaitableEvent done;
        FunctionThread thread(row.name, [&](FunctionThread&) {
            char buffer[64] = {};
            pthread_getname_np(pthread_self(), buffer, sizeof(buffer));
            seen = buffer;
            done.Signal();
        });
        thread.StartThread();
        ASSERT_TRUE(done.Wait(10000));
        ASSERT_TRUE(thread.WaitForThreadToExit(10000));
        EXPECT_EQ(seen, row.expected);
    }
}

TEST(Thread, SleepBlocksForTheWholeMilliseconds)
{
    const auto start = std::chrono::steady_clock::now();
    // The lower bound is 20, not 20.9, because the fraction may be dropped.
    Thread::Sleep(20.9);
    const double elapsed = millisecondsSince(start);
    EXPECT_GE(elapsed, 20.0);
    EXPECT_LT(elapsed, 1000.0);
}
