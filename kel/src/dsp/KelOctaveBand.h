#pragma once

#include "containers/KelVector.h"

#include <cstdint>

namespace kel
{
/** The band frequencies of octave and fractional-octave scales. */
class OctaveBand
{
public:
    enum Type : int32_t
    {
        octave = 0,
        halfOctave = 1,
        thirdOctave = 2
    };

    OctaveBand() = delete;

    /**
        out = fmin, fmin r, fmin r^2, ... while below fmax, r being 2^(1/3) for third octaves,
        2^(1/2) for half octaves and 2 otherwise. Empty when fmin >= fmax or fmin <= 0.
    */
    static void Generate(Vector<double>& out, double fmin, double fmax, const Type& type);
};
} // namespace kel
