#pragma once

#include "measurements/VornSweep.h"

#include "containers/KelVector.h"
#include "dsp/KelFrequencyInversion.h"

#include <atomic>

namespace Vorn
{
/**
    A sweep and its inverse made on a worker thread for a generator whose sweep is out of date,
    so that the audio thread only swaps them in (SweepGenerator::TakePrepared).

    Request (audio thread) copies the settings and hands the object to the worker; Make (worker)
    computes the sweep and the inverse exactly as the generator would and marks them ready;
    Release (audio thread) hands the object back. Only the thread that owns the object in its
    current state touches it: the audio thread while idle or ready, the worker while requested.
*/
class SweepPreparation
{
public:
    SweepPreparation() = default;

    SweepPreparation(const SweepPreparation&) = delete;
    SweepPreparation& operator=(const SweepPreparation&) = delete;

    /** Copies the settings (no allocation while the sweep has no filter coefficients); false
        unless idle. */
    bool Request(const Sweep& settings, unsigned int length, double samplerate) noexcept;
    /** The sweep and its inverse for the settings requested; then ready, made or not. */
    void Make() noexcept;
    /** Back to idle, whatever was made. */
    void Release() noexcept { state.store(State::idle, std::memory_order_release); }

    bool IsRequested() const noexcept { return state.load(std::memory_order_acquire) == State::requested; }
    bool IsReady() const noexcept { return state.load(std::memory_order_acquire) == State::ready; }
    /** Ready with a finite sweep and its inverse. */
    bool IsMade() const noexcept { return IsReady() && made; }

private:
    friend class SweepGenerator;

    enum class State
    {
        idle,
        requested,
        ready
    };

    std::atomic<State> state{State::idle};
    /** The settings as requested, and the sweep as its generation leaves it. */
    Sweep settings;
    Sweep sweep;
    unsigned int length = 0;
    double samplerate = 0.0;
    bool made = false;
    kel::Vector<double> samples;
    kel::Vector<double> inverse;
    kel::FrequencyInversion<double> inversion{2048};
};
} // namespace Vorn
