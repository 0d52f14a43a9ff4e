// The file forms of kel::OscBundle: OSC text, coll and binary OSC.

#include "osc/KelOscBundle.h"

#include "common/KelExceptions.h"
#include "common/KelLocation.h"
#include "files/KelBinaryFile.h"
#include "files/KelFile.h"
#include "files/KelFileReader.h"
#include "files/KelTemporaryFile.h"
#include "memory/KelMemoryBlock.h"
#include "osc/KelOscHelper.h"
#include "osc/KelOscOutputStream.h"
#include "text/KelDate.h"
#include "utils/KelSystemInfos.h"

namespace kel
{
namespace
{
/** The path on one line: a carriage return or line feed would end the comment that holds it. */
String withoutLineBreaks(const String& path)
{
    // Each break becomes exactly one space, so the length is unchanged and "a\r\nb" turns into
    // "a", two spaces and "b".
    std::string text = path.GetStdString();
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    return String(std::move(text));
}
} // namespace

OscBundle OscBundle::CreateFromText(const StringArray& lines)
{
    return OscHelper::CreateFromText(lines);
}

OscBundle OscBundle::CreateFromTextFile(const File& file)
{
    return OscHelper::CreateFromTextFile(file);
}

OscBundle OscBundle::CreateFromCollFile(const File& file)
{
    return OscHelper::CreateFromCollFile(file);
}

// The whole file is read into memory first, and only a complete read reaches the parser.
OscBundle OscBundle::CreateFromBinaryFile(const File& file)
{
    MemoryBlock block;
    FileReader reader(file);
    reader.Read(block);
    // A failed read is the file's error, not a malformed packet of the bytes that came before.
    if (reader.GetError() != 0)
        throw exceptions::ErrorReadingFile(file, reader.GetError(), KEL_LOCATION("KelOscBundle", 53));
    return OscHelper::CreateFromData(block.GetData(), static_cast<unsigned long>(block.GetSize()));
}

OscBundle OscBundle::CreateFrom(const File& file)
{
    return OscHelper::CreateFrom(file);
}

//==============================================================================
bool OscBundle::SaveAs(const File& file, const Overwrite& overwrite) const
{
    // The extension alone decides the form, and anything that is neither "coll" nor "osc" falls
    // through to text: "scene.dat" is written as text under its own name.
    if (file.HasFileExtension(String("coll")))
        return SaveAsCollFile(file, overwrite);
    if (file.HasFileExtension(String("osc")))
        return SaveAsBinaryFile(file, overwrite);
    return SaveAsTextFile(file, overwrite, String::NewLine());
}

bool OscBundle::SaveAsTextFile(const File& file, const Overwrite& overwrite, const String& endOfLine) const
{
    // Work on a copy, because file is const and the name may grow: "scene" becomes "scene.txt",
    // while a name that has any extension keeps it.
    File target(file);
    if (!target.HasAnExtension())
        target.AppendExtension(String(".txt"));

    // A custom end of line is followed by a real line break, so "," gives ",\n" and the messages
    // still stand on separate lines. When the caller passes the line break itself nothing is
    // added, which would otherwise double it.
    const String& newLine = String::NewLine();
    String separator(endOfLine);
    if (endOfLine != newLine)
        separator << newLine;

    // The header lines start with '#', the comment mark of the text form, and end with the plain
    // line break whatever endOfLine is.
    String text("# File ");
    text << withoutLineBreaks(file.GetFullPathName()).Quoted('"') << newLine;
    text << "# Exported by " << SystemInfos::GetFullUserName() << " (" << SystemInfos::GetLogonName() << "@"
         << SystemInfos::GetHostName() << ")" << newLine;
    text << "# " << Date::GetCurrentDate(true, true, true, true, false) << newLine;
    text << ToString(separator);
    TemporaryFile::ReplaceContent(target, text, overwrite);
    return true;
}

bool OscBundle::SaveAsCollFile(const File& file, const Overwrite& overwrite) const
{
    // A coll line holds one message, so a bundle with a nested bundle is flattened and saved
    // through this same method. The recursion stops there, since the flattened copy holds messages
    // only.
    for (const Element& element : elements)
        if (element.GetBundle() != nullptr)
            return Flattened().SaveAsCollFile(file, overwrite);

    const StringArray lines = ToStringArray();
    String text;
    // Coll indices count from 1 and each line ends with a semicolon: the first message "/a 5" is
    // written as "1, /a 5;".
    for (unsigned long i = 0; i < lines.Size(); ++i)
        text << String(i + 1) << ", " << lines[i] << ";" << String::NewLine();
    TemporaryFile::ReplaceContent(file, text, overwrite, false);
    return true;
}

bool OscBundle::SaveAsBinaryFile(const File& file, const Overwrite& overwrite) const
{
    // The packet is built in memory before the file is touched, so a bundle that cannot be encoded
    // returns false and leaves an existing file as it was.
    OscOutputStream stream(256);
    if (!stream.WriteBundle(*this))
        return false;
    TemporaryFile::ReplaceContent(file, stream.GetData(), static_cast<size_t>(stream.GetDataSize()), overwrite);
    return true;
}
} // namespace kel
