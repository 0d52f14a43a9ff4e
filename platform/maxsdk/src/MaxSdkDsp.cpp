// Signal objects and the audio state.

#include "MaxSimState.h"

using namespace maxsim;

extern "C" {

void z_dsp_setup(t_pxobject* x, long nsignals)
{
    if (x == nullptr)
        return;
    x->z_in = nsignals > 0 ? nsignals : 0;
}

void z_dsp_free(t_pxobject* x)
{
    HostState* state = CurrentState();
    if (state == nullptr || x == nullptr)
        return;
    for (auto& entry : state->chain)
    {
        if (entry->box != &x->z_ob)
            continue;
        // Pairs with the audio thread's publish-then-check: either it sees the entry inactive, or
        // we see it performing and wait for the perform routine to return.
        entry->active.store(false, std::memory_order_seq_cst);
        while (state->performing.load(std::memory_order_seq_cst) == entry.get())
            std::this_thread::yield();
    }
}

float sys_getsr(void)
{
    const HostState* state = CurrentState();
    return state != nullptr ? static_cast<float>(state->sampleRate) : 0.0f;
}

int sys_getblksize(void)
{
    const HostState* state = CurrentState();
    return state != nullptr ? static_cast<int>(state->vectorSize) : 0;
}

int sys_getdspstate(void)
{
    const HostState* state = CurrentState();
    return state != nullptr ? state->dspState.load() : 0;
}
}
