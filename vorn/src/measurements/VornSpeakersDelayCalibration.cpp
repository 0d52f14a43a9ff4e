#include "measurements/VornSpeakersDelayCalibration.h"

#include "common/KelLocation.h"
#include "measurements/VornSweep.h"
#include "osc/KelOscMessage.h"
#include "utils/KelScopedLock.h"
#include "utils/KelScopedTryLock.h"

#include <algorithm>
#include <cmath>

namespace Vorn
{
namespace
{
/** The measurement's file outputs, all switched off. */
const char* const savingOptions[] = {
    "/options/saveir",           "/options/saveraw",     "/options/savesweep",
    "/options/savesweepinverse", "/options/thdanalysis", "/options/matlabexport",
};
} // namespace

SpeakersDelayCalibration::SpeakersDelayCalibration(unsigned int numSpeakers)
    : kel::AudioProcessorWithOscInAudioInterrupt(1, numSpeakers),
      numSpeakers(numSpeakers),
      measurement(1, 250),
      currentSamplerate(GetSamplerate()),
      currentBlockSize(GetMaxBlockSize()),
      speakerOutput(1, GetMaxBlockSize())
{
    prepareAddresses();
    waitSamplerate = GetSamplerate();
    measuredDelays.Resize(numSpeakers);
    compensationDelays.Resize(numSpeakers);

    // The sweep, each setting applied at once.
    SweepGenerator& generator = measurement.GetGenerator();
    generator.SetMethod(Sweep::logarithmic);
    generator.UpdateNow();
    generator.SetWaveform(true);
    generator.UpdateNow();
    measurement.SetNumCycles(1);
    generator.UpdateNow();
    generator.SetFadeIn(0);
    generator.UpdateNow();
    generator.SetFadeOut(0);
    generator.UpdateNow();
    generator.SetPhi(0.0);
    generator.UpdateNow();
    generator.SetF0(50.0);
    generator.UpdateNow();
    generator.SetF1(20000.0);
    generator.UpdateNow();
    // The sweep's filter is off by default and stays so.

    measurement.SetSequenceOrder(16);

    for (const char* address : savingOptions)
    {
        kel::OscMessage message{kel::OscAddressPattern(address)};
        message.Add(false);
        measurement.ProcessMessage(message, kel::MessageFlag(0));
    }

    measurement.AddListener(this);

    std::fill(measuredDelays.begin(), measuredDelays.end(), 0.0);
    std::fill(compensationDelays.begin(), compensationDelays.end(), 0.0);
    addSubProcessor(measurement);
}

SpeakersDelayCalibration::~SpeakersDelayCalibration()
{
    // The completion handler runs on the deconvolution thread and uses the lock and the vectors,
    // which go before the measurement: the thread ends first. Not under the lock, which the
    // handler may be waiting for.
    measurement.StopDeconvolutionAndWait();
    measurement.RemoveListener(this);
}

void SpeakersDelayCalibration::throwBusy()
{
    KEL_THROW("vorn5.vavozuzov.ovize~ is currently busy", "VornSpeakersDelayCalibration", 204);
}

//==============================================================================
void SpeakersDelayCalibration::Start()
{
    const kel::ScopedTryLock lock(calibrationLock);
    if (!lock.IsLocked() || measurement.IsBusy())
        throwBusy();
    if (!isServedSamplerate(GetAskedSamplerate()))
        KEL_THROW(samplerateRefusal(), "VornSpeakersDelayCalibration", 97);

    std::fill(measuredDelays.begin(), measuredDelays.end(), 0.0);
    std::fill(compensationDelays.begin(), compensationDelays.end(), 0.0);
    currentSpeaker = 0;
    startPending = true;
    stopped = false;
    runStarted = false;
    // Queued before a "/stop" that has already come: that stop ends this run too, before its
    // first sweep.
    const unsigned long long queued = GetQueuedElementHandled();
    if (queued != 0 && queued <= queuedBeforeStop.load())
        stopRun();
}

bool SpeakersDelayCalibration::isServedSamplerate(double samplerate) noexcept
{
    // The rates the processor serves unclamped.
    return samplerate >= minSamplerate && samplerate <= maxSamplerate;
}

kel::String SpeakersDelayCalibration::samplerateRefusal() const
{
    const kel::String format("%.12g");
    return kel::String("the host's samplerate (")
           << kel::String(GetAskedSamplerate(), format) << " Hz) is outside " << kel::String(minSamplerate, format) << "-"
           << kel::String(maxSamplerate, format) << " Hz: the calibration cannot start";
}

void SpeakersDelayCalibration::SetSequenceOrder(unsigned int order)
{
    const kel::ScopedTryLock lock(calibrationLock);
    if (!lock.IsLocked() || measurement.IsBusy())
        throwBusy();
    measurement.SetSequenceOrder(order);
}

void SpeakersDelayCalibration::InterruptMeasurement()
{
    // Every "/start" queued until now is handled after this: each one stops as it starts.
    interruptMeasurement(GetNumQueued());
}

void SpeakersDelayCalibration::interruptMeasurement(unsigned long long queuedBefore)
{
    // Stops on other threads may store in another order than they counted: the largest count
    // is kept (the count only grows).
    unsigned long long kept = queuedBeforeStop.load();
    while (kept < queuedBefore && !queuedBeforeStop.compare_exchange_weak(kept, queuedBefore))
    {
    }
    const kel::ScopedLock lock(calibrationLock);
    stopRun();
}

void SpeakersDelayCalibration::stopRun()
{
    stopped = true;
    startPending = false;
    // Only a loudspeaker being measured: a stale interruption must not cancel a later start.
    if (isMeasuringSpeaker())
        measurement.InterruptMeasurement();
}

bool SpeakersDelayCalibration::stopOnConfigurationChange(bool interruptRecording)
{
    if (stopped || !runStarted)
        return false;
    // Counted, not compared: a change and back (no block between) interrupted the recording too.
    const bool rateChanged = rateChanges.load() != runRateChanges;
    if (!rateChanged && blockSizeChanges.load() == runBlockSizeChanges)
        return false;
    // A recording under way is useless; a finished one (the completion handler) has nothing left.
    stopWithError(rateChanged ? "the samplerate changed" : "the block size changed", interruptRecording);
    return true;
}

void SpeakersDelayCalibration::stopOnAudioStop()
{
    // The sound in flight is lost with the audio, and the recording would go on after a hole that
    // nothing else notices. Before the sweep starts, or once the recording is whole, nothing is
    // lost: the run goes on when the audio comes back.
    if (stopped || !isMeasuringSpeaker() || !measurement.IsMeasuring())
        return;
    stopWithError("the audio stopped", true);
}

void SpeakersDelayCalibration::stopWithError(const char* cause, bool interruptRecording)
{
    stopped = true;
    startPending = false;
    if (interruptRecording && isMeasuringSpeaker())
        measurement.InterruptMeasurement();
    SendError(kel::String(cause) << " during the calibration: the calibration is stopped");
}

bool SpeakersDelayCalibration::isMeasuringSpeaker() const noexcept
{
    return currentSpeaker >= 0 && currentSpeaker < static_cast<int>(numSpeakers);
}

//==============================================================================
void SpeakersDelayCalibration::AddListener(Listener* listener)
{
    const kel::ScopedLock lock(calibrationLock);
    if (listener != nullptr && !listeners.Contains(listener))
        listeners.PushBack(listener);
}

void SpeakersDelayCalibration::RemoveListener(Listener* listener)
{
    const kel::ScopedLock lock(calibrationLock);
    listeners.RemoveAt(listeners.IndexOf(listener));
}

void SpeakersDelayCalibration::AddMaxConsoleListener(kel::MaxConsoleNotifier::Listener* listener)
{
    kel::AudioProcessorWithOscInAudioInterrupt::AddMaxConsoleListener(listener);
    measurement.AddMaxConsoleListener(listener);
}

void SpeakersDelayCalibration::RemoveMaxConsoleListener(kel::MaxConsoleNotifier::Listener* listener)
{
    measurement.RemoveMaxConsoleListener(listener);
    kel::AudioProcessorWithOscInAudioInterrupt::RemoveMaxConsoleListener(listener);
}

void SpeakersDelayCalibration::dumpResults()
{
    const kel::ScopedTryLock lock(calibrationLock);
    if (!lock.IsLocked() || measurement.IsBusy())
        throwBusy();
    notifyListeners();
}

void SpeakersDelayCalibration::notifyListeners()
{
    for (Listener* listener : listeners)
        listener->CalibrationDone(compensationDelays, measuredDelays);
}

//==============================================================================
void SpeakersDelayCalibration::Process(kel::AudioBufferBase<float>& outputs, const kel::AudioBufferBase<float>& inputs)
{
    const kel::ScopedTryLock lock(calibrationLock);
    outputs.Zero();
    if (!lock.IsLocked())
        return;
    // Audio since the last sweep began (a block without the lock is not counted: the wait grows),
    // as the time it stands for at this block's rate.
    const unsigned long numSamples = outputs.GetNumSamples();
    followSamplerate();
    const uint64_t sinceSweep = samplesSinceSweep;
    samplesSinceSweep += numSamples;
    if (!isMeasuringSpeaker())
        return;

    // A run never mixes rates or block sizes: a change since its first block stops it.
    stopOnConfigurationChange(true);

    if (!AreAllInletsConnected())
        return;

    // The measurement may still be busy with the previous loudspeaker (its thread saving or
    // ending), or the previous loudspeaker's sound still arriving: the start waits for a later
    // block.
    if (startPending && !measurement.IsBusy() && (sinceSweep >= nextSweepAfter || sinceSweep < promptStartUntil))
    {
        // A run whose first block comes at a rate it cannot measure at (the audio restarted
        // after "/start") stops as a "/start" there is refused.
        if (!runStarted && !isServedSamplerate(GetAskedSamplerate()))
        {
            stopped = true;
            startPending = false;
            SendError(samplerateRefusal());
            return;
        }
        try
        {
            measurement.StartMeasurement();
            startPending = false;
            // The run starts here: at this block's rate and block size.
            if (!runStarted)
            {
                runStarted = true;
                runRateChanges = rateChanges.load();
                runBlockSizeChanges = blockSizeChanges.load();
            }
        }
        catch (...)
        {
        }
    }

    if (speakerOutput.GetNumSamples() != numSamples)
        speakerOutput.Resize(1, numSamples);
    speakerOutput.SetChannelPointer(0, outputs.GetWritePointer(static_cast<unsigned int>(currentSpeaker)));
    const uint64_t sweepsBefore = measurement.GetNumSweepsBegun();
    measurement.Process(speakerOutput, inputs);
    // The sweep begins with this block (the measurement may have waited blocks for it, or
    // dropped the start): until its response is judged clear (a stop, a failed deconvolution or
    // a warning leave it so), the next sweep waits for every sound this one can make.
    if (measurement.GetNumSweepsBegun() != sweepsBefore)
    {
        samplesSinceSweep = numSamples;
        nextSweepAfter = waitForEverySound();
        promptStartUntil = 0;
    }
}

void SpeakersDelayCalibration::followSamplerate() noexcept
{
    const double rate = currentSamplerate.load();
    if (rate == waitSamplerate)
        return;
    // The time since the sweep and the time it waits for, at the new rate: the sweep's sounds
    // take as long whatever rate records them.
    const double ratio = rate / waitSamplerate;
    samplesSinceSweep = static_cast<uint64_t>(std::floor(static_cast<double>(samplesSinceSweep) * ratio));
    nextSweepAfter = static_cast<uint64_t>(std::ceil(static_cast<double>(nextSweepAfter) * ratio));
    promptStartUntil = static_cast<uint64_t>(std::floor(static_cast<double>(promptStartUntil) * ratio));
    waitSamplerate = rate;
}

void SpeakersDelayCalibration::setSamplerate(double samplerate)
{
    kel::AudioProcessorWithOscInAudioInterrupt::setSamplerate(samplerate);
    if (samplerate != GetPreviousSamplerate())
        ++rateChanges;
    currentSamplerate = GetSamplerate();
}

void SpeakersDelayCalibration::hostAudioRunningChanged(bool running) noexcept
{
    measurement.SetHostAudioRunning(running);
    if (!running)
    {
        const kel::ScopedLock lock(calibrationLock);
        stopOnAudioStop();
    }
}

void SpeakersDelayCalibration::setMaxBlockSize(unsigned int maxBlockSize)
{
    if (speakerOutput.GetNumSamples() != maxBlockSize)
        speakerOutput.Resize(1, maxBlockSize);
    if (maxBlockSize != currentBlockSize.exchange(maxBlockSize))
        ++blockSizeChanges;
}

//==============================================================================
void SpeakersDelayCalibration::DeconvolutionIsFinished(const SweepMeasurement&,
                                                       const kel::Vector<unsigned long long>& timesOfArrival)
{
    const kel::ScopedLock lock(calibrationLock);
    if (stopped || !isMeasuringSpeaker())
        return;
    const double samplerate = currentSamplerate;
    if (stopOnConfigurationChange(false))
        return;

    // No arrival found counts as 0, as a response without a crossing does.
    const unsigned long long arrival = timesOfArrival.IsEmpty() ? 0 : timesOfArrival[0];
    measuredDelays[static_cast<unsigned int>(currentSpeaker)] = static_cast<double>(arrival) * 1000.0 / samplerate;
    const kel::Vector<ArrivalJudge::Extension>& extensions = measurement.GetDeconvolver().GetArrivalExtensions();
    const ArrivalJudge::Extension extension = extensions.IsEmpty() ? ArrivalJudge::Extension() : extensions[0];
    // A clear response shows the last sound of its sweep: the next sweep waits until it can have
    // ended (a whole sweep after it, and a block for the sound's own spread) when that is after
    // the recording's end. A warned one may have missed its sound, which arrived after the
    // recording or began with its end: the wait for every sound it can make stays.
    if (warnUnlessClearArrival(arrival, samplerate, extension))
    {
        const uint64_t B = measurement.GetRecordingBlockSize();
        const uint64_t L = measurement.GetSweepLength();
        const uint64_t soundEnd = extension.lastSound + L + B;
        // A sound that began by the period's end and the vector after it (which the period does
        // not show whole) plays on into the next recording: met by a sweep that begins soon
        // after the recording, its pulse lies among the samples kept before time zero, where it
        // is named; met by a later one, only the end of its sweep reaches the recording and is
        // read as that loudspeaker. A later sweep waits until that sound has ended, as one held
        // past the period by a sound the response shows does.
        const uint64_t P = measurement.GetPause();
        const uint64_t E = SweepMeasurement::extraRecordingSamples;
        nextSweepAfter = B + E + std::max(soundEnd, 3 * L + 2 * B);
        promptStartUntil = soundEnd > L + P
                               ? 0
                               : L + P + B + E + B + SweepDeconvolution::LatestStartKept(L, B, lobeSamples(samplerate));
    }
    ++currentSpeaker;

    if (currentSpeaker < static_cast<int>(numSpeakers))
    {
        {
            // Every other clear (the host's configuration at "dsp64", "/dsp/clear") runs under the
            // state lock: an audio restart meanwhile never clears the measurement at the same time.
            const kel::ScopedLock state(GetStateLock());
            measurement.Clear();
        }
        startPending = true;
        return;
    }

    const double latest = *std::max_element(measuredDelays.begin(), measuredDelays.end());
    for (unsigned int i = 0; i < numSpeakers; ++i)
        compensationDelays[i] = latest - measuredDelays[i];
    notifyListeners();
}

uint64_t SpeakersDelayCalibration::waitForEverySound() const noexcept
{
    // A direct sound up to 3L late and reflections up to 4L, each a sweep long, reach the
    // microphone a vector later, and the room's paths spread a sound by some lobes of f1.
    const uint64_t L = measurement.GetSweepLength();
    const uint64_t B = measurement.GetRecordingBlockSize();
    return 5 * L + 2 * B + std::max<uint64_t>(64, 16 * lobeSamples(currentSamplerate.load()));
}

unsigned long SpeakersDelayCalibration::lobeSamples(double samplerate) const noexcept
{
    const double top = measurement.GetGenerator().GetSweep().f1;
    return top > 0.0 ? std::max(1UL, static_cast<unsigned long>(std::ceil(samplerate / top))) : 1UL;
}

bool SpeakersDelayCalibration::warnUnlessClearArrival(unsigned long long arrival, double samplerate,
                                                      const ArrivalJudge::Extension& extension)
{
    const kel::AudioBuffer<float>& responses = measurement.GetDeconvolver().GetImpulseResponses();
    if (responses.GetNumChannels() == 0)
        return false;
    const ArrivalJudge::Verdict verdict = arrivalJudge.Judge(responses.GetReadPointer(0), responses.GetNumSamples(),
                                                             arrival, extension, lobeSamples(samplerate));
    if (verdict.finding == ArrivalJudge::Finding::clear)
        return true;
    Send(Notification::warning, ArrivalJudge::Describe(static_cast<unsigned int>(currentSpeaker) + 1, verdict));
    return false;
}

//==============================================================================
int SpeakersDelayCalibration::GetCurrentSpeaker() const
{
    const kel::ScopedLock lock(calibrationLock);
    return currentSpeaker;
}

bool SpeakersDelayCalibration::IsStartPending() const
{
    const kel::ScopedLock lock(calibrationLock);
    return startPending;
}

bool SpeakersDelayCalibration::IsStopped() const
{
    const kel::ScopedLock lock(calibrationLock);
    return stopped;
}

kel::Vector<double> SpeakersDelayCalibration::GetMeasuredDelays() const
{
    const kel::ScopedLock lock(calibrationLock);
    return measuredDelays;
}

kel::Vector<double> SpeakersDelayCalibration::GetCompensationDelays() const
{
    const kel::ScopedLock lock(calibrationLock);
    return compensationDelays;
}
} // namespace Vorn
