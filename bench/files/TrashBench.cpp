// Moving a file to the Trash when the Trash already holds n entries of its name (x, x.2, ...
// x.n): the cost of finding a free name must barely grow with n.

#include "files/KelFile.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace
{
/** A folder of its own under the system's temporary folder, for the files and the Trash. */
std::string freshFolder()
{
    char folder[] = "/tmp/kel-trash-bench-XXXXXX";
    return mkdtemp(folder) != nullptr ? std::string(folder) : std::string();
}

void writeFile(const std::string& path)
{
    std::ofstream(path) << "x";
}

void BM_TrashEntryAmongEntriesOfItsName(benchmark::State& state)
{
    const std::string folder = freshFolder();
    if (folder.empty())
    {
        state.SkipWithError("no temporary folder");
        return;
    }
    setenv("XDG_DATA_HOME", (folder + "/share").c_str(), 1);
    const std::string path = folder + "/take.txt";
    const kel::File file(path.c_str());
    const long entries = state.range(0);
    for (long i = 0; i < entries; ++i)
    {
        writeFile(path);
        file.macMoveToTrash();
    }
    // The next entry is x.(n + 1), taken away again after each move.
    const std::string next = "take.txt." + std::to_string(entries + 1);
    const std::string trashed = folder + "/share/Trash/files/" + next;
    const std::string record = folder + "/share/Trash/info/" + next + ".trashinfo";
    for (auto _ : state)
    {
        state.PauseTiming();
        writeFile(path);
        state.ResumeTiming();
        benchmark::DoNotOptimize(file.macMoveToTrash());
        state.PauseTiming();
        unlink(trashed.c_str());
        unlink(record.c_str());
        state.ResumeTiming();
    }
    unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_TrashEntryAmongEntriesOfItsName)->Arg(10)->Arg(2000)->Unit(benchmark::kMicrosecond);
} // namespace
