#pragma once

#include "measurements/VornArrivalJudge.h"
#include "measurements/VornSweepHarmonicAnalysis.h"
#include "measurements/VornSweepHarmonicAnalysisResults.h"

#include "containers/KelVector.h"
#include "dsp/KelAudioBuffer.h"
#include "dsp/KelFFTFiltering.h"
#include "dsp/KelMultiNoiseLevelEstimator.h"
#include "dsp/KelFFTSetup.h"
#include "memory/KelAllocations.h"
#include "osc/KelOscBundle.h"
#include "text/KelString.h"
#include "utils/KelSemaphore.h"
#include "utils/KelThread.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace kel
{
class File;
}

namespace Vorn
{
class SweepMeasurement;

/**
    Turns a finished recording of the sweep sequence into one impulse response per input, then
    measures each response: noise level, maximum level, dynamic and time of arrival.

    The work runs on a background thread started once, with the object, that waits for the
    recordings (and serves the measurement's sweep preparation when asked); each piece of work
    ends by handing over to the measurement (results, listeners, file saving) and stops early,
    without telling anybody, when asked to. Start wakes the thread without a lock or an
    allocation, so the audio thread may call it; between pieces of work the thread sleeps on its
    wake-up. Buffers and transforms are kept between recordings.

    Time zero of a response is recording sample B + E (one maximum block after the sweep's first
    sample); the arrival is the first sample of a copy of the response, smoothed above the sweep's
    band, that rises above its peak times 10^(-0.9) (18 dB below). The convolution goes on past
    the window to its end (3L + P - 1 samples from the start of the period, L + P - 1 from time
    zero), smoothed the same way, for the judgement of the arrival: each input's ArrivalJudge
    extension.
*/
class SweepDeconvolution
{
public:
    /** The worker: Run waits for work and does it until it is asked to exit. */
    class BackgroundThread : public kel::Thread
    {
    public:
        explicit BackgroundThread(SweepDeconvolution& deconvolution);
        ~BackgroundThread() override;
        void Run() override;

    private:
        SweepDeconvolution* deconvolution;
    };

    /** Starts the worker, which waits for work. Raises kel::Exception when the platform gives no
        semaphore for its wake-up. */
    explicit SweepDeconvolution(SweepMeasurement& measurement);
    /** Stops the work and the thread, and waits for the thread to end. */
    ~SweepDeconvolution();

    SweepDeconvolution(const SweepDeconvolution&) = delete;
    SweepDeconvolution& operator=(const SweepDeconvolution&) = delete;

    //==============================================================================
    /** Wakes the worker for the deconvolution, or (withDeconvolution false) only the hand-over.
        Does nothing while earlier work is still due or running. No lock, no allocation while
        the worker runs (it is started again here only when it is not running: it could not be
        started before, or its wake-up failed). */
    void Start(bool withDeconvolution);
    /** Wakes the worker to serve the measurement's sweep preparation (make what it asks, or
        free what it hands back), without a lock or an allocation; false when the worker is not
        running. */
    bool WakeForSweep() noexcept;
    /** Asks the worker to serve the sweep preparation when it next wakes (for work or another
        preparation), without waking it now. */
    void ServeSweepAtNextWake() noexcept { sweepWanted = true; }
    /** Asks the work to stop and waits until it has ended; the worker then waits for more. */
    void StopAndWait();
    /** Waits until the work asked for has ended (at once when there is none or the worker is not
        running): sleeps until the worker signals it. Not on the audio thread: it waits for a
        lock. */
    void WaitForWork() const;
    /** True from Start until the work has ended (or its worker, whose wake-up failed). */
    bool IsWorking() const noexcept { return working.load() && thread->IsThreadRunning(); }
    /** True once the work was asked to stop (StopAndWait, or the worker's end), until the next Start. */
    bool IsStopAsked() const noexcept { return shouldStop(); }

    //==============================================================================
    /** One channel per input, min(L, P) samples each. */
    const kel::AudioBuffer<float>& GetImpulseResponses() const noexcept { return impulseResponses; }
    /** Per input, in samples from the response's time zero. */
    const kel::Vector<unsigned long long>& GetTimesOfArrival() const noexcept { return timesOfArrival; }
    /** Per input, what the smoothed response extended to the convolution's end tells (the
        arrival read there, the loudest sound, the last sound): what tells a sound that the
        window or the period cuts from one inside them; made by each deconvolution. */
    const kel::Vector<ArrivalJudge::Extension>& GetArrivalExtensions() const noexcept { return arrivalExtensions; }
    /** Per input: dynamic, noise level and maximum level in dB. */
    const kel::MultiNoiseLevelEstimator<float>::DynamicInfos& GetLevels() const noexcept { return levels; }
    /** The last harmonic-distortion analysis (1 channel x 1 band before the first). */
    const SweepHarmonicAnalysisResults& GetHarmonicResults() const noexcept { return harmonicResults; }

    /** The harmonic results as a MATLAB script beside the file (GetTHDResultsFile); true once
        written, any failure raises (SweepHarmonicAnalysisResults::SaveAsMatlabScript). */
    bool SaveTHDResults(const kel::File& file) const;
    /** The script of the harmonic results beside an audio file: impulse.wav gives impulse_thd.m. */
    static kel::File GetTHDResultsFile(const kel::File& file);

    /** "/ir/n/dynamic", "/ir/n/noise", "/ir/n/max" (floats) and "/ir/n/tod" (64-bit) per input. */
    kel::OscBundle GetResultsAsOscBundle() const;
    /** The four figures under "/figure/1" .. "/figure/4", flattened. */
    kel::OscBundle GetFiguresAsOscBundle() const;

    //==============================================================================
    // Sizes, set by the measurement while no thread runs.

    /** numChannels x numSamples responses, zeroed when the size changes. */
    void ResizeImpulseResponses(unsigned int numChannels, unsigned long numSamples);
    /** Exchanges the responses with other: no allocation, no copy. */
    void SwapImpulseResponses(kel::AudioBuffer<float>& other) noexcept { impulseResponses.SwapWith(other); }
    /** Zeroes the responses. */
    void ClearImpulseResponses();
    /** numChannels times of arrival and arrival extensions: no allocation up to the
        measurement's most inputs. */
    void ResizeTimesOfArrival(unsigned int numChannels);

    //==============================================================================
    /** The time of arrival rule on n samples: the first |x[j]| above max |x| times 10^(-0.9)
        (single precision), 0 when the peak is 0 or when j is the last sample. */
    template <typename T>
    static unsigned long long FindTimeOfArrival(const T* x, unsigned long n) noexcept;

    /** How many samples before time zero the deconvolution looks at: two blocks, 64 lobes and 64
        samples, and a quarter sweep, at most 2L, a multiple of 8. */
    static unsigned long samplesBeforeTimeZero(uint64_t L, uint64_t B, unsigned long lobe) noexcept;
    /** How many samples after the block that follows the previous recording a sweep may begin
        while the pulse of a sound that began by that recording's end stays among those samples:
        the quarter sweep, less where 2L cuts it. */
    static unsigned long LatestStartKept(uint64_t L, uint64_t B, unsigned long lobe) noexcept;

protected:
    /** The whole work of one recording; returns early when the thread is asked to exit. */
    void deconvolve();
    /** The smoothing's lobe: the rate over f1 in whole samples, at least 1. */
    unsigned long smoothingLobe() const;
    /** The mean of the C recorded periods of the channel into the averaged period. */
    void averageOverSeveralCycles(unsigned int channel);
    /** Levels of every response (the times of arrival are taken channel by channel). */
    void updateAnalysis();

    kel::OscBundle getFigure1AsOscBundle() const;
    kel::OscBundle getFigure2AsOscBundle() const;
    kel::OscBundle getFigure3AsOscBundle() const;
    kel::OscBundle getFigure4AsOscBundle() const;
    /** A bar chart of the values, one bar per input. */
    template <typename T>
    kel::OscBundle getFigureAsOscBundle(const kel::Vector<T>& values, const kel::String& title,
                                        const kel::String& ylabel) const;

private:
    /** The benchmark of the arrival's judgement runs its steps on a finished deconvolution. */
    friend class SweepDeconvolutionBenchAccess;
    /** The tests compare the smoothed extension with a reference. */
    friend class SweepDeconvolutionTestAccess;

    /** The worker's loop: waits for a wake-up, does the work asked for, until asked to exit or
        the wake-up fails (posted as the work's failure). */
    void serve();
    /** One piece of work: the deconvolution (or only the hand-over), exceptions posted by the
        measurement. */
    void run();
    /** Ends the worker and waits for it. */
    void stopWorker();
    /** Marks the work as ended and wakes WaitForWork. */
    void endWork();
    /** The channel's response with its spectrum faded to 0 at f1 (cos^2): 2L samples in the
        convolver's work area, valid until its next use. */
    const double* smoothResponse(unsigned int channel);
    /** The same smoothing of x (n samples of the convolution from time zero, outside the first
        2L of the work area) from a little before the window's end on, in place, in pieces of the
        2L-point transform; returns where the smoothed samples begin, up to which the window's
        own smoothing is the same. */
    unsigned long smoothPastWindow(double* x, unsigned long n, unsigned long window);
    /** The smoothing's transform and weights for the current sweep; returns its size, 2L. */
    uint64_t prepareSmoothing();
    /** The smoothed response's peak for a whole sweep of amplitude 1, from the current weights. */
    double smoothedUnitPeak() const;
    /** Samples beyond which the smoothing's kernel is negligible (16 lobes, at most N / 8). */
    unsigned long smoothingReach(uint64_t N) const;
    /** Smooths the N samples at the start of the convolver's work area in place. */
    void smoothWorkSamples(uint64_t N);
    /** The smoothing's weight of each bin up to f1 (0 above), made again when N, f1 or the rate
        changed. */
    void updateSmoothingWeights(uint64_t N);
    /** The work vectors, used from their first cache line on (the transforms run faster). */
    double* periodSamples() noexcept { return kel::Allocations::OnCacheLine(averagedPeriod.Data()); }
    double* outputSamples() noexcept { return kel::Allocations::OnCacheLine(convolutionOutput.Data()); }
    bool shouldStop() const noexcept { return stopRequested.load() || thread->ThreadShouldExit(); }

    SweepMeasurement& measurement;
    kel::AudioBuffer<float> impulseResponses;
    kel::Vector<double> convolutionOutput;
    kel::Vector<double> averagedPeriod;
    kel::FFTFiltering<double> convolver{512};
    /** The convolver's filter: the generator's inverse of this generation, for inputs of up to
        this many samples (valid only while filterIsSet). */
    bool filterIsSet = false;
    uint64_t filterGeneration = 0;
    uint64_t filterInputLength = 0;
    kel::MultiNoiseLevelEstimator<float>::DynamicInfos levels;
    kel::Vector<unsigned long long> timesOfArrival;
    kel::Vector<ArrivalJudge::Extension> arrivalExtensions;
    /** The raw samples before a piece of smoothPastWindow that the previous piece overwrote. */
    kel::Vector<double> rawBeforePiece;
    /** The last channel's smoothed extension as Extend read it, in the work areas (until the
        next deconvolution). */
    const double* judgedExtension = nullptr;
    unsigned long judgedExtensionLength = 0;
    SweepHarmonicAnalysis harmonicAnalysis;
    SweepHarmonicAnalysisResults harmonicResults{1, 1};
    /** The arrival's smoothing: one 2L-point transform pair per channel, in the work vectors. */
    kel::FFTSetup smoothingTransform{kel::FFTSetup::Kind::real};
    /** Bins 0 .. up to f1 of the 2L-point smoothing made for this N, f1 and rate. */
    kel::Vector<double> smoothingWeights;
    uint64_t weightsSize = 0;
    double weightsF1 = 0.0;
    double weightsRate = 0.0;
    bool deconvolveOnNextRun = true;
    /** Work asked for and not yet ended; the work asked to stop. */
    std::atomic<bool> working{false};
    /** Guards the end of the work for WaitForWork (taken by the worker and the waiters only). */
    mutable std::mutex workEndLock;
    mutable std::condition_variable workEnded;
    std::atomic<bool> stopRequested{false};
    /** The preparation to serve, asked for by WakeForSweep or ServeSweepAtNextWake. */
    std::atomic<bool> sweepWanted{false};
    /** Posted by Start, WakeForSweep and the stop of the worker; the worker sleeps on it. */
    kel::Semaphore wakeUp;
    std::unique_ptr<BackgroundThread> thread;
};
} // namespace Vorn
