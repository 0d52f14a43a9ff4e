#pragma once

#include "osc/KelMessageFlag.h"
#include "text/KelString.h"

#include <cstdint>

namespace kel
{
class OscBundle;
class OscMessage;

/** The host's audio-driver settings, updated from "/driver" messages and reported as state. */
class MaxDriverSettings
{
public:
    /**
        Handles "/driver" (one string), "/driver/input", "/driver/output" (one string),
        "/driver/sigvs", "/driver/iovs" (one integer, a 64-bit one keeps its low 32 bits),
        "/driver/overdrive" and "/driver/interrupt" (one boolean or number: integers when not 0,
        floats and doubles narrowed when >= 1). Each row whose address the pattern matches and
        whose argument fits applies, so a wildcard may set several. True when one applied; a
        message not under "/driver" is refused before any row is tried. The flag is not read.
    */
    bool ProcessMessage(const OscMessage& message, const MessageFlag& flag);

    /** Makes the process-wide addresses that ProcessMessage compares with, so that its first call
        (on the audio thread) only reads them. */
    static void PrepareAddresses();

    /** "/driver", "/driver/input", "/driver/output", "/driver/sigvs", "/driver/iovs",
        "/driver/overdrive", "/driver/interrupt", in this order. */
    OscBundle GetStateAsOscBundle() const;

    String driver;
    String input;
    String output;
    int32_t sigvs = 0;
    int32_t iovs = 0;
    bool overdrive = false;
    bool interrupt = false;
};
} // namespace kel
