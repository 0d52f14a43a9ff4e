#pragma once

#include "measurements/VornArrivalJudge.h"
#include "measurements/VornSweepMeasurement.h"

#include "containers/KelVector.h"
#include "dsp/KelAudioBufferReference.h"
#include "dsp/KelAudioProcessorWithOscInAudioInterrupt.h"
#include "utils/KelCriticalSection.h"

#include <atomic>

namespace Vorn
{
/**
    Measures how late each of N loudspeakers arrives at one microphone and the delays that align
    them on the latest one.

    "/start" measures the loudspeakers one after the other with the embedded SweepMeasurement: the
    sweep plays on the current loudspeaker's output only (every other output is silent), and when
    its impulse response has been deconvolved the time of arrival becomes a delay in milliseconds
    and the next loudspeaker is due. It starts at the first block once the sound of the previous
    one can have ended (a late sound goes on past the recording and would open the next one's):
    as far as a clear response shows it, and after a warned one (or a stop) once every sound
    that sweep can make has ended. After the last one every listener gets the
    compensation delays (largest measured delay minus each one) and the measured delays.

    Threads: Process and the messages queued while the host's audio runs on the audio thread;
    DeconvolutionIsFinished, and therefore CalibrationDone after the last loudspeaker, on the
    measurement's deconvolution thread; construction, destruction, listeners and "/stop" on the
    host's main thread. calibrationLock guards the run's state between them: Process only tries
    it (a block that cannot get it is silent and skips the measurement), the completion handler
    and the main thread's calls take it, and the message handlers try it and answer busy when it
    is held. CalibrationDone runs under the lock and must not wait for another thread. The
    completion handler clears the measurement under the processor's state lock as well (taken
    after calibrationLock; no thread takes them the other way round but with a try).
*/
class SpeakersDelayCalibration : public kel::AudioProcessorWithOscInAudioInterrupt, public SweepMeasurement::Listener
{
public:
    /** Told when a run has measured every loudspeaker (on the deconvolution thread) and on
        "/dump/results" (on the thread that handles it). */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** N values each, in milliseconds, in loudspeaker order. */
        virtual void CalibrationDone(const kel::Vector<double>& compensation, const kel::Vector<double>& measured) = 0;
    };

    /** 1 input (the microphone), numSpeakers outputs; a logarithmic sine sweep from 50 Hz to
        20 kHz of order 16, all file output of the measurement off. */
    explicit SpeakersDelayCalibration(unsigned int numSpeakers);
    /** Stops the deconvolution thread and waits for it before anything its handler uses goes. */
    ~SpeakersDelayCalibration() override;

    //==============================================================================
    /** Restarts the run at loudspeaker 0 with zeroed results; the measurement starts in the
        next block (or, after a loudspeaker whose sound goes on past its recording, once that
        sound can have ended), and the run takes that block's rate and block size. Raises the busy
        exception while the measurement is busy, and the rate's refusal when the host's rate is
        outside [8000, 384000] Hz. Queued before a "/stop" that has come since, the run is
        stopped as it starts (InterruptMeasurement). */
    void Start();
    /** The measurement's order (clamped to [8, 23]); raises the busy exception while busy. */
    void SetSequenceOrder(unsigned int order);
    /**
        "/stop": the run stops where it is (no delay stored, no next loudspeaker, no result) and
        the measurement is interrupted when a loudspeaker is being measured. A pending start is
        dropped, and so is every "/start" still queued (each stops as it starts). The next
        "/start" begins a new run.
    */
    void InterruptMeasurement();

    /** Null and duplicates are ignored; listeners are not owned. */
    void AddListener(Listener* listener);
    void RemoveListener(Listener* listener);

    /** Also registered with the measurement, so that its notifications reach the console. */
    void AddMaxConsoleListener(kel::MaxConsoleNotifier::Listener* listener) override;
    void RemoveMaxConsoleListener(kel::MaxConsoleNotifier::Listener* listener) override;

    //==============================================================================
    /** Zeroes every output, then runs the measurement on the current loudspeaker's output. */
    void Process(kel::AudioBufferBase<float>& outputs, const kel::AudioBufferBase<float>& inputs) override;
    /** False: the outputs must not share the input's samples. */
    bool SupportsInplaceProcessing() const override { return false; }

    /** The completion handler: the delay of the current loudspeaker, then the next one or the
        results. */
    void DeconvolutionIsFinished(const SweepMeasurement& measurement,
                                 const kel::Vector<unsigned long long>& timesOfArrival) override;

    /** The common and "/dsp" messages, then "/start", "/sweep/order" and "/dump/results". */
    bool ProcessMessage(const kel::OscMessage& message, const kel::MessageFlag& flag) override;
    kel::MaxMspDocumentation GetMaxMspDocumentation() const override;

    //==============================================================================
    unsigned int GetNumSpeakers() const noexcept { return numSpeakers; }
    /** -1 before the first run, N after a completed one. */
    int GetCurrentSpeaker() const;
    bool IsStartPending() const;
    /** Stopped by "/stop", by a change of sample rate or block size since the run's first
        block, or by a stop of the host's audio while a loudspeaker's sweep played or its
        recording was made. */
    bool IsStopped() const;
    /** Copies of the delays (taken under the lock). */
    kel::Vector<double> GetMeasuredDelays() const;
    kel::Vector<double> GetCompensationDelays() const;
    const SweepMeasurement& GetMeasurement() const noexcept { return measurement; }

protected:
    /** Keeps the rate where the completion handler reads it. */
    void setSamplerate(double samplerate) override;
    /** Resizes the one-channel view of the current output (its only allocation) and keeps the
        block size where the completion handler reads it. */
    void setMaxBlockSize(unsigned int maxBlockSize) override;
    /** The measurement runs in this processor's blocks: it follows the host's audio too. A stop
        of the audio while a loudspeaker's sweep plays or its recording is made stops the run
        (stopOnAudioStop); one between loudspeakers does not. */
    void hostAudioRunningChanged(bool running) noexcept override;
    kel::OscDocumentation getOscDocumentation() const override;
    /** "/sweep/order". */
    kel::OscBundle getStateAsOscBundle() const override;

private:
    friend class SpeakersDelayCalibrationTestAccess;

    /** The exception raised by the calls refused while the measurement is busy. */
    [[noreturn]] static void throwBusy();
    /** Every listener gets the current delays; the caller holds the lock. */
    void notifyListeners();
    /** "/dump/results": the current delays to every listener; busy while the measurement is. */
    void dumpResults();
    /** Builds the addresses compared on the audio thread once, ahead of it. */
    static void prepareAddresses();
    /** InterruptMeasurement with the queue's count read by this "/stop": the largest count any
        stop read is kept. */
    void interruptMeasurement(unsigned long long queuedBefore);
    /** The run stops where it is; the caller holds the lock. */
    void stopRun();
    /** When the rate or block size changed since the run's first block (even back to its
        value): the run stops (the recording under way interrupted when asked) and the error says
        which changed. True when it stopped; the caller holds the lock. */
    bool stopOnConfigurationChange(bool interruptRecording);
    /** When the host's audio stopped while the current loudspeaker's sweep played or its
        recording was made: the run stops, the recording interrupted, and the error says so. The
        caller holds the lock. */
    void stopOnAudioStop();
    /** The run stops (the recording under way interrupted when asked) with the error "<cause>
        during the calibration: the calibration is stopped"; the caller holds the lock. */
    void stopWithError(const char* cause, bool interruptRecording);
    bool isMeasuringSpeaker() const noexcept;
    /** A console warning naming the current loudspeaker when its response holds no clear
        arrival; true when it is clear. The caller holds the lock, the response is still the
        measurement's. */
    bool warnUnlessClearArrival(unsigned long long arrival, double samplerate, const ArrivalJudge::Extension& extension);
    /** Samples from a sweep's start until every sound it can make in the room has ended: a
        direct sound up to 3 sweep lengths late, reflections up to 4, their sweep, the
        microphone's vector and the block it ends in (the L and B of the sweep just begun). */
    uint64_t waitForEverySound() const noexcept;
    /** Samples in one period of the sweep's highest frequency f1 at the rate (at least 1). */
    unsigned long lobeSamples(double samplerate) const noexcept;
    /** After a change of rate, the samples since the last sweep and those the next one waits
        for become the times they stand for at the new rate. The caller holds the lock. */
    void followSamplerate() noexcept;
    static bool isServedSamplerate(double samplerate) noexcept;
    /** The error of a start at a rate outside the clamp, naming the host's rate. */
    kel::String samplerateRefusal() const;

    unsigned int numSpeakers;
    SweepMeasurement measurement;
    kel::Vector<double> measuredDelays;
    kel::Vector<double> compensationDelays;
    int currentSpeaker = -1;
    bool startPending = false;
    /** Set by "/stop", by a change of rate or block size and by an audio stop during a
        recording, cleared by Start: the completion handler then changes nothing. */
    bool stopped = false;
    /** Whether the run's first block has come, and the changes of rate and block size counted
        then: each recording counts time from its first block, so a run never mixes them. */
    bool runStarted = false;
    unsigned int runRateChanges = 0;
    unsigned int runBlockSizeChanges = 0;
    /** Samples since the last sweep began (counted in the blocks with the lock), and how many
        the next sweep waits for: until the last sound that the previous one's clear response
        showed can have ended, which may be later than its recording's end; after a warned
        response, a stop or a failure, until every sound it can make has ended. */
    uint64_t samplesSinceSweep = 0;
    uint64_t nextSweepAfter = 0;
    /** After a clear response that holds nothing past the period, the next sweep may also start
        before nextSweepAfter, soon after the recording: before this many samples (0: never). */
    uint64_t promptStartUntil = 0;
    /** The rate these count at. */
    double waitSamplerate = 0.0;
    /** The most elements the processor's queue had taken in when any "/stop" read its count. */
    std::atomic<unsigned long long> queuedBeforeStop{0};
    /** The processor's rate and block size, for the deconvolution thread, and how often each
        changed (set on the thread that configures). */
    std::atomic<double> currentSamplerate;
    std::atomic<unsigned int> currentBlockSize;
    std::atomic<unsigned int> rateChanges{0};
    std::atomic<unsigned int> blockSizeChanges{0};
    kel::Vector<Listener*> listeners;
    kel::AudioBufferReference<float> speakerOutput;
    kel::CriticalSection calibrationLock;
    /** Used on the deconvolution thread only. */
    ArrivalJudge arrivalJudge;
};
} // namespace Vorn
