#include "measurements/VornSweepDeconvolution.h"

#include "measurements/VornSweepMeasurement.h"

#include "common/KelException.h"
#include "files/KelFile.h"
#include "common/KelLocation.h"
#include "math/KelComplex.h"

#include "VdspFft.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace Vorn
{
namespace
{
/** v sized to n values; storage that held more (for an earlier, larger size) is let go first. */
void fitWorkVector(kel::Vector<double>& v, uint64_t n)
{
    if (v.Capacity() > n)
        kel::Vector<double>().SwapWith(v);
    v.Resize(static_cast<unsigned long>(n));
}
} // namespace

//==============================================================================
SweepDeconvolution::BackgroundThread::BackgroundThread(SweepDeconvolution& owner)
    : kel::Thread("Vorn::SweepDeconvolution::BackgroundThread"), deconvolution(&owner)
{
}

SweepDeconvolution::BackgroundThread::~BackgroundThread()
{
    StopThread(-1.0);
    WaitForThreadToExit(-1.0);
}

void SweepDeconvolution::BackgroundThread::Run()
{
    deconvolution->serve();
}

//==============================================================================
SweepDeconvolution::SweepDeconvolution(SweepMeasurement& owner)
    : measurement(owner), impulseResponses(owner.GetNumInputs(), 512), levels(owner.GetNumInputs()),
      harmonicAnalysis(owner.generator), thread(std::make_unique<BackgroundThread>(*this))
{
    timesOfArrival.Reserve(owner.GetMaxNumInputs());
    timesOfArrival.Resize(owner.GetNumInputs());
    thread->StartThread();
}

SweepDeconvolution::~SweepDeconvolution()
{
    StopAndWait();
    stopWorker();
}

void SweepDeconvolution::Start(bool withDeconvolution)
{
    // Work left due by a worker that ended (its wake-up failed) does not hold a new start.
    if (working.load() && thread->IsThreadRunning())
        return;
    deconvolveOnNextRun = withDeconvolution;
    stopRequested = false;
    working = true;
    if (!thread->IsThreadRunning())
    {
        thread->StartThread();
        if (!thread->IsThreadRunning())
        {
            working = false;
            return;
        }
    }
    wakeUp.Post();
}

bool SweepDeconvolution::WakeForSweep() noexcept
{
    if (!thread->IsThreadRunning())
        return false;
    sweepWanted = true;
    wakeUp.Post();
    return true;
}

void SweepDeconvolution::StopAndWait()
{
    stopRequested = true;
    WaitForWork();
}

void SweepDeconvolution::WaitForWork() const
{
    std::unique_lock<std::mutex> lock(workEndLock);
    workEnded.wait(lock, [this] { return !working.load() || !thread->IsThreadRunning(); });
}

void SweepDeconvolution::endWork()
{
    {
        const std::lock_guard<std::mutex> guard(workEndLock);
        working = false;
    }
    workEnded.notify_all();
}

void SweepDeconvolution::stopWorker()
{
    thread->StopThread(0.0);
    wakeUp.Post();
    thread->WaitForThreadToExit(-1.0);
}

void SweepDeconvolution::serve()
{
    try
    {
        while (!thread->ThreadShouldExit())
        {
            wakeUp.Wait();
            if (thread->ThreadShouldExit())
                break;
            if (sweepWanted.exchange(false))
                measurement.nextSweep.Serve();
            if (!working.load())
                continue;
            if (!stopRequested.load())
                run();
            endWork();
        }
    }
    catch (const std::exception& e)
    {
        // A worker that cannot sleep ends (the next Start makes another) rather than spin; the
        // work due is dropped as a failed one.
        if (!thread->ThreadShouldExit())
            measurement.deconvolutionFailed(e.what());
    }
    // Work asked for while the worker was being stopped is dropped.
    endWork();
}

void SweepDeconvolution::run()
{
    try
    {
        if (deconvolveOnNextRun)
            deconvolve();
        else
            measurement.notifyDeconvolutionFinished(0.0);
    }
    catch (const std::exception& e)
    {
        if (!shouldStop())
            measurement.deconvolutionFailed(e.what());
    }
    catch (...)
    {
        if (!shouldStop())
            measurement.deconvolutionFailed("unknown exception");
    }
}

//==============================================================================
void SweepDeconvolution::ResizeImpulseResponses(unsigned int numChannels, unsigned long numSamples)
{
    if (numChannels == impulseResponses.GetNumChannels() && numSamples == impulseResponses.GetNumSamples())
        return;
    impulseResponses.Resize(numChannels, numSamples);
    impulseResponses.Zero();
}

void SweepDeconvolution::ClearImpulseResponses()
{
    impulseResponses.Zero();
}

void SweepDeconvolution::ResizeTimesOfArrival(unsigned int numChannels)
{
    timesOfArrival.Resize(numChannels);
}

//==============================================================================
void SweepDeconvolution::deconvolve()
{
    const kel::AudioRecorder& recorder = measurement.GetRecorder();
    const uint64_t L = measurement.GetSweepLength();
    const uint64_t P = measurement.GetPause();
    const uint64_t C = measurement.GetNumCycles();
    const uint32_t B = measurement.GetRecordingBlockSize();
    const uint32_t E = SweepMeasurement::extraRecordingSamples;

    // 1. The recording must hold the C periods after the first block.
    const uint32_t numSamplesToTreat = static_cast<uint32_t>(recorder.GetNumSamplesRecorded()) - B - E;
    if (numSamplesToTreat != (L + P) * C)
        KEL_THROW(kel::String("numSamplesToTreat = ") << kel::String(numSamplesToTreat), "VornSweepDeconvolution",
                  305);

    // 2. The work vectors. c is the length of the full linear convolution of a period with the
    // inverse; only the response's samples are computed (from index 2L on), from the L + P
    // samples of the period (the zeros after them are not passed): the averaged period's when
    // there are several cycles (one cycle is read from the recording). The arrival's smoothing
    // runs in the convolver's work areas.
    const uint64_t c = 3 * L + P - 1;
    const unsigned long length = std::min<unsigned long>(impulseResponses.GetNumSamples(), c - 2 * L);
    const unsigned long past = std::min<unsigned long>(numSamplesPastWindow(), c - 2 * L - length);
    const unsigned long spare = kel::Allocations::CacheLineSpare<double>;
    fitWorkVector(averagedPeriod, C > 1 ? L + P + spare : 0);

    // 3, 4. The inverse sweep (2L samples, brought up to date here) as the convolver's filter,
    // whose spectrum stays while the inverse and the announced input length stay.
    SweepGenerator& generator = measurement.generator;
    generator.updateSweepInverse();
    if (shouldStop())
        return;
    if (!filterIsSet || filterGeneration != generator.GetInverseGeneration() || filterInputLength != c)
    {
        filterIsSet = false;
        const kel::Vector<double>& inverse = generator.GetInverseSamples();
        convolver.SetFilter(inverse.Data(), static_cast<unsigned int>(2 * L), static_cast<unsigned int>(c));
        filterGeneration = generator.GetInverseGeneration();
        filterInputLength = c;
        filterIsSet = true;
    }
    // A period that fits in one of the convolver's blocks leaves the samples asked for (the
    // response's and those past its window) in its work area; otherwise the blocks' sums are
    // gathered in the convolution output.
    const bool oneBlock = L + P <= convolver.GetHopSize() && 2 * L + length + past <= convolver.GetFFTSize();
    fitWorkVector(convolutionOutput, oneBlock ? 0 : length + past + spare);

    // 5. Each input: average, convolve, keep the response from time zero (index 2L) and the
    // samples past its window, find its arrival.
    const unsigned int numChannels = std::min(impulseResponses.GetNumChannels(), recorder.GetNumChannels());
    timesOfArrival.Resize(impulseResponses.GetNumChannels());
    std::fill(timesOfArrival.begin(), timesOfArrival.end(), 0ULL);
    if (pastWindow.GetNumChannels() != impulseResponses.GetNumChannels() || pastWindow.GetNumSamples() != past)
        pastWindow.Resize(impulseResponses.GetNumChannels(), past);
    pastWindow.Zero();
    for (unsigned int i = 0; i < numChannels; ++i)
    {
        if (shouldStop())
            return;
        // One cycle is its own average: the convolver takes the recorded period as it is.
        const auto first = static_cast<unsigned int>(2 * L);
        const auto count = static_cast<unsigned int>(length + past);
        const auto period = static_cast<unsigned int>(L + P);
        const float* recorded = recorder.GetReadPointer(i, B + E);
        if (C > 1)
        {
            averageOverSeveralCycles(i);
            if (shouldStop())
                return;
        }
        const double* fromTimeZero = outputSamples();
        if (oneBlock)
            fromTimeZero = C == 1 ? convolver.ProcessInPlace(first, count, recorded, period)
                                  : convolver.ProcessInPlace(first, count, periodSamples(), period);
        else if (C == 1)
            convolver.Process(outputSamples(), first, count, recorded, period);
        else
            convolver.Process(outputSamples(), first, count, periodSamples(), period);
        if (shouldStop())
            return;
        float* response = impulseResponses.GetWritePointer(i);
        for (unsigned long m = 0; m < length; ++m)
            response[m] = static_cast<float>(fromTimeZero[m]);
        float* next = pastWindow.GetWritePointer(i);
        for (unsigned long m = 0; m < past; ++m)
            next[m] = static_cast<float>(fromTimeZero[length + m]);
        timesOfArrival[i] = FindTimeOfArrival(smoothResponse(i), length);
    }
    if (shouldStop())
        return;

    // 6. Levels.
    updateAnalysis();
    if (shouldStop())
        return;

    // 7. Harmonic distortion, on the raw recording from where its first period starts.
    if (measurement.GetFlags().thdAnalysis)
    {
        harmonicResults = harmonicAnalysis.Process(recorder.GetRecording(), timesOfArrival, measurement.GetSamplerate(),
                                                   static_cast<unsigned long long>(B) + E);
        if (shouldStop())
            return;
    }

    // 8. Results, listeners and files.
    measurement.notifyDeconvolutionFinished(0.0);
}

unsigned long SweepDeconvolution::numSamplesPastWindow() const
{
    const SweepGenerator& generator = measurement.generator;
    const double f1 = generator.GetSweep().f1;
    const double lobe = f1 > 0.0 ? std::max(std::ceil(generator.GetSamplerate() / f1), 1.0) : 1.0;
    return static_cast<unsigned long>(lobesPastWindow * lobe);
}

void SweepDeconvolution::averageOverSeveralCycles(unsigned int channel)
{
    const uint64_t C = measurement.GetNumCycles();
    if (C == 0)
        return;
    const uint64_t period = static_cast<uint64_t>(measurement.GetSweepLength()) + measurement.GetPause();
    const uint64_t offset = measurement.GetRecordingBlockSize() + SweepMeasurement::extraRecordingSamples;
    const kel::AudioRecorder& recorder = measurement.GetRecorder();
    double* average = periodSamples();

    const float* first = recorder.GetReadPointer(channel, offset);
    for (uint64_t s = 0; s < period; ++s)
        average[s] = static_cast<double>(first[s]);
    for (uint64_t k = 1; k < C; ++k)
    {
        const float* samples = recorder.GetReadPointer(channel, offset + k * period);
        for (uint64_t s = 0; s < period; ++s)
            average[s] += static_cast<double>(samples[s]);
    }
    if (C > 1)
    {
        const double scale = 1.0 / static_cast<double>(C);
        for (uint64_t s = 0; s < period; ++s)
            average[s] *= scale;
    }
}

const double* SweepDeconvolution::smoothResponse(unsigned int channel)
{
    // y = IDFT over 2L points of DFT(response) x cos^2(pi f / (2 f1)) up to f1, 0 above, in the
    // convolver's work areas (it transforms N >= 2L points): the time signal and then y, and the
    // spectrum.
    const uint64_t N = 2 * static_cast<uint64_t>(measurement.GetSweepLength());
    smoothingTransform.Prepare(N, "SweepDeconvolution");
    updateSmoothingWeights(N);
    const unsigned long length = impulseResponses.GetNumSamples();
    const float* response = impulseResponses.GetReadPointer(channel);
    double* time = convolver.GetWorkSamples();
    const unsigned long n = static_cast<unsigned long>(std::min<uint64_t>(length, N));
    for (unsigned long i = 0; i < n; ++i)
        time[i] = static_cast<double>(response[i]);
    std::fill(time + n, time + N, 0.0);

    // The spectrum scaled by 1/N, then weighted.
    kel::Complex<double>* spectrum = convolver.GetWorkBins();
    vdspRealForwardD(smoothingTransform.Get(), time, reinterpret_cast<double*>(spectrum), 1.0);
    const double scale = 1.0 / static_cast<double>(N);
    const double* weight = smoothingWeights.Data();
    const uint64_t weighted = smoothingWeights.Size();
    for (uint64_t k = 0; k < weighted; ++k)
    {
        spectrum[k].real = spectrum[k].real * scale * weight[k];
        spectrum[k].imag = spectrum[k].imag * scale * weight[k];
    }
    for (uint64_t k = weighted; k <= N / 2; ++k)
    {
        spectrum[k].real = spectrum[k].real * scale * 0.0;
        spectrum[k].imag = spectrum[k].imag * scale * 0.0;
    }
    vdspRealInverseOverwritingD(smoothingTransform.Get(), reinterpret_cast<double*>(spectrum), time);
    return time;
}

void SweepDeconvolution::updateSmoothingWeights(uint64_t N)
{
    const SweepGenerator& generator = measurement.generator;
    const double f1 = generator.GetSweep().f1;
    const double rate = generator.GetSamplerate();
    if (weightsSize == N && f1 == weightsF1 && rate == weightsRate)
        return;
    // The bins up to f1 only (a run from bin 0): the others have the weight 0.
    const double binWidth = rate / static_cast<double>(N);
    uint64_t count = 0;
    while (count <= N / 2 && static_cast<double>(count) * binWidth <= f1)
        ++count;
    weightsSize = 0;
    fitWorkVector(smoothingWeights, count);
    const double pi = 3.14159265358979323846;
    for (uint64_t k = 0; k < count; ++k)
    {
        const double f = static_cast<double>(k) * binWidth;
        const double w = std::cos(pi * f / (2.0 * f1));
        smoothingWeights[k] = w * w;
    }
    weightsSize = N;
    weightsF1 = f1;
    weightsRate = rate;
}

template <typename T>
unsigned long long SweepDeconvolution::FindTimeOfArrival(const T* x, unsigned long n) noexcept
{
    if (n == 0)
        return 0;
    T peak = 0;
    for (unsigned long i = 0; i < n; ++i)
        peak = std::max(peak, std::abs(x[i]));
    const T threshold = peak * static_cast<T>(std::pow(10.0f, -0.9f));
    if (threshold == T(0))
        return 0;
    for (unsigned long j = 0; j < n; ++j)
        if (std::abs(x[j]) > threshold)
            return j < n - 1 ? j : 0;
    return 0;
}

template unsigned long long SweepDeconvolution::FindTimeOfArrival<float>(const float*, unsigned long) noexcept;
template unsigned long long SweepDeconvolution::FindTimeOfArrival<double>(const double*, unsigned long) noexcept;

void SweepDeconvolution::updateAnalysis()
{
    levels = kel::MultiNoiseLevelEstimator<float>(impulseResponses).GetDynamicInfos();
    timesOfArrival.Resize(impulseResponses.GetNumChannels());
}

bool SweepDeconvolution::SaveTHDResults(const kel::File& file) const
{
    return harmonicResults.SaveAsMatlabScript(GetTHDResultsFile(file));
}

kel::File SweepDeconvolution::GetTHDResultsFile(const kel::File& file)
{
    return file.WithAnotherExtension(".m").WithSuffixBeforeExtension("_thd");
}

//==============================================================================
kel::OscBundle SweepDeconvolution::GetResultsAsOscBundle() const
{
    kel::OscBundle results;
    const unsigned int numChannels = impulseResponses.GetNumChannels();
    for (unsigned int i = 0; i < numChannels; ++i)
    {
        const kel::String prefix = kel::String("/ir/") << kel::String(i + 1);
        const auto level = [&](const kel::Vector<float>& values) { return i < values.Size() ? values[i] : 0.0f; };
        results.AddNewMessage(kel::String(prefix) << "/dynamic", level(levels.dynamic));
        results.AddNewMessage(kel::String(prefix) << "/noise", level(levels.noiseLevel));
        results.AddNewMessage(kel::String(prefix) << "/max", level(levels.maximumLevel));
        const unsigned long long toa = i < timesOfArrival.Size() ? timesOfArrival[i] : 0ULL;
        results.AddNewMessage(kel::String(prefix) << "/tod", static_cast<long long>(toa));
    }
    return results;
}

kel::OscBundle SweepDeconvolution::GetFiguresAsOscBundle() const
{
    kel::OscBundle figures;
    figures.AddFlattening(getFigure1AsOscBundle().WithPatternPrepended("/figure/1"));
    figures.AddFlattening(getFigure2AsOscBundle().WithPatternPrepended("/figure/2"));
    figures.AddFlattening(getFigure3AsOscBundle().WithPatternPrepended("/figure/3"));
    figures.AddFlattening(getFigure4AsOscBundle().WithPatternPrepended("/figure/4"));
    return figures;
}

kel::OscBundle SweepDeconvolution::getFigure1AsOscBundle() const
{
    return getFigureAsOscBundle(levels.dynamic, "Signal / Noise Ratio", "SNR (dB)");
}

kel::OscBundle SweepDeconvolution::getFigure2AsOscBundle() const
{
    return getFigureAsOscBundle(levels.noiseLevel, "Estimated Noise Level", "Noise (dB)");
}

kel::OscBundle SweepDeconvolution::getFigure3AsOscBundle() const
{
    return getFigureAsOscBundle(levels.maximumLevel, "Estimated Max Level", "Max Level (dB)");
}

kel::OscBundle SweepDeconvolution::getFigure4AsOscBundle() const
{
    kel::Vector<double> milliseconds;
    milliseconds.Reserve(timesOfArrival.Size());
    const double rate = measurement.GetSamplerate();
    for (const unsigned long long toa : timesOfArrival)
        milliseconds.PushBack(static_cast<double>(toa) * 1000.0 / rate);
    return getFigureAsOscBundle(milliseconds, "Time Of Arrival", "TOA (msec)");
}

template <typename T>
kel::OscBundle SweepDeconvolution::getFigureAsOscBundle(const kel::Vector<T>& values, const kel::String& title,
                                                        const kel::String& ylabel) const
{
    const auto N = static_cast<int>(impulseResponses.GetNumChannels());
    const auto value = [&](int index) {
        const auto i = static_cast<unsigned long>(index);
        return i < values.Size() ? static_cast<float>(values[i]) : 0.0f;
    };

    kel::OscBundle figure;
    figure.AddNewMessage("/curve/number", 1);
    kel::OscMessage data(kel::OscAddressPattern("/curve/1/data/xy"));
    kel::OscMessage ticks(kel::OscAddressPattern("/xtick"));
    kel::OscMessage labels(kel::OscAddressPattern("/xtick/label"));
    for (int index = 1; index <= N; ++index)
    {
        data.Add(index);
        data.Add(value(index - 1));
        ticks.Add(index);
        labels.Add(kel::String("#") << kel::String(index));
    }
    figure.Add(std::move(data));
    figure.Add(std::move(ticks));
    figure.Add(std::move(labels));
    figure.AddNewMessage("/curve/1/style", "bar");
    figure.AddNewMessage("/ylim", "auto");
    figure.AddNewMessage("/ylabel", ylabel);
    figure.AddNewMessage("/xlabel", "");
    figure.AddNewMessage("/title", title);
    kel::OscMessage limits(kel::OscAddressPattern("/xlim"));
    limits.Add(0);
    limits.Add(N + 1);
    figure.Add(std::move(limits));
    return figure;
}

template kel::OscBundle SweepDeconvolution::getFigureAsOscBundle<float>(const kel::Vector<float>&, const kel::String&,
                                                                        const kel::String&) const;
template kel::OscBundle SweepDeconvolution::getFigureAsOscBundle<double>(const kel::Vector<double>&,
                                                                         const kel::String&, const kel::String&) const;
} // namespace Vorn
