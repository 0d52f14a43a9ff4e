#include "measurements/VornSweepSessionLog.h"

#include "files/KelFile.h"
#include "text/KelDate.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace Vorn
{
namespace
{
/** Slots of the queue, a power of two. */
constexpr uint64_t numSlots = 32;
/** How often the log's thread looks for lines, in milliseconds. */
constexpr double pollInterval = 50.0;

long long now() noexcept
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

/** Copies as much of text as fits from position into the line; returns the new position. */
unsigned int append(char* line, unsigned int position, const char* text) noexcept
{
    if (text == nullptr)
        return position;
    const size_t room = SweepSessionLog::maxLineLength - position;
    const size_t length = std::min(std::strlen(text), room);
    std::memcpy(line + position, text, length);
    return position + static_cast<unsigned int>(length);
}
} // namespace

/**
    One line of the bounded queue (many producers, one consumer at a time): sequence equals the
    position while the slot is free for the producer of that position, and position + 1 once the
    line is in it.
*/
struct SweepSessionLog::Slot
{
    std::atomic<uint64_t> sequence{0};
    long long stamp = 0;
    bool onlyIfLogExists = false;
    unsigned int length = 0;
    char text[maxLineLength];
};

/** Writes the queued lines every little while until it is stopped. */
class SweepSessionLog::Writer : public kel::Thread
{
public:
    explicit Writer(SweepSessionLog& owner) : kel::Thread("Vorn::SweepSessionLog"), log(owner) {}
    ~Writer() override { StopThread(-1.0); }

    void Run() override
    {
        while (!ThreadShouldExit())
        {
            log.writeQueued();
            WaitForWakeUp(pollInterval);
        }
    }

private:
    SweepSessionLog& log;
};

SweepSessionLog::SweepSessionLog() : slots(new Slot[numSlots])
{
    for (uint64_t i = 0; i < numSlots; ++i)
        slots[i].sequence.store(i, std::memory_order_relaxed);
    writer = std::make_unique<Writer>(*this);
    writer->StartThread();
}

SweepSessionLog::~SweepSessionLog()
{
    writer->StopThread(-1.0);
    writer->WaitForThreadToExit(-1.0);
    Flush();
}

void SweepSessionLog::SetFolder(const kel::String& newFolder)
{
    const std::lock_guard<std::mutex> lock(folderLock);
    folder = newFolder;
}

kel::File SweepSessionLog::getFolder() const
{
    kel::String text;
    {
        const std::lock_guard<std::mutex> lock(folderLock);
        text = folder;
    }
    return kel::File::CleanMaxMspFilename(text);
}

//==============================================================================
void SweepSessionLog::Add(const char* text, const char* detail, bool onlyIfLogExists) noexcept
{
    uint64_t position = enqueuePosition.load(std::memory_order_relaxed);
    Slot* slot = nullptr;
    for (;;)
    {
        slot = &slots[position & (numSlots - 1)];
        const uint64_t sequence = slot->sequence.load(std::memory_order_acquire);
        const auto difference = static_cast<int64_t>(sequence - position);
        if (difference == 0)
        {
            if (enqueuePosition.compare_exchange_weak(position, position + 1, std::memory_order_relaxed))
                break;
        }
        else if (difference < 0)
            return; // full: the line is dropped
        else
            position = enqueuePosition.load(std::memory_order_relaxed);
    }
    slot->stamp = now();
    slot->onlyIfLogExists = onlyIfLogExists;
    slot->length = append(slot->text, append(slot->text, 0, text), detail);
    slot->sequence.store(position + 1, std::memory_order_release);
}

void SweepSessionLog::Flush()
{
    writeQueued();
}

void SweepSessionLog::writeQueued()
{
    const std::lock_guard<std::mutex> lock(writeLock);
    for (;;)
    {
        Slot& slot = slots[dequeuePosition & (numSlots - 1)];
        if (slot.sequence.load(std::memory_order_acquire) != dequeuePosition + 1)
            return;
        try
        {
            writeLine(slot);
        }
        catch (...)
        {
            // The log never reports: a line that cannot be written is dropped.
        }
        slot.sequence.store(dequeuePosition + numSlots, std::memory_order_release);
        ++dequeuePosition;
    }
}

void SweepSessionLog::writeLine(const Slot& slot)
{
    const kel::File logFile = GetFileFor(slot.stamp);
    if (logFile.GetFullPathName().IsEmpty())
        return;
    const bool existed = logFile.ExistsAsFile();
    if (slot.onlyIfLogExists && !existed)
        return;
    kel::String lines;
    if (!existed)
        lines << FormatLine(slot.stamp, kel::String("Creating ") << logFile.GetFullPathName().Quoted('"'));
    lines << FormatLine(slot.stamp, kel::String(std::string(slot.text, slot.length)));
    // A folder that cannot be made fails the append: the lines are dropped.
    if (!existed)
        logFile.CreateDirectoryFor();
    logFile.WriteString(lines, true);
}

//==============================================================================
kel::File SweepSessionLog::GetFileFor(long long millisecondsSinceEpoch) const
{
    const kel::File outputFolder = getFolder();
    if (outputFolder.GetFullPathName().IsEmpty())
        return outputFolder;
    const kel::Date date(millisecondsSinceEpoch);
    return outputFolder.GetChildFile(kel::String("session_log_") << date.ToString(true, false, false, false, true)
                                                                   << ".txt");
}

kel::String SweepSessionLog::FormatLine(long long millisecondsSinceEpoch, const kel::String& text)
{
    kel::String line = kel::Date(millisecondsSinceEpoch).ToString(true, true, true, false, false);
    line << "   " << text << "\n";
    return line;
}
} // namespace Vorn
