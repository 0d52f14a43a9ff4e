#pragma once

namespace olma
{
/**
    A lenient handler of X protocol errors. Xlib's own handler ends the process on any error,
    and JUCE installs none of its own when it runs inside a host; this one counts the error and
    lets the process go on.
*/
class XErrorHandler
{
public:
    /** Installs the handler for the whole process (any thread, any display). */
    static void Install();

    /** The number of X errors met since the handler was installed. */
    static int GetNumErrors();
    /** The error code of the last X error, 0 when none. */
    static int GetLastErrorCode();
};
} // namespace olma
