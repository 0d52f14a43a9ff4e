#include "measurements/VornSweepPreparation.h"

#include "measurements/VornSweepGenerator.h"

namespace Vorn
{
bool SweepPreparation::Request(const Sweep& newSettings, unsigned int newLength, double newSamplerate) noexcept
{
    if (state.load(std::memory_order_acquire) != State::idle)
        return false;
    settings = newSettings;
    length = newLength;
    samplerate = newSamplerate;
    state.store(State::requested, std::memory_order_release);
    return true;
}

void SweepPreparation::Make() noexcept
{
    made = false;
    try
    {
        sweep = settings;
        made = SweepGenerator::generateSweep(sweep, length, samplerate, samples).IsEmpty()
               && SweepGenerator::hasInverse(length);
        if (made)
            sweep.GenerateInverse(inverse, samples, samplerate, inversion);
    }
    catch (...)
    {
        made = false;
    }
    state.store(State::ready, std::memory_order_release);
}
} // namespace Vorn
