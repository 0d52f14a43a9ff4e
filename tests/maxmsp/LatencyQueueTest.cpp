// The hand-over of latency values from the audio thread to the main thread: order kept, the
// latest value never lost when the ring is full.

#include "MspLatencyQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
using maxmsp::MspLatencyQueue;

/** What the consumer takes in one turn: the queued values, then the latest one that was not. */
std::vector<unsigned int> drain(MspLatencyQueue& queue)
{
    std::vector<unsigned int> taken;
    unsigned int value = 0;
    while (queue.Pop(value))
        taken.push_back(value);
    if (queue.TakeLatest(value))
        taken.push_back(value);
    return taken;
}
} // namespace

TEST(LatencyQueue, ValuesComeOutInTheOrderTheyWentIn)
{
    MspLatencyQueue queue;
    EXPECT_TRUE(drain(queue).empty());
    EXPECT_TRUE(queue.Push(0));
    EXPECT_TRUE(queue.Push(128));
    EXPECT_TRUE(queue.Push(0));
    EXPECT_EQ(drain(queue), (std::vector<unsigned int>{0, 128, 0}));
    EXPECT_TRUE(drain(queue).empty());
}

TEST(LatencyQueue, AFullRingKeepsTheLatestValueAfterTheQueuedOnes)
{
    MspLatencyQueue queue;
    std::vector<unsigned int> queued;
    for (unsigned int i = 0; i < MspLatencyQueue::capacity; ++i)
    {
        EXPECT_TRUE(queue.Push(i + 1));
        queued.push_back(i + 1);
    }
    EXPECT_FALSE(queue.Push(1000));
    EXPECT_FALSE(queue.Push(4294967295u)); // the largest value survives the pending mark

    // A slot freed by the consumer does not let a later value overtake the one waiting.
    unsigned int first = 0;
    ASSERT_TRUE(queue.Pop(first));
    EXPECT_EQ(first, 1u);
    EXPECT_FALSE(queue.Push(7));

    std::vector<unsigned int> expected(queued.begin() + 1, queued.end());
    expected.push_back(7);
    EXPECT_EQ(drain(queue), expected);

    // Once the latest is taken, values are queued again.
    EXPECT_TRUE(queue.Push(3));
    EXPECT_EQ(drain(queue), (std::vector<unsigned int>{3}));
}

TEST(LatencyQueue, ValuesQueuedAfterTheConsumersLastPopLeaveBeforeTheLatest)
{
    // The producer runs between the consumer's last Pop and its TakeLatest: it fills the ring
    // and leaves a latest value that must not overtake the queued ones.
    MspLatencyQueue queue;
    unsigned int value = 0;
    EXPECT_FALSE(queue.Pop(value));
    std::vector<unsigned int> expected;
    for (unsigned int i = 1; i <= MspLatencyQueue::capacity; ++i)
    {
        EXPECT_TRUE(queue.Push(i));
        expected.push_back(i);
    }
    EXPECT_FALSE(queue.Push(500));
    EXPECT_FALSE(queue.TakeLatest(value));
    expected.push_back(500);
    EXPECT_EQ(drain(queue), expected);
}

TEST(LatencyQueue, ProducerAndConsumerOnTwoThreadsKeepTheOrder)
{
    MspLatencyQueue queue;
    constexpr unsigned int count = 20000;
    std::atomic<bool> finished{false};
    std::thread producer([&queue, &finished] {
        for (unsigned int i = 1; i <= count; ++i)
            queue.Push(i);
        finished.store(true);
    });
    std::vector<unsigned int> taken;
    for (bool last = false; !last;)
    {
        last = finished.load(); // a turn after the producer's end takes everything
        const std::vector<unsigned int> turn = drain(queue);
        taken.insert(taken.end(), turn.begin(), turn.end());
    }
    producer.join();

    // Values may be lost while the ring is full, never reordered, and the last one arrives.
    ASSERT_FALSE(taken.empty());
    for (size_t i = 1; i < taken.size(); ++i)
        ASSERT_LT(taken[i - 1], taken[i]) << i;
    EXPECT_EQ(taken.back(), count);
}
