#pragma once

#include "MaxSdk.h"
#include "text/KelString.h"

namespace maxmsp
{
/**
    The version lines of the family's product lines. They belong to the library of the products
    (the measurement library's version texts): every object module that registers the generic
    messages links one definition of them.
*/
struct ProductVersions
{
    static kel::String Tervalion();
    static kel::String Ostrel();
    static kel::String Vorn5MaxMsp();
};

/** What every object of the family reports about itself, whatever its processor. */
class MaxBaseClass
{
public:
    /**
        "/post/version": the version line chosen by the class name (GetVersionLine), followed
        inside Ableton Live by " (running in Ableton Live)", posted as a console message.
    */
    static void PostVersion(t_object* object);

    /** A name holding "tervalion" gives the Tervalion line, else one holding ".adm." the Ostrel
        line, else the Vorn5 Max/MSP line. */
    static kel::String GetVersionLine(const kel::String& className);
};
} // namespace maxmsp
