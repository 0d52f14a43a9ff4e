/*
 * Builds a sweep and its buffers on a worker while one atomic state passes ownership between two
 * threads. Request fills the plain fields and publishes them, Serve builds from them and marks the
 * result ready, and Release either sends leftovers back for freeing or goes straight to idle. The
 * fields have no lock, so the state alone decides which thread may touch them.
 */
#include "measurements/VornSweepPreparation.h"

#include "measurements/VornSweepGenerator.h"

#include "memory/KelAllocations.h"

namespace Vorn
{
bool SweepPreparation::Request(const Sweep& newSettings, unsigned int newLength, double newSamplerate,
                               bool sweepWanted, const Sizes& newSizes, bool buffersWanted) noexcept
{
    if (state.load(std::memory_order_acquire) != State::idle)
        return false;
    withSweep = sweepWanted;
    if (withSweep)
    {
        made.settings = newSettings;
        made.length = newLength;
        made.samplerate = newSamplerate;
    }
    withBuffers = buffersWanted;
    sizes = newSizes;
    // Stored last: the release pairs with the acquire in Serve, so the worker sees every field
    // written above.
    state.store(State::requested, std::memory_order_release);
    return true;
}

void SweepPreparation::Serve() noexcept
{
    switch (state.load(std::memory_order_acquire))
    {
        case State::requested:
            make();
            state.store(State::ready, std::memory_order_release);
            break;
        case State::returned:
            freeBuffers();
            state.store(State::idle, std::memory_order_release);
            break;
        case State::idle:
        case State::ready:
            break;
    }
}

bool SweepPreparation::Release() noexcept
{
    // After a swap the sweep's vectors hold the generator's earlier ones.
    const bool holdsBuffers = recording.GetNumChannels() > 0 || responses.GetNumChannels() > 0
                              || made.samples.Capacity() > 0 || made.inverse.Capacity() > 0;
    // The buffers are examined before this store, because the worker may free them as soon as it
    // sees returned.
    state.store(holdsBuffers ? State::returned : State::idle, std::memory_order_release);
    return holdsBuffers;
}

void SweepPreparation::make() noexcept
{
    // Cleared first, so results of an earlier request cannot pass for this one's.
    sweepMade = false;
    buffersMade = false;
    // Buffers left from before go first: the new ones are made in their place.
    freeBuffers();
    if (withSweep)
        makeSweep();
    if (withBuffers)
        makeBuffers();
    // The inversion's transform went after the sweep was written; the buffers are written after it.
    if (sweepMade)
        kel::Allocations::ReadEveryPage(made.samples.Data(), made.samples.Size() * sizeof(double));
}

void SweepPreparation::makeSweep() noexcept
{
    try
    {
        made.sweep = made.settings;
        // An empty text from GenerateSweep counts as success. The inverse is derived from the
        // samples, so they must exist first.
        sweepMade = SweepGenerator::GenerateSweep(made.sweep, made.length, made.samplerate, made.samples).IsEmpty()
                    && SweepGenerator::HasInverse(made.length);
        if (sweepMade)
            made.sweep.GenerateInverse(made.inverse, made.samples, made.samplerate);
    }
    catch (...)
    {
        // The flag may already be true when GenerateInverse raises.
        sweepMade = false;
    }
}

void SweepPreparation::makeBuffers() noexcept
{
    try
    {
        // Zeroed, as a change of size leaves the responses, and written whole by a recording.
        kel::AudioBuffer<float>(sizes.numChannels, sizes.recordingLength).SwapWith(recording);
        kel::AudioBuffer<float>(sizes.numChannels, sizes.responseLength).SwapWith(responses);
        buffersMade = true;
    }
    catch (...)
    {
        freeBuffers();
    }
}

void SweepPreparation::freeBuffers() noexcept
{
    // Swapping with an empty temporary releases the memory at the end of the statement and leaves
    // no capacity for Release to find.
    kel::AudioBuffer<float>().SwapWith(recording);
    kel::AudioBuffer<float>().SwapWith(responses);
    kel::Vector<double>().SwapWith(made.samples);
    kel::Vector<double>().SwapWith(made.inverse);
}
} // namespace Vorn
