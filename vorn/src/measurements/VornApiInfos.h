#pragma once

#include "text/KelString.h"

namespace kel
{
struct SoftwareVersion;
} // namespace kel

namespace Vorn
{
/** The measurement library's start-up and shut-down, and its version text. */
class ApiInfos
{
public:
    /** The foundation's start-up (kel::ApiInfos::InitializeLibrary): true when every step
        succeeded. Raises nothing. Run once, on the main thread, before any object exists. */
    static bool InitializeLibrary();
    /** Empties the process-wide OSC address cache. */
    static void ShutdownLibrary();
    /** Enters a sibling product's addresses in the OSC address cache (inside Ableton Live only);
        run once, on the main thread, before any object exists. */
    static void InitializeSymbolsForAbletonLive();

    /**
        'libvorn v7.1.1'; when including, followed by " including " and the foundation's version
        text (with its precision when asked); otherwise with " (32-bit float)" when asked.
    */
    static kel::String GetVersionAsString(bool including, bool withPrecision);
};

namespace details
{
/**
    A product family's version line: "version 5.1.7 -- 32-bit float -- x64 -- Build " and the
    build date, then " -- (c) " and the years from firstYear to the current one.
*/
kel::String getVersionAsString(const kel::SoftwareVersion& version, unsigned int firstYear);
} // namespace details
} // namespace Vorn
