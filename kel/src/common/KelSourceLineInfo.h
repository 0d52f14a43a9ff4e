#pragma once

#include "text/KelString.h"

namespace kel
{
/** Where an error was raised: a source unit name and a line, or a free text (a function name) with line 0. */
class SourceLineInfo
{
public:
    /** file = the text after the last '/' of path (the whole path when it has none). */
    SourceLineInfo(const char* path, unsigned long line);
    /** A free text, line 0. */
    explicit SourceLineInfo(const String& text);

    const String& GetFile() const noexcept { return file; }
    unsigned long GetLine() const noexcept { return line; }

    /** "[file:line]", or the quoted text when the line is 0. */
    String ToString() const;

private:
    String file;
    unsigned long line = 0;
};
} // namespace kel
