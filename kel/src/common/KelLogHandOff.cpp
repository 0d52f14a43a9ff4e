/*
 * Carries log lines between threads through a ring buffer with one producer and one consumer at a
 * time. A Scope sets a thread-local pointer that OfThisThread returns; the thread handing over
 * reserves space, copies a record in and publishes it by storing tail. Write consumes records up
 * to tail and gives their space back by storing head. Both positions only grow and are taken
 * modulo roomBytes for the offset, so tail minus head is the space in use. Live hand-offs are also
 * listed process-wide, so that exit can write what remains.
 */
#include "common/KelLogHandOff.h"

#include "common/KelConsoleLog.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace kel
{
namespace
{
thread_local LogHandOff* handingOff = nullptr;

/** The hand-offs alive, written at the end of the process. Made once and never destroyed, so
    that it outlives every hand-off and the handler that exit runs. */
struct Alive
{
    std::mutex lock;
    std::vector<LogHandOff*> handOffs;
};

Alive& alive(void (*atExit)())
{
    // Initialising the static runs once even when threads race, so the handler is registered once
    // and later arguments are ignored.
    static Alive* const made = [atExit] {
        auto* list = new Alive();
        std::atexit(atExit);
        return list;
    }();
    return *made;
}
} // namespace

LogHandOff::LogHandOff() : room(new char[roomBytes]())
{
    Alive& list = alive(&LogHandOff::writeAllAlive);
    const std::lock_guard<std::mutex> lock(list.lock);
    list.handOffs.push_back(this);
}

LogHandOff::~LogHandOff()
{
    Write();
    Alive& list = alive(&LogHandOff::writeAllAlive);
    // Waits for writeAllAlive, which holds this lock while writing, so the members are not
    // destroyed under it.
    const std::lock_guard<std::mutex> lock(list.lock);
    list.handOffs.erase(std::remove(list.handOffs.begin(), list.handOffs.end(), this), list.handOffs.end());
}

void LogHandOff::writeAllAlive() noexcept
{
    Alive& list = alive(&LogHandOff::writeAllAlive);
    const std::lock_guard<std::mutex> lock(list.lock);
    for (LogHandOff* handOff : list.handOffs)
        handOff->Write();
}

//==============================================================================
LogHandOff::Scope::Scope(LogHandOff& handOff) noexcept : previous(handingOff)
{
    handingOff = &handOff;
}

LogHandOff::Scope::~Scope()
{
    // Scopes must end on their own thread, innermost first, or the wrong pointer is restored.
    handingOff = previous;
}

LogHandOff* LogHandOff::OfThisThread() noexcept
{
    return handingOff;
}

//==============================================================================
bool LogHandOff::reserve(unsigned long bytes, unsigned long keep, uint64_t& position) noexcept
{
    const uint64_t written = tail.load(std::memory_order_acquire);
    // The acquire pairs with Write's release of head: space counted as free has already been
    // copied out.
    const uint64_t free = roomBytes - (written - head.load(std::memory_order_acquire));
    const uint64_t offset = written % roomBytes;
    // A record never wraps: one that would is written at the start, after a wrap mark.
    const uint64_t skipped = roomBytes - offset < bytes ? roomBytes - offset : 0;
    // So does the record kept room for: its own skip is kept too.
    const uint64_t end = (offset + skipped + bytes) % roomBytes;
    // For example, a 32-byte record at offset 131056 skips 16 bytes and ends at 32; with 16 kept,
    // 64 bytes must be free.
    const uint64_t keptSkipped = keep > 0 && roomBytes - end < keep ? roomBytes - end : 0;
    if (skipped + bytes + keptSkipped + keep > free)
        return false;
    if (skipped > 0)
    {
        // Records are multiples of eight bytes, so a Header always fits in the skipped end.
        const Header mark{wrap, 0};
        std::memcpy(room.get() + offset, &mark, sizeof mark);
    }
    position = written + skipped;
    return true;
}

void LogHandOff::publish(uint64_t position, Kind kind, const void* data, uint32_t bytes) noexcept
{
    char* at = room.get() + position % roomBytes;
    const Header header{kind, bytes};
    std::memcpy(at, &header, sizeof header);
    std::memcpy(at + sizeof header, data, bytes);
    // Stored last, with release, so Write sees the record and any wrap mark before it complete.
    tail.store(position + recordBytes(bytes), std::memory_order_release);
}

bool LogHandOff::HandOver(const String& text) noexcept
{
    const bool cut = text.GetLength() > maximumLineBytes;
    const auto bytes = static_cast<uint32_t>(cut ? maximumLineBytes : text.GetLength());
    uint64_t position = 0;
    // Leaves 8 + 8 = 16 bytes for a count record after the line.
    if (!reserve(recordBytes(bytes), recordBytes(sizeof(unsigned long long)), position))
        return false;
    publish(position, cut ? cutLine : line, text.GetChars(), bytes);
    return true;
}

void LogHandOff::HandOverLeftOut(unsigned long long count, bool capped) noexcept
{
    uint64_t position = 0;
    if (!reserve(recordBytes(sizeof count), 0, position))
    {
        CountLeftOut(count);
        return;
    }
    publish(position, capped ? leftOutCount : leftOutCountForRoom, &count, sizeof count);
}

void LogHandOff::CountLeftOut(unsigned long long count) noexcept
{
    leftOutForRoom.fetch_add(count, std::memory_order_release);
}

bool LogHandOff::HasLines() const noexcept
{
    return tail.load(std::memory_order_acquire) != head.load(std::memory_order_acquire)
           || leftOutForRoom.load(std::memory_order_acquire) != 0;
}

void LogHandOff::Write() noexcept
{
    const std::lock_guard<std::mutex> lock(writing);
    uint64_t read = head.load(std::memory_order_relaxed);
    for (uint64_t written = tail.load(std::memory_order_acquire); read != written;
         written = tail.load(std::memory_order_acquire))
    {
        const char* at = room.get() + read % roomBytes;
        Header header{};
        std::memcpy(&header, at, sizeof header);
        if (header.kind == wrap)
        {
            // Moves to the next multiple of roomBytes: 131056 becomes 131072, offset 0.
            read += roomBytes - read % roomBytes;
            head.store(read, std::memory_order_release);
            continue;
        }
        // A line that fails to be written is dropped; head still advances past it.
        try
        {
            if (header.kind == leftOutCount || header.kind == leftOutCountForRoom)
            {
                unsigned long long count = 0;
                std::memcpy(&count, at + sizeof header, sizeof count);
                ConsoleLog::write(ConsoleLog::LeftOutLine(count, header.kind == leftOutCount));
            }
            else
            {
                String text(std::string(at + sizeof header, header.bytes));
                if (header.kind == cutLine)
                    text << " ...";
                ConsoleLog::write(text);
            }
        }
        catch (...)
        {
        }
        read += recordBytes(header.bytes);
        // Released only after the text was copied out, since the space may be overwritten at once.
        head.store(read, std::memory_order_release);
    }
    // The exchange reads and clears in one step, so a count added meanwhile waits for the next
    // Write.
    if (const unsigned long long count = leftOutForRoom.exchange(0, std::memory_order_acq_rel))
    {
        try
        {
            ConsoleLog::write(String(count) << (count == 1 ? " more log line was left out" : " more log lines were left out")
                                            << " (no room to hand them over)");
        }
        catch (...)
        {
        }
    }
}
} // namespace kel
