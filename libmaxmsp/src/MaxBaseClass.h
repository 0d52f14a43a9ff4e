#pragma once

#include "MaxSdk.h"
#include "text/KelString.h"

namespace maxmsp
{
/** What every object of the family reports about itself, whatever its processor. */
class MaxBaseClass
{
public:
    /**
        "/post/version": the version line chosen by the class name (GetVersionLine), followed
        inside Ableton Live by " (running in Ableton Live)", posted as a console message.
    */
    static void PostVersion(t_object* object);

    /** The product line's version text: a name holding "tervalion" gives Tervalion's, else one
        holding ".adm." Ostrel's, else Vorn5 Max/MSP's (the measurement library's texts). */
    static kel::String GetVersionLine(const kel::String& className);
};
} // namespace maxmsp
