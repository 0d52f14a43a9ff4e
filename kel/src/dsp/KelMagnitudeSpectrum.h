#pragma once

#include "containers/KelVector.h"

namespace kel
{
/** The magnitudes of bins 0 .. N/2 of a spectrum and the sample rate of its signal. */
template <typename T>
class MagnitudeSpectrum
{
public:
    Vector<T> magnitudes;
    double sampleRate = 44100.0;
};
} // namespace kel
