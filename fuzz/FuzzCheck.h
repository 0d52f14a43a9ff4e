#pragma once

// What the fuzz targets share: stopping on a violated property, matching error texts by their
// beginnings (the texts go on with the refused input, capped and escaped), a fresh home folder
// for readers that resolve or create files there, and the large mode of the text readers with
// its check of cost.

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

namespace fuzz_check
{
/** Reports the violated property of the reader and stops (libFuzzer keeps the input). */
[[noreturn]] inline void Violated(const char* reader, const std::string& what)
{
    std::fprintf(stderr, "%s property violated: %s\n", reader, what.c_str());
    std::abort();
}

inline bool StartsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

inline bool StartsWithAny(const std::string& text, std::initializer_list<const char*> prefixes)
{
    for (const char* prefix : prefixes)
        if (StartsWith(text, prefix))
            return true;
    return false;
}

/** The beginnings of the errors of the OSC text-line reader and of the address parser. */
inline bool IsTextLineError(const std::string& text)
{
    return StartsWithAny(text, {"invalid OSC message ", "OSC format error: "});
}

/** The larger of the two sizes the large mode reads every input at (KEL_FUZZ_LARGE_BYTES), 0
    without it. */
inline size_t LargeBytes()
{
    static const size_t bytes = [] {
        const char* text = std::getenv("KEL_FUZZ_LARGE_BYTES");
        return text != nullptr ? static_cast<size_t>(std::strtoull(text, nullptr, 10)) : size_t{0};
    }();
    return bytes;
}

/** The input repeated end to end to at least the given number of bytes (once when it is empty). */
inline std::string Repeated(std::string_view input, size_t bytes)
{
    std::string text(input);
    if (input.empty())
        return text;
    text.reserve(bytes + input.size());
    while (text.size() < bytes)
        text.append(input);
    return text;
}

/** What a call of f costs: the calling thread's CPU time in seconds, but no more than the wall
    time that passed (a thread clock that jumps ahead measures the clock, not the call). */
template <typename F>
double CostOf(F&& f)
{
    timespec cpuStart{}, wallStart{}, cpuEnd{}, wallEnd{};
    clock_gettime(CLOCK_MONOTONIC, &wallStart);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuStart);
    f();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuEnd);
    clock_gettime(CLOCK_MONOTONIC, &wallEnd);
    const auto seconds = [](const timespec& from, const timespec& to) {
        return static_cast<double>(to.tv_sec - from.tv_sec) + 1e-9 * static_cast<double>(to.tv_nsec - from.tv_nsec);
    };
    return std::min(seconds(cpuStart, cpuEnd), seconds(wallStart, wallEnd));
}

/**
    The cost check of the large mode (scripts/fuzz --large), which judges growth, not time: a
    busy machine slows both sizes alike, a reader whose cost grows faster than its input does not.
    The input is read repeated to a quarter of LargeBytes() and to four times that, and the run
    fails when four times the bytes cost more than maximumGrowth times the CPU time (and more than
    slackSeconds beyond it, so that reads of microseconds are not judged by their noise). One read
    of each size decides when it is within bounds; otherwise two more of each are made, side by
    side, and their medians of three decide.
*/
struct GrowthCheck
{
    static constexpr double maximumGrowth = 8.0;
    static constexpr double slackSeconds = 0.01;

    static bool Within(double smallCost, double largeCost) noexcept
    {
        return largeCost <= maximumGrowth * smallCost + slackSeconds;
    }

    /** check(text) at both sizes, as above; answers the first answer of check. */
    template <typename Check>
    static int Run(const char* reader, std::string_view input, Check&& check)
    {
        const std::string small = Repeated(input, LargeBytes() / 4);
        std::string large;
        large.reserve(4 * small.size());
        for (int i = 0; i < 4; ++i)
            large += small;

        int answer = 0;
        double smallCosts[3];
        double largeCosts[3];
        smallCosts[0] = CostOf([&] { answer = check(small); });
        largeCosts[0] = CostOf([&] { check(large); });
        if (Within(smallCosts[0], largeCosts[0]))
            return answer;
        for (int i = 1; i < 3; ++i)
        {
            smallCosts[i] = CostOf([&] { check(small); });
            largeCosts[i] = CostOf([&] { check(large); });
        }
        std::sort(smallCosts, smallCosts + 3);
        std::sort(largeCosts, largeCosts + 3);
        if (!Within(smallCosts[1], largeCosts[1]))
        {
            char what[200];
            std::snprintf(what, sizeof what,
                          "4x the bytes (%zu against %zu) cost %.1fx the CPU time (%.3f s against %.3f s, "
                          "medians of 3)",
                          large.size(), small.size(), largeCosts[1] / smallCosts[1], largeCosts[1], smallCosts[1]);
            Violated(reader, what);
        }
        return answer;
    }
};

/**
    Checks one input: check(text) with the input as a reader takes it, or in the large mode the
    GrowthCheck of check on the input repeated (a long line of words, many lines or long quoted
    runs, whatever the input holds).
*/
template <typename Check>
int CheckInput(const char* reader, std::string_view input, Check&& check)
{
    if (LargeBytes() == 0 || input.empty())
        return check(std::string(input));
    return GrowthCheck::Run(reader, input, check);
}

/** Points HOME and XDG_DATA_HOME at a new folder of its own (in TMPDIR, else /tmp) and returns it. */
inline std::string MakeFreshHome()
{
    const char* temporary = std::getenv("TMPDIR");
    std::string folder = std::string(temporary != nullptr && *temporary != 0 ? temporary : "/tmp") + "/kel-fuzz-XXXXXX";
    if (mkdtemp(&folder[0]) == nullptr)
    {
        std::perror("mkdtemp");
        std::abort();
    }
    const std::string home(folder);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    return home;
}
} // namespace fuzz_check
