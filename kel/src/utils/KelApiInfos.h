#pragma once

namespace kel
{
/** The library's start-up. */
class ApiInfos
{
public:
    /** Enters the family's address words in the process-wide address cache and builds every
        fixed address of kel::CommonPatterns. Run once, on the main thread, before any audio. */
    static void PreInitializeOscSymbols();
};
} // namespace kel
