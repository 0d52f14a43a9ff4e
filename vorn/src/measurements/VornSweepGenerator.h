#pragma once

#include "measurements/VornSweep.h"

#include "containers/KelVector.h"
#include "dsp/KelAudioBuffer.h"
#include "dsp/KelAudioProcessorWithOscInAudioInterrupt.h"
#include "files/KelOverwrite.h"

#include <cstdint>

namespace kel
{
class File;
}

namespace Vorn
{
class SweepPreparation;

/**
    A signal processor without input and with one output that plays a sweep sequence: the L
    sweep samples, then P samples of silence, C times, then silence until it is started again.
    It keeps the sweep's samples and its inverse (2L samples) up to date, renders the whole
    sequence for saving, writes the inverse as an audio file and answers its OSC messages.

    Settings only mark the sweep out of date; the samples being played change at the next
    regeneration (UpdateNow, "/start", GetTotalSignal); a sample-rate change is such a
    setting. A regeneration
    whose settings would give non-finite samples posts an error and keeps the previous sweep
    when it has L samples, otherwise makes it L zeros.

    No lock of its own: messages run on the audio thread while the host's audio runs, and the
    owner regenerates or saves only while the sequence is not playing.
*/
class SweepGenerator : public kel::AudioProcessorWithOscInAudioInterrupt
{
public:
    /** Limits of the settings. */
    static constexpr unsigned int maxCycles = 100;
    static constexpr unsigned int maxPause = 5760000;
    static constexpr double minF0 = 0.0;
    static constexpr double minF1 = 8000.0;
    static constexpr double maxFrequency = 384000.0;

    /** L = 1024, P = 0, C = 1, the default logarithmic sine sweep, 44100 Hz; idle. */
    SweepGenerator();
    ~SweepGenerator() override;

    //==============================================================================
    /** Regenerates the sweep when it is out of date, then updateSweepInverse. */
    void UpdateNow();
    /** Regenerates the sweep when it is out of date, then the inverse when it is. */
    void updateSweepInverse();
    /** Regenerates the sweep when it is out of date; the inverse waits for updateSweepInverse. */
    void UpdateSweep() { updateSweep(); }

    /** The play steps into the first output channel; the input is not read. */
    void Process(kel::AudioBufferBase<float>& output, const kel::AudioBufferBase<float>& input) override;

    /**
        The play steps for n samples: while the cycle counter is below C, sweep sample r (0 past
        the samples generated) while r < L, then zeros while r < L + P; the counter advances as
        r reaches L, and r wraps to 0 at L + P. Once idle, zeros.
    */
    void Play(float* out, unsigned long n) noexcept;

    /** The whole sequence, (L + P) x C samples, into one channel; the generator is idle afterwards. */
    void GetTotalSignal(kel::AudioBuffer<float>& buffer);
    /** GetTotalSignal into the generator's own sequence buffer, which it returns. */
    const kel::AudioBuffer<float>& RenderTotalSignal();

    /** The inverse (updated first) as an audio file at the generator's rate; false for an empty
        path. A file that cannot be made, written or put in place raises, with the system's reason. */
    bool SaveInverseAsAudioFile(const kel::File& file, unsigned int bitDepth, const kel::Overwrite& overwrite);

    /** Seconds at which the law reaches the frequency when it spans L samples (not t1). */
    double TimeAtFrequency(double frequency) const noexcept;

    //==============================================================================
    /** The sequence plays from its start. */
    void Rewind() noexcept;
    /** The sequence stops (read index L, cycle counter C). */
    void Stop() noexcept;
    bool IsPlaying() const noexcept { return cycleCounter < cycles; }

    //==============================================================================
    // The settings as the messages apply them. Those marked "when it changes" compare the value
    // given (before any clamp) with the current one.

    /** Clamped to [0, 384000], when it changes. */
    void SetF0(double frequency);
    /** Clamped to [8000, 384000], when it changes. */
    void SetF1(double frequency);
    /** Seconds. */
    void SetT1(double seconds);
    void SetMethod(Sweep::Method method);
    /** Degrees, when it changes. */
    void SetPhi(double degrees);
    /** Clamped to [0, 1], when it changes. */
    void SetGain(double gain);
    /** When it changes. */
    void SetFadeIn(unsigned int numSamples);
    void SetFadeOut(unsigned int numSamples);
    /** true: sine; the sweep is out of date only when it changes. */
    void SetWaveform(bool sine);
    /** At most 100; stops the sequence. */
    void SetCycles(unsigned int numCycles);
    /** At most 5760000 samples; the sweep stays as it is. */
    void SetPause(unsigned int numSamples);
    /** Stops the sequence; no upper bound (memory is claimed at the next regeneration). */
    void SetLength(unsigned int numSamples);
    /** Read index and cycle counter as the owner sets them. */
    void SetPlayPosition(unsigned int readIndex, unsigned int cycleCounter) noexcept;

    void MarkSweepOutOfDate() noexcept { sweepOutOfDate = true; }
    /** While the sweep is out of date with the settings, length and rate that its samples were
        made with, takes it as up to date (the settings as that regeneration left them): nothing
        is made again. True then. No allocation while the sweep has no filter coefficients. */
    bool KeepUnchangedSweep();

    /** While the sweep is out of date, takes a ready preparation made for the current settings,
        length and rate as the sweep and its inverse, by swapping buffers (no lock, no
        allocation). False, and nothing changes, otherwise. */
    bool TakePrepared(SweepPreparation& preparation) noexcept;

    //==============================================================================
    const Sweep& GetSweep() const noexcept { return sweep; }
    unsigned int GetLength() const noexcept { return length; }
    unsigned int GetPause() const noexcept { return pause; }
    unsigned int GetCycles() const noexcept { return cycles; }
    unsigned int GetReadIndex() const noexcept { return readIndex; }
    unsigned int GetCycleCounter() const noexcept { return cycleCounter; }
    bool IsSweepOutOfDate() const noexcept { return sweepOutOfDate; }
    bool IsInverseOutOfDate() const noexcept { return inverseOutOfDate; }
    /** L samples once generated. */
    const kel::Vector<double>& GetSweepSamples() const noexcept { return sweepSamples; }
    /** 2L samples once computed. */
    const kel::Vector<double>& GetInverseSamples() const noexcept { return inverseSamples; }
    /** How many times the sweep's law has been computed. */
    uint64_t GetSweepGeneration() const noexcept { return sweepGeneration; }
    /** Changes whenever the inverse is computed again: equal counts, same inverse. */
    uint64_t GetInverseGeneration() const noexcept { return inverseGeneration; }

    //==============================================================================
    bool ProcessMessage(const kel::OscMessage& message, const kel::MessageFlag& flag) override;
    kel::MaxMspDocumentation GetMaxMspDocumentation() const override;

    //==============================================================================
    /** The law over L samples at the rate, the time vector computed in place, into samples when
        finite; empty, or why the sweep cannot be made. */
    static kel::String GenerateSweep(Sweep& sweep, unsigned int L, double samplerate, kel::Vector<double>& samples);
    /** The inversion transforms 2L points at once: a power of two. */
    static bool HasInverse(unsigned int L) noexcept;

protected:
    /** The sweep follows the new rate at once. */
    void setSamplerate(double samplerate) override;
    kel::OscDocumentation getOscDocumentation() const override;
    kel::OscBundle getStateAsOscBundle() const override;

private:
    /** Builds the message rows' addresses once, ahead of the audio thread. */
    static void prepareAddresses();
    /** The sweep step shared by UpdateNow and updateSweepInverse. */
    void updateSweep();
    /** Whether samples made from these settings, L and rate are those of the current ones. */
    bool isSweepOf(const Sweep& settings, unsigned int L, double samplerate) const noexcept;
    /** The settings the samples were made with and as their generation left them, with L and
        the rate. */
    void keepMadeSettings(const Sweep& requested, const Sweep& made);
    /** Keeps the previous sweep when it has L samples, else L zeros; posts why. */
    void refuseSweep(const kel::String& reason);
    /** The message rows; true when at least one applied. */
    bool processSweepMessage(const kel::OscMessage& message);

    bool sweepOutOfDate = true;
    bool inverseOutOfDate = true;
    uint64_t sweepGeneration = 0;
    uint64_t inverseGeneration = 0;
    unsigned int length = 1024;
    kel::Vector<double> sweepSamples;
    kel::Vector<double> inverseSamples;
    Sweep sweep;
    unsigned int readIndex = 1024;
    unsigned int cycleCounter = 1;
    unsigned int cycles = 1;
    unsigned int pause = 0;
    kel::AudioBuffer<float> sequenceBuffer{1, 512};
    kel::AudioBuffer<float> inverseBuffer{1, 512};
    /** What the current samples were made from (known once made, until zeros replace them). */
    bool madeSettingsKnown = false;
    Sweep madeSettings;
    Sweep madeSweep;
    unsigned int madeLength = 0;
    double madeSamplerate = 0.0;
};
} // namespace Vorn
