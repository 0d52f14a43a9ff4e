/*
 * Writes the joined elements to a text file through TemporaryFile::ReplaceContent and turns two
 * kinds of exception into false; any other passes to the caller.
 */
#include "common/KelExceptions.h"
#include "files/KelFile.h"
#include "files/KelTemporaryFile.h"
#include "text/KelStringArray.h"

namespace kel
{
bool StringArray::SaveAsTextFile(const File& file, const Overwrite& overwrite, const String& separator) const
{
    File target(file);
    if (!target.HasAnExtension())
        target.AppendExtension(String(".txt"));

    // Every element is followed by the separator, the last one too.
    String text = Flattened(separator);
    // Without this test an empty array would write one separator instead of an empty file.
    if (!IsEmpty())
        text.Append(separator);
    try
    {
        TemporaryFile::ReplaceContent(target, text, overwrite, false);
    }
    catch (const exceptions::UnsupportedFile&)
    {
        return false;
    }
    catch (const exceptions::ErrorWritingFile&)
    {
        return false;
    }
    return true;
}
} // namespace kel
