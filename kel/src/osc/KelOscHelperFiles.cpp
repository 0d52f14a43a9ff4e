// The text, coll and file readers of kel::OscHelper.

#include "osc/KelOscHelper.h"

#include "common/KelExceptions.h"
#include "common/KelLocation.h"
#include "files/KelBinaryFile.h"
#include "files/KelFile.h"
#include "files/KelTextFileReader.h"
#include "memory/KelMemoryBlock.h"

#include <utility>

namespace kel
{
namespace
{
/** Removes one trailing ',' or ';'. */
void removeLineEnd(String& line) noexcept
{
    if (line.EndsWith(',') || line.EndsWith(';'))
        line.RemoveLastCharacter();
}

/** Removes a UTF-8 byte-order mark (EF BB BF) at the start of the line. */
void removeByteOrderMark(String& line)
{
    if (line.GetStdString().compare(0, 3, "\xEF\xBB\xBF") == 0)
        line.GetStdString().erase(0, 3);
}

/** Reads every line of the file; lineToMessage gives the text of the message a line holds,
    or the empty text to skip it. */
template <typename LineToMessage>
OscBundle readLines(const File& file, unsigned long unopenedLine, LineToMessage&& lineToMessage)
{
    TextFileReader reader;
    if (!reader.Open(file))
        throw exceptions::UnsupportedFile(file, KEL_LOCATION("KelOscHelper", unopenedLine));

    OscBundle bundle;
    bool first = true;
    while (!reader.IsExhausted())
    {
        String line = reader.GetNextLine(true);
        if (first)
            removeByteOrderMark(line);
        first = false;
        if (!line.ContainsNonWhitespaceCharacters())
            continue;
        const String text = lineToMessage(line);
        if (text.ContainsNonWhitespaceCharacters())
            bundle.Add(OscMessage::CreateFromText(text));
    }
    return bundle;
}
} // namespace

OscBundle OscHelper::CreateFromText(const StringArray& lines)
{
    OscBundle bundle;
    for (unsigned long i = 0; i < lines.Size(); ++i)
    {
        String line(lines[i]);
        removeLineEnd(line);
        if (line.ContainsNonWhitespaceCharacters())
            bundle.Add(OscMessage::CreateFromText(line));
    }
    return bundle;
}

OscBundle OscHelper::CreateFromTextFile(const File& file)
{
    return readLines(file, 152, [](const String& line) {
        if (line[0] == '#')
            return String();
        String text(line);
        removeLineEnd(text);
        return text;
    });
}

OscBundle OscHelper::CreateFromCollFile(const File& file)
{
    return readLines(file, 210, [](const String& line) {
        String text(line);
        removeLineEnd(text);
        return text.FromFirstOccurrenceOf(',', false, Case::Sensitive);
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
