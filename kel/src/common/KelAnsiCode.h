#pragma once

#include "text/KelString.h"

namespace kel
{
/** ANSI terminal colour codes. */
class AnsiCode
{
public:
    /** ESC "[31m", ESC "[1m" when bold, the text, ESC "[0m". */
    static String InRed(const String& text, bool bold);
};
} // namespace kel
