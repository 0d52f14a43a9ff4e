// The queue filled by one thread and drained by another (run again under ThreadSanitizer).

#include "OscInterfaceTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using kel::OscAddressPattern;
using kel::OscBundle;
using kel::OscMessage;

namespace
{
/** Counts "/n i" messages and checks that they come in order. */
class Counting : public kel::OscInterface
{
public:
    bool ProcessMessage(const OscMessage& m, const kel::MessageFlag&) override
    {
        if (!m.PatternMatches("/n"))
            return false;
        const int value = m.GetArgument(0).GetIntValue();
        if (value != next)
            outOfOrder = true;
        next = value + 1;
        return true;
    }

    int next = 0;
    bool outOfOrder = false;
};

/** One thread queues 4,000 messages (every third in a bundle) while this one drains the queue,
    forced or not, until the producer is done; a last forced drain takes what is left. */
void drainWhileAnotherThreadQueues(bool forced)
{
    constexpr int count = 4000;
    Counting counting;
    std::atomic<bool> producing{true};

    std::thread producer([&] {
        for (int i = 0; i < count; ++i)
        {
            OscMessage m{OscAddressPattern("/n")};
            m.Add(i);
            if (i % 3 == 2)
            {
                OscBundle b;
                b.Add(m);
                counting.AddToQueue(b);
            }
            else
                counting.AddToQueue(m);
        }
        producing = false;
    });

    while (producing)
        EXPECT_TRUE(counting.ProcessMessageOrBundleInQueue(0, forced));
    producer.join();
    EXPECT_TRUE(counting.ProcessMessageOrBundleInQueue(0, true));

    EXPECT_EQ(counting.next, count);
    EXPECT_FALSE(counting.outOfOrder);
}
} // namespace

TEST(OscInterfaceQueueThreads, EveryQueuedMessageIsDrainedOnceInOrder)
{
    // The draining thread never waits for the lock while the producer is busy.
    drainWhileAnotherThreadQueues(false);
}

TEST(OscInterfaceQueueThreads, ForcedDrainsTakeTheLockWhileAnotherThreadQueues)
{
    // Every drain waits for the lock the producer takes for each message.
    drainWhileAnotherThreadQueues(true);
}
