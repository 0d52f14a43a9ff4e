// The text, coll and file readers of kel::OscHelper.

#include "osc/KelOscHelper.h"

#include "common/KelExceptions.h"
#include "common/KelLocation.h"
#include "files/KelBinaryFile.h"
#include "files/KelFile.h"
#include "files/KelTextFileReader.h"
#include "memory/KelMemoryBlock.h"

#include <algorithm>
#include <cstring>
#include <utility>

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

/** Calls onLine with every line of the text, as a range without its end: a line ends at a line
    feed or a carriage return. A UTF-8 byte-order mark (EF BB BF) at the start is not part of the
    first line. */
template <typename OnLine>
void forEachLine(const MemoryBlock& text, OnLine&& onLine)
{
    const char* at = text.GetData();
    const char* const end = at + text.GetSize();
    if (text.GetSize() >= 3 && std::memcmp(at, "\xEF\xBB\xBF", 3) == 0)
        at += 3;
    const char* lineFeed = nullptr;
    const char* carriageReturn = nullptr;
    while (at < end)
    {
        const char* const stop = std::min(findAhead(at, end, '\n', lineFeed), findAhead(at, end, '\r', carriageReturn));
        onLine(Range{at, stop});
        at = stop + 1;
    }
}

/** Reads every line of the file at once; lineToMessage narrows a line that holds more than white
    space to the text of the message it holds, or answers false to skip it. */
template <typename LineToMessage>
OscBundle readLines(const File& file, unsigned long unopenedLine, LineToMessage&& lineToMessage)
{
    MemoryBlock text;
    {
        TextFileReader reader;
        if (!reader.Open(file))
            throw exceptions::UnsupportedFile(file, KEL_LOCATION("KelOscHelper", unopenedLine));
        text = reader.ReadRest();
    }

    // Room for a message per line that holds more than white space, made once.
    unsigned long numLines = 0;
    forEachLine(text, [&](const Range& line) {
        if (line.HasContent())
            ++numLines;
    });
    OscBundle bundle;
    bundle.Reserve(numLines);

    forEachLine(text, [&](Range line) {
        if (line.HasContent() && lineToMessage(line) && line.HasContent())
            bundle.Add(OscMessage::CreateFromText(line.from, static_cast<unsigned long>(line.to - line.from)));
    });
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
    return readLines(file, 152, [](Range& line) {
        if (*line.from == '#')
            return false;
        line.RemoveLineEnd();
        return true;
    });
}

OscBundle OscHelper::CreateFromCollFile(const File& file)
{
    return readLines(file, 210, [](Range& line) {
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
