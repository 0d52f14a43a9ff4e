#pragma once

#include "measurements/VornSpeakersDelayCalibration.h"

#include "common/KelException.h"
#include "osc/KelOscMessage.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace Vorn
{
class SpeakersDelayCalibrationTestAccess
{
public:
    static const kel::CriticalSection& lock(const SpeakersDelayCalibration& c) { return c.calibrationLock; }
    static SweepMeasurement& measurement(SpeakersDelayCalibration& c) { return c.measurement; }
    /** A "/stop" that read the queue's count as given. */
    static void stop(SpeakersDelayCalibration& c, unsigned long long queuedBefore) { c.interruptMeasurement(queuedBefore); }
    static const kel::AudioBufferReference<float>& speakerOutput(const SpeakersDelayCalibration& c)
    {
        return c.speakerOutput;
    }
};
} // namespace Vorn

namespace calibration_test
{
using Access = Vorn::SpeakersDelayCalibrationTestAccess;

/** Records every CalibrationDone (any thread). */
class ResultsListener : public Vorn::SpeakersDelayCalibration::Listener
{
public:
    struct Results
    {
        std::vector<double> compensation;
        std::vector<double> measured;
    };

    void CalibrationDone(const kel::Vector<double>& compensation, const kel::Vector<double>& measured) override
    {
        const std::lock_guard<std::mutex> guard(mutex);
        results.push_back({compensation.GetItems(), measured.GetItems()});
    }

    std::vector<Results> Get() const
    {
        const std::lock_guard<std::mutex> guard(mutex);
        return results;
    }

    size_t Count() const
    {
        const std::lock_guard<std::mutex> guard(mutex);
        return results.size();
    }

private:
    mutable std::mutex mutex;
    std::vector<Results> results;
};

/** A message from its text form ("/sweep/order 12."). */
inline kel::OscMessage Message(const char* text)
{
    return kel::OscMessage::CreateFromText(kel::String(text));
}

/** The busy refusal, with its text and its location. */
template <typename Fn>
void ExpectBusy(Fn&& fn, const char* what)
{
    try
    {
        fn();
        ADD_FAILURE() << what << ": no exception";
    }
    catch (const kel::Exception& e)
    {
        EXPECT_EQ(std::string(e.what()), "vorn5.vavozuzov.ovize~ is currently busy") << what;
        EXPECT_EQ(e.GetLocation().GetFile().GetStdString(), "VornSpeakersDelayCalibration") << what;
    }
}

/** Marks the one signal inlet and every outlet as carrying a cord (or the inlet as free). */
inline void ConnectInlet(Vorn::SpeakersDelayCalibration& calibration, bool connected)
{
    std::vector<short> counts(1 + calibration.GetNumOutputs(), 1);
    counts[0] = connected ? 1 : 0;
    calibration.SetInletsAndOutletsStatus(counts.data(), false);
}
} // namespace calibration_test
