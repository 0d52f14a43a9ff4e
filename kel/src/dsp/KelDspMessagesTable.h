#pragma once

namespace kel
{
/** One documented "/dsp" message of every processor. */
struct DspMessageDocumentation
{
    const char* pattern;
    /** The argument's type letter, or 0 for a message without argument. */
    char type;
    const char* description;
    const char* shortDescription;
};

/** The documented "/dsp" messages, in their documentation order. */
struct DspMessagesTable
{
    static const DspMessageDocumentation entries[];
    static const unsigned int numEntries;
};
} // namespace kel
