#pragma once

#include "MaxSdk.h"

namespace maxmsp
{
/** Symbols the binding compares or sends, made once at start-up with gensym; null before. */
class CommonSymbols
{
public:
    /** Makes every symbol below, in the order they are declared. */
    static void Initialize();

    static t_symbol* sym_append;
    static t_symbol* sym_attr_modified;
    static t_symbol* sym_clear;
    static t_symbol* sym_dimension;
    static t_symbol* sym_done;
    static t_symbol* sym_dsp;
    static t_symbol* sym_dumpout;
    static t_symbol* sym_embed;
    static t_symbol* sym_free;
    static t_symbol* sym_getname;
    static t_symbol* sym_kemar;
    static t_symbol* sym_KEMAR;
    static t_symbol* sym_list;
    static t_symbol* sym_modified;
    static t_symbol* sym_none;
    static t_symbol* sym_parameter_enable;
    static t_symbol* sym_patcherview;
    static t_symbol* sym_patching_rect;
    static t_symbol* sym_patching_size;
    static t_symbol* sym_presentation_rect;
    static t_symbol* sym_presentation_size;
    static t_symbol* sym_numspeakers;
    static t_symbol* sym_order;
    static t_symbol* sym_rect;
    static t_symbol* sym_FullPacket;
    static t_symbol* sym_dsp_add64;
    static t_symbol* sym_state;

    /** The symbol made at start-up, or gensym(text) when start-up did not make it. */
    static t_symbol* Get(t_symbol* made, const char* text) { return made != nullptr ? made : gensym(text); }
};
} // namespace maxmsp
