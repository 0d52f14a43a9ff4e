#pragma once

#include "text/KelString.h"

namespace kel
{
/** The library's start-up and shut-down, and its version texts. */
class ApiInfos
{
public:
    /**
        Prepares what must exist before the first object: the OSC address cache and fixed
        addresses, the processor set-up and the named-option tables; logs a warning when the
        processor lacks AVX. Every step runs even when an earlier one fails; true when all
        succeeded. Raises nothing. Run once, on the main thread, before any audio.
    */
    static bool InitializeLibrary();
    /** Empties the process-wide address cache (it fills again as addresses are met). */
    static void ShutdownLibrary();

    /** Enters the family's address words in the process-wide address cache and builds every
        fixed address of kel::CommonPatterns. Run once, on the main thread, before any audio. */
    static void PreInitializeOscSymbols();

    /** 'libkel v5.0.2', with " (32-bit float)" when asked. */
    static String GetVersionAsString(bool withPrecision);
    /** '32-bit float': the size of the sample word. */
    static String GetFloatingPointPrecisionString();
    static String GetCpuWordSizeAsString();
    /** When the library was compiled, as '04 May 2020 15h19m29'. */
    static String GetBuildDateNicelyFormatted();

private:
    friend class ApiInfosTestAccess;

    /** What the start-up asks of the platform, and the compiler's date and time texts. */
    struct Platform
    {
        bool (*initializeProcessor)();
        bool (*supportsAvx)();
        const char* buildDate;
        const char* buildTime;
    };
    static Platform& platform();

    /** ippInit, then the processor's features read and selected; true when all three succeed. */
    static bool initializeProcessor();
    /** The date text 'May  4 2020' and time text '15:19:29' as '04 May 2020 15h19m29'. */
    static String formatBuildDate(const char* date, const char* time);
};
} // namespace kel
