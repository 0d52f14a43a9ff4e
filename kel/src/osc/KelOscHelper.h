#pragma once

#include "osc/KelOscBundle.h"

namespace kel
{
/** Reading whole OSC packets. */
class OscHelper
{
public:
    /**
        One packet of size bytes: a bundle keeps its time tag and its nesting; a message comes
        back as a bundle with time tag 1 holding it. Raises the reader's errors.
    */
    static OscBundle CreateFromData(const char* data, unsigned long size);
};
} // namespace kel
