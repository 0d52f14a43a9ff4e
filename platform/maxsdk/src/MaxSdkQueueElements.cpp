// Queue elements: calls asked for from any thread and run by the host's main loop.

#include "MaxSdk.h"
#include "MaxSimState.h"

#include <algorithm>
#include <mutex>

namespace maxsim
{
namespace
{
using QueueFn = void (*)(void*);
} // namespace

size_t HostState::RunQueueElements()
{
    size_t ran = 0;
    // One element at a time: what runs may free other elements.
    for (size_t index = 0;; ++index)
    {
        void* object = nullptr;
        method fn = nullptr;
        {
            std::lock_guard<std::mutex> lock(qelemMutex);
            for (; index < qelems.size(); ++index)
                if (qelems[index]->set.exchange(false))
                    break;
            if (index >= qelems.size())
                return ran;
            object = qelems[index]->object;
            fn = qelems[index]->fn;
        }
        reinterpret_cast<QueueFn>(fn)(object);
        ++ran;
    }
}
} // namespace maxsim

using namespace maxsim;

extern "C" {

t_qelem qelem_new(void* x, method fn)
{
    HostState* state = CurrentState();
    if (state == nullptr || fn == nullptr)
        return nullptr;
    auto element = std::make_unique<QueueElement>();
    element->object = x;
    element->fn = fn;
    QueueElement* q = element.get();
    std::lock_guard<std::mutex> lock(state->qelemMutex);
    state->qelems.push_back(std::move(element));
    return q;
}

void qelem_set(t_qelem q)
{
    if (q != nullptr)
        static_cast<QueueElement*>(q)->set.store(true);
}

void qelem_unset(t_qelem q)
{
    if (q != nullptr)
        static_cast<QueueElement*>(q)->set.store(false);
}

void qelem_free(t_qelem q)
{
    HostState* state = CurrentState();
    if (state == nullptr || q == nullptr)
        return;
    std::lock_guard<std::mutex> lock(state->qelemMutex);
    state->qelems.erase(std::remove_if(state->qelems.begin(), state->qelems.end(),
                                       [q](const std::unique_ptr<QueueElement>& e) { return e.get() == q; }),
                        state->qelems.end());
}
}
