// Signal objects and the audio state.

#include "MaxSimState.h"

using namespace maxsim;

extern "C" {

// Stores an object's signal inlet count, with negative counts taken as 0, and answers audio
// queries from the current host state. Without a state the queries return 0, and freeing skips the
// step of leaving the chain.
void z_dsp_setup(t_pxobject* x, long nsignals)
{
    if (x == nullptr)
        return;
    x->z_in = nsignals > 0 ? nsignals : 0;
}

void z_dsp_free(t_pxobject* x)
{
    HostState* state = CurrentState();
    if (state != nullptr && x != nullptr)
        state->LeaveChain(&x->z_ob);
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
