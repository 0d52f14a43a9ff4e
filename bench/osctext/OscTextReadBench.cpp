// Reading OSC text files (kel::OscHelper::CreateFromTextFile, the preset reader) against two
// plain readers of the same bytes: std::getline and a split on blanks, which keeps every line's
// words as ours keeps every message (_Getline), and the same with every word after the first read
// as a number by strtod where it is one (_GetlineStrtod), as ours reads its arguments. The files:
// a 100 MB line, 10 MB of short words on one line, 1e6 short lines that repeat four addresses, and
// a snapshot export as the library writes it (OscBundle::SaveAsTextFile): 1,000 snapshots of 1,000
// messages "/snapshot/i/message/j/gain 0.5 0.25 j", a new address on every line, read with the
// allocator's pages kept from the read before ("fresh:0") and given back before each read
// ("fresh:1", as a process's first read touches fresh pages: see run). Besides the
// times, "peak/file" is the most resident memory a read adds (the process's peak resident size,
// reset before each read, less its resident size then), over the file's size, and "faults/read"
// the minor page faults of a read (the fresh pages it touches, which the allocator did not keep
// from the read before); bench/ratios.py gives the ratios of ours to either reference (medians of
// interleaved launches).

#include "files/KelFile.h"
#include "files/KelOverwrite.h"
#include "osc/KelOscBundle.h"
#include "osc/KelOscHelper.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>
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
    std::string snapshotExport;
    std::size_t line100MBSize = 0;
    std::size_t shortWords10MBSize = 0;
    std::size_t lines1e6Size = 0;
    std::size_t snapshotExportSize = 0;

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

        snapshotExport = folder + "/snapshots.txt";
        snapshotExportSize = writeSnapshotExport(snapshotExport);
    }

    ~Files()
    {
        for (const std::string* path : {&line100MB, &shortWords10MB, &lines1e6, &snapshotExport})
            std::remove(path->c_str());
        rmdir(folder.c_str());
    }

    /** The export of 1,000 snapshots of 1,000 messages each, in the form the snapshot manager
        gives it, written by the library; its size. */
    static std::size_t writeSnapshotExport(const std::string& path)
    {
        constexpr int numSnapshots = 1000;
        constexpr int numMessages = 1000;
        kel::OscBundle bundle;
        bundle.Reserve(2 + numSnapshots * (2 + numMessages));
        kel::OscMessage number(kel::OscAddressPattern("/snapshot/number"));
        number.Add(static_cast<long long>(numSnapshots));
        bundle.Add(std::move(number));
        kel::OscMessage indices(kel::OscAddressPattern("/snapshot/indices"));
        for (int i = 1; i <= numSnapshots; ++i)
            indices.Add(i);
        bundle.Add(std::move(indices));
        for (int i = 1; i <= numSnapshots; ++i)
        {
            const std::string root = "/snapshot/" + std::to_string(i);
            kel::OscMessage name(kel::OscAddressPattern(kel::String(root + "/name")));
            name.Add(kel::String("snapshot " + std::to_string(i)));
            bundle.Add(std::move(name));
            kel::OscMessage count(kel::OscAddressPattern(kel::String(root + "/message/number")));
            count.Add(static_cast<long long>(numMessages));
            bundle.Add(std::move(count));
            for (int j = 1; j <= numMessages; ++j)
            {
                kel::OscMessage gain(
                    kel::OscAddressPattern(kel::String(root + "/message/" + std::to_string(j) + "/gain")));
                gain.Add(0.5f);
                gain.Add(0.25f);
                gain.Add(j);
                bundle.Add(std::move(gain));
            }
        }
        if (!bundle.SaveAsTextFile(kel::File(kel::String(path.c_str())), kel::Overwrite::No, kel::String("\n")))
            std::abort();
        std::ifstream written(path, std::ios::binary | std::ios::ate);
        return static_cast<std::size_t>(written.tellg());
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

/** A word read by strtod where the whole word is a number, else kept as text. */
struct Word
{
    double number = 0.0;
    std::string text;
};

/** Every line's words, the first kept as text, the others as numbers where they are ones. */
std::vector<std::vector<Word>> readWithGetlineAndStrtod(const std::string& path)
{
    std::vector<std::vector<Word>> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
    {
        std::vector<Word> words;
        std::size_t start = 0;
        while (start < line.size())
        {
            std::size_t blank = line.find(' ', start);
            if (blank == std::string::npos)
                blank = line.size();
            if (blank > start)
            {
                Word word;
                line[blank] = '\0'; // the word ends strtod's reading (the line's end already has one)
                char* end = nullptr;
                const char* const first = line.c_str() + start;
                word.number = words.empty() ? 0.0 : std::strtod(first, &end);
                if (end != line.c_str() + blank)
                    word.text.assign(first, blank - start);
                words.push_back(std::move(word));
            }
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

/** The minor page faults of the process so far: fresh pages, which cost much on these machines. */
long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

/**
    Reads the file again and again. With fresh ("/fresh:1"), the allocator gives its free
    pages back to the system before each read (malloc_trim), so that a read touches fresh pages as
    the first read of a process does, on both sides alike; otherwise the allocator keeps what it
    holds from the read before, which favours the side whose blocks stay below its largest mapped
    size (a block of 32 MB or more is mapped afresh for every read).
*/
template <typename Read>
void run(benchmark::State& state, const std::string& path, std::size_t fileSize, Read&& read, bool fresh = false)
{
    // Warm: the file in the page cache, the allocator's pools made.
    read(path);
    std::size_t added = 0;
    long faults = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        if (fresh)
            malloc_trim(0);
        resetPeak();
        const std::size_t before = statusBytes("VmRSS");
        const long faultsBefore = minorFaults();
        state.ResumeTiming();
        read(path);
        state.PauseTiming();
        faults += minorFaults() - faultsBefore;
        added = std::max(added, statusBytes("VmHWM") - std::min(before, statusBytes("VmHWM")));
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fileSize));
    state.counters["peak/file"] = static_cast<double>(added) / static_cast<double>(fileSize);
    state.counters["faults/read"] = static_cast<double>(faults) / static_cast<double>(state.iterations());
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

void getlineStrtodRead(const std::string& path)
{
    const auto lines = readWithGetlineAndStrtod(path);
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
void BM_Line100MB_GetlineStrtod(benchmark::State& state)
{
    run(state, Files::Get().line100MB, Files::Get().line100MBSize, getlineStrtodRead);
}
void BM_ShortWords10MB_Kel(benchmark::State& state)
{
    run(state, Files::Get().shortWords10MB, Files::Get().shortWords10MBSize, kelRead);
}
void BM_ShortWords10MB_Getline(benchmark::State& state)
{
    run(state, Files::Get().shortWords10MB, Files::Get().shortWords10MBSize, getlineRead);
}
void BM_ShortWords10MB_GetlineStrtod(benchmark::State& state)
{
    run(state, Files::Get().shortWords10MB, Files::Get().shortWords10MBSize, getlineStrtodRead);
}
void BM_Lines1e6_Kel(benchmark::State& state)
{
    run(state, Files::Get().lines1e6, Files::Get().lines1e6Size, kelRead);
}
void BM_Lines1e6_Getline(benchmark::State& state)
{
    run(state, Files::Get().lines1e6, Files::Get().lines1e6Size, getlineRead);
}
void BM_Lines1e6_GetlineStrtod(benchmark::State& state)
{
    run(state, Files::Get().lines1e6, Files::Get().lines1e6Size, getlineStrtodRead);
}
void BM_SnapshotExport_Kel(benchmark::State& state)
{
    run(state, Files::Get().snapshotExport, Files::Get().snapshotExportSize, kelRead, state.range(0) != 0);
}
void BM_SnapshotExport_Getline(benchmark::State& state)
{
    run(state, Files::Get().snapshotExport, Files::Get().snapshotExportSize, getlineRead, state.range(0) != 0);
}
void BM_SnapshotExport_GetlineStrtod(benchmark::State& state)
{
    run(state, Files::Get().snapshotExport, Files::Get().snapshotExportSize, getlineStrtodRead, state.range(0) != 0);
}

BENCHMARK(BM_Line100MB_Kel)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Line100MB_Getline)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Line100MB_GetlineStrtod)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ShortWords10MB_Kel)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ShortWords10MB_Getline)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ShortWords10MB_GetlineStrtod)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Lines1e6_Kel)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Lines1e6_Getline)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Lines1e6_GetlineStrtod)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SnapshotExport_Kel)->ArgName("fresh")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SnapshotExport_Getline)->ArgName("fresh")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SnapshotExport_GetlineStrtod)->ArgName("fresh")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);
} // namespace
