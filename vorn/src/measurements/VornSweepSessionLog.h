#pragma once

#include "text/KelString.h"
#include "utils/KelThread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace kel
{
class File;
}

namespace Vorn
{
/**
    The measurement's daily session log, F/session_log_DD_MM_YYYY.txt in the output folder F.

    Lines are stamped when they are handed over (Add, safe on the audio thread: no allocation,
    no lock, no file access) and written by a thread of the log's own, or by Flush on the caller's
    thread. A day's first line is preceded by a "Creating" line; a line that may begin the log
    makes F first, with its missing parents; a log that cannot be opened (or F not made) drops
    its lines without a report. A line longer than a slot is cut, and a full queue drops the line.
*/
class SweepSessionLog
{
public:
    /** Bytes of a line's text (both parts together), the rest is cut. */
    static constexpr unsigned int maxLineLength = 4096;

    SweepSessionLog();
    /** Writes what is still queued, then stops the thread. */
    ~SweepSessionLog();

    SweepSessionLog(const SweepSessionLog&) = delete;
    SweepSessionLog& operator=(const SweepSessionLog&) = delete;

    /** The output folder F, as given (cleaned as a Max file name when lines are written). */
    void SetFolder(const kel::String& folder);

    /**
        Queues the line text + detail, stamped now. onlyIfLogExists: written only when the day's
        log already exists at writing time.
    */
    void Add(const char* text, const char* detail, bool onlyIfLogExists) noexcept;
    /** Writes every queued line on the calling thread. */
    void Flush();

    /** F/session_log_DD_MM_YYYY.txt for the day of the time (milliseconds since 1970). */
    kel::File GetFileFor(long long millisecondsSinceEpoch) const;

    /** The line texts: "04/05/2020 - 15h19m29s", three blanks, the text. */
    static kel::String FormatLine(long long millisecondsSinceEpoch, const kel::String& text);

private:
    struct Slot;
    class Writer;

    void writeQueued();
    void writeLine(const Slot& slot);
    kel::File getFolder() const;

    std::unique_ptr<Slot[]> slots;
    std::atomic<uint64_t> enqueuePosition{0};
    uint64_t dequeuePosition = 0;
    /** Serialises the writers (the log's thread and Flush). */
    std::mutex writeLock;
    mutable std::mutex folderLock;
    kel::String folder;
    std::unique_ptr<Writer> writer;
};
} // namespace Vorn
