#include "common/KelAnsiCode.h"

namespace kel
{
String AnsiCode::InRed(const String& text, bool bold)
{
    String result("\x1b[31m");
    if (bold)
        result << "\x1b[1m";
    result << text << "\x1b[0m";
    return result;
}
} // namespace kel
