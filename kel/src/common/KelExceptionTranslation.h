#pragma once

#include "common/KelException.h"
#include "common/KelExceptions.h"
#include "utils/KelBacktrace.h"

#include <new>
#include <utility>

/**
    The three schemes that turn what the standard library throws into library exceptions.
    Each runs fn() and, on failure, raises a new kel::Exception by value (the caught one is discarded).
    The unit and lines are the literals of the operation's fixed locations.
*/
namespace kel
{
/** Append scheme: "out of memory"; "exception " + what() + " occurred"; Unknown. */
template <typename Fn>
decltype(auto) TranslateAppend(Fn&& fn, const char* unit, unsigned long outOfMemoryLine,
                               unsigned long standardLine, unsigned long unknownLine)
{
    try
    {
        return std::forward<Fn>(fn)();
    }
    catch (const std::bad_alloc&)
    {
        throw Exception(String("out of memory"), SourceLineInfo(unit, outOfMemoryLine), true, false);
    }
    catch (const std::exception& e)
    {
        throw Exception(String("exception ") << e.what() << " occurred", SourceLineInfo(unit, standardLine), true,
                        false);
    }
    catch (...)
    {
        throw exceptions::Unknown(SourceLineInfo(unit, unknownLine));
    }
}

/** Plain scheme: the standard exception's own text (allocation failures included); Unknown. */
template <typename Fn>
decltype(auto) TranslatePlain(Fn&& fn, const char* unit, unsigned long standardLine, unsigned long unknownLine)
{
    try
    {
        return std::forward<Fn>(fn)();
    }
    catch (const std::exception& e)
    {
        throw Exception(e, SourceLineInfo(unit, standardLine), true, false);
    }
    catch (...)
    {
        throw exceptions::Unknown(SourceLineInfo(unit, unknownLine));
    }
}

/**
    Allocation scheme: "out of memory" or the standard exception's text, located at the name of
    the function that called the operation asking (line 0); Unknown at the fixed line.
    Not inlined: the caller's name is read at a fixed depth of the stack
    (GetCallerFunctionName <- this <- the operation <- its caller).
*/
template <typename Fn>
__attribute__((noinline)) void TranslateAllocation(Fn&& fn, const char* unit, unsigned long unknownLine)
{
    try
    {
        std::forward<Fn>(fn)();
    }
    catch (const std::bad_alloc&)
    {
        throw Exception(String("out of memory"), SourceLineInfo(Backtrace::GetCallerFunctionName()), true, false);
    }
    catch (const std::exception& e)
    {
        throw Exception(e, SourceLineInfo(Backtrace::GetCallerFunctionName()), true, false);
    }
    catch (...)
    {
        throw exceptions::Unknown(SourceLineInfo(unit, unknownLine));
    }
}
} // namespace kel
