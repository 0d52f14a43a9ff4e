#pragma once

#include "text/KelString.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace kel
{
/**
    Room for the log lines of a thread that must not write them itself (the audio thread, where
    the messages queued while the audio runs are handled): while a Scope lives on a thread, the
    lines ConsoleLog writes there are copied into room made when the hand-off is made, without
    allocation or lock, and Write writes them later on another thread (the host's main thread),
    in order. A line that finds no room is left out and counted: within a message at an
    object's inlet in that message's "left out" line (ConsoleLog::MessageLines), which always
    finds the room kept for it while lines fit; outside one, or when that line finds no room
    either, in one line that Write adds ("<n> more log lines were left out (no room to hand them
    over)").

    One thread hands over at a time (the audio thread; its successor after the host restarts
    the audio, ordered after it by the lock that the audio thread's drain of queued messages
    tries). Write runs on any other thread, one at a time. What is still handed over when the
    hand-off is destroyed, or when the process ends normally (exit, or main returning) while it
    lives, is written then.
*/
class LogHandOff
{
public:
    /** The room: more than maximumLinesPerMessage lines of a hundred bytes. */
    static constexpr unsigned long roomBytes = 128 * 1024;
    /** A longer line is cut there, and written with " ..." after it. */
    static constexpr unsigned long maximumLineBytes = 4096;

    /** Makes the room (and touches it, so that the thread handing over takes no page fault). */
    LogHandOff();
    /** Write, then forgets the hand-off. Nothing may hand over meanwhile or after. */
    ~LogHandOff();
    LogHandOff(const LogHandOff&) = delete;
    LogHandOff& operator=(const LogHandOff&) = delete;

    /** While it lives, the lines ConsoleLog writes on the thread that made it go to the hand-off.
        Scopes nest: the innermost one counts. */
    class Scope
    {
    public:
        explicit Scope(LogHandOff& handOff) noexcept;
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        LogHandOff* const previous;
    };
    /** The hand-off of this thread's innermost Scope; null when none. */
    static LogHandOff* OfThisThread() noexcept;

    /** Copies the line in when it fits with the room kept for one "left out" line after it:
        false otherwise (nothing handed over). */
    bool HandOver(const String& line) noexcept;
    /** The line that count lines of one message were left out (ConsoleLog::LeftOutLine: capped
        when the bound on lines left some out), in the room kept for it; when even that is taken,
        the count is added to what Write tells of lines without room. */
    void HandOverLeftOut(unsigned long long count, bool capped) noexcept;
    /** Counts lines left out for want of room outside a message: Write tells them. */
    void CountLeftOut(unsigned long long count) noexcept;

    /** Whether lines or counts wait for Write. Any thread. */
    bool HasLines() const noexcept;
    /** Writes what was handed over (ConsoleLog's destination, no cap), in order, then the line
        of those left out for want of room, if any. Not on a thread handing over to it. */
    void Write() noexcept;

private:
    enum Kind : uint32_t
    {
        line = 1,
        cutLine = 2,
        leftOutCount = 3,   ///< left out by the bound on lines (and maybe the room too)
        wrap = 4,
        leftOutCountForRoom = 5 ///< left out for want of room only
    };
    struct Header
    {
        uint32_t kind;
        uint32_t bytes;
    };
    /** Room for a record of that many bytes, with keep bytes left after it for one more record
        (and the skip to the room's start that record would need): its offset, or false. */
    bool reserve(unsigned long bytes, unsigned long keep, uint64_t& position) noexcept;
    void publish(uint64_t position, Kind kind, const void* data, uint32_t bytes) noexcept;
    static uint64_t recordBytes(uint32_t bytes) noexcept { return sizeof(Header) + ((bytes + 7u) & ~7ull); }
    /** Writes every hand-off alive (the end of the process). */
    static void writeAllAlive() noexcept;

    std::unique_ptr<char[]> room;
    /** Bytes written by the thread handing over, and read by Write (both only grow). */
    std::atomic<uint64_t> tail{0};
    std::atomic<uint64_t> head{0};
    std::atomic<unsigned long long> leftOutForRoom{0};
    /** One Write at a time. */
    std::mutex writing;
};
} // namespace kel
