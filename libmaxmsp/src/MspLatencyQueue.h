#pragma once

#include <array>
#include <atomic>

namespace maxmsp
{
/**
    Latency values on their way from one producing thread (the audio thread, where queued
    "/dsp" messages run) to the host's main thread: a bounded single-producer, single-consumer
    ring that neither allocates nor locks. When the ring is full the value is not queued, nor
    are the next ones until the consumer has taken the last of them (TakeLatest) after the
    queued ones: the order holds, reports in between are lost.

    One producer at a time, though the producing thread changes: the listener pushes only off the
    main thread, and there only while the processor handles a message, which always holds the
    processor's state lock (taken with a try by the audio thread for its queued messages, taken
    by the thread that delivers a message handled at once, and by the drain when the host's
    audio stops). Two pushes therefore never overlap, and the lock's release and take order the
    writes of one producing thread before those of the next. The host calls "dsp64" and makes
    and frees the object on its main thread, whose reports are sent directly, never pushed.
*/
class MspLatencyQueue
{
public:
    static constexpr unsigned int capacity = 64;

    /** Producer only. False when the ring was full or a latest value waits (the value becomes
        the latest). */
    bool Push(unsigned int latency) noexcept;
    /** Consumer only: the oldest value, false when none is queued. */
    bool Pop(unsigned int& latency) noexcept;
    /** Consumer only: true, with the last value pushed, when values were not queued since the
        last call and none is left in the ring (false while values wait for Pop). */
    bool TakeLatest(unsigned int& latency) noexcept;

private:
    std::array<unsigned int, capacity> values{};
    std::atomic<unsigned int> head{0}; ///< values read, by the consumer
    std::atomic<unsigned int> tail{0}; ///< values written, by the producer
    /** 0, or pendingFlag with the latest value that was not queued in the low bits. */
    std::atomic<unsigned long long> latest{0};
    static constexpr unsigned long long pendingFlag = 1ULL << 32;
};
} // namespace maxmsp
