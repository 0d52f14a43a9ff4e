// The functions through which objects tell the host's audio that they work on what it handed over,
// and those through which they describe how far their run has got.

#include "MaxSdk.h"
#include "MaxSimState.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace maxsim
{
namespace
{
// Keeps two process-wide lists of callbacks: one is polled to learn whether audio work is still
// going on, the other is asked for text about each run. Adding and removing take the mutex that is
// also held while the callbacks of that list run, so once a removal returns the function is not
// running and its context can be released. A callback must therefore not add to or remove from its
// own list, as the mutex is not recursive. Function and context together identify an entry, and
// adding the same pair twice keeps one.
struct WorkFunction
{
    method_audiowork fn = nullptr;
    void* context = nullptr;
    bool operator==(const WorkFunction& other) const { return fn == other.fn && context == other.context; }
};

/** Held while a function is called: removal waits for a call under way. */
std::mutex& workMutex()
{
    // A function-local static is built on first use, so registration works even from the
    // constructors of other statics.
    static std::mutex mutex;
    return mutex;
}

std::vector<WorkFunction>& workFunctions()
{
    static std::vector<WorkFunction> list;
    return list;
}

struct DescriptionFunction
{
    method_describerun fn = nullptr;
    void* context = nullptr;
    bool operator==(const DescriptionFunction& other) const { return fn == other.fn && context == other.context; }
};

/** Held while a description is made: removal waits for one under way. */
std::mutex& descriptionMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<DescriptionFunction>& descriptionFunctions()
{
    static std::vector<DescriptionFunction> list;
    return list;
}
} // namespace

bool IsAudioWorkReported()
{
    std::lock_guard<std::mutex> lock(workMutex());
    // The scan stops at the first function that answers non-zero; those after it are not called in
    // that pass.
    for (const WorkFunction& function : workFunctions())
        if (function.fn(function.context) != 0)
            return true;
    return false;
}

std::vector<std::pair<void*, std::string>> DescribeRuns()
{
    std::vector<std::pair<void*, std::string>> descriptions;
    std::lock_guard<std::mutex> lock(descriptionMutex());
    for (const DescriptionFunction& function : descriptionFunctions())
    {
        // The zeroed buffer turns a function that writes nothing into an empty description.
        char text[1024] = {};
        function.fn(function.context, text, static_cast<long>(sizeof(text)));
        // A function may fill the whole buffer, so the last byte is forced to zero and text ends
        // after at most 1023 characters.
        text[sizeof(text) - 1] = '\0';
        // The context goes along with the text so that the caller can tell whose run it describes.
        descriptions.emplace_back(function.context, text);
    }
    return descriptions;
}
} // namespace maxsim

using maxsim::DescriptionFunction;
using maxsim::WorkFunction;

extern "C" {
void maxsim_audio_addwork(method_audiowork fn, void* context)
{
    if (fn == nullptr)
        return;
    std::lock_guard<std::mutex> lock(maxsim::workMutex());
    auto& list = maxsim::workFunctions();
    const WorkFunction function{fn, context};
    if (std::find(list.begin(), list.end(), function) == list.end())
        list.push_back(function);
}

void maxsim_audio_removework(method_audiowork fn, void* context)
{
    std::lock_guard<std::mutex> lock(maxsim::workMutex());
    auto& list = maxsim::workFunctions();
    // A pair that was not registered leaves an empty range to erase, so removing it twice does no
    // harm.
    list.erase(std::remove(list.begin(), list.end(), WorkFunction{fn, context}), list.end());
}

void maxsim_run_adddescription(method_describerun fn, void* context)
{
    if (fn == nullptr)
        return;
    std::lock_guard<std::mutex> lock(maxsim::descriptionMutex());
    auto& list = maxsim::descriptionFunctions();
    const DescriptionFunction function{fn, context};
    if (std::find(list.begin(), list.end(), function) == list.end())
        list.push_back(function);
}

void maxsim_run_removedescription(method_describerun fn, void* context)
{
    std::lock_guard<std::mutex> lock(maxsim::descriptionMutex());
    auto& list = maxsim::descriptionFunctions();
    list.erase(std::remove(list.begin(), list.end(), DescriptionFunction{fn, context}), list.end());
}
}
