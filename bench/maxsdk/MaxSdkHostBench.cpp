// Blocks per second of the stand-in host running the probe object with 8 outputs at 64 samples:
// alone, with the simulated room at whole-sample delays, and at fractional delays with noise.

#include "MaxSimHost.h"
#include "MaxSimRoom.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
constexpr long kBlocksPerIteration = 1000;

void hostBlocks(benchmark::State& state)
{
    const int mode = static_cast<int>(state.range(0));
    maxsim::Host host;
    host.LoadModule(MAXSDK_PROBE_MODULE);
    t_object* box = host.CreateBox("maxsim.probe~ @channels 8");
    if (mode == 0)
    {
        host.ConnectSource(box, 0, std::make_shared<maxsim::BufferSource>(std::vector<std::vector<double>>{{1.0}}));
        for (int o = 0; o < 8; ++o)
            host.SetOutletConnected(box, o, true);
    }
    else
    {
        std::vector<maxsim::Room::Speaker> speakers(8);
        for (size_t s = 0; s < speakers.size(); ++s)
            speakers[s].direct = {100.0 + 37.0 * static_cast<double>(s) + (mode == 2 ? 0.37 : 0.0), 0.5};
        host.ConnectRoom(box, std::make_shared<maxsim::Room>(speakers, mode == 2 ? -60.0 : -1000.0, 1));
    }
    host.StartDsp(44100.0, 64);
    for (auto _ : state)
        host.RunBlocks(kBlocksPerIteration);
    host.StopDsp();
    state.counters["blocks_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kBlocksPerIteration), benchmark::Counter::kIsRate);
    state.SetLabel(mode == 0 ? "no room" : mode == 1 ? "room, whole-sample delays" : "room, fractional delays, noise");
}
} // namespace

BENCHMARK(hostBlocks)->Arg(0)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);
