#include "common/KelSourceLineInfo.h"

#include <cstring>

namespace kel
{
SourceLineInfo::SourceLineInfo(const char* path, unsigned long l) : line(l)
{
    // A null path leaves file default-constructed but keeps the line.
    if (path == nullptr)
        return;
    const char* slash = std::strrchr(path, '/');
    file = String(slash != nullptr ? slash + 1 : path);
}

SourceLineInfo::SourceLineInfo(const String& text) : file(text), line(0) {}

String SourceLineInfo::ToString() const
{
    if (line == 0)
        return file.Quoted('"');
    String result("[");
    result << file << ":" << String(line) << "]";
    return result;
}
} // namespace kel
