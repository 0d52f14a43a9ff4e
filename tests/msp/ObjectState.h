#pragma once

// The state of a box as pattr reads it, in the stand-in host.

#include "MaxSimHost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

/** The box's "FullPacket" messages after the sequence number. */
inline std::vector<maxsim::OutletMessage> FullPackets(maxsim::Host& host, t_object* box, uint64_t after)
{
    std::vector<maxsim::OutletMessage> found;
    for (const maxsim::OutletMessage& message : host.GetOutletMessages(box, after))
        if (message.selector == "FullPacket")
            found.push_back(message);
    return found;
}
} // namespace msp_test
