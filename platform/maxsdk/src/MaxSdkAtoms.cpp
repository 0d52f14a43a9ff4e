// Atoms and memory.

#include "MaxSimState.h"

#include <cstdlib>

namespace
{
// Reads and writes tagged atoms and hands out host memory. Getters convert between the two number
// types and fall back to zero, the empty symbol or null when the tag does not fit. Setters write
// the tag together with the matching union member, so the two stay in agreement. Both allocators
// first consult a failure counter in the current host state, and atom_alloc takes its room through
// one of them, so a planned failure reaches its callers as well. Blocks from either allocator go
// back through sysmem_freeptr.
bool sysmemFails()
{
    maxsim::HostState* state = maxsim::CurrentState();
    if (state == nullptr || state->faults.sysmemFailures <= 0)
        return false;
    // A refused request uses up one failure: with the counter at 2, two requests get null and the
    // third is served.
    --state->faults.sysmemFailures;
    return true;
}
} // namespace

extern "C" {

t_atom_long atom_getlong(const t_atom* a)
{
    if (a == nullptr)
        return 0;
    switch (a->a_type)
    {
    case A_LONG:
        return a->a_w.w_long;
    case A_FLOAT:
        // The cast cuts towards zero, so 2.9 reads as 2 and -2.9 as -2.
        return static_cast<t_atom_long>(a->a_w.w_float);
    default:
        return 0;
    }
}

t_atom_float atom_getfloat(const t_atom* a)
{
    if (a == nullptr)
        return 0.0;
    switch (a->a_type)
    {
    case A_LONG:
        return static_cast<t_atom_float>(a->a_w.w_long);
    case A_FLOAT:
        return a->a_w.w_float;
    default:
        return 0.0;
    }
}

t_symbol* atom_getsym(const t_atom* a)
{
    if (a == nullptr || a->a_type != A_SYM || a->a_w.w_sym == nullptr)
        return gensym("");
    return a->a_w.w_sym;
}

void* atom_getobj(const t_atom* a)
{
    if (a == nullptr || a->a_type != A_OBJ)
        return nullptr;
    return a->a_w.w_obj;
}

t_max_err atom_setlong(t_atom* a, t_atom_long value)
{
    if (a == nullptr)
        return MAX_ERR_INVALID_PTR;
    a->a_type = A_LONG;
    a->a_w.w_long = value;
    return MAX_ERR_NONE;
}

t_max_err atom_setfloat(t_atom* a, double value)
{
    if (a == nullptr)
        return MAX_ERR_INVALID_PTR;
    a->a_type = A_FLOAT;
    a->a_w.w_float = value;
    return MAX_ERR_NONE;
}

t_max_err atom_setsym(t_atom* a, const t_symbol* value)
{
    if (a == nullptr)
        return MAX_ERR_INVALID_PTR;
    a->a_type = A_SYM;
    a->a_w.w_sym = const_cast<t_symbol*>(value != nullptr ? value : gensym(""));
    return MAX_ERR_NONE;
}

t_max_err atom_setobj(t_atom* a, void* value)
{
    if (a == nullptr)
        return MAX_ERR_INVALID_PTR;
    a->a_type = A_OBJ;
    a->a_w.w_obj = static_cast<t_object*>(value);
    return MAX_ERR_NONE;
}

t_max_err atom_alloc(long* count, t_atom** atoms, char* allocated)
{
    if (count == nullptr || atoms == nullptr)
        return MAX_ERR_INVALID_PTR;
    // Room the caller brings is kept, and the flag is 0 so that the caller knows nothing new has
    // to be freed.
    if (*count > 0 && *atoms != nullptr)
    {
        if (allocated != nullptr)
            *allocated = 0;
        return MAX_ERR_NONE;
    }
    t_atom* room = reinterpret_cast<t_atom*>(sysmem_newptrclear(sizeof(t_atom)));
    if (room == nullptr)
        return MAX_ERR_OUT_OF_MEM;
    *atoms = room;
    *count = 1;
    if (allocated != nullptr)
        *allocated = 1;
    return MAX_ERR_NONE;
}

t_ptr sysmem_newptr(long size)
{
    if (size < 0 || sysmemFails())
        return nullptr;
    // Size 0 still asks for one byte, because malloc(0) may return null and that would look like
    // exhausted memory.
    return static_cast<t_ptr>(std::malloc(size > 0 ? static_cast<size_t>(size) : 1));
}

t_ptr sysmem_newptrclear(long size)
{
    if (size < 0 || sysmemFails())
        return nullptr;
    return static_cast<t_ptr>(std::calloc(size > 0 ? static_cast<size_t>(size) : 1, 1));
}

void sysmem_freeptr(void* pointer)
{
    std::free(pointer);
}
}
