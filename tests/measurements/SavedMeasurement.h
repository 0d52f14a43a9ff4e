#pragma once

#include "MeasurementProbes.h"
#include "SimulatedLoop.h"
#include "TestSupport.h"

#include "measurements/VornSweepMeasurement.h"

#include "files/KelFile.h"
#include "osc/KelOscMessage.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// A measurement that saves its files, driven block by block, and what the tests of its files share.
namespace measurement_test
{
/** The measurement with its naming helpers reachable. */
class Measurement : public Vorn::SweepMeasurement
{
public:
    using SweepMeasurement::SweepMeasurement;
    using SweepMeasurement::findSuitableBasename;
    using SweepMeasurement::needsRenaming;
};

inline bool exists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

inline void touch(const std::string& path)
{
    ASSERT_TRUE(kel::File(path.c_str()).CreateDirectoryFor());
    ASSERT_TRUE(kel::File(path.c_str()).WriteString("x", false));
}

/** The files below a folder, as paths relative to it, sorted. */
inline std::vector<std::string> filesBelow(const std::string& folder)
{
    int status = -1;
    const std::string out = kel_test::RunProgram({"find", folder, "-mindepth", "1", "-printf", "%P\\n"}, &status);
    std::vector<std::string> files = kel_test::SplitLines(out);
    std::sort(files.begin(), files.end());
    return files;
}

/** Channels, rate and frames of an audio file as soxi reads them. */
inline std::string soxi(const std::string& path)
{
    int status = -1;
    const std::string channels = kel_test::RunProgram({"soxi", "-c", path}, &status);
    EXPECT_EQ(status, 0) << path;
    const std::string rate = kel_test::RunProgram({"soxi", "-r", path});
    const std::string frames = kel_test::RunProgram({"soxi", "-s", path});
    const std::string bits = kel_test::RunProgram({"soxi", "-b", path});
    const auto trimmed = [](std::string s) {
        while (!s.empty() && s.back() == '\n')
            s.pop_back();
        return s;
    };
    return trimmed(channels) + " ch " + trimmed(rate) + " Hz " + trimmed(frames) + " frames " + trimmed(bits) + " bits";
}

/** A measurement of order 10 (L = P = 1024) at 48 kHz in blocks of 64, writing into HOME/folder
    (or into the folder itself when it is absolute). */
struct SavedMeasurement
{
    SavedMeasurement(unsigned int numInputs, const char* folder)
        : m(std::make_unique<Measurement>(numInputs, 250)), loop(1, 64),
          folder(folder[0] == '/' ? std::string(folder)
                                  : kel::File::GetUserHomeDirectoryAsString().GetStdString() + "/" + folder)
    {
        m->Configure(48000.0, 64, true);
        m->SetSequenceOrder(10);
        m->AddMaxConsoleListener(&console);
        m->AddObserver(&observer);
        loop.ConnectAll(*m);
        loop.SetPath(0, 64 + 37, 0.5);
        EXPECT_TRUE(Send("/options/folder", folder));
    }

    ~SavedMeasurement() { m->RemoveObserver(&observer); }

    template <typename T>
    bool Send(const char* address, T value)
    {
        kel::OscMessage message{kel::OscAddressPattern(address)};
        message.Add(value);
        return m->ProcessMessage(message, kel::MessageFlag());
    }
    bool Send(const char* address, const char* text) { return Send(address, kel::String(text)); }

    /** One measurement, until the engine is idle again. */
    void Measure()
    {
        m->StartMeasurement();
        ASSERT_TRUE(loop.RunUntil(*m, [&] { return !m->IsMeasuring() && !m->IsStartPending(); }, 4000));
        ASSERT_TRUE(WaitUntil([&] { return !m->IsBusy(); }, 120.0));
        m->FlushSessionLog();
    }

    std::vector<std::string> LogLines() const
    {
        return kel_test::SplitLines(kel_test::ReadFileBytes(m->getSessionLogFile().GetFullPathName().GetStdString()));
    }

    ConsoleProbe console;
    ObserverProbe observer;
    std::unique_ptr<Measurement> m;
    SimulatedLoop loop;
    std::string folder;
};

inline void setEverySwitch(SavedMeasurement& s, bool on)
{
    for (const char* option : {"/options/saveir", "/options/saveraw", "/options/savesweep", "/options/savesweepinverse",
                               "/options/thdanalysis", "/options/matlabexport"})
        ASSERT_TRUE(s.Send(option, on));
}
} // namespace measurement_test
