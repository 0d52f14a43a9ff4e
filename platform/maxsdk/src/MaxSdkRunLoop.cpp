// The sources of the host's main run loop.

#include "MaxSdk.h"
#include "MaxSimState.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace maxsim
{
namespace
{
std::mutex& sourcesMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<RunLoopSource>& sources()
{
    static std::vector<RunLoopSource> list;
    return list;
}
} // namespace

std::vector<RunLoopSource> RunLoopSources()
{
    std::lock_guard<std::mutex> lock(sourcesMutex());
    return sources();
}
} // namespace maxsim

using maxsim::RunLoopSource;

extern "C" {
void maxsim_runloop_addsource(method_runloopsource fn, void* context)
{
    if (fn == nullptr)
        return;
    std::lock_guard<std::mutex> lock(maxsim::sourcesMutex());
    auto& list = maxsim::sources();
    const RunLoopSource source{fn, context};
    if (std::find(list.begin(), list.end(), source) == list.end())
        list.push_back(source);
}

void maxsim_runloop_removesource(method_runloopsource fn, void* context)
{
    std::lock_guard<std::mutex> lock(maxsim::sourcesMutex());
    auto& list = maxsim::sources();
    list.erase(std::remove(list.begin(), list.end(), RunLoopSource{fn, context}), list.end());
}
}
