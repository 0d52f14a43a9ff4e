#pragma once

#include "measurements/VornApiInfos.h"
#include "measurements/VornSweepMeasurement.h"

#include "dsp/KelFFTFiltering.h"

#include "osc/KelOscBundle.h"
#include "osc/KelOscMessage.h"
#include "osc/KelOscObserver.h"
#include "text/KelStringArray.h"
#include "utils/KelMaxConsoleNotifier.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace measurement_test
{

/** The whole linear convolution of the recorded period (its cycles averaged) with the inverse
    sweep, computed apart: 3L + P - 1 samples, time zero at index 2L. */
inline std::vector<double> WholeConvolution(const Vorn::SweepMeasurement& m)
{
    const uint64_t L = m.GetSweepLength();
    const uint64_t P = m.GetPause();
    const uint64_t C = m.GetNumCycles();
    const uint64_t B = m.GetRecordingBlockSize();
    const uint64_t c = 3 * L + P - 1;
    std::vector<double> period(c, 0.0);
    for (uint64_t k = 0; k < C; ++k)
    {
        const float* samples = m.GetRecorder().GetReadPointer(0, B + k * (L + P));
        for (uint64_t s = 0; s < L + P; ++s)
            period[s] += static_cast<double>(samples[s]);
    }
    if (C > 1)
        for (uint64_t s = 0; s < L + P; ++s)
            period[s] *= 1.0 / static_cast<double>(C);
    const kel::Vector<double>& inverse = m.GetGenerator().GetInverseSamples();
    kel::FFTFiltering<double> whole(512);
    whole.SetFilter(inverse.Data(), static_cast<unsigned int>(2 * L), static_cast<unsigned int>(c));
    std::vector<double> out(c);
    whole.Process(out.data(), period.data(), static_cast<unsigned int>(c));
    return out;
}
/** The library's start-up, once per process, as the object runs it when the host loads it: what
    it makes ahead (the process-wide addresses) is not counted against the blocks. */
inline void StartLibraryAsTheObjectDoes()
{
    static const bool started = Vorn::ApiInfos::InitializeLibrary();
    (void)started;
}

inline void AddArgument(kel::OscMessage& message, const char* text)
{
    message.Add(kel::String(text));
}

template <typename T>
void AddArgument(kel::OscMessage& message, T value)
{
    message.Add(value);
}

/** A message with its arguments: C texts as strings, the other values as OscMessage::Add takes them. */
template <typename... Args>
kel::OscMessage Message(const char* address, Args... arguments)
{
    kel::OscMessage message{kel::OscAddressPattern(address)};
    (AddArgument(message, arguments), ...);
    return message;
}

/** Polls the condition every millisecond; true once it holds, false after the time-out. */
inline bool WaitUntil(const std::function<bool()>& condition, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

/** Keeps the times of arrival of every deconvolution it hears of (any thread). */
class DeconvolutionProbe : public Vorn::SweepMeasurement::Listener
{
public:
    void DeconvolutionIsFinished(const Vorn::SweepMeasurement&, const kel::Vector<unsigned long long>& toa) override
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            calls.emplace_back(toa.begin(), toa.end());
        }
        if (onCall)
            onCall();
    }

    std::vector<std::vector<unsigned long long>> Calls() const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
    size_t NumCalls() const { return Calls().size(); }

    /** Runs inside every call, on the deconvolution thread. */
    std::function<void()> onCall;

private:
    mutable std::mutex mutex;
    std::vector<std::vector<unsigned long long>> calls;
};

/** Holds the deconvolution thread inside the probe's listener call until Release: the work
    stays running while the test looks at the measurement. */
class HeldListener
{
public:
    explicit HeldListener(DeconvolutionProbe& probe)
    {
        probe.onCall = [this] {
            inListener = true;
            std::unique_lock<std::mutex> lock(gate);
            opened.wait(lock, [this] { return open; });
        };
    }

    /** Released: a test that fails early does not leave the thread held. */
    ~HeldListener() { Release(); }

    HeldListener(const HeldListener&) = delete;
    HeldListener& operator=(const HeldListener&) = delete;

    /** True once the thread is held in the listener (false after 60 s). */
    bool WaitUntilHeld() { return WaitUntil([this] { return inListener.load(); }, 60.0); }

    /** Lets the held call and every later one through. */
    void Release()
    {
        {
            const std::lock_guard<std::mutex> lock(gate);
            open = true;
        }
        opened.notify_all();
    }

private:
    std::mutex gate;
    std::condition_variable opened;
    bool open = false;
    std::atomic<bool> inListener{false};
};

/** Keeps the console lines it is sent, as "kind: text" (0 message, 2 error). */
class ConsoleProbe : public kel::MaxConsoleNotifier::Listener
{
public:
    void Post(const kel::MaxConsoleNotifier&, const kel::MaxConsoleNotifier::Notification& kind,
              const kel::String& text) override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(std::to_string(static_cast<int>(kind)) + ": " + text.GetChars());
    }

    std::vector<std::string> Lines() const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return lines;
    }
    void Clear()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        lines.clear();
    }

private:
    mutable std::mutex mutex;
    std::vector<std::string> lines;
};

/** Keeps the text of every message an OSC interface sends out (bundles flattened). */
class ObserverProbe : public kel::OscObserver
{
public:
    void MessageSent(kel::OscInterface&, const kel::OscMessage& message) override
    {
        const std::string text = message.ToString().GetChars();
        {
            const std::lock_guard<std::mutex> lock(mutex);
            texts.push_back(text);
        }
        if (onMessage)
            onMessage(text);
    }

    /** Runs on every message sent, on the thread that sends it, after it is kept. */
    std::function<void(const std::string&)> onMessage;

    void BundleSent(kel::OscInterface&, const kel::OscBundle& bundle) override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        const kel::StringArray lines = bundle.ToStringArray();
        for (unsigned long i = 0; i < lines.Size(); ++i)
            texts.push_back(lines[i].GetChars());
        ++bundles;
    }

    std::vector<std::string> Texts() const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return texts;
    }
    int Bundles() const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return bundles;
    }
    void Clear()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        texts.clear();
        bundles = 0;
    }

private:
    mutable std::mutex mutex;
    std::vector<std::string> texts;
    int bundles = 0;
};
} // namespace measurement_test
