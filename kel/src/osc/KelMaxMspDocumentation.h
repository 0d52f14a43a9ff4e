#pragma once

#include "text/KelString.h"

namespace kel
{
/** The four texts that describe a Max object as a whole. */
class MaxMspDocumentation
{
public:
    /** The description and the references, each ended by a '.', in the reference page's markup. */
    String GetCompleteDescription() const;

    String digest;
    String description;
    String references;
    String seeAlso;
};
} // namespace kel
