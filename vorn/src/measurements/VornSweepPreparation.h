#pragma once

#include "measurements/VornSweep.h"

#include "containers/KelVector.h"
#include "dsp/KelAudioBuffer.h"

#include <atomic>

namespace Vorn
{
/**
    What a changed sequence needs, made on a worker thread so that the audio thread only swaps
    it in at a block boundary: the sweep and its inverse for a generator whose sweep is out of
    date (SweepGenerator::TakePrepared), and the recording and response buffers of a new
    sequence size (taken through GetRecording and GetResponses).

    Request (audio thread) copies the settings and the sizes and hands the object to the worker;
    Serve (worker) makes what was asked exactly as the generator and the measurement would, then
    marks it ready; Release (audio thread) hands it back to the worker, which frees the buffers
    it then holds (those taken out of use, or made for nothing) at its next Serve and makes it
    idle. Only the thread that owns the object in its current state touches it: the audio thread
    while idle or ready, the worker while requested or returned.
*/
class SweepPreparation
{
public:
    /** The buffers of one sequence: numChannels x recordingLength samples recorded, numChannels
        x responseLength samples of responses. */
    struct Sizes
    {
        unsigned int numChannels = 0;
        unsigned long recordingLength = 0;
        unsigned long responseLength = 0;

        bool operator==(const Sizes& other) const noexcept
        {
            return numChannels == other.numChannels && recordingLength == other.recordingLength
                   && responseLength == other.responseLength;
        }
        bool operator!=(const Sizes& other) const noexcept { return !(*this == other); }
    };

    /** A sweep made off the audio thread: the settings asked for, the sweep as its generation
        left them, with the length L and the rate; the L samples and the 2L of the inverse. */
    struct MadeSweep
    {
        Sweep settings;
        Sweep sweep;
        unsigned int length = 0;
        double samplerate = 0.0;
        kel::Vector<double> samples;
        kel::Vector<double> inverse;
    };

    SweepPreparation() = default;

    SweepPreparation(const SweepPreparation&) = delete;
    SweepPreparation& operator=(const SweepPreparation&) = delete;

    /** While idle, asks for the sweep of these settings, length and rate (withSweep; the copy
        allocates nothing while the sweep has no filter coefficients) and for zeroed buffers of
        these sizes (withBuffers), and hands the object to the worker; false unless idle. */
    bool Request(const Sweep& settings, unsigned int length, double samplerate, bool withSweep, const Sizes& sizes,
                 bool withBuffers) noexcept;
    /** The worker's part: makes what was requested, then ready (made or not); frees what was
        returned, then idle; nothing in the other states. */
    void Serve() noexcept;
    /** Ready: hands the object back to the worker when it holds buffers or sweep samples (those
        taken out of use by a swap), so that they are freed there (true: wake the worker),
        otherwise makes it idle (false). */
    bool Release() noexcept;
    /** Requested or returned, when the worker cannot be woken: idle again, the buffers held
        until the next Serve. */
    void TakeBack() noexcept { state.store(State::idle, std::memory_order_release); }

    bool IsIdle() const noexcept { return state.load(std::memory_order_acquire) == State::idle; }
    /** Handed to the worker to be made (not yet ready). */
    bool IsRequested() const noexcept { return state.load(std::memory_order_acquire) == State::requested; }
    bool IsReady() const noexcept { return state.load(std::memory_order_acquire) == State::ready; }
    /** Ready with the sweep asked for, finite, and its inverse. */
    bool IsSweepMade() const noexcept { return IsReady() && sweepMade; }
    /** Ready with the sweep asked for and not made. */
    bool HasSweepFailed() const noexcept { return IsReady() && withSweep && !sweepMade; }
    /** Ready with the buffers of these sizes made. */
    bool HasBuffersFor(const Sizes& wanted) const noexcept { return IsReady() && buffersMade && sizes == wanted; }
    /** Ready with the buffers asked for and not made. */
    bool HaveBuffersFailed() const noexcept { return IsReady() && withBuffers && !buffersMade; }

    /** The buffers made (audio thread, while ready): swapped with those in use, which the worker
        frees after Release. */
    kel::AudioBuffer<float>& GetRecording() noexcept { return recording; }
    kel::AudioBuffer<float>& GetResponses() noexcept { return responses; }
    /** The sweep asked for (audio thread, while ready; made when IsSweepMade): its samples are
        swapped with those in use. */
    MadeSweep& GetSweep() noexcept { return made; }

private:
    enum class State
    {
        idle,
        requested,
        ready,
        returned
    };

    void make() noexcept;
    void makeSweep() noexcept;
    void makeBuffers() noexcept;
    /** The buffers and sweep samples held, freed. */
    void freeBuffers() noexcept;

    std::atomic<State> state{State::idle};
    bool withSweep = false;
    bool withBuffers = false;
    MadeSweep made;
    bool sweepMade = false;
    Sizes sizes;
    bool buffersMade = false;
    kel::AudioBuffer<float> recording;
    kel::AudioBuffer<float> responses;
};
} // namespace Vorn
