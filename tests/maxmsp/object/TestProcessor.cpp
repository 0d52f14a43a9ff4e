/*
 * Measures the delay from each output to the one input and passes the results from the audio
 * thread to a worker. Messages set the state that Process acts on: it sends a pulse, counts
 * samples until the input exceeds 0.5 and moves to the next output. Finished times are copied from
 * arrivals to published under resultsLock, then reportDue tells the worker to call the listeners.
 * Process only tries the lock, so a slow listener delays a report but never the audio.
 */
#include "TestProcessor.h"

#include "common/KelExceptions.h"
#include "common/KelLocation.h"
#include "utils/KelScopedLock.h"

#include "MaxStartup.h"

#include <chrono>
#include <thread>

namespace maxmsp_test
{
TestProcessor::TestProcessor(unsigned int numOutputs, bool refuse)
    : kel::AudioProcessorWithOscInAudioInterrupt(1, numOutputs), worker(*this)
{
    // Raised before the thread starts. The destructor of this class does not run after a throw
    // here, but those of the members already built do, including the worker's.
    if (refuse)
        KEL_THROW(kel::String("the test processor refuses to be built"), "MaxMspTestProcessor", 1);
    // Both vectors get their final size here, so Process can index them by output and copy between
    // them without allocating.
    arrivals.GetItems().assign(numOutputs, 0.0);
    published.GetItems().assign(numOutputs, 0.0);
    worker.StartThread();
}

TestProcessor::~TestProcessor()
{
    // The worker uses the listeners and the published copy, so it has to end before any member is
    // destroyed.
    StopWorker();
}

void TestProcessor::AddListener(Listener* listener)
{
    const kel::ScopedLock lock(resultsLock);
    // Null and repeated listeners are ignored, so a listener is called once per report.
    if (listener != nullptr && !listeners.Contains(listener))
        listeners.PushBack(listener);
}

void TestProcessor::RemoveListener(Listener* listener)
{
    // report holds this lock during the callbacks, so after the return no callback to this
    // listener is still running.
    const kel::ScopedLock lock(resultsLock);
    const long long index = listeners.IndexOf(listener);
    if (index >= 0)
        listeners.RemoveAt(index);
}

void TestProcessor::StopWorker()
{
    worker.StopThread(-1);
}

unsigned int TestProcessor::getLatencyInSamples() const
{
    const unsigned int value = latency;
    if (maxmsp::IsMainThread())
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    return value;
}

void TestProcessor::Process(kel::AudioBufferBase<float>& out, const kel::AudioBufferBase<float>& in)
{
    // The worker reads the published copy; it is refreshed when the worker is not using it.
    if (publishDue && resultsLock.TryLock())
    {
        for (unsigned long i = 0; i < arrivals.Size(); ++i)
            published[i] = arrivals[i];
        publishDue = false;
        reportDue = true;
        resultsLock.Unlock();
    }
    out.Zero();
    const unsigned long n = out.GetNumSamples();
    // current is -1 before the first "/measure" and equals the number of outputs after the last
    // arrival; both mean idle, with silent outputs.
    if (current < 0 || current >= static_cast<int>(GetNumOutputs()) || n == 0)
        return;
    if (pulseDue)
    {
        if (float* speaker = out.GetWritePointer(static_cast<unsigned int>(current)))
            speaker[0] = 1.0f;
        pulseDue = false;
        samplesSincePulse = 0;
    }
    const float* microphone = in.GetNumChannels() > 0 ? in.GetReadPointer(0) : nullptr;
    for (unsigned long i = 0; microphone != nullptr && i < n; ++i)
        if (microphone[i] > 0.5f)
        {
            // With blocks of 64, a pulse at sample 0 of one block and an arrival at index 36 of
            // the next give 64 + 36 = 100 samples.
            arrivals[static_cast<unsigned long>(current)] = static_cast<double>(samplesSincePulse + static_cast<long long>(i));
            ++current;
            if (current < static_cast<int>(GetNumOutputs()))
                pulseDue = true;
            else
                publishDue = true;
            // The rest of the block is skipped, so the next output's pulse starts at sample 0 of a
            // later block.
            return;
        }
    samplesSincePulse += static_cast<long long>(n);
}

bool TestProcessor::ProcessMessage(const kel::OscMessage& message, const kel::MessageFlag& flag)
{
    if (processCommonAndDspMessage(message, flag))
        return true;
    if (message.PatternMatches(measureAddress) && message.GetNumArguments() == 0)
    {
        // Clearing first means that a "/report" during a measurement gives 0 for outputs not yet
        // heard.
        for (double& arrival : arrivals)
            arrival = 0.0;
        current = 0;
        pulseDue = true;
        return true;
    }
    if (message.PatternMatches(reportAddress) && message.GetNumArguments() == 0)
    {
        publishDue = true;
        return true;
    }
    if (message.PatternMatches(postAddress) && message.CheckArgumentsFormat("s", true))
    {
        SendMessage(message.GetArgument(0).GetStringValue());
        return true;
    }
    if (message.PatternMatches(longPostAddress) && message.CheckArgumentsFormat("i", true))
    {
        kel::String text;
        // The letters repeat after z, so 28 gives the alphabet followed by "ab"; zero or a
        // negative count gives an empty text.
        for (int i = 0; i < message.GetArgument(0).GetIntValue(); ++i)
            text.Append(static_cast<char>('a' + i % 26));
        SendMessage(text);
        return true;
    }
    if (message.PatternMatches(failAddress))
        KEL_THROW(kel::String("asked to fail"), "MaxMspTestProcessor", 2);
    if (message.PatternMatches(warnAddress))
        throw kel::exceptions::ExceptionalWarning("asked to warn", KEL_LOCATION("MaxMspTestProcessor", 3));
    if (message.PatternMatches(latencyAddress) && message.CheckArgumentsFormat("i", true))
    {
        // Stored before the listeners are told, so one that reads the latency in its callback gets
        // the new value.
        latency = static_cast<unsigned int>(message.GetArgument(0).GetIntValue());
        notifyLatencyListeners();
        return true;
    }
    return false;
}

void TestProcessor::report()
{
    const kel::ScopedLock lock(resultsLock);
    for (Listener* listener : listeners)
        listener->ResultsReady(published);
}

TestProcessor::Worker::~Worker()
{
    StopThread(-1);
}

void TestProcessor::Worker::Run()
{
    while (!ThreadShouldExit())
    {
        // exchange reads and clears the flag in one step, so a request made during report is kept
        // for the next turn. Requests that pile up before this line give a single report with the
        // latest copy.
        if (owner.reportDue.exchange(false))
            owner.report();
        WaitForWakeUp(1);
    }
}
} // namespace maxmsp_test
