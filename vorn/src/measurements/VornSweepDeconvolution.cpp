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
    arrivalExtensions.Reserve(owner.GetMaxNumInputs());
    arrivalExtensions.Resize(owner.GetNumInputs());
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
    arrivalExtensions.Resize(numChannels);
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
    // inverse; only the samples from index 2L (time zero) on are computed, and a few before it,
    // from the L + P samples of the period (the zeros after them are not passed): the averaged
    // period's when there are several cycles (one cycle is read from the recording). The response
    // keeps its window; the samples past it, to the convolution's end, and those before time zero
    // serve the judgement of the arrival. The arrival's smoothing runs in the convolver's work
    // areas.
    const uint64_t c = 3 * L + P - 1;
    const unsigned long length = std::min<unsigned long>(impulseResponses.GetNumSamples(), c - 2 * L);
    const unsigned long past = static_cast<unsigned long>(c - 2 * L - length);
    const unsigned long lobe = smoothingLobe();
    const unsigned long before = samplesBeforeTimeZero(L, B, lobe);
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
    // A period that fits in one of the convolver's blocks leaves the samples asked for (from time
    // zero to the convolution's end) in its work area, after the 2L that the smoothing uses;
    // otherwise the blocks' sums are gathered in the convolution output.
    const bool oneBlock = L + P <= convolver.GetHopSize() && c <= convolver.GetFFTSize();
    fitWorkVector(convolutionOutput, oneBlock ? 0 : before + length + past + spare);

    // 5. Each input: average, convolve, keep the response from time zero (index 2L), find its
    // arrival, and extend the smoothed response past the window for the judgement.
    const unsigned int numChannels = std::min(impulseResponses.GetNumChannels(), recorder.GetNumChannels());
    timesOfArrival.Resize(impulseResponses.GetNumChannels());
    std::fill(timesOfArrival.begin(), timesOfArrival.end(), 0ULL);
    judgedExtension = nullptr;
    judgedExtensionLength = 0;
    arrivalExtensions.Resize(impulseResponses.GetNumChannels());
    std::fill(arrivalExtensions.begin(), arrivalExtensions.end(), ArrivalJudge::Extension());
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
        // One block leaves the whole convolution in the work area, the samples before time zero
        // included; otherwise those are gathered too.
        double* extended = oneBlock ? convolver.GetWorkSamples() + first : outputSamples() + before;
        if (oneBlock)
            (void)(C == 1 ? convolver.ProcessInPlace(first, count, recorded, period)
                          : convolver.ProcessInPlace(first, count, periodSamples(), period));
        else if (C == 1)
            convolver.Process(outputSamples(), first - before, count + before, recorded, period);
        else
            convolver.Process(outputSamples(), first - before, count + before, periodSamples(), period);
        if (shouldStop())
            return;
        // Before the smoothing takes the work area.
        const double earlier = ArrivalJudge::EarlierSound(extended, before, count, lobe);
        float* response = impulseResponses.GetWritePointer(i);
        for (unsigned long m = 0; m < length; ++m)
            response[m] = static_cast<float>(extended[m]);

        // The samples past the window smoothed in place (from a little before its end, where
        // the window's own smoothing feels the cut), the window's smoothing read for the arrival
        // and put before them.
        const unsigned long stitch = smoothPastWindow(extended, count, length);
        const double* smoothed = smoothResponse(i);
        timesOfArrival[i] = FindTimeOfArrival(smoothed, length);
        std::copy(smoothed, smoothed + stitch, extended);
        const double cut = C == 1 ? ArrivalJudge::SoundAtPeriodEnd(recorded, period)
                                  : ArrivalJudge::SoundAtPeriodEnd(periodSamples(), period);
        arrivalExtensions[i] = ArrivalJudge::Extend(extended, count, length, lobe, cut, smoothedUnitPeak());
        arrivalExtensions[i].earlierSound = earlier;
        judgedExtension = extended;
        judgedExtensionLength = count;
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

namespace
{
/** A sound of the previous loudspeaker that began with the period's end reaches a recording that
    follows that period at once two blocks and some lobes before time zero; its pulse's tail
    reaches the window from there. A multiple of 8, so that time zero stays on a cache line. */
uint64_t keptForAPromptSweep(uint64_t B, unsigned long lobe) noexcept
{
    return (2 * B + 64 * static_cast<uint64_t>(lobe) + 64 + 7) / 8 * 8;
}
} // namespace

unsigned long SweepDeconvolution::samplesBeforeTimeZero(uint64_t L, uint64_t B, unsigned long lobe) noexcept
{
    // A quarter sweep more for a sweep that comes later (a multiple of 8 from L = 32 on).
    return static_cast<unsigned long>(std::min(keptForAPromptSweep(B, lobe) + L / 4, 2 * L));
}

unsigned long SweepDeconvolution::LatestStartKept(uint64_t L, uint64_t B, unsigned long lobe) noexcept
{
    return samplesBeforeTimeZero(L, B, lobe)
           - static_cast<unsigned long>(std::min(keptForAPromptSweep(B, lobe), 2 * L));
}

unsigned long SweepDeconvolution::smoothingLobe() const
{
    const SweepGenerator& generator = measurement.generator;
    const double f1 = generator.GetSweep().f1;
    const double lobe = f1 > 0.0 ? std::max(std::ceil(generator.GetSamplerate() / f1), 1.0) : 1.0;
    return static_cast<unsigned long>(lobe);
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
    const uint64_t N = prepareSmoothing();
    const unsigned long length = impulseResponses.GetNumSamples();
    const float* response = impulseResponses.GetReadPointer(channel);
    double* time = convolver.GetWorkSamples();
    const unsigned long n = static_cast<unsigned long>(std::min<uint64_t>(length, N));
    for (unsigned long i = 0; i < n; ++i)
        time[i] = static_cast<double>(response[i]);
    std::fill(time + n, time + N, 0.0);
    smoothWorkSamples(N);
    return time;
}

unsigned long SweepDeconvolution::smoothPastWindow(double* x, unsigned long n, unsigned long window)
{
    // Pieces of up to N - 2 reach samples, each transformed with reach samples of the raw
    // response on either side (zeros before time zero and after the end); a piece overwrites
    // the raw samples that the next one reads before its start, which are kept aside first.
    const uint64_t N = prepareSmoothing();
    const unsigned long reach = smoothingReach(N);
    const unsigned long from = window > reach ? window - reach : 0;
    if (from >= n)
        return n;
    const unsigned long step = static_cast<unsigned long>(N) - 2 * reach;
    if (rawBeforePiece.Size() < reach)
        rawBeforePiece.Resize(reach);
    double* time = convolver.GetWorkSamples();
    for (unsigned long start = from; start < n; start += step)
    {
        const unsigned long count = std::min(step, n - start);
        const unsigned long before = std::min(reach, start);
        const double* raw = start == from ? x + start - before : rawBeforePiece.Data() + reach - before;
        std::fill(time, time + (reach - before), 0.0);
        std::copy(raw, raw + before, time + (reach - before));
        const unsigned long after = std::min(count + reach, n - start);
        std::copy(x + start, x + start + after, time + reach);
        std::fill(time + reach + after, time + N, 0.0);
        if (start + count < n)
            std::copy(x + start + count - reach, x + start + count, rawBeforePiece.Data());
        smoothWorkSamples(N);
        std::copy(time + reach, time + reach + count, x + start);
    }
    return from;
}

uint64_t SweepDeconvolution::prepareSmoothing()
{
    const uint64_t N = 2 * static_cast<uint64_t>(measurement.GetSweepLength());
    smoothingTransform.Prepare(N, "SweepDeconvolution");
    updateSmoothingWeights(N);
    return N;
}

double SweepDeconvolution::smoothedUnitPeak() const
{
    // The smoothed pulse at its peak: the inverse transform of the weights at time 0 (the
    // deconvolved sweep is 1 up to f1, where the weights end).
    const uint64_t N = weightsSize;
    const double* weight = smoothingWeights.Data();
    double sum = 0.0;
    for (uint64_t k = 0; k < smoothingWeights.Size(); ++k)
        sum += k == 0 || 2 * k == N ? weight[k] : 2.0 * weight[k];
    return N > 0 ? sum / static_cast<double>(N) : 0.0;
}

unsigned long SweepDeconvolution::smoothingReach(uint64_t N) const
{
    return static_cast<unsigned long>(std::min<uint64_t>(16 * smoothingLobe(), N / 8));
}

void SweepDeconvolution::smoothWorkSamples(uint64_t N)
{
    // y = IDFT over N points of DFT(x) x cos^2(pi f / (2 f1)) up to f1, 0 above, in the
    // convolver's work areas (it transforms N >= 2L points): x and then y in the samples, the
    // spectrum in the bins. The spectrum scaled by 1/N, then weighted.
    double* time = convolver.GetWorkSamples();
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
