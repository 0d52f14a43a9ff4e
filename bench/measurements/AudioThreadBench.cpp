#include "BlockTimes.h"
#include "MeasurementBenchSupport.h"

#include "measurements/VornSweepMeasurement.h"

#include "dsp/KelAudioBuffer.h"
#include "osc/KelOscBundle.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <thread>

// The audio thread's blocks, every one recorded with its thread CPU time (what the block costs,
// whatever a loaded machine does to its wall time) and its wall time together; per kind of block
// the median, the 99th percentile and the worst (BlockTimes).
namespace
{
using namespace measurement_bench;

// The audio blocks of a measurement (order 16, blocks of 512): the one that starts it, the
// steady ones and the one that ends the recording (and wakes the worker).
void AudioBlocks(benchmark::State& state)
{
    auto m = RecordedMeasurement(16);
    kel::AudioBuffer<float> out(1, blockSize);
    kel::AudioBuffer<float> in(1, blockSize);
    BlockTimes start, steady, end;
    for (auto _ : state)
    {
        m->StartMeasurement();
        bool first = true;
        while (m->IsStartPending() || m->IsMeasuring())
        {
            const BlockTime t = TimeBlock([&] { m->Perform(out, in); });
            if (first)
                start.Add(t);
            else if (!m->IsMeasuring())
                end.Add(t);
            else
                steady.Add(t);
            first = false;
        }
        WaitIdle(*m);
    }
    // A quarter of the period of a block of 512 at 48 kHz.
    const double quarter = 0.25 * blockSize / 48000.0;
    start.Report(state, "startBlock", quarter);
    steady.Report(state, "steadyBlock", quarter);
    end.Report(state, "endBlock", quarter);
    state.counters["leftOut"] = static_cast<double>(start.NumLeftOut() + steady.NumLeftOut() + end.NumLeftOut());
}

/** The blocks of the recalls to the order measured, by kind. */
struct RecallBlocks
{
    /** The block that applies the recall. */
    BlockTimes recall;
    /** The blocks that wait for the sweep and the buffers made on the worker, apart those that
        wake it. */
    BlockTimes wait;
    BlockTimes wake;
    /** The block that takes them over and starts the recording. */
    BlockTimes takeOver;
    /** The recording blocks after it. */
    BlockTimes recording;

    long LeftOut() const
    {
        return recall.NumLeftOut() + wait.NumLeftOut() + wake.NumLeftOut() + takeOver.NumLeftOut()
               + recording.NumLeftOut();
    }
};

/** The measurement played by a host's audio thread: blocks of 64 at 48 kHz, one per period. */
class HostAudio
{
public:
    static constexpr unsigned int block = 64;
    static constexpr unsigned int recordingBlocks = 96;

    explicit HostAudio(unsigned int order) : m(RecordedMeasurement(order, block)) { m->SetHostAudioRunning(true); }

    /**
        A recall of the order with its frequencies queued as a preset recall queues it, then a
        start after the block that applies it; the blocks until the measurement plays and up to
        recordingBlocks more, then a stop (and the end of a deconvolution that a short recording
        started). Each block counted into blocks when given.
    */
    void Recall(unsigned int order, float f0, float f1, RecallBlocks* blocks)
    {
        kel::OscBundle recall;
        recall.AddNewMessage("/sweep/f0", f0);
        recall.AddNewMessage("/sweep/f1", f1);
        recall.AddNewMessage("/sweep/order", static_cast<int>(order));
        recall.AddNewMessage("/options/basename", "recalled");
        m->ProcessOsc(recall, kel::MessageFlag(0), true);

        const BlockTime recallBlock = run();
        m->StartMeasurement();
        BlockTime t;
        do
        {
            t = run();
            if (blocks != nullptr && !m->IsMeasuring())
                (t.wakeUps > 0 ? blocks->wake : blocks->wait).Add(t);
        } while (!m->IsMeasuring());
        if (blocks != nullptr)
        {
            blocks->recall.Add(recallBlock);
            blocks->takeOver.Add(t);
        }
        // Recording blocks only: not the one that ends a short recording (and wakes the worker).
        for (unsigned int i = 0; i < recordingBlocks && m->IsMeasuring(); ++i)
        {
            t = run();
            if (blocks != nullptr && m->IsMeasuring())
                blocks->recording.Add(t);
        }
        m->InterruptMeasurement();
        run();
        WaitIdle(*m);
    }

private:
    /** One block, timed, then the rest of its period asleep. */
    BlockTime run()
    {
        const BlockTime t = TimeBlock([&] { m->Perform(out, in); });
        if (t.wallSeconds < period)
            std::this_thread::sleep_for(std::chrono::duration<double>(period - t.wallSeconds));
        return t;
    }

    std::unique_ptr<Vorn::SweepMeasurement> m;
    kel::AudioBuffer<float> out{1, block};
    kel::AudioBuffer<float> in{1, block};
    const double period = block / 48000.0;
};

// Recalls of a changed sweep (its order and its frequencies) while the host's audio runs, each
// followed by a start: every iteration recalls the order measured (f0 50 Hz, f1 20 kHz, as the
// calibration sweeps) from the order below and from the order above in turn (f0 40 Hz, f1
// 21 kHz; at order 23 from below only), so that each makes a sweep and buffers of its size on the
// worker and takes them over at a block boundary. Only the recalls to the order measured count:
// the block that applies the recall, those that wait (wake: those among them that wake the
// worker), the take-over block and the recording blocks after it. <kind>OverLimit: the blocks above a quarter of the period (333 us);
// takeOverOfPeriod and recallOfPeriod: the worst CPU time against the period.
void OrderRecall(benchmark::State& state)
{
    const auto order = static_cast<unsigned int>(state.range(0));
    HostAudio host(order);
    RecallBlocks blocks;
    long recalls = 0;
    for (auto _ : state)
    {
        const unsigned int from = recalls % 2 == 0 || order == Vorn::SweepMeasurement::maxSequenceOrder ? order - 1 : order + 1;
        host.Recall(from, 40.0f, 21000.0f, nullptr);
        host.Recall(order, 50.0f, 20000.0f, &blocks);
        ++recalls;
    }
    const double period = HostAudio::block / 48000.0;
    blocks.recall.Report(state, "recall", 0.25 * period);
    blocks.wait.Report(state, "wait", 0.25 * period);
    blocks.wake.Report(state, "wake", 0.25 * period);
    blocks.takeOver.Report(state, "takeOver", 0.25 * period);
    blocks.recording.Report(state, "recording", 0.25 * period);
    state.counters["recallOfPeriod"] = blocks.recall.CpuQuantile(1.0) / period;
    state.counters["takeOverOfPeriod"] = blocks.takeOver.CpuQuantile(1.0) / period;
    state.counters["leftOut"] = static_cast<double>(blocks.LeftOut());
    state.counters["recalls"] = static_cast<double>(recalls);
}

/** The recalls per order: KEL_BENCH_RECALLS when set to a positive count, else 16 (with 100 or
    more, the 99th percentile of the recall and take-over blocks is no longer their worst). */
int RecallsPerOrder()
{
    const char* const given = std::getenv("KEL_BENCH_RECALLS");
    const int count = given != nullptr ? std::atoi(given) : 0;
    return count > 0 ? count : 16;
}
} // namespace

BENCHMARK(AudioBlocks)->Unit(benchmark::kMillisecond)->Iterations(16);
BENCHMARK(OrderRecall)->ArgName("order")->DenseRange(12, 23)->Unit(benchmark::kMillisecond)->Iterations(RecallsPerOrder())->UseRealTime();
