#pragma once

// What the fuzz targets share: stopping on a violated property, matching error texts by their
// beginnings (the texts go on with the refused input, capped and escaped), and a fresh home
// folder for readers that resolve or create files there.

#include <cstdio>
#include <cstdlib>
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
