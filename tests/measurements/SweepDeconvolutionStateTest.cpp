// What the deconvolution keeps from one measurement to the next and how it hands its work over:
// the worker thread and the waits for its work, the smoothing's weights, the convolution's
// storage, and the path the convolution takes (one block or several). The interleavings of the
// worker and the threads around it are made to happen in every build by gates on their lock,
// condition and semaphore calls.

#include "LiveHeap.h"
#include "LockCalls.h"
#include "MeasurementProbes.h"
#include "SemaphoreCalls.h"
#include "ShortMeasurement.h"

#include "measurements/VornSweepMeasurement.h"

#include "dsp/KelFFTFiltering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using measurement_test::HeldListener;
using measurement_test::ShortMeasurement;
using measurement_test::WaitUntil;
using measurement_test::WholeConvolution;

//==============================================================================
// The worker and the waits for its work.

TEST(SweepMeasurementWorker, AWaiterHeldBetweenItsLookAndItsSleepIsWokenByTheWorksEnd)
{
    // The work runs (held in its listener) when a waiter looks at it; the waiter is then held
    // after its look and before its sleep while the work ends. The end must wait for the waiter
    // to sleep (it takes the waiter's mutex) instead of notifying before: that wake-up would be
    // lost and the wait would never end.
    ShortMeasurement s;
    HeldListener listener(s.probe);
    s.m->StartMeasurement();
    ASSERT_TRUE(s.RecordUntilFinished());
    ASSERT_TRUE(listener.WaitUntilHeld());
    const Vorn::SweepDeconvolution& deconvolution = s.m->GetDeconvolver();
    std::atomic<bool> waited{false};
    kel_test::HeldConditionWait::Outcome outcome = kel_test::HeldConditionWait::Outcome::notHeld;
    std::thread waiter([&] {
        const kel_test::HeldConditionWait held([&] { listener.Release(); });
        deconvolution.WaitForWork();
        outcome = held.GetOutcome();
        waited = true;
    });
    if (!WaitUntil([&] { return waited.load(); }, 30.0))
    {
        ADD_FAILURE() << "the wait for the work's end did not end";
        // It missed the end and sleeps on: the end of more work wakes it.
        s.m->Deconvolve();
        if (!WaitUntil([&] { return waited.load(); }, 60.0))
        {
            std::fprintf(stderr, "the waiter is not woken by more work either\n");
            std::abort();
        }
    }
    waiter.join();
    EXPECT_TRUE(outcome == kel_test::HeldConditionWait::Outcome::mutexWanted)
        << "the work's end did not wait for the waiter's mutex"
        << (outcome == kel_test::HeldConditionWait::Outcome::notified ? ": it notified the waiter before its sleep" : "");
    EXPECT_TRUE(s.WaitIdle());
}

TEST(SweepMeasurementWorker, WorkLeftDueByAWorkerThatEndedIsDoneByANewOne)
{
    // A worker whose wait fails ends. A start that comes after its work's end, while the thread
    // has not gone yet (held in its last notification, that of its work's end), leaves its wake-up
    // to that worker, which never takes it: the work stays due with no worker. The next start
    // makes a new worker, and the measurement after it is deconvolved.
    ShortMeasurement s;
    ASSERT_TRUE(s.Send("/options/mode", "test"));
    ASSERT_TRUE(s.Send("/options/loop", false));
    ASSERT_TRUE(s.Send("/options/deconvolution", false));
    ASSERT_TRUE(WaitUntil([] { return kel_test::ThreadsInSemaphoreWait() == 1; }, 60.0));
    const Vorn::SweepDeconvolution& deconvolution = s.m->GetDeconvolver();
    {
        kel_test::FailingSemaphoreCalls failing(kel_test::SemaphoreCall::wait, 1, EINVAL);
        kel_test::HeldNotification ending("Vorn::SweepDec", [&] { return failing.NumFailed() > 0; });
        s.m->Deconvolve();
        ASSERT_TRUE(ending.WaitUntilHeld(60.0));
        EXPECT_FALSE(deconvolution.IsWorking());
        s.m->Deconvolve();
        EXPECT_TRUE(deconvolution.IsWorking());
        ending.Release();
    }
    // Due, with no worker.
    ASSERT_TRUE(WaitUntil([&] { return !deconvolution.IsWorking(); }, 60.0));
    EXPECT_EQ(s.console.Lines(), std::vector<std::string>{"2: error occurred during the deconvolution of the "
                                                           "measurement. Reason: Cannot wait on a semaphore "
                                                           "(Invalid argument)"});
    ASSERT_TRUE(s.Send("/options/mode", "measurement"));
    ASSERT_TRUE(s.Send("/options/deconvolution", true));
    ASSERT_TRUE(s.MeasureOnce());
    EXPECT_EQ(s.probe.NumCalls(), 1u);
}

//==============================================================================
// What the deconvolution keeps between measurements.

TEST(SweepDeconvolutionState, TheArrivalAfterAnotherOrderIsAFreshMeasurementsAtThatOrder)
{
    // The smoothing's weights are kept while 2L, f1 and the rate stay: after another order, the
    // arrival is the one a measurement that never had another order reads.
    const std::vector<std::vector<unsigned int>> sequences = {{10, 12}, {12, 10}, {9, 11, 9}, {12, 13}};
    for (const std::vector<unsigned int>& orders : sequences)
    {
        SCOPED_TRACE(testing::PrintToString(orders));
        ShortMeasurement changed(64, orders[0]);
        for (const unsigned int order : orders)
        {
            ASSERT_TRUE(changed.Send("/sweep/order", static_cast<int>(order)));
            ASSERT_TRUE(changed.MeasureOnce());
        }
        ShortMeasurement fresh(64, orders.back());
        ASSERT_TRUE(fresh.MeasureOnce());
        ASSERT_EQ(changed.probe.NumCalls(), orders.size());
        EXPECT_EQ(changed.probe.Calls().back(), fresh.probe.Calls().at(0));
    }
}

TEST(SweepDeconvolutionState, AfterALowerOrderItHoldsWhatItHoldsWhenItNeverDeconvolvedTheHigherOne)
{
    // The convolver's block and spectra, the smoothing's weights, the averaged period and the
    // inverse follow the order down. Two measurements record at order 16 (two cycles, averaged)
    // and then deconvolve at order 12; the first deconvolves at 16 too. Afterwards the first
    // holds no more on the heap than the second. (The recording's buffer and the sweep keep the
    // larger order's size in both.)
    const auto heldAfter = [](bool deconvolvedAt16) {
        const size_t before = kel_test::LiveHeapBytes();
        ShortMeasurement s(4096, 16);
        EXPECT_TRUE(s.Send("/sweep/cycles", 2));
        EXPECT_TRUE(s.Send("/options/deconvolution", deconvolvedAt16));
        EXPECT_TRUE(s.MeasureOnce());
        EXPECT_TRUE(s.Send("/options/deconvolution", true));
        EXPECT_TRUE(s.Send("/sweep/order", 12));
        EXPECT_TRUE(s.MeasureOnce());
        EXPECT_EQ(s.probe.NumCalls(), deconvolvedAt16 ? 2u : 1u);
        const size_t after = kel_test::LiveHeapBytes();
        return after > before ? after - before : 0;
    };
    (void)heldAfter(true); // what the first measurement of the process makes once
    const size_t recordedOnly = heldAfter(false);
    const size_t deconvolved = heldAfter(true);
    EXPECT_LE(deconvolved, recordedOnly + 256 * 1024) << "without the deconvolution at 16: " << recordedOnly;
}

//==============================================================================
// The convolution's path.

TEST(SweepDeconvolutionState, TheSamplesKeptAreTheWholeConvolutionsOnBothSidesOfTheOneBlockEdge)
{
    // A period of L + P samples that fits in one of the convolver's blocks leaves the samples the
    // deconvolution uses (the response, and those past its window to the convolution's end for
    // the arrival's judgement) in the convolver's work area; one that does not is gathered from
    // several blocks. Either way the response is the whole linear convolution's, bit for bit, the
    // judgement sees the samples past the window (a louder sound there is its loudest), and no
    // block is read past its end: pauses that put L + P just under, at and just over the
    // convolver's hop, with the window at its full length (P >= L).
    for (const unsigned int order : {9u, 10u, 11u})
    {
        const uint64_t L = uint64_t(1) << order;
        // The pauses where the period stops fitting in one block.
        std::vector<uint64_t> pauses;
        for (uint64_t P = L; P < 16 * L && pauses.empty(); ++P)
        {
            uint64_t N = 0;
            uint64_t hop = 0;
            kel::FFTFiltering<double>::ChooseSizes(2 * L, 3 * L + P - 1, N, hop);
            if (L + P > hop)
                pauses = {P - 2, P - 1, P, P + 1};
        }
        ASSERT_FALSE(pauses.empty());
        for (const uint64_t P : pauses)
        {
            if (P < L)
                continue;
            SCOPED_TRACE("order " + std::to_string(order) + ", pause " + std::to_string(P));
            ShortMeasurement s(64, order);
            s.loop.SetPaths(0, {{64.0 + 10.0, 0.2}, {64.0 + static_cast<double>(L) + 40.0, 1.0}});
            ASSERT_TRUE(s.Send("/sweep/pause", static_cast<int>(P)));
            ASSERT_TRUE(s.MeasureOnce());
            ASSERT_EQ(s.probe.NumCalls(), 1u);
            EXPECT_TRUE(s.console.Lines().empty()) << testing::PrintToString(s.console.Lines());
            const std::vector<double> whole = WholeConvolution(*s.m);
            const kel::AudioBuffer<float>& response = s.m->GetDeconvolver().GetImpulseResponses();
            ASSERT_EQ(response.GetNumSamples(), L);
            std::vector<float> expected;
            for (unsigned long i = 0; i < response.GetNumSamples(); ++i)
                expected.push_back(static_cast<float>(whole.at(2 * L + i)));
            EXPECT_EQ(std::vector<float>(response.GetReadPointer(0), response.GetReadPointer(0) + L), expected);
            const auto largest = std::max_element(whole.begin() + static_cast<long>(2 * L), whole.end(),
                                                  [](double a, double b) { return std::fabs(a) < std::fabs(b); });
            const Vorn::ArrivalJudge::Extension& extension = s.m->GetDeconvolver().GetArrivalExtensions()[0];
            EXPECT_NEAR(static_cast<double>(extension.loudest),
                        static_cast<double>(largest - whole.begin() - static_cast<long>(2 * L)), 2.0);
            // Read again under the louder sound's threshold, the direct sound's edge crosses it a
            // sample later at most.
            EXPECT_NEAR(static_cast<double>(extension.arrival), static_cast<double>(s.probe.Calls()[0][0]), 1.0);
        }
    }
}
