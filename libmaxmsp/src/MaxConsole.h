#pragma once

#include "MaxSdk.h"
#include "text/KelString.h"
#include "text/KelStringArray.h"

namespace maxmsp
{
/**
    The binding's road to the Max console. Every line goes out with the format "%s " (the text
    and one blank); a text of more than 2047 bytes goes out as consecutive 2000-byte lines, each
    but the last ending with " ..." and each but the first beginning with " ... ". The object
    may be null (a line that names no object). Nothing here raises or takes a lock.
*/
class Console
{
public:
    static void postMessage(t_object* object, const kel::String& text);
    static void postWarning(t_object* object, const kel::String& text);
    static void postError(t_object* object, const kel::String& text);
    static void postBug(t_object* object, const kel::String& text);

    /** The lines of a text of 2000 bytes or more, cut at byte positions (even inside a UTF-8
        sequence); a shorter text gives an empty list. */
    static kel::StringArray splitInChunks(const kel::String& text);

    /** The longest text posted as one line. */
    static constexpr unsigned long maximumLineLength = 2047;
    /** The bytes of the text on each line of a longer one. */
    static constexpr unsigned long chunkLength = 2000;
};

/** "MAX_ERR_NONE", "MAX_ERR_GENERIC", "MAX_ERR_INVALID_PTR", "MAX_ERR_DUPLICATE",
    "MAX_ERR_OUT_OF_MEM"; "unknown MAX_ERR" for any other code. */
kel::String MaxErrToString(t_max_err code);
} // namespace maxmsp
