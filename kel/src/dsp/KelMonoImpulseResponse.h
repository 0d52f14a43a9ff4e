#pragma once

#include "containers/KelVector.h"
#include "text/KelString.h"

namespace kel
{
/** A one-channel impulse response and its sample rate. */
template <typename T>
class MonoImpulseResponse
{
public:
    Vector<T> samples;
    double sampleRate = 44100.0;
    String text;
};
} // namespace kel
