#include "measurements/VornSweepMeasurement.h"

#include "common/KelLocation.h"
#include "files/KelFile.h"
#include "osc/KelOscAddress.h"
#include "osc/KelOscAddressPattern.h"
#include "text/KelDate.h"
#include "text/KelStringFormatting.h"
#include "utils/KelScopedLock.h"

#include <algorithm>
#include <cmath>

namespace Vorn
{
namespace
{
/** The observer messages, made once, ahead of the audio thread. */
struct StatusAddresses
{
    kel::OscAddressPattern busy{"/busy"};
    kel::OscAddressPattern measurementStarted{"/status/measurement/started"};
    kel::OscAddressPattern measurementFinished{"/status/measurement/finished"};
    kel::OscAddressPattern deconvolutionStarted{"/status/deconvolution/started"};
    kel::OscAddressPattern deconvolutionFinished{"/status/deconvolution/finished"};
    kel::OscAddressPattern interrupted{"/status/interrupted"};
    kel::OscAddressPattern savingStarted{"/status/filesaving/started"};
    kel::OscAddressPattern savingFinished{"/status/filesaving/finished"};
};

const StatusAddresses& statusAddresses()
{
    static const StatusAddresses table;
    return table;
}
} // namespace

//==============================================================================
SweepMeasurement::Flags::Flags() : folder(kel::File::GetUserHomeDirectoryAsString() << "/rvk") {}

//==============================================================================
SweepMeasurement::SweepMeasurement(unsigned int numInputs, unsigned int maxInputs)
    : kel::AudioProcessorWithOscInAudioInterrupt(numInputs, 1), maxNumInputs(maxInputs), recorder(numInputs, 512),
      deconvolver(*this)
{
    prepareAddresses();
    sessionLog.SetFolder(flags.folder);
    recorder.AddListener(this);
    // A count changed while the host's audio runs then only sets the per-input tables' sizes.
    ReserveInputs(maxNumInputs);
    recorder.ReserveInputs(maxNumInputs);

    generator.SetMethod(Sweep::Method::logarithmic);
    generator.UpdateSweep();
    generator.SetWaveform(true);
    generator.UpdateSweep();
    generator.SetPhi(0.0);
    generator.UpdateSweep();

    SetNumCycles(numCycles);
    SetSequenceOrder(sequenceOrder);

    generator.SetF0(0.0);
    generator.UpdateSweep();
    generator.SetF1(GetNyquist());
    generator.UpdateSweep();

    // The recorder and the generator follow this processor's rate, block size and clearing
    // through its own hooks (not as sub-processors), so that nothing reaches them while a
    // deconvolution thread reads them.
    Configure(44100.0, 512, true);
    flags.header = GetDescriptionForm();
    SetNumInputsChannels(numInputs);
}

SweepMeasurement::~SweepMeasurement()
{
    StopDeconvolutionAndWait();
}

void SweepMeasurement::StopDeconvolutionAndWait()
{
    deconvolver.StopAndWait();
    // A thread stopped early leaves its state behind.
    deconvolving = false;
    saving = false;
}

//==============================================================================
void SweepMeasurement::AddListener(Listener* listener)
{
    const kel::ScopedLock lock(listenersLock);
    if (listener != nullptr && !listeners.Contains(listener))
        listeners.PushBack(listener);
}

void SweepMeasurement::RemoveListener(Listener* listener)
{
    const kel::ScopedLock lock(listenersLock);
    if (listener != nullptr && listeners.Contains(listener))
        listeners.RemoveAt(listeners.IndexOf(listener));
}

void SweepMeasurement::AddMaxConsoleListener(kel::MaxConsoleNotifier::Listener* listener)
{
    kel::AudioProcessorWithOscInAudioInterrupt::AddMaxConsoleListener(listener);
    generator.AddMaxConsoleListener(listener);
}

void SweepMeasurement::RemoveMaxConsoleListener(kel::MaxConsoleNotifier::Listener* listener)
{
    kel::AudioProcessorWithOscInAudioInterrupt::RemoveMaxConsoleListener(listener);
    generator.RemoveMaxConsoleListener(listener);
}

//==============================================================================
void SweepMeasurement::SetNumCycles(unsigned int n)
{
    if (IsBusy())
        return;
    const unsigned int C = n == 0 ? 1 : std::min(n, maxCycles);
    numCycles = C;
    generator.SetCycles(C);
    generator.SetPlayPosition(sweepLength, C);
    reserveForSequence();
}

void SweepMeasurement::SetSequenceOrder(unsigned int order)
{
    if (IsBusy())
        return;
    sequenceOrder = std::min(std::max(order, minSequenceOrder), maxSequenceOrder);
    const auto L = static_cast<unsigned int>(std::exp2(static_cast<double>(sequenceOrder)));
    sweepLength = L;
    // The sweep is out of date only when its length or duration changes, and it is made where
    // the rate is known (setSamplerate) or first needed (a start, the files, the deconvolution).
    const double t1 = static_cast<double>(L) / generator.GetSamplerate();
    if (L != generator.GetLength() || t1 != generator.GetSweep().t1)
    {
        generator.SetLength(L);
        generator.SetT1(t1);
        generator.MarkSweepOutOfDate();
    }
    generator.SetPlayPosition(L, generator.GetCycles());
    generator.SetPause(std::min(L, maxPause));
    reserveForSequence();
}

void SweepMeasurement::SetNumInputsChannels(unsigned int n)
{
    if (IsBusy() || n == GetNumInputs())
        return;
    if (IsHostAudioRunning())
    {
        // The counts only: the recorder and the responses take the buffers of the new count at a
        // block boundary (updateSequenceFromThread), and the recorder its inputs with them.
        setNumInputsInPlace(n);
        deconvolver.ResizeTimesOfArrival(n);
        SetSequenceOrder(sequenceOrder);
        return;
    }
    SetNumInputs(n);
    recorder.SetNumInputs(n);
    deconvolver.ResizeImpulseResponses(n, deconvolver.GetImpulseResponses().GetNumSamples());
    deconvolver.ResizeTimesOfArrival(n);
    SetSequenceOrder(sequenceOrder);
}

unsigned long SweepMeasurement::GetSequenceLength() const noexcept
{
    const unsigned long period = static_cast<unsigned long>(generator.GetPause()) + sweepLength;
    return period * numCycles + GetMaxBlockSize() + extraRecordingSamples;
}

SweepPreparation::Sizes SweepMeasurement::getSequenceSizes() const noexcept
{
    SweepPreparation::Sizes sizes;
    sizes.numChannels = GetNumInputs();
    sizes.recordingLength = GetSequenceLength();
    sizes.responseLength = std::min(sweepLength, generator.GetPause());
    return sizes;
}

bool SweepMeasurement::buffersFit(const SweepPreparation::Sizes& sizes) const noexcept
{
    const kel::AudioBuffer<float>& responses = deconvolver.GetImpulseResponses();
    return recorder.GetNumChannels() == sizes.numChannels && recorder.GetNumSamplesRecorded() == sizes.recordingLength
           && responses.GetNumChannels() == sizes.numChannels && responses.GetNumSamples() == sizes.responseLength;
}

void SweepMeasurement::reserveForSequence()
{
    // While the host's audio runs they are made on the deconvolution thread and taken at a block
    // boundary (updateSequenceFromThread).
    if (!IsHostAudioRunning())
        reserveBuffers(getSequenceSizes());
}

void SweepMeasurement::reserveBuffers(const SweepPreparation::Sizes& sizes)
{
    recorder.Reserve(sizes.numChannels, sizes.recordingLength);
    // A count changed while the host's audio ran reaches the recorder with these buffers.
    recorder.SetNumInputs(sizes.numChannels);
    deconvolver.ResizeImpulseResponses(sizes.numChannels, sizes.responseLength);
}

//==============================================================================
bool SweepMeasurement::IsBusy() const noexcept
{
    return measuring.load() || deconvolving.load() || saving.load() || startPending.load() || restartPending.load()
           || deconvolver.IsWorking();
}

void SweepMeasurement::StartMeasurement()
{
    if (IsBusy())
        KEL_THROW(kel::String("Cannot start a new measurement now (busy)"), "VornSweepMeasurement", 172);
    // A rate change met the last measurement busy: the sequence follows the new rate now.
    if (sequenceOutOfDate.exchange(false))
    {
        if (generatorRateOutOfDate.exchange(false))
        {
            recorder.SetSamplerate(GetSamplerate(), false);
            generator.SetSamplerate(GetSamplerate(), false);
        }
        SetSequenceOrder(sequenceOrder);
    }
    // In this order, so that a "/stop" arriving in between is not lost.
    interruptPending = false;
    startPending = true;
    writeToSessionLogFile("Starting a new ", getModeName());
}

void SweepMeasurement::InterruptMeasurement()
{
    if (IsBusy())
    {
        interruptPending = true;
        writeToSessionLogFile("Interrupting ", getModeName());
    }
    sendBusyStatus();
}

//==============================================================================
void SweepMeasurement::Process(kel::AudioBufferBase<float>& output, const kel::AudioBufferBase<float>& input)
{
    if (interruptPending.load())
        serveInterruption(input);

    // A start waits for the previous deconvolution thread to end and for the sweep to be made;
    // the output stays silent.
    if (!deconvolver.IsWorking() && !measuring.load())
    {
        if (restartPending.load())
        {
            if (interruptionsServed == interruptionsAtRecordingEnd)
                startPending = true;
            else
                repeatsDone = 0;
            restartPending = false;
        }
        if (updateSequenceFromThread() && startPending.load())
            serveStart();
    }

    const unsigned long numSamples = output.GetNumSamples();
    float* out = output.GetNumChannels() > 0 ? output.GetWritePointer(0) : nullptr;
    if (measuring.load())
    {
        // The sweep first: the recorder's last block starts the deconvolution thread, which
        // may then use the generator (the file saving renders the whole sequence).
        if (out != nullptr)
            generator.Play(out, numSamples);
        recorder.Process(noOutput, input);
    }
    else if (out != nullptr)
        std::fill(out, out + numSamples, 0.0f);

    samplesSinceBusyStatus += static_cast<unsigned int>(input.GetNumSamples());
    if (samplesSinceBusyStatus >= GetSamplerate())
    {
        samplesSinceBusyStatus = 0;
        sendBusyStatus();
    }
}

void SweepMeasurement::serveInterruption(const kel::AudioBufferBase<float>& input)
{
    ++interruptionsServed;
    measuring = false;
    deconvolving = false;
    saving = false;
    startPending = false;
    restartPending = false;
    interruptPending = false;
    // The recorder stops and resets without telling anybody; the partial recording is dropped.
    recorder.Interrupt();
    while (recorder.IsRecording())
    {
        recorder.Interrupt();
        recorder.Process(noOutput, input);
    }
    sendToObservers(statusAddresses().interrupted);
    sendBusyStatus();
}

bool SweepMeasurement::updateSequenceFromThread()
{
    const SweepPreparation::Sizes sizes = getSequenceSizes();
    if (nextSweep.IsReady())
        takePreparation(sizes);
    generator.KeepUnchangedSweep();
    const bool sweepWanted = generator.IsSweepOutOfDate();
    const bool buffersWanted = !buffersFit(sizes) && sizes != refusedSizes;
    // Without the host's audio the sweep is made where first needed (the start block).
    if ((!sweepWanted && !buffersWanted) || !IsHostAudioRunning())
    {
        changeSeen = false;
        return true;
    }
    // The worker is woken from the block after the one that made the change: a recall's
    // messages and the wake-up (a system call) are not paid for in one block.
    if (!changeSeen)
    {
        changeSeen = true;
        return false;
    }
    // Being made, or the buffers taken out of use being freed: those left for the worker's next
    // wake-up are freed now, before another preparation.
    if (!nextSweep.IsIdle())
    {
        if (sweepWakeDeferred && !deconvolver.WakeForSweep())
            nextSweep.TakeBack();
        sweepWakeDeferred = false;
        return false;
    }
    // Idle: whatever was left for the worker has been freed.
    sweepWakeDeferred = false;
    if (nextSweep.Request(generator.GetSweep(), generator.GetLength(), generator.GetSamplerate(), sweepWanted, sizes,
                          buffersWanted))
    {
        if (deconvolver.WakeForSweep())
            return false;
        nextSweep.TakeBack();
    }
    makeSweepHere();
    if (buffersWanted)
        reserveBuffersHere(sizes);
    return true;
}

void SweepMeasurement::takePreparation(const SweepPreparation::Sizes& sizes)
{
    const bool sweepFailed = nextSweep.HasSweepFailed();
    const bool buffersFailed = nextSweep.HaveBuffersFailed();
    generator.TakePrepared(nextSweep);
    if (nextSweep.HasBuffersFor(sizes) && recorder.SwapBuffer(nextSweep.GetRecording()))
    {
        deconvolver.SwapImpulseResponses(nextSweep.GetResponses());
        refusedSizes = {};
    }
    // The buffers taken out of use are freed on the worker. With a start asked for, the
    // recording's end wakes it (freed then, before the deconvolution), so that this block does
    // not pay a wake-up as well.
    if (nextSweep.Release())
    {
        sweepWakeDeferred = startPending.load();
        if (sweepWakeDeferred)
            deconvolver.ServeSweepAtNextWake();
        else if (!deconvolver.WakeForSweep())
            nextSweep.TakeBack();
    }
    // What the thread could not make is made here, with its error, as before.
    if (sweepFailed)
        makeSweepHere();
    if (buffersFailed && !buffersFit(sizes))
        reserveBuffersHere(sizes);
}

void SweepMeasurement::reserveBuffersHere(const SweepPreparation::Sizes& sizes)
{
    try
    {
        reserveBuffers(sizes);
        refusedSizes = {};
    }
    catch (const std::exception& e)
    {
        // Not asked for again until the sizes change.
        refusedSizes = sizes;
        SendError(kel::String(e.what()));
    }
}

void SweepMeasurement::hostAudioRunningChanged(bool running) noexcept
{
    // Only as the audio starts: told again while it runs ("dspstate" after "dsp64"), the
    // blocks may already read the generator.
    const bool wasRunning = audioStartSeen.exchange(running);
    if (!running || wasRunning || IsBusy() || deconvolver.IsWorking() || !generator.IsSweepOutOfDate())
        return;
    try
    {
        makeSweepHere();
    }
    catch (...)
    {
        // Its error could not be posted: the start's preparation makes the sweep instead.
    }
}

void SweepMeasurement::makeSweepHere()
{
    try
    {
        generator.UpdateSweep();
    }
    catch (const std::exception& e)
    {
        SendError(kel::String(e.what()));
    }
}

void SweepMeasurement::serveStart()
{
    makeSweepHere();
    const SweepPreparation::Sizes sizes = getSequenceSizes();
    if (!buffersFit(sizes))
        reserveBuffersHere(sizes);
    if (generator.IsSweepOutOfDate() || !buffersFit(sizes))
    {
        startPending = false;
        sendBusyStatus();
        return;
    }
    generator.SetPlayPosition(0, 0);
    recordingBlockSize = GetMaxBlockSize();
    recorder.Record(GetNumInputs(), GetSequenceLength());
    ++sweepsBegun;
    // Measuring before the start is cleared: the measurement never looks idle in between.
    measuring = true;
    startPending = false;
    sendBusyStatus();
    sendToObservers(statusAddresses().measurementStarted);
}

void SweepMeasurement::RecordingIsFinished(const kel::AudioRecorder&)
{
    interruptionsAtRecordingEnd = interruptionsServed;
    if (interruptPending.load())
    {
        sendBusyStatus();
        measuring = false;
        return;
    }
    sendBusyStatus();
    if (flags.deconvolution)
        deconvolving = true;
    measuring = false;
    sendToObservers(statusAddresses().measurementFinished);
    Deconvolve();
}

void SweepMeasurement::Deconvolve()
{
    // Without deconvolution the thread only hands over (listeners skipped, files saved), so that
    // the saving never runs on the audio thread.
    if (!flags.deconvolution)
    {
        deconvolver.Start(false);
        return;
    }
    deconvolving = true;
    sendBusyStatus();
    sendToObservers(statusAddresses().deconvolutionStarted);
    deconvolver.Start(true);
}

//==============================================================================
void SweepMeasurement::notifyDeconvolutionFinished(double)
{
    if (deconvolving.load())
    {
        sendBusyStatus();
        deconvolving = false;
        if (flags.deconvolution && HasObserver())
        {
            sendToObservers(statusAddresses().deconvolutionFinished);
            SendToObservers(deconvolver.GetResultsAsOscBundle());
            SendToObservers(deconvolver.GetFiguresAsOscBundle());
        }
        const kel::ScopedLock lock(listenersLock);
        for (Listener* listener : listeners)
            listener->DeconvolutionIsFinished(*this, deconvolver.GetTimesOfArrival());
    }

    if (!flags.testMode)
        saveFiles();
    else if (flags.loop.load())
        restartPending = true;
    else
        sendBusyStatus();
}

void SweepMeasurement::saveFiles()
{
    saving = true;
    sendBusyStatus();
    sendToObservers(statusAddresses().savingStarted);

    const kel::File folder = getOutputFolder();
    saveMeasurementFiles(folder);
    folder.GetChildFile("audiodevices").CreateDirectory();
    copyAudioDevicePreferences(folder);

    saving = false;
    // A repetition series goes on (unless an interruption meanwhile drops the restart).
    const unsigned int done = repeatsDone.load() + 1;
    if (done < flags.repeat)
    {
        repeatsDone = done;
        restartPending = true;
    }
    else
        repeatsDone = 0;

    sendToObservers(statusAddresses().savingFinished);
    sendBusyStatus();
}

void SweepMeasurement::deconvolutionFailed(const kel::String& reason)
{
    const bool whileSaving = saving.load();
    deconvolving = false;
    saving = false;
    repeatsDone = 0;
    SendError(kel::String("error occurred during the ") << (whileSaving ? "file saving" : "deconvolution")
                                                        << " of the measurement. Reason: " << reason);
    sendBusyStatus();
}

//==============================================================================
void SweepMeasurement::Bypass(kel::AudioBufferBase<float>& output, const kel::AudioBufferBase<float>&)
{
    output.Zero();
}

kel::String SweepMeasurement::GetInletDescription(int index, const kel::PatchCordType& type) const
{
    if (type == kel::PatchCordType::oneCordPerChannel)
    {
        if (index >= 0 && static_cast<unsigned int>(index) < GetNumInputs())
            return kel::String("input #") << kel::String(index + 1);
        return "unused inlet";
    }
    if (type == kel::PatchCordType::multichannel)
        return kel::AudioProcessorWithOscInAudioInterrupt::GetInletDescription(index, type);
    return kel::String();
}

kel::String SweepMeasurement::GetOutletDescription(int index, const kel::PatchCordType&) const
{
    return index == 0 ? kel::String("sweep signal") : kel::String();
}

//==============================================================================
void SweepMeasurement::setSamplerate(double samplerate)
{
    const bool changed = samplerate != GetPreviousSamplerate();
    // While a deconvolution thread reads the recording, the sweep and its inverse, they keep the
    // old rate; the next start gives it to them.
    if (deconvolver.IsWorking())
    {
        generatorRateOutOfDate = true;
        sequenceOutOfDate = true;
    }
    else
    {
        recorder.SetSamplerate(samplerate, false);
        // The sweep of a new rate has the duration of that rate; the start makes it.
        const double t1 = static_cast<double>(sweepLength) / samplerate;
        if (!IsBusy() && t1 != generator.GetSweep().t1)
            generator.SetT1(t1);
        generator.SetSamplerate(samplerate, false);
    }

    if (changed)
        writeToSessionLogFile("Changing samplerate to ",
                              kel::StringFormatting::FrequencyToString(samplerate, true).GetChars(), true);

    if (IsBusy())
    {
        // The recording made at the old rate is useless.
        sequenceOutOfDate = true;
        // An interruption asked for and not yet served by a block (a "/stop", an earlier change)
        // ends the measurement already: nothing more to say.
        if (changed && !interruptPending.load())
        {
            SendError(kel::String("the samplerate changed during a measurement: the measurement is interrupted"));
            InterruptMeasurement();
        }
    }
    else
        SetSequenceOrder(sequenceOrder);
    sendBusyStatus();
}

void SweepMeasurement::setMaxBlockSize(unsigned int maxBlockSize)
{
    recorder.SetMaxBlockSize(maxBlockSize, false);
    generator.SetMaxBlockSize(maxBlockSize, false);
    // The next recording is one block longer or shorter: sized now, not in the block that starts it.
    if (!IsBusy())
        recorder.Reserve(GetNumInputs(), GetSequenceLength());
}

void SweepMeasurement::clearState()
{
    if (!deconvolver.IsWorking())
    {
        deconvolver.ClearImpulseResponses();
        recorder.Clear();
    }
    generator.Clear();
    samplesSinceBusyStatus = 0;
}

//==============================================================================
void SweepMeasurement::sendBusyStatus()
{
    if (!HasObserver())
        return;
    kel::OscMessage message(statusAddresses().busy);
    message.Add(IsBusy());
    SendToObservers(message);
}

void SweepMeasurement::sendMessageToObservers(const kel::String& address)
{
    if (HasObserver())
        SendToObservers(kel::OscMessage(kel::OscAddressPattern(address)));
}

void SweepMeasurement::sendToObservers(const kel::OscAddressPattern& address)
{
    if (HasObserver())
        SendToObservers(kel::OscMessage(address));
}

//==============================================================================
kel::File SweepMeasurement::getOutputFolder() const
{
    return kel::File::CleanMaxMspFilename(flags.folder);
}

kel::File SweepMeasurement::getSessionLogFile() const
{
    return sessionLog.GetFileFor(kel::Date::GetCurrentDate().GetMillisecondsSinceEpoch());
}

void SweepMeasurement::writeToSessionLogFile(const char* text, const char* detail, bool onlyIfLogExists)
{
    sessionLog.Add(text, detail, onlyIfLogExists);
}

void SweepMeasurement::FlushSessionLog()
{
    sessionLog.Flush();
}

void SweepMeasurement::prepareAddresses()
{
    statusAddresses();
    prepareMessageAddresses();
    kel::MaxDriverSettings::PrepareAddresses();
}
} // namespace Vorn
