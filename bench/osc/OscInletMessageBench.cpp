// One packet at the inlet holding count loads of a file tree: its cost must stay that of the
// loads the bounds of one message let through, however many it asks for. The error tree (A loads
// B ten times, B loads C ten times, C holds 100 unsupported messages) stops within its first load
// at the console-line bound; the honest tree (C sets the gain 990 times: 99,100 nested messages a
// load) stops within its second load at the nested-message bound.

#include "common/KelConsoleLog.h"
#include "osc/KelOscAddressPattern.h"
#include "osc/KelOscBundle.h"
#include "osc/KelOscInterface.h"
#include "osc/KelOscMessage.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace
{
class Quiet : public kel::OscInterface
{
public:
    bool ProcessMessage(const kel::OscMessage& m, const kel::MessageFlag& flag) override
    {
        return ProcessCommonMessage(m, flag) || m.PatternMatches("/gain");
    }
};

std::string repeated(const std::string& line, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += line;
    return text;
}

/** A, which loads B ten times, which loads C (its lines given) ten times, in folder; A's path. */
std::string writeTree(const std::string& folder, const std::string& cLines)
{
    const auto write = [&](const std::string& name, const std::string& text) {
        const std::string path = folder + "/" + name;
        std::ofstream(path) << text;
        return path;
    };
    const std::string c = write("c.txt", cLines);
    const std::string b = write("b.txt", repeated("/preset/load \"" + c + "\"\n", 10));
    return write("a.txt", repeated("/preset/load \"" + b + "\"\n", 10));
}

void packetOfLoads(benchmark::State& state, const std::string& cLines)
{
    const int count = static_cast<int>(state.range(0));
    char folderName[] = "/tmp/kel-inlet-bench-XXXXXX";
    if (mkdtemp(folderName) == nullptr)
    {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string folder(folderName);
    kel::OscMessage load{kel::OscAddressPattern("/preset/load")};
    load.Add(kel::String(writeTree(folder, cLines).c_str()));
    kel::OscBundle packet;
    for (int i = 0; i < count; ++i)
        packet.Add(load);
    const int32_t savedLog = kel::ConsoleLog::type;
    kel::ConsoleLog::type = 3;
    Quiet owner;
    for (auto _ : state)
        benchmark::DoNotOptimize(owner.ProcessMessageOrBundle(packet, 0));
    kel::ConsoleLog::type = savedLog;
    std::filesystem::remove_all(folder);
}

void BM_PacketOfLoadsOfAnErrorTree(benchmark::State& state)
{
    packetOfLoads(state, repeated("/foo 1\n", 100));
}
BENCHMARK(BM_PacketOfLoadsOfAnErrorTree)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_PacketOfLoadsOfAnHonestTree(benchmark::State& state)
{
    packetOfLoads(state, repeated("/gain 1\n", 990));
}
BENCHMARK(BM_PacketOfLoadsOfAnHonestTree)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
} // namespace
