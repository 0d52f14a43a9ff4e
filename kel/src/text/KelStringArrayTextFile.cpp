#include "files/KelFile.h"
#include "text/KelStringArray.h"

namespace kel
{
bool StringArray::SaveAsTextFile(const File& file, const Overwrite& overwrite, const String& separator) const
{
    File target(file);
    if (!target.HasAnExtension())
        target.AppendExtension(String(".txt"));
    target.OverwriteIfNeeded(overwrite);

    // Every element is followed by the separator, the last one too.
    String text = Flattened(separator);
    if (!IsEmpty())
        text.Append(separator);
    return target.WriteString(text, false);
}
} // namespace kel
