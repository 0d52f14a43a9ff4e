// The functions through which objects tell the host's audio that they work on what it handed over.

#include "MaxSdk.h"
#include "MaxSimState.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace maxsim
{
namespace
{
struct WorkFunction
{
    method_audiowork fn = nullptr;
    void* context = nullptr;
    bool operator==(const WorkFunction& other) const { return fn == other.fn && context == other.context; }
};

/** Held while a function is called: removal waits for a call under way. */
std::mutex& workMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<WorkFunction>& workFunctions()
{
    static std::vector<WorkFunction> list;
    return list;
}
} // namespace

bool IsAudioWorkReported()
{
    std::lock_guard<std::mutex> lock(workMutex());
    for (const WorkFunction& function : workFunctions())
        if (function.fn(function.context) != 0)
            return true;
    return false;
}
} // namespace maxsim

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
    list.erase(std::remove(list.begin(), list.end(), WorkFunction{fn, context}), list.end());
}
}
