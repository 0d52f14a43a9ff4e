#include "measurements/VornSpeakersDelayCalibration.h"

#include "AllocationCount.h"
#include "CalibrationLoop.h"

#include "dsp/KelAudioBuffer.h"

#include <benchmark/benchmark.h>

#include <chrono>

// The calibration's audio block while a loudspeaker is measured (the sweep playing and the
// microphone recorded), for N loudspeakers and a block size, against the block's period; and a
// whole run of 8 loudspeakers at order 16 in the simulated loop against its audio duration.
namespace
{
constexpr double rate = 44100.0;

/** Starts the measurement of loudspeaker N / 2 (all outputs are zeroed, one plays). */
void startRun(Vorn::SpeakersDelayCalibration& calibration, kel::AudioBufferBase<float>& out,
              const kel::AudioBufferBase<float>& in)
{
    calibration.InterruptMeasurement();
    calibration.Process(out, in); // serves the interruption
    calibration.Start();
    kel::Vector<unsigned long long> arrival;
    arrival.PushBack(0);
    for (unsigned int i = 0; i < calibration.GetNumSpeakers() / 2; ++i)
        calibration.DeconvolutionIsFinished(calibration.GetMeasurement(), arrival);
    calibration.Process(out, in); // starts the sweep
}
} // namespace

static void Process(benchmark::State& state)
{
    const auto numSpeakers = static_cast<unsigned int>(state.range(0));
    const auto blockSize = static_cast<unsigned int>(state.range(1));
    Vorn::SpeakersDelayCalibration calibration(numSpeakers);
    calibration.Configure(rate, blockSize, true);
    std::vector<short> counts(1 + numSpeakers, 1);
    calibration.SetInletsAndOutletsStatus(counts.data(), false);

    kel::AudioBuffer<float> in(1, blockSize);
    kel::AudioBuffer<float> out(numSpeakers, blockSize);
    for (unsigned int s = 0; s < blockSize; ++s)
        in.GetWritePointer(0)[s] = 0.001f * static_cast<float>(s % 7);

    // A measurement records S samples; the run is restarted (untimed) before it ends.
    const unsigned long sequenceLength = calibration.GetMeasurement().GetSequenceLength();
    startRun(calibration, out, in);
    if (!calibration.GetMeasurement().IsMeasuring())
        state.SkipWithError("the measurement did not start");
    unsigned long played = blockSize;
    long allocations = 0;
    for (auto _ : state)
    {
        if (played + 2 * blockSize >= sequenceLength)
        {
            state.PauseTiming();
            startRun(calibration, out, in);
            played = blockSize;
            state.ResumeTiming();
        }
        const long before = kel_test::AllocationsOfThisThread();
        calibration.Process(out, in);
        allocations += kel_test::AllocationsOfThisThread() - before;
        played += blockSize;
        benchmark::DoNotOptimize(out.GetWritePointer(0));
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["allocs_per_block"] = static_cast<double>(allocations) / iterations;
    // Audio seconds per second of processing: above 1 is faster than real time.
    state.counters["x_realtime"] = benchmark::Counter(iterations * blockSize / rate, benchmark::Counter::kIsRate);
    calibration.InterruptMeasurement();
}
BENCHMARK(Process)
    ->ArgNames({"speakers", "block"})
    ->ArgsProduct({{1, 8, 64, 250}, {32, 64, 512}})
    ->Unit(benchmark::kMicrosecond);

static void WholeRun(benchmark::State& state)
{
    const auto numSpeakers = static_cast<unsigned int>(state.range(0));
    const unsigned int blockSize = 512;
    calibration_test::CalibrationLoop rig(numSpeakers, 16, rate, blockSize);
    rig.PlaceSpeakers(1, false);
    double audioSeconds = 0.0;
    double wallSeconds = 0.0;
    for (auto _ : state)
    {
        const auto wallStart = std::chrono::steady_clock::now();
        const uint64_t start = rig.loop.GetTime();
        rig.calibration.Start();
        if (!rig.RunUntil([&] { return rig.calibration.GetCurrentSpeaker() == static_cast<int>(numSpeakers); }))
            state.SkipWithError("the run did not end");
        rig.WaitForThreadEnd();
        audioSeconds += static_cast<double>(rig.loop.GetTime() - start) / rate;
        wallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    }
    state.counters["audio_s_per_run"] = audioSeconds / static_cast<double>(state.iterations());
    state.counters["x_realtime"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
    // Without the simulated room's own work (the microphone signal made sample by sample).
    state.counters["x_realtime_without_room"] = audioSeconds / (wallSeconds - rig.RoomSeconds());
    state.counters["blocks_ms_per_run"] = 1000.0 * rig.tap.processingSeconds / static_cast<double>(state.iterations());
}
BENCHMARK(WholeRun)->ArgName("speakers")->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
