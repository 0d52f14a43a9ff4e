#include "MaxCommonSymbols.h"

namespace maxmsp
{
t_symbol* CommonSymbols::sym_append = nullptr;
t_symbol* CommonSymbols::sym_attr_modified = nullptr;
t_symbol* CommonSymbols::sym_clear = nullptr;
t_symbol* CommonSymbols::sym_dimension = nullptr;
t_symbol* CommonSymbols::sym_done = nullptr;
t_symbol* CommonSymbols::sym_dsp = nullptr;
t_symbol* CommonSymbols::sym_dumpout = nullptr;
t_symbol* CommonSymbols::sym_embed = nullptr;
t_symbol* CommonSymbols::sym_free = nullptr;
t_symbol* CommonSymbols::sym_getname = nullptr;
t_symbol* CommonSymbols::sym_kemar = nullptr;
t_symbol* CommonSymbols::sym_KEMAR = nullptr;
t_symbol* CommonSymbols::sym_list = nullptr;
t_symbol* CommonSymbols::sym_modified = nullptr;
t_symbol* CommonSymbols::sym_none = nullptr;
t_symbol* CommonSymbols::sym_parameter_enable = nullptr;
t_symbol* CommonSymbols::sym_patcherview = nullptr;
t_symbol* CommonSymbols::sym_patching_rect = nullptr;
t_symbol* CommonSymbols::sym_patching_size = nullptr;
t_symbol* CommonSymbols::sym_presentation_rect = nullptr;
t_symbol* CommonSymbols::sym_presentation_size = nullptr;
t_symbol* CommonSymbols::sym_numspeakers = nullptr;
t_symbol* CommonSymbols::sym_order = nullptr;
t_symbol* CommonSymbols::sym_rect = nullptr;
t_symbol* CommonSymbols::sym_FullPacket = nullptr;
t_symbol* CommonSymbols::sym_dsp_add64 = nullptr;
t_symbol* CommonSymbols::sym_state = nullptr;

void CommonSymbols::Initialize()
{
    sym_append = gensym("append");
    sym_attr_modified = gensym("attr_modified");
    sym_clear = gensym("clear");
    sym_dimension = gensym("dimension");
    sym_done = gensym("done");
    sym_dsp = gensym("dsp");
    sym_dumpout = gensym("dumpout");
    sym_embed = gensym("embed");
    sym_free = gensym("free");
    sym_getname = gensym("getname");
    sym_kemar = gensym("kemar");
    sym_KEMAR = gensym("KEMAR");
    sym_list = gensym("list");
    sym_modified = gensym("modified");
    sym_none = gensym("none");
    sym_parameter_enable = gensym("parameter_enable");
    sym_patcherview = gensym("patcherview");
    sym_patching_rect = gensym("patching_rect");
    sym_patching_size = gensym("patching_size");
    sym_presentation_rect = gensym("presentation_rect");
    sym_presentation_size = gensym("presentation_size");
    sym_numspeakers = gensym("numspeakers");
    sym_order = gensym("order");
    sym_rect = gensym("rect");
    sym_FullPacket = gensym("FullPacket");
    sym_dsp_add64 = gensym("dsp_add64");
    sym_state = gensym("state");
}
} // namespace maxmsp
