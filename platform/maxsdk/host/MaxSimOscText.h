#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace maxsim
{
/** Decodes a binary OSC 1.0 packet into text, one line per message ("/address arg ..."); a
    nested bundle gives a "#bundle" line and its elements indented by two more blanks. Integers in
    decimal, floats in their shortest exact form, strings as they are (in double quotes when
    empty or holding blanks or quotes), blobs as "<blob N bytes>", T F N I as true false nil inf.
    Throws std::runtime_error for a malformed packet; never reads past size; bundles nest at
    most 64 levels. */
std::vector<std::string> OscPacketToText(const uint8_t* data, size_t size);

/** Shortest text that reads back to the same double; whole values end with '.' ("2."). */
std::string FloatToText(double value);
/** The same for a 32-bit float. */
std::string FloatToText(float value);
} // namespace maxsim
