/*
 * Turns sweep settings into samples and plays them as a timed sequence. Setters only change fields
 * and, where the samples depend on them, raise the out-of-date flag; updateSweep later clears it
 * by reusing, regenerating or refusing the sweep, and the inverse follows from the finished
 * samples. TakePrepared is the other way in, swapping in buffers made elsewhere. Play reads the
 * samples through a read index and a cycle counter, which Rewind, Stop and SetPlayPosition set.
 * Sweep and inverse must be updated in that order, since the inverse is computed from the sweep's
 * samples.
 */
#include "measurements/VornSweepGenerator.h"

#include "measurements/VornSweepPreparation.h"

#include "audiofiles/KelAudioFileWriter.h"
#include "common/KelLocation.h"
#include "dsp/KelFFTSetup.h"
#include "files/KelFile.h"
#include "math/KelArray.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace Vorn
{
SweepGenerator::SweepGenerator() : kel::AudioProcessorWithOscInAudioInterrupt(0, 1)
{
    // Builds the address table here, so that the first message handled on the audio thread does
    // not have to.
    prepareAddresses();
    Configure(44100.0, 512, false);
}

SweepGenerator::~SweepGenerator() = default;

//==============================================================================
void SweepGenerator::UpdateNow()
{
    updateSweep();
    updateSweepInverse();
}

void SweepGenerator::updateSweepInverse()
{
    // After UpdateNow this second pass does nothing: updateSweep clears the flag even when it
    // refuses the settings, so the error is posted once.
    updateSweep();
    if (!inverseOutOfDate)
        return;
    // The flag stays set when this raises, so each later request raises again until the length
    // allows an inverse. The sweep itself is already updated by then.
    if (!HasInverse(length))
        KEL_THROW(kel::String("cannot compute the inverse sweep: the sweep length must be a power of two (") <<
                      kel::String(length) << ")",
                  "VornSweepGenerator", 38);
    ++inverseGeneration;
    // The inversion's transform and buffers (4N values at N = 2L) live only while it works.
    sweep.GenerateInverse(inverseSamples, sweepSamples, GetSamplerate());
    inverseOutOfDate = false;
}

bool SweepGenerator::HasInverse(unsigned int L) noexcept
{
    // Doubled in 64 bits, as 2^31 samples would wrap to 0 in 32. L = 1024 gives 2048, a power of
    // two; L = 1000 gives 2000, which is refused. A zero length passes.
    const uint64_t N = 2 * static_cast<uint64_t>(L);
    return N == 0 || kel::FFTSetup::IsPowerOfTwo(N);
}

void SweepGenerator::updateSweep()
{
    // The second test also acts: when it returns true it has restored the settings and cleared the
    // flag.
    if (!sweepOutOfDate || KeepUnchangedSweep())
        return;

    kel::String error = sweep.GetParameterError();
    if (error.IsEmpty())
    {
        // Counted before the outcome is known, so a law refused for non-finite samples counts too,
        // while a parameter error found above does not.
        ++sweepGeneration;
        // Copied first because generation may alter the settings it is given; later comparisons
        // are made with the settings as requested.
        const Sweep requested = sweep;
        error = GenerateSweep(sweep, length, GetSamplerate(), sweepSamples);
        if (error.IsEmpty())
        {
            keepMadeSettings(requested, sweep);
            sweepOutOfDate = false;
            // Set only when new samples exist. Reusing the unchanged sweep leaves this flag alone,
            // so an inverse already made for it stays valid.
            inverseOutOfDate = true;
            return;
        }
    }
    refuseSweep(error);
}

bool SweepGenerator::KeepUnchangedSweep()
{
    if (!sweepOutOfDate || !madeSettingsKnown || !isSweepOf(madeSettings, madeLength, madeSamplerate))
        return false;
    // As a regeneration would leave it (the fades clamped).
    sweep = madeSweep;
    sweepOutOfDate = false;
    return true;
}

bool SweepGenerator::isSweepOf(const Sweep& settings, unsigned int L, double samplerate) const noexcept
{
    return L == length && samplerate == GetSamplerate() && sweep.HasSameSettingsAs(settings);
}

// Records the current length and rate, so it must run while these are still the ones the samples
// were made with.
void SweepGenerator::keepMadeSettings(const Sweep& requested, const Sweep& made)
{
    madeSettings = requested;
    madeSweep = made;
    madeLength = length;
    madeSamplerate = GetSamplerate();
    madeSettingsKnown = true;
}

kel::String SweepGenerator::GenerateSweep(Sweep& sweep, unsigned int L, double samplerate,
                                          kel::Vector<double>& samples)
{
    kel::String error = sweep.GetParameterError();
    if (!error.IsEmpty())
        return error;
    // The law is computed in place over its time vector, and only taken when it is finite
    // (a t1 far shorter than the L samples can still overflow the law).
    const double last = L > 0 ? static_cast<double>(L - 1) / samplerate : 0.0;
    // The time vector runs from 0 to (L - 1) / rate inclusive: 1024 samples at 44100 Hz end at
    // 1023 / 44100, about 0.0232 s.
    kel::Vector<double> law = kel::Vector<double>::Linspace(0.0, last, L);
    sweep.Generate(law.Data(), law.Data(), L);
    if (!std::all_of(law.begin(), law.end(), [](double x) { return std::isfinite(x); }))
        return "these settings give non-finite samples";
    // Reached only on success, so a refusal leaves the caller's samples as they were.
    samples.SwapWith(law);
    return {};
}

bool SweepGenerator::TakePrepared(SweepPreparation& preparation) noexcept
{
    if (!sweepOutOfDate || !preparation.IsSweepMade())
        return false;
    auto& made = preparation.GetSweep();
    // A preparation started before a later change of settings, length or rate fails here and is
    // left untouched.
    if (!isSweepOf(made.settings, made.length, made.samplerate))
        return false;
    // Equal settings: the coefficients (if any) fit in the storage already held.
    sweep = made.sweep;
    keepMadeSettings(made.settings, made.sweep);
    // The former buffers go to the preparation, so nothing is freed here.
    sweepSamples.SwapWith(made.samples);
    inverseSamples.SwapWith(made.inverse);
    ++sweepGeneration;
    ++inverseGeneration;
    sweepOutOfDate = false;
    inverseOutOfDate = false;
    return true;
}

void SweepGenerator::refuseSweep(const kel::String& reason)
{
    // Cleared although nothing was made, so the same bad settings are not tried again until
    // something marks the sweep out of date.
    sweepOutOfDate = false;
    kel::String text("sweep not generated: ");
    text << reason;
    // With 1024 samples held and L still 1024, the old sweep stays; after a change to L = 2048 it
    // no longer fits and 2048 zeros replace it.
    if (sweepSamples.Size() == length)
        text << " (the previous sweep is kept)";
    else
    {
        sweepSamples.Clear();
        sweepSamples.Resize(length);
        inverseOutOfDate = true;
        // Zeros belong to no settings. If the old ones stayed on record, going back to them would
        // pass the zeros off as that sweep.
        madeSettingsKnown = false;
        text << " (the sweep is silent)";
    }
    SendError(text);
}

void SweepGenerator::setSamplerate(double)
{
    // Like any other setting: the sweep and its inverse are made where they are needed (the
    // start's preparation, a file saved, the deconvolution), not at every change of rate.
    sweepOutOfDate = true;
}

//==============================================================================
void SweepGenerator::Process(kel::AudioBufferBase<float>& output, const kel::AudioBufferBase<float>&)
{
    if (output.GetNumChannels() > 0)
        Play(output.GetWritePointer(0), output.GetNumSamples());
}

void SweepGenerator::Play(float* out, unsigned long n) noexcept
{
    const uint64_t L = length;
    const uint64_t period = L + pause;
    // Samples past those generated (a length changed without regeneration) play as zeros.
    const uint64_t available = std::min<uint64_t>(L, sweepSamples.Size());
    const double* samples = sweepSamples.Data();
    uint64_t r = readIndex;
    unsigned int k = cycleCounter;
    for (unsigned long i = 0; i < n; ++i)
    {
        float sample = 0.0f;
        if (k < cycles)
        {
            if (r < L)
            {
                if (r < available)
                    sample = static_cast<float>(samples[r]);
                ++r;
            }
            else if (r < period)
                ++r;
        }
        out[i] = sample;
        // Tested before the wrap, because with P = 0 both conditions hold on the same sample. For
        // L = 4, P = 2, C = 2 the output is four sweep samples, two zeros and four sweep samples;
        // the counter then reaches 2 and r rests at 4. The guard on k keeps the counter from
        // growing while r rests there.
        if (r == L && k < cycles)
            ++k;
        if (r == period)
            r = 0;
    }
    readIndex = static_cast<unsigned int>(r);
    cycleCounter = k;
}

void SweepGenerator::GetTotalSignal(kel::AudioBuffer<float>& buffer)
{
    // Widened before the sum and product to avoid 32-bit overflow. L = 1024, P = 512, C = 2 gives
    // 3072 samples, the last 512 being the zeros Play writes once idle.
    const uint64_t total = (static_cast<uint64_t>(length) + pause) * cycles;
    buffer.Resize(1, static_cast<unsigned long>(total));
    if (sweepOutOfDate)
        UpdateNow();
    Rewind();
    Play(buffer.GetWritePointer(0), static_cast<unsigned long>(total));
}

const kel::AudioBuffer<float>& SweepGenerator::RenderTotalSignal()
{
    // The returned reference is to a member that the next call overwrites.
    GetTotalSignal(sequenceBuffer);
    return sequenceBuffer;
}

bool SweepGenerator::SaveInverseAsAudioFile(const kel::File& file, unsigned int bitDepth,
                                            const kel::Overwrite& overwrite)
{
    updateSweepInverse();
    const unsigned long N = inverseSamples.Size();
    inverseBuffer.Resize(1, N);
    kel::Array::DoubleToSingle(inverseBuffer.GetWritePointer(0), inverseSamples.Data(), N);
    std::unique_ptr<kel::AudioFileWriter> writer(kel::AudioFileWriter::CreateWriterFor(
        file, GetSamplerate(), inverseBuffer.GetNumChannels(), static_cast<int>(bitDepth), overwrite));
    if (writer == nullptr)
        return false;
    writer->WriteSamples(inverseBuffer, 0, N, true);
    // A file whose header could not be finished, or that could not take its name, is a failure too.
    if (!writer->Close())
        KEL_THROW(writer->GetFailure(), "VornSweepGenerator", 226);
    return true;
}

double SweepGenerator::TimeAtFrequency(double frequency) const noexcept
{
    // The span is L / rate, one sample period longer than the last sample's time in GenerateSweep.
    return sweep.TimeAtFrequency(frequency, static_cast<double>(length) / GetSamplerate());
}

//==============================================================================
void SweepGenerator::Rewind() noexcept
{
    readIndex = 0;
    cycleCounter = 0;
}

void SweepGenerator::Stop() noexcept
{
    readIndex = length;
    cycleCounter = cycles;
}

void SweepGenerator::SetPlayPosition(unsigned int newReadIndex, unsigned int newCycleCounter) noexcept
{
    readIndex = newReadIndex;
    cycleCounter = newCycleCounter;
}

void SweepGenerator::SetF0(double frequency)
{
    if (frequency == sweep.f0)
        return;
    sweep.f0 = std::clamp(frequency, minF0, maxFrequency);
    sweepOutOfDate = true;
}

void SweepGenerator::SetF1(double frequency)
{
    if (frequency == sweep.f1)
        return;
    // With f1 at 8000, a request for 5000 differs from the current value, so it is clamped back to
    // 8000 and still marks the sweep out of date.
    sweep.f1 = std::clamp(frequency, minF1, maxFrequency);
    sweepOutOfDate = true;
}

void SweepGenerator::SetT1(double seconds)
{
    sweep.t1 = seconds;
    sweepOutOfDate = true;
}

void SweepGenerator::SetMethod(Sweep::Method method)
{
    sweep.method = method;
    sweepOutOfDate = true;
}

void SweepGenerator::SetPhi(double degrees)
{
    if (degrees == sweep.phi)
        return;
    sweep.phi = degrees;
    sweepOutOfDate = true;
}

void SweepGenerator::SetGain(double gain)
{
    if (gain == sweep.gain)
        return;
    sweep.gain = std::clamp(gain, 0.0, 1.0);
    sweepOutOfDate = true;
}

void SweepGenerator::SetFadeIn(unsigned int numSamples)
{
    if (numSamples == sweep.fadeInLength)
        return;
    // Stored as given; the generation does the clamping, after which the sweep holds the clamped
    // length.
    sweep.fadeInLength = numSamples;
    sweepOutOfDate = true;
}

void SweepGenerator::SetFadeOut(unsigned int numSamples)
{
    sweep.fadeOutLength = numSamples;
    sweepOutOfDate = true;
}

void SweepGenerator::SetWaveform(bool sine)
{
    if (sine == sweep.waveform)
        return;
    sweep.waveform = sine;
    sweepOutOfDate = true;
}

void SweepGenerator::SetCycles(unsigned int numCycles)
{
    cycles = std::min(numCycles, maxCycles);
    // Must follow the new count, which Stop copies into the counter. Otherwise raising C from 2 to
    // 5 would make a finished sequence, with its counter at 2, play again.
    Stop();
}

void SweepGenerator::SetPause(unsigned int numSamples)
{
    // The pause is not part of the samples, so nothing is marked; Play uses the new value from its
    // next call.
    pause = std::min(numSamples, maxPause);
}

void SweepGenerator::SetLength(unsigned int numSamples)
{
    length = numSamples;
    // Comes after the assignment because Stop places the read index at the new L. The old samples
    // stay until the next regeneration.
    Stop();
    sweepOutOfDate = true;
}
} // namespace Vorn
