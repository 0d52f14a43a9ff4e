// The peak resident memory of a whole calibration of one loudspeaker per sweep order, each in a
// process of its own: the stand-in host running the object as scripts/run does, its peak read
// from the kernel when it ends. Beside it, what the order costs over an order-12 process, in
// doubles per sweep sample.

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace
{
/** The peak resident set of one run of the object at the order, in KiB (ru_maxrss). */
long peakOfOneRun(unsigned int order)
{
    static const std::string home = [] {
        char folder[] = "/tmp/kel-peak-memory-XXXXXX";
        if (mkdtemp(folder) == nullptr)
            throw std::runtime_error("no temporary folder");
        return std::string(folder);
    }();
    const std::string box = "vorn5.vavozuzov.ovize~ @speakers 1 @initwith \"/sweep/order " + std::to_string(order) + "\"";
    std::vector<std::string> arguments{MAXSIM,   CALIBRATION_MODULE, box,     "--sr",    "48000", "--vs",
                                       "64",     "--delays",         "457.25", "--noise", "-60",   "--quiet",
                                       "--time-limit", "3600",       "/start"};
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables{"HOME=" + home, "XDG_DATA_HOME=" + home + "/.local/share"};
    std::vector<char*> envp;
    for (std::string& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, MAXSIM, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("maxsim did not start");
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("maxsim did not end well");
    return usage.ru_maxrss;
}

void PeakMemory(benchmark::State& state)
{
    const auto order = static_cast<unsigned int>(state.range(0));
    static const long order12 = peakOfOneRun(12);
    long peak = 0;
    for (auto _ : state)
        peak = peakOfOneRun(order);
    state.counters["peakMiB"] = static_cast<double>(peak) / 1024.0;
    state.counters["overOrder12MiB"] = static_cast<double>(peak - order12) / 1024.0;
    state.counters["doublesPerSweepSample"] =
        static_cast<double>(peak - order12) * 1024.0 / static_cast<double>(sizeof(double)) / static_cast<double>(1ul << order);
}
} // namespace

BENCHMARK(PeakMemory)->ArgName("order")->DenseRange(16, 23)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
