#pragma once

#include "text/KelString.h"

#include <cstdint>

namespace kel
{
/**
    The library's log. Destination 0 (the default) is the system log under the identifier "kel",
    echoed on standard error; 1 is standard error with exception lines reformatted; 2 is standard
    output; any other value writes nothing.
*/
class ConsoleLog
{
public:
    static int32_t type;

    /** Writes one text to the destination chosen by type. Never throws. */
    static void Print(const String& text) noexcept;

private:
    friend class ConsoleLogTest;
    static String reformatIfException(const String& text);
};
} // namespace kel
