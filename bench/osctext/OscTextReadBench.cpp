// Reading OSC text files (kel::OscHelper::CreateFromTextFile, the preset reader) against a plain
// std::getline and split on blanks of the same bytes, which keeps every line's words as ours keeps
// every message: a 100 MB line, 10 MB of short words on one line and a file of 1e6 short lines.
// Besides the times, "peak/file" is the most resident memory a read adds (the process's peak
// resident size, reset before each read, less its resident size then), over the file's size;
// run with --benchmark_repetitions=N --benchmark_enable_random_interleaving=true for medians of
// interleaved runs.

#include "files/KelFile.h"
#include "osc/KelOscBundle.h"
#include "osc/KelOscHelper.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{
/** The files, written once in a folder of their own that goes when the process ends. */
class Files
{
public:
    static const Files& Get()
    {
        static const Files files;
        return files;
    }

    std::string line100MB;
    std::string shortWords10MB;
    std::string lines1e6;
    std::size_t line100MBSize = 0;
    std::size_t shortWords10MBSize = 0;
    std::size_t lines1e6Size = 0;

private:
    Files()
    {
        const char* temporary = std::getenv("TMPDIR");
        folder = std::string(temporary != nullptr && *temporary != 0 ? temporary : "/tmp") + "/kel-bench-XXXXXX";
        if (mkdtemp(&folder[0]) == nullptr)
            std::abort();

        line100MB = folder + "/line.txt";
        line100MBSize = write(line100MB, "/text " + std::string(100u << 20, 'x') + "\n");

        std::string words = "/list";
        while (words.size() < (10u << 20))
            words += " a";
        shortWords10MB = folder + "/words.txt";
        shortWords10MBSize = write(shortWords10MB, words + "\n");

        const char* const kinds[] = {"/gain 0.5\n", "/label \"main\"\n", "/sweep/order 12\n", "/mute 1\n"};
        std::string lines;
        for (int i = 0; i < 1000000; ++i)
            lines += kinds[i & 3];
        this->lines1e6 = folder + "/lines.txt";
        lines1e6Size = write(this->lines1e6, lines);
    }

    ~Files()
    {
        for (const std::string* path : {&line100MB, &shortWords10MB, &lines1e6})
            std::remove(path->c_str());
        rmdir(folder.c_str());
    }

    static std::size_t write(const std::string& path, const std::string& bytes)
    {
        std::ofstream out(path, std::ios::binary);
        out << bytes;
        return bytes.size();
    }

    std::string folder;
};

/** Every line's words, as a plain reader keeps them. */
std::vector<std::vector<std::string>> readWithGetline(const std::string& path)
{
    std::vector<std::vector<std::string>> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
    {
        std::vector<std::string> words;
        std::size_t start = 0;
        while (start < line.size())
        {
            std::size_t blank = line.find(' ', start);
            if (blank == std::string::npos)
                blank = line.size();
            if (blank > start)
                words.emplace_back(line, start, blank - start);
            start = blank + 1;
        }
        lines.push_back(std::move(words));
    }
    return lines;
}

/** A field of /proc/self/status in bytes ("VmRSS", "VmHWM"). */
std::size_t statusBytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return static_cast<std::size_t>(std::strtoull(line.c_str() + key.size(), nullptr, 10)) * 1024;
    return 0;
}

/** Makes the peak resident size the present one (Linux: 5 into clear_refs). */
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

template <typename Read>
void run(benchmark::State& state, const std::string& path, std::size_t fileSize, Read&& read)
{
    // Warm: the file in the page cache, the allocator's pools made.
    read(path);
    std::size_t added = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        resetPeak();
        const std::size_t before = statusBytes("VmRSS");
        state.ResumeTiming();
        read(path);
        state.PauseTiming();
        added = std::max(added, statusBytes("VmHWM") - std::min(before, statusBytes("VmHWM")));
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fileSize));
    state.counters["peak/file"] = static_cast<double>(added) / static_cast<double>(fileSize);
}

void kelRead(const std::string& path)
{
    const kel::OscBundle bundle = kel::OscHelper::CreateFromTextFile(kel::File(kel::String(path.c_str())));
    benchmark::DoNotOptimize(bundle.GetNumElements());
}

void getlineRead(const std::string& path)
{
    const auto lines = readWithGetline(path);
    benchmark::DoNotOptimize(lines.size());
}

void BM_Line100MB_Kel(benchmark::State& state)
{
    run(state, Files::Get().line100MB, Files::Get().line100MBSize, kelRead);
}
void BM_Line100MB_Getline(benchmark::State& state)
{
    run(state, Files::Get().line100MB, Files::Get().line100MBSize, getlineRead);
}
void BM_ShortWords10MB_Kel(benchmark::State& state)
{
    run(state, Files::Get().shortWords10MB, Files::Get().shortWords10MBSize, kelRead);
}
void BM_ShortWords10MB_Getline(benchmark::State& state)
{
    run(state, Files::Get().shortWords10MB, Files::Get().shortWords10MBSize, getlineRead);
}
void BM_Lines1e6_Kel(benchmark::State& state)
{
    run(state, Files::Get().lines1e6, Files::Get().lines1e6Size, kelRead);
}
void BM_Lines1e6_Getline(benchmark::State& state)
{
    run(state, Files::Get().lines1e6, Files::Get().lines1e6Size, getlineRead);
}

BENCHMARK(BM_Line100MB_Kel)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Line100MB_Getline)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ShortWords10MB_Kel)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ShortWords10MB_Getline)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Lines1e6_Kel)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Lines1e6_Getline)->Unit(benchmark::kMillisecond)->MinTime(1.0);
} // namespace
