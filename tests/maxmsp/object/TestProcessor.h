#pragma once

#include "containers/KelVector.h"
#include "dsp/KelAudioProcessorWithOscInAudioInterrupt.h"
#include "osc/KelOscAddress.h"
#include "utils/KelThread.h"

#include <atomic>

namespace maxmsp_test
{
/**
    The processor of the test object "maxmsp.test~": one input (a microphone) and N outputs
    (loudspeakers). On "/measure" it plays a unit impulse on each output in turn and times its
    arrival at the input (the first sample above 0.5), all on the audio thread; a worker thread
    then hands the arrival times (samples) to the listeners, as a measurement's background
    thread would. "/report" makes the worker report the current times after the next block.

    Test messages: "/post TEXT", "/longpost BYTES" (a console message of that many bytes),
    "/fail" and "/warn" (the handler raises an error or a warning), "/latency N" (the latency
    changes on the thread that handles the message; its reading on the main thread is slow).
    Only the current loudspeaker's output is ever non-zero.
*/
class TestProcessor : public kel::AudioProcessorWithOscInAudioInterrupt
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** On the worker thread. */
        virtual void ResultsReady(const kel::Vector<double>& arrivals) = 0;
    };

    /** refuse: the constructor raises "the test processor refuses to be built". */
    TestProcessor(unsigned int numOutputs, bool refuse);
    ~TestProcessor() override;

    void AddListener(Listener* listener);
    /** Under the results lock: no report runs while a listener is removed. */
    void RemoveListener(Listener* listener);
    /** Stops the worker and waits for it. */
    void StopWorker();

    void Process(kel::AudioBufferBase<float>& out, const kel::AudioBufferBase<float>& in) override;
    bool ProcessMessage(const kel::OscMessage& message, const kel::MessageFlag& flag) override;

protected:
    /** On the host's main thread the value read is held for a moment before it is returned, as
        a busy machine may hold it: a change made on another thread meanwhile comes between the
        reading and its use. */
    unsigned int getLatencyInSamples() const override;

private:
    class Worker : public kel::Thread
    {
    public:
        explicit Worker(TestProcessor& owner) : kel::Thread("maxmsp.test worker"), owner(owner) {}
        ~Worker() override;
        void Run() override;

    private:
        TestProcessor& owner;
    };

    void report();

    const kel::OscAddress measureAddress{"/measure"};
    const kel::OscAddress reportAddress{"/report"};
    const kel::OscAddress postAddress{"/post"};
    const kel::OscAddress longPostAddress{"/longpost"};
    const kel::OscAddress failAddress{"/fail"};
    const kel::OscAddress warnAddress{"/warn"};
    const kel::OscAddress latencyAddress{"/latency"};

    /** Written on the thread that runs the blocks and messages. */
    kel::Vector<double> arrivals;
    /** The copy the worker reports, under resultsLock. */
    kel::Vector<double> published;
    bool publishDue = false;
    int current = -1;
    bool pulseDue = false;
    long long samplesSincePulse = 0;
    std::atomic<unsigned int> latency{0};
    std::atomic<bool> reportDue{false};
    kel::CriticalSection resultsLock;
    kel::Vector<Listener*> listeners;
    Worker worker;
};
} // namespace maxmsp_test
