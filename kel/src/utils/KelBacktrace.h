#pragma once

#include "text/KelString.h"

#include <cstdint>

namespace kel
{
// Not included: the vector helpers include this header (GetStack's callers include text/KelStringArray.h).
class StringArray;

/**
    Texts of the calling thread's stack.

    Frame lines have six pieces separated by blanks: frame number, image file name, address,
    symbol, "+", offset. They are built from dladdr(), so that every frame reads the same way
    whatever the C library's own backtrace_symbols layout.
*/
class Backtrace
{
public:
    /** The readable name of the function that called the operation asking (the operation
        calls this from its translation helper, TranslateAllocation); "???" for an unreadable
        frame, the empty text when the stack is too short. */
    static String GetCallerFunctionName() __attribute__((noinline));

    /** One item per frame, innermost first (item 0 is GetStack itself), at most maximumDepth:
        the function names, or the whole lines with their symbols demangled; "???" for a frame
        without image or symbol. */
    static StringArray GetStack(int maximumDepth, bool namesOnly) __attribute__((noinline));

private:
    friend class BacktraceTestAccess;

    /** The function name of one frame line: "main()", "start()" or the demangled symbol;
        the empty text unless the line has exactly six pieces. */
    static String getFunctionNameFromBacktraceSymbol(const String& line);

    /** The six pieces of a frame line joined by single blanks, the symbol demangled; the empty
        text unless the line has exactly six pieces. */
    static String demangleBacktraceSymbol(const String& line);

    /** The six-piece line of one frame. */
    static String symbolLine(int frameNumber, void* address);
    /** The line of a frame: number, image file name (blanks made '_'), address, symbol, "+", offset;
        "???" for a missing image or symbol. */
    static String frameLine(int frameNumber, const char* imagePath, const void* address, const char* symbol,
                            std::uintptr_t offset);

    /** Index of the frame whose address is returnAddress, or -1. */
    static int findFrame(void* const* frames, int count, const void* returnAddress) noexcept;
};
} // namespace kel
