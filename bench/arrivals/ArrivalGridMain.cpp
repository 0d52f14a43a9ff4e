// The calibration's arrival warnings against the truth on a grid of simulated loudspeakers:
//   bench_arrivals [--configurations N] [--speakers K] [--seed S] [--threads T] [--csv FILE]
// Each configuration (rate, vector, order, noise) is a whole calibration of K loudspeakers in
// the simulated room of the tests; the configurations run on T threads at once. Prints the
// confusion table (warned or not x more than 10 samples off, within 2, between) and exits 1
// when an off loudspeaker is not warned or one within 2 samples is.

#include "ArrivalGrid.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
unsigned long argument(int argc, char** argv, const char* name, unsigned long fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return std::strtoul(argv[i + 1], nullptr, 10);
    return fallback;
}

const char* textArgument(int argc, char** argv, const char* name)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return argv[i + 1];
    return nullptr;
}
} // namespace

int main(int argc, char** argv)
{
    // The measurement writes its session log under the home folder: a fresh one.
    char home[] = "/tmp/bench_arrivals_XXXXXX";
    if (mkdtemp(home) == nullptr)
        return 2;
    setenv("HOME", home, 1);
    setenv("XDG_DATA_HOME", home, 1);

    const auto numConfigurations = static_cast<unsigned int>(argument(argc, argv, "--configurations", 400));
    const auto speakers = static_cast<unsigned int>(argument(argc, argv, "--speakers", 3));
    const uint64_t seed = argument(argc, argv, "--seed", 1);
    const auto numThreads = static_cast<unsigned int>(argument(argc, argv, "--threads", 4));
    const char* csv = textArgument(argc, argv, "--csv");

    std::map<double, double> leads;
    for (double rate : {44100.0, 48000.0, 96000.0})
        leads[rate] = arrival_grid::CleanReadingLead(rate);
    std::vector<arrival_grid::Configuration> grid = arrival_grid::MakeGrid(numConfigurations, speakers, seed);
    std::atomic<unsigned int> next{0};
    std::atomic<unsigned int> incomplete{0};
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (unsigned int t = 0; t < numThreads; ++t)
        threads.emplace_back([&]() {
            for (unsigned int i = next++; i < grid.size(); i = next++)
                if (!arrival_grid::Run(grid[i]))
                    ++incomplete;
        });
    for (std::thread& thread : threads)
        thread.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // rows: warned, not warned; columns: off, within, between; silent loudspeakers apart.
    unsigned int table[2][3] = {};
    unsigned int silent[2] = {};
    std::ofstream rows;
    if (csv != nullptr)
    {
        rows.open(csv);
        rows << "rate,vector,order,noise_db,speaker,delay,gain,reflections,measured,error,truth,warning\n";
    }
    for (const arrival_grid::Configuration& configuration : grid)
        for (size_t s = 0; s < configuration.speakers.size(); ++s)
        {
            const arrival_grid::Speaker& speaker = configuration.speakers[s];
            const double lead = leads[configuration.samplerate];
            const int truth = static_cast<int>(arrival_grid::Classify(speaker, lead));
            const int warned = speaker.warnings.empty() ? 1 : 0;
            ++table[warned][truth];
            if (speaker.IsSilent())
                ++silent[warned];
            if (csv != nullptr)
                rows << configuration.samplerate << ',' << configuration.blockSize << ',' << configuration.order << ','
                     << configuration.noiseDb << ',' << s + 1 << ',' << speaker.delay << ',' << speaker.gain << ','
                     << speaker.reflections.size() << ',' << speaker.measured << ',' << speaker.Error(lead) << ','
                     << truth << ",\"" << (speaker.warnings.empty() ? "" : speaker.warnings.front()) << "\"\n";
        }

    std::printf("%u configurations x %u loudspeakers (seed %llu) on %u threads: %.1f s, %u runs incomplete\n",
                numConfigurations, speakers, static_cast<unsigned long long>(seed), numThreads, seconds,
                incomplete.load());
    std::printf("reading of a clean arrival, samples early: %.0f (44.1 kHz), %.0f (48 kHz), %.0f (96 kHz)\n",
                leads[44100.0], leads[48000.0], leads[96000.0]);
    std::printf("%-12s %10s %10s %10s\n", "", "off >10", "within 2", "between");
    std::printf("%-12s %10u %10u %10u\n", "warned", table[0][0], table[0][1], table[0][2]);
    std::printf("%-12s %10u %10u %10u\n", "not warned", table[1][0], table[1][1], table[1][2]);
    std::printf("silent loudspeakers (counted as off): %u warned, %u not warned\n", silent[0], silent[1]);
    return table[1][0] == 0 && table[0][1] == 0 && incomplete.load() == 0 ? 0 : 1;
}
