#pragma once

// What the fuzz targets share: stopping on a violated property, matching error texts by their
// beginnings (the texts go on with the refused input, capped and escaped), a fresh home folder
// for readers that resolve or create files there, and the large mode of the text readers.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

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

/** The size the large mode repeats every input to (KEL_FUZZ_LARGE_BYTES), 0 without it. */
inline size_t LargeBytes()
{
    static const size_t bytes = [] {
        const char* text = std::getenv("KEL_FUZZ_LARGE_BYTES");
        return text != nullptr ? static_cast<size_t>(std::strtoull(text, nullptr, 10)) : size_t{0};
    }();
    return bytes;
}

/**
    The input as a text reader takes it. In the large mode (scripts/fuzz --large) the input is
    repeated end to end to at least LargeBytes(): a long line of words, many lines or long quoted
    runs, whatever the input holds. A reader whose cost grows faster than its input then runs past
    the per-input time limit, which fails the run.
*/
inline std::string Enlarged(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    const size_t large = LargeBytes();
    if (large == 0 || size == 0)
        return text;
    text.reserve(large + size);
    while (text.size() < large)
        text.append(reinterpret_cast<const char*>(data), size);
    return text;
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
