#include "files/KelFile.h"
#include "text/KelStringArray.h"

#include <cstdio>

namespace kel
{
bool StringArray::SaveAsTextFile(const File& file, const Overwrite& overwrite, const String& separator) const
{
    File target(file);
    if (!target.HasAnExtension())
        target.AppendExtension(String(".txt"));
    target.OverwriteIfNeeded(overwrite);

    std::FILE* stream = std::fopen(target.GetFullPathName().GetChars(), "w");
    if (stream == nullptr)
        return false;

    bool written = true;
    const auto put = [&](const String& text) {
        if (written && text.IsNotEmpty())
            written = std::fwrite(text.GetChars(), 1, text.GetLength(), stream) == text.GetLength();
    };
    for (unsigned long i = 0; i < Size(); ++i)
    {
        put(*strings[i]);
        put(separator);
    }
    // Buffered bytes reach the file only now: a failing close is a failed write.
    const bool closed = std::fclose(stream) == 0;
    return written && closed;
}
} // namespace kel
