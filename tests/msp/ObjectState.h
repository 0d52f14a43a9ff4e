#pragma once

// The state of a box as pattr reads it, in the stand-in host.

#include "MaxSimHost.h"

#include <gtest/gtest.h>

#include <string>

namespace msp_test
{
/** A state value as pattr reads it ("/dsp/samplerate", "/dsp/mute", ...); a failure and -1
    when the box has no such entry. */
inline double StateValue(maxsim::Host& host, t_object* box, const std::string& key)
{
    for (const maxsim::DictionaryEntry& entry : host.GetValueOf(box))
        if (entry.key == key && !entry.atoms.empty())
            return entry.atoms[0].type == A_FLOAT ? entry.atoms[0].f : static_cast<double>(entry.atoms[0].l);
    ADD_FAILURE() << "no state entry " << key;
    return -1.0;
}
} // namespace msp_test
