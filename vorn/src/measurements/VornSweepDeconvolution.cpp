#include "measurements/VornSweepDeconvolution.h"

#include "measurements/VornSweepMeasurement.h"

#include "common/KelException.h"
#include "files/KelFile.h"
#include "common/KelLocation.h"
#include "math/KelComplex.h"

#include "VdspFft.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>

namespace Vorn
{
namespace
{
/** A thread woken from sleep starts tens of microseconds later, as long as a short piece of work
    takes: each side of a hand-over looks for this long before it sleeps. */
constexpr std::chrono::microseconds workerLooksForWork{100};
constexpr std::chrono::microseconds waiterLooksForTheEnd{250};

inline void pauseBriefly() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

/** True as soon as ready() is, false when it is not within the limit. */
template <typename Ready>
bool lookFor(Ready ready, std::chrono::microseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    do
    {
        for (int i = 0; i < 64; ++i)
        {
            if (ready())
                return true;
            pauseBriefly();
        }
    } while (std::chrono::steady_clock::now() < end);
    return ready();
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
    sem_init(&wakeUp, 0, 0);
    thread->StartThread();
}

SweepDeconvolution::~SweepDeconvolution()
{
    StopAndWait();
    stopWorker();
    sem_destroy(&wakeUp);
}

void SweepDeconvolution::Start(bool withDeconvolution)
{
    if (working.load())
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
    sem_post(&wakeUp);
}

bool SweepDeconvolution::WakeForSweep() noexcept
{
    if (!thread->IsThreadRunning())
        return false;
    sweepWanted = true;
    sem_post(&wakeUp);
    return true;
}

void SweepDeconvolution::StopAndWait()
{
    stopRequested = true;
    WaitForWork();
}

void SweepDeconvolution::WaitForWork() const
{
    if (lookFor([this] { return !working.load() || !thread->IsThreadRunning(); }, waiterLooksForTheEnd))
        return;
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
    sem_post(&wakeUp);
    thread->WaitForThreadToExit(-1.0);
}

void SweepDeconvolution::serve()
{
    while (!thread->ThreadShouldExit())
    {
        if (!lookFor([this] { return sem_trywait(&wakeUp) == 0; }, workerLooksForWork))
            while (sem_wait(&wakeUp) != 0)
            {
            }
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
    // there are several cycles. The averaged period then holds the smoothing's 2L samples, the
    // convolution output its L + 1 bins.
    const uint64_t c = 3 * L + P - 1;
    const unsigned long length = std::min<unsigned long>(impulseResponses.GetNumSamples(), c - 2 * L);
    const unsigned long past = std::min<unsigned long>(numSamplesPastWindow(), c - 2 * L - length);
    const unsigned long spare = kel::Allocations::CacheLineSpare<double>;
    convolutionOutput.Resize(std::max<uint64_t>(length + past, 2 * L + 2) + spare);
    averagedPeriod.Resize(std::max<uint64_t>(L + P, 2 * L) + spare);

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
        if (C == 1)
            convolver.Process(outputSamples(), first, count, recorder.GetReadPointer(i, B + E), period);
        else
        {
            averageOverSeveralCycles(i);
            if (shouldStop())
                return;
            convolver.Process(outputSamples(), first, count, periodSamples(), period);
        }
        const double* fromTimeZero = outputSamples();
        if (shouldStop())
            return;
        float* response = impulseResponses.GetWritePointer(i);
        for (unsigned long m = 0; m < length; ++m)
            response[m] = static_cast<float>(fromTimeZero[m]);
        float* next = pastWindow.GetWritePointer(i);
        for (unsigned long m = 0; m < past; ++m)
            next[m] = static_cast<float>(fromTimeZero[length + m]);
        smoothResponse(i);
        timesOfArrival[i] = FindTimeOfArrival(periodSamples(), length);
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

void SweepDeconvolution::smoothResponse(unsigned int channel)
{
    // y = IDFT over 2L points of DFT(response) x cos^2(pi f / (2 f1)) up to f1, 0 above; the
    // averaged period holds the time signal and then y, the convolution output the spectrum.
    const uint64_t N = 2 * static_cast<uint64_t>(measurement.GetSweepLength());
    smoothingTransform.Prepare(N, "SweepDeconvolution");
    updateSmoothingWeights(N);
    const unsigned long length = impulseResponses.GetNumSamples();
    const float* response = impulseResponses.GetReadPointer(channel);
    double* time = periodSamples();
    const unsigned long n = static_cast<unsigned long>(std::min<uint64_t>(length, N));
    for (unsigned long i = 0; i < n; ++i)
        time[i] = static_cast<double>(response[i]);
    std::fill(time + n, time + N, 0.0);

    // The spectrum scaled by 1/N, then weighted.
    auto* spectrum = reinterpret_cast<kel::Complex<double>*>(outputSamples());
    vdspRealForwardD(smoothingTransform.Get(), time, outputSamples(), 1.0);
    const double scale = 1.0 / static_cast<double>(N);
    const double* weight = smoothingWeights.Data();
    for (uint64_t k = 0; k <= N / 2; ++k)
    {
        spectrum[k].real = spectrum[k].real * scale * weight[k];
        spectrum[k].imag = spectrum[k].imag * scale * weight[k];
    }
    vdspRealInverseOverwritingD(smoothingTransform.Get(), outputSamples(), time);
}

void SweepDeconvolution::updateSmoothingWeights(uint64_t N)
{
    const SweepGenerator& generator = measurement.generator;
    const double f1 = generator.GetSweep().f1;
    const double rate = generator.GetSamplerate();
    if (smoothingWeights.Size() == N / 2 + 1 && f1 == weightsF1 && rate == weightsRate)
        return;
    smoothingWeights.Resize(N / 2 + 1);
    const double binWidth = rate / static_cast<double>(N);
    const double pi = 3.14159265358979323846;
    for (uint64_t k = 0; k <= N / 2; ++k)
    {
        const double f = static_cast<double>(k) * binWidth;
        double weight = 0.0;
        if (f <= f1)
        {
            const double w = std::cos(pi * f / (2.0 * f1));
            weight = w * w;
        }
        smoothingWeights[k] = weight;
    }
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
