// The text, coll and file readers of kel::OscHelper.

#include "osc/KelOscHelper.h"

#include "common/KelExceptionTranslation.h"
#include "common/KelExceptions.h"
#include "common/KelLocation.h"
#include "files/KelBinaryFile.h"
#include "files/KelFile.h"
#include "files/KelTextFileReader.h"
#include "memory/KelMemoryBlock.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace kel
{
namespace
{
/** The bytes [from, to) of a text. */
struct Range
{
    const char* from;
    const char* to;

    bool HasContent() const noexcept
    {
        return std::any_of(from, to, [](char c) { return !Ascii::IsWhitespace(c); });
    }
    /** Removes one trailing ',' or ';'. */
    void RemoveLineEnd() noexcept
    {
        if (to > from && (to[-1] == ',' || to[-1] == ';'))
            --to;
    }
};

/** The first byte c in [from, end), or end; the search starts no earlier than a result kept from
    before that is still ahead, so that finding every line costs one pass. */
const char* findAhead(const char* from, const char* end, char c, const char*& kept) noexcept
{
    if (kept == nullptr || (kept < from && kept != end))
    {
        const void* found = std::memchr(from, c, static_cast<size_t>(end - from));
        kept = found != nullptr ? static_cast<const char*>(found) : end;
    }
    return kept;
}

/** Calls onLine with every line of the bytes [at, end), as a range without its end: a line ends
    at a line feed or a carriage return, or with the bytes. */
template <typename OnLine>
void forEachLine(const char* at, const char* const end, OnLine&& onLine)
{
    const char* lineFeed = nullptr;
    const char* carriageReturn = nullptr;
    while (at < end)
    {
        const char* const stop = std::min(findAhead(at, end, '\n', lineFeed), findAhead(at, end, '\r', carriageReturn));
        onLine(Range{at, stop});
        at = stop + 1;
    }
}

/** The last line feed or carriage return of [from, end), or nullptr. */
const char* lastLineEnd(const char* from, const char* end) noexcept
{
    const void* lineFeed = memrchr(from, '\n', static_cast<size_t>(end - from));
    const void* carriageReturn = memrchr(from, '\r', static_cast<size_t>(end - from));
    return static_cast<const char*>(std::max(lineFeed, carriageReturn));
}

/** Skips a UTF-8 byte-order mark (EF BB BF) at from: it is not part of the first line. */
const char* afterByteOrderMark(const char* from, const char* end) noexcept
{
    return end - from >= 3 && std::memcmp(from, "\xEF\xBB\xBF", 3) == 0 ? from + 3 : from;
}

/** Files up to this size are read at once; larger ones a chunk of it at a time, twice. */
constexpr size_t chunkBytes = size_t(1) << 20;

/**
    Calls onLine with every line of the rest of the file the reader opened (see forEachLine). The
    file is read a chunk at a time into one buffer that holds whole lines, not at once: a large file
    costs no room of its size. The buffer doubles when the part of a line left over fills more than
    half of it, so that no byte is moved more than about once.
*/
template <typename OnLine>
bool forEachLineOfFile(TextFileReader& reader, OnLine&& onLine)
{
    std::vector<char> buffer;
    TranslateAllocation([&] { buffer.resize(chunkBytes); }, "KelOscHelper", 0);
    size_t held = 0;
    bool first = true;
    for (;;)
    {
        if (2 * held > buffer.size())
            TranslateAllocation([&] { buffer.resize(2 * buffer.size()); }, "KelOscHelper", 0);
        size_t read = 0;
        if (!reader.Read(buffer.data() + held, buffer.size() - held, read))
            return false;
        held += read;
        if (first && held >= 3)
        {
            const size_t mark = static_cast<size_t>(afterByteOrderMark(buffer.data(), buffer.data() + held) - buffer.data());
            std::memmove(buffer.data(), buffer.data() + mark, held -= mark);
            first = false;
        }
        const char* const from = buffer.data();
        const char* const end = from + held;
        if (read == 0)
        {
            forEachLine(from, end, onLine);
            return true;
        }
        // Whole lines now, the rest moved to the front for the next chunk.
        const char* const lineEnd = lastLineEnd(from, end);
        if (lineEnd == nullptr)
            continue;
        forEachLine(from, lineEnd + 1, onLine);
        held = static_cast<size_t>(end - (lineEnd + 1));
        std::memmove(buffer.data(), lineEnd + 1, held);
    }
}

/** Opens the file; raises UnsupportedFile, with the system's reason when there is one, when it
    cannot be opened. */
void open(TextFileReader& reader, const File& file, unsigned long unopenedLine)
{
    if (reader.Open(file))
        return;
    if (reader.GetError() != 0)
        throw exceptions::UnsupportedFile(file, reader.GetError(), KEL_LOCATION("KelOscHelper", unopenedLine));
    throw exceptions::UnsupportedFile(file, KEL_LOCATION("KelOscHelper", unopenedLine));
}

/** Raises ErrorReadingFile with the system's reason for a read of the file that failed. */
[[noreturn]] void failedRead(const TextFileReader& reader, const File& file, unsigned long line)
{
    throw exceptions::ErrorReadingFile(file, reader.GetError(), KEL_LOCATION("KelOscHelper", line));
}

/** Reads every line of the file; lineToMessage narrows a line that holds more than white space
    to the text of the message it holds, or answers false to skip it. A read that fails raises
    one error, whatever lines came before it: none of the file is kept. */
template <typename LineToMessage>
OscBundle readLines(const File& file, unsigned long unopenedLine, unsigned long unreadLine,
                    LineToMessage&& lineToMessage)
{
    TextFileReader reader;
    open(reader, file, unopenedLine);

    // Room for a message per line that holds more than white space, made once: the lines are
    // counted first.
    unsigned long numLines = 0;
    const auto count = [&](const Range& line) {
        if (line.HasContent())
            ++numLines;
    };
    OscBundle bundle;
    const auto add = [&](Range line) {
        if (line.HasContent() && lineToMessage(line) && line.HasContent())
            bundle.Add(OscMessage::CreateFromText(line.from, static_cast<unsigned long>(line.to - line.from)));
    };

    if (reader.GetBytesLeft() <= chunkBytes)
    {
        MemoryBlock text;
        if (!reader.ReadRest(text))
            failedRead(reader, file, unreadLine);
        const char* const end = text.GetData() + text.GetSize();
        const char* const from = afterByteOrderMark(text.GetData(), end);
        forEachLine(from, end, count);
        bundle.Reserve(numLines);
        forEachLine(from, end, add);
        return bundle;
    }
    if (!forEachLineOfFile(reader, count))
        failedRead(reader, file, unreadLine);
    bundle.Reserve(numLines);
    open(reader, file, unopenedLine);
    if (!forEachLineOfFile(reader, add))
        failedRead(reader, file, unreadLine);
    return bundle;
}
} // namespace

OscBundle OscHelper::CreateFromText(const StringArray& lines)
{
    OscBundle bundle;
    for (unsigned long i = 0; i < lines.Size(); ++i)
    {
        // A line is copied only to remove its end.
        const String& line = lines[i];
        if (line.EndsWith(',') || line.EndsWith(';'))
        {
            const String cut = line.SubString(0, line.GetLength() - 1);
            if (cut.ContainsNonWhitespaceCharacters())
                bundle.Add(OscMessage::CreateFromText(cut));
        }
        else if (line.ContainsNonWhitespaceCharacters())
            bundle.Add(OscMessage::CreateFromText(line));
    }
    return bundle;
}

OscBundle OscHelper::CreateFromTextFile(const File& file)
{
    return readLines(file, 152, 153, [](Range& line) {
        if (*line.from == '#')
            return false;
        line.RemoveLineEnd();
        return true;
    });
}

OscBundle OscHelper::CreateFromCollFile(const File& file)
{
    return readLines(file, 210, 211, [](Range& line) {
        line.RemoveLineEnd();
        // What follows the first comma; the number before it is not read.
        const void* comma = std::memchr(line.from, ',', static_cast<size_t>(line.to - line.from));
        if (comma == nullptr)
            return false;
        line.from = static_cast<const char*>(comma) + 1;
        return true;
    });
}

OscBundle OscHelper::CreateFrom(const File& file)
{
    if (file.HasFileExtension(String("coll")))
        return CreateFromCollFile(file);
    if (file.HasFileExtension(String("osc")))
        return OscBundle::CreateFromBinaryFile(file);
    return CreateFromTextFile(file);
}
} // namespace kel
