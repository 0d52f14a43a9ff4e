#pragma once

#include "MeasurementProbes.h"
#include "SimulatedLoop.h"

#include "measurements/VornSweepMeasurement.h"

#include <cstdint>
#include <memory>

namespace measurement_test
{
/** A measurement with a short sweep (order 10: L = P = 1024) at 44100 Hz, blocks of 64. */
struct ShortMeasurement
{
    explicit ShortMeasurement(unsigned int blockSize = 64, unsigned int order = 10)
        : m((measurement_test::StartLibraryAsTheObjectDoes(), std::make_unique<Vorn::SweepMeasurement>(1, 250))),
          loop(1, blockSize)
    {
        m->Configure(44100.0, blockSize, true);
        m->SetSequenceOrder(order);
        m->AddListener(&probe);
        m->AddMaxConsoleListener(&console);
        loop.ConnectAll(*m);
        loop.SetPath(0, blockSize + 10, 0.5);
    }

    ~ShortMeasurement()
    {
        if (m != nullptr)
            m->RemoveListener(&probe);
    }

    /** Blocks until the recording is over (true) or maxBlocks ran. */
    bool RecordUntilFinished(uint64_t maxBlocks = 4000)
    {
        return loop.RunUntil(*m, [&] { return !m->IsMeasuring() && !m->IsStartPending(); }, maxBlocks);
    }

    bool WaitIdle() { return WaitUntil([&] { return !m->IsBusy(); }, 60.0); }

    /** Starts, records and waits for the deconvolution to end. */
    bool MeasureOnce()
    {
        m->StartMeasurement();
        return RecordUntilFinished() && WaitIdle();
    }

    /** Handles the message at once, as with the host's audio stopped. */
    template <typename... Args>
    bool Send(const char* address, Args... arguments)
    {
        return m->ProcessMessage(Message(address, arguments...), kel::MessageFlag());
    }

    DeconvolutionProbe probe;
    ConsoleProbe console;
    std::unique_ptr<Vorn::SweepMeasurement> m;
    SimulatedLoop loop;
};
} // namespace measurement_test
