#pragma once

#include "MaxClassSetup.h"
#include "MaxExceptions.h"
#include "MaxInfoMessages.h"
#include "MaxOscOutput.h"
#include "MaxPattrState.h"
#include "MaxPresets.h"
#include "MaxSdk.h"
#include "MaxStartup.h"
#include "MspObject.h"
#include "osc/KelOscBundle.h"
#include "osc/KelOscReplayGuard.h"
#include "text/KelString.h"
#include "text/KelStringArray.h"
#include "text/KelStringFormatting.h"

#include <algorithm>

namespace maxmsp
{
// The methods every signal object of the family registers, generic over its processor type T.
// Max passes the object as a t_object*; it begins with the MspObject<T> part (AsMspObject).

/** The channel-count warnings of a DSP start (posted on the object). */
void PostInletChannelWarnings(t_object* object, t_object* dsp64, int numInputs, bool multichannel,
                              unsigned int expectedChannels);

/**
    The signal inlets and outlets, made once at creation: with mc one multichannel inlet and
    one multichannel outlet (when there are inputs or outputs), else one inlet per input and one
    outlet per output (left of the dump outlet made before); inputs and outputs never share
    memory.
*/
template <typename M>
void CreateDspInletsAndOutlets(M* msp, int inputs, int outputs, bool mc)
{
    inputs = std::max(0, inputs);
    outputs = std::max(0, outputs);
    if (mc)
    {
        msp->numInputs = inputs > 0 ? 1 : 0;
        msp->numOutputs = outputs > 0 ? 1 : 0;
        z_dsp_setup(&msp->header, msp->numInputs);
        msp->dspSetUp = true;
        if (msp->numOutputs == 1)
            outlet_new(msp, "multichannelsignal");
    }
    else
    {
        msp->numInputs = inputs;
        msp->numOutputs = outputs;
        z_dsp_setup(&msp->header, inputs);
        msp->dspSetUp = true;
        for (int i = 0; i < outputs; ++i)
            outlet_new(msp, "signal");
    }
    msp->header.z_misc |= Z_NO_INPLACE;
    if (mc)
        msp->header.z_misc |= Z_MC_INLETS;
}

/** The perform routine: one block of the processor on Max's channels, then the main thread asked
    to write the log lines it handed over. */
template <typename T>
void msp_perform_method(t_object* object, t_object* dsp64, double** ins, long numins, double** outs, long numouts,
                        long sampleframes, long flags, void* userparam)
{
    (void)dsp64;
    (void)flags;
    (void)userparam;
    MspObject<T>* msp = AsMspObject<T>(object);
    msp->processor->Perform(outs, static_cast<unsigned int>(std::max(0L, numouts)), const_cast<const double**>(ins),
                            static_cast<unsigned int>(std::max(0L, numins)),
                            static_cast<unsigned int>(std::max(0L, sampleframes)));
    msp->AfterBlock();
}

/** "dsp64": warns about channels that will be dropped, then MspObjectConfigure. */
template <typename T>
void msp_dsp_method(t_object* object, t_object* dsp64, short* count, double samplerate, long maxvectorsize, long flags)
{
    MspObject<T>* msp = AsMspObject<T>(object);
    if (msp->processor == nullptr)
        return;
    PostInletChannelWarnings(object, dsp64, msp->numInputs, msp->mc != 0, msp->processor->GetNumInputs());
    msp->MspObjectConfigure(AsMethod(&msp_perform_method<T>), dsp64, count, samplerate, maxvectorsize, flags);
}

/** "dspstate": the host's audio starts (non-zero) or stops; the processor learns it (a start
    is also learnt at "dsp64"). */
template <typename T>
void msp_dspstate_handler(t_object* object, long state)
{
    MspObject<T>* msp = AsMspObject<T>(object);
    if (msp->processor != nullptr)
        msp->processor->SetHostAudioRunning(state != 0);
}

/** "multichanneloutputs": 1 per outlet without mc; with mc the processor's outputs on outlet 0
    and 0 on the others. */
template <typename T>
long generic_multichanneloutputs_handler(t_object* object, long outletIndex)
{
    MspObject<T>* msp = AsMspObject<T>(object);
    if (msp->mc == 0)
        return 1;
    if (outletIndex != 0 || msp->processor == nullptr)
        return 0;
    return static_cast<long>(msp->processor->GetNumOutputs());
}

/** "FullPacket". */
template <typename T>
void msp_fullpacket_handler(t_object* object, t_symbol* selector, long argc, t_atom* argv)
{
    AsMspObject<T>(object)->ProcessOscFullPacketInQueueMSP(selector, argc, argv);
}

/** "anything": every message that has no method of its own. */
template <typename T>
void msp_anything_handler(t_object* object, t_symbol* selector, long argc, t_atom* argv)
{
    AsMspObject<T>(object)->ProcessOscMessageOrBundleInQueueMSP(selector, argc, argv);
}

/** "dblclick": the object's status window, in front. */
template <typename T>
void msp_dblclick_handler(t_object* object)
{
    AsMspObject<T>(object)->OpenStatusWindow();
}

/** The message "/dump/dsp/latency". */
const kel::OscMessage& DumpLatencyMessage();

/** "/dump/dsp/latency": "/dsp/latency" and the latency in samples, out of the dump outlet. The
    processor answers it by telling its latency listeners, as a message at the inlet: while the
    host's audio runs, after the messages queued before it. */
template <typename T>
void generic_dump_latency_method(t_object* object)
{
    MspObject<T>* msp = AsMspObject<T>(object);
    if (msp->latencyListener != nullptr)
        msp->ProcessOscMessageOrBundleInQueueMSP(DumpLatencyMessage());
}

/**
    The generic message table, in its order, then the class's signal set-up: "assist" (with
    withAssist), "dsp64", "multichanneloutputs" (with withMultichannelOutputs), "FullPacket",
    "anything", "/info", "dblclick", "/post/version", "/exportref", "/dump", "/dump/dsp/latency",
    "/preset/export", "/preset/load", "notify", "getvalueof", "setvalueof" and "dspstate".
*/
template <typename T>
void msp_add_all_generic_methods(t_class* c, bool withAssist, bool withMultichannelOutputs)
{
    if (withAssist)
        AddAssistMethod(c, AsMethod(&msp_assist_handler<T>));
    AddDspChainMethod(c, AsMethod(&msp_dsp_method<T>));
    if (withMultichannelOutputs)
        class_addmethod(c, AsMethod(&generic_multichanneloutputs_handler<T>), "multichanneloutputs", A_CANT, 0);
    AddMethodFullPacket(c, AsMethod(&msp_fullpacket_handler<T>));
    AddMethodAnything(c, AsMethod(&msp_anything_handler<T>));
    AddMethodNoArgument(c, AsMethod(&msp_info_handler<T>), "/info");
    AddDblClickMethod(c, AsMethod(&msp_dblclick_handler<T>));
    AddMethodNoArgument(c, AsMethod(&generic_version_handler<T>), "/post/version");
    AddMethodNoArgument(c, AsMethod(&export_xml_refpages<T>), "/exportref");
    AddMethodGimme(c, AsMethod(&generic_dump_method<T>), "/dump");
    AddMethodNoArgument(c, AsMethod(&generic_dump_latency_method<T>), "/dump/dsp/latency");
    AddMethodGimme(c, AsMethod(&generic_presetexport_handler<T>), "/preset/export");
    AddMethodGimme(c, AsMethod(&generic_presetload_handler<T>), "/preset/load");
    class_addmethod(c, AsMethod(&generic_notify<T>), "notify", A_CANT, 0);
    class_addmethod(c, AsMethod(&generic_getvalueof<T>), "getvalueof", A_CANT, 0);
    class_addmethod(c, AsMethod(&generic_setvalueof<T>), "setvalueof", A_CANT, 0);
    class_addmethod(c, AsMethod(&msp_dspstate_handler<T>), "dspstate", A_CANT, 0);
    class_dspinit(c);
}

/** Each message of the bundle in order (nested bundles depth first), sent to the object as if
    it had arrived at its inlet; once a replay bound stopped the inlet message this thread
    handles (OscReplayGuard::IsStopped), the rest is left out. */
void ReplayBundle(t_object* object, const kel::OscBundle& bundle);

/** The messages of an "initwith" text: its comma-separated lines, each read as an OSC text line
    (pieces of white space skipped). Raises the line reader's errors. */
kel::OscBundle ReadInitwithText(const kel::String& text);

/** The "initwith" text: its comma-separated lines are all read into one bundle first (a line
    that cannot be read posts an error and nothing is sent), then replayed as a recalled state,
    one message at the inlet as a whole (OscReplayGuard::InletMessage). Nothing raises. */
template <typename M>
void process_initwith_bundle(M* msp)
{
    try
    {
        const kel::String text(msp->initwith != nullptr ? msp->initwith->s_name : "");
        if (text.IsEmpty())
            return;
        process_initwith_bundle(msp, ReadInitwithText(text), text.GetLength());
    }
    catch (...)
    {
        PostThrownException(msp);
    }
}

template <typename M>
void process_initwith_bundle(M* msp, const kel::OscBundle& bundle, unsigned long long bytes)
{
    try
    {
        if (msp->processor == nullptr)
            return;
        const kel::OscReplayGuard::InletMessage inlet(*msp->processor, bytes);
        const kel::OscReplayGuard::RecalledState recalled;
        ReplayBundle(msp->GetObject(), bundle);
    }
    catch (...)
    {
        PostThrownException(msp);
    }
}

/** The first atom that is a number (long or float), or null. */
const t_atom* FirstNumber(long argc, const t_atom* argv) noexcept;

/** An attribute read at creation: the first number among the atoms goes to field; without one
    "the @name attribute needs a number" is posted on the object and an error answered (the
    creation then fails). */
t_max_err StoreFirstNumber(t_object* object, const char* name, long argc, const t_atom* argv, t_atom_long& field);

/**
    The setter of the "speakers" attribute of an object struct O (its MspObject part msp and
    its speakers field); the value is the first number among the atoms (a list gives its
    first). While the processor is not built the value is stored, and without a number "the
    @speakers attribute needs a number" is posted and an error answered (the creation then
    fails). Afterwards another value, or no number, posts "the @speakers attribute cannot be
    dynamically changed" and changes nothing; no argument at all then does nothing.
*/
template <typename O>
t_max_err generic_speakers_setter(O* object, t_object* attribute, long argc, t_atom* argv)
{
    (void)attribute;
    if (object->msp.processor == nullptr)
        return StoreFirstNumber(object->msp.GetObject(), "speakers", argc, argv, object->speakers);
    const t_atom* number = FirstNumber(argc, argv);
    if (argc > 0 && (number == nullptr || atom_getlong(number) != object->speakers))
        Console::postError(object->msp.GetObject(),
                           kel::String("the @") << "speakers" << " attribute cannot be dynamically changed");
    return MAX_ERR_NONE;
}

/**
    The setter of the "mc" attribute of an object struct O (its MspObject part msp); the
    attribute is opaque to the user, set at creation only, among the attributes read before the
    processor is built. The value is the first number among the atoms (clipped to 0 or 1 by the
    attribute's filter); without one "the @mc attribute needs a number" is posted and an error
    answered (the creation then fails).
*/
template <typename O>
t_max_err generic_mc_setter(O* object, t_object* attribute, long argc, t_atom* argv)
{
    (void)attribute;
    return StoreFirstNumber(object->msp.GetObject(), "mc", argc, argv, object->msp.mc);
}
} // namespace maxmsp
