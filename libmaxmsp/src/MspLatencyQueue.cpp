#include "MspLatencyQueue.h"

namespace maxmsp
{
bool MspLatencyQueue::Push(unsigned int latency) noexcept
{
    const unsigned int written = tail.load(std::memory_order_relaxed);
    if (latest.load(std::memory_order_acquire) != 0 || written - head.load(std::memory_order_acquire) >= capacity)
    {
        latest.store(pendingFlag | latency, std::memory_order_release);
        return false;
    }
    values[written % capacity] = latency;
    tail.store(written + 1, std::memory_order_release);
    return true;
}

bool MspLatencyQueue::Pop(unsigned int& latency) noexcept
{
    const unsigned int read = head.load(std::memory_order_relaxed);
    if (read == tail.load(std::memory_order_acquire))
        return false;
    latency = values[read % capacity];
    head.store(read + 1, std::memory_order_release);
    return true;
}

bool MspLatencyQueue::TakeLatest(unsigned int& latency) noexcept
{
    // Once a latest value waits the producer queues nothing more, so the ring seen here is
    // final: values queued after the consumer's last Pop are older and must leave first.
    if (latest.load(std::memory_order_acquire) == 0
        || head.load(std::memory_order_relaxed) != tail.load(std::memory_order_acquire))
        return false;
    // Only this side clears it: the exchange takes a value, the newest if the producer set one.
    const unsigned long long taken = latest.exchange(0, std::memory_order_acq_rel);
    latency = static_cast<unsigned int>(taken & (pendingFlag - 1));
    return true;
}
} // namespace maxmsp
