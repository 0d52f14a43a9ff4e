#pragma once

// The state of a box as pattr reads it, in the stand-in host.

#include "MaxSimHost.h"

#include <gtest/gtest.h>
#include <oscpack/osc/OscOutboundPacketStream.h>

#include <cstdint>
#include <string>
#include <utility>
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

/** The bytes of an OSC bundle of messages of one string argument each; an empty argument is
    left out unless emptyIsAName. */
inline std::vector<char> BundleOf(const std::vector<std::pair<std::string, std::string>>& messages,
                                  bool emptyIsAName = false)
{
    size_t size = 64;
    for (const auto& message : messages)
        size += message.first.size() + message.second.size() + 24;
    std::vector<char> bytes(size);
    osc::OutboundPacketStream stream(bytes.data(), bytes.size());
    stream << osc::BeginBundleImmediate;
    for (const auto& message : messages)
    {
        stream << osc::BeginMessage(message.first.c_str());
        if (!message.second.empty() || emptyIsAName)
            stream << message.second.c_str();
        stream << osc::EndMessage;
    }
    stream << osc::EndBundle;
    bytes.resize(stream.Size());
    return bytes;
}

/** Sends the bytes to the box as a "FullPacket" (their size and address), as a udp object does. */
inline void SendFullPacket(maxsim::Host& host, t_object* box, const std::vector<char>& bytes)
{
    host.Send(box, "FullPacket",
              {maxsim::Atom::Long(static_cast<t_atom_long>(bytes.size())),
               maxsim::Atom::Long(static_cast<t_atom_long>(reinterpret_cast<intptr_t>(bytes.data())))});
}

/** The order of the sweep as the box's "/dump" tells it, -1 when it does not. */
inline int SweepOrder(maxsim::Host& host, t_object* box)
{
    const uint64_t before = host.GetSequence();
    host.Send(box, "/dump", {});
    for (const maxsim::OutletMessage& sent : host.GetOutletMessages(box, before))
    {
        const std::string text = sent.ToText();
        const size_t at = text.find("/sweep/order ");
        if (at != std::string::npos)
            return std::stoi(text.substr(at + 13));
    }
    return -1;
}
} // namespace msp_test
