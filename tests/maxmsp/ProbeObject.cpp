/*
 * Implements the "maxmsp.probe~" object on which binding tests run: a silent processor whose state
 * can be set by messages and read back. RegisterProbeClass must run before a probe box is made,
 * since it creates the class that probeNew uses. Messages then reach ProcessMessage, which stores
 * them in public fields, and getStateAsOscBundle turns those fields into messages again. The two
 * must agree on addresses and argument counts, or a saved state could not be restored.
 */
#include "ProbeObject.h"

#include "MaxClassSetup.h"
#include "MspGenericMethods.h"
#include "MspObject.h"
#include "MspObjectCreation.h"

#include <cstddef>

namespace
{
// The memory of one box. Max expects its object header at the very start of it, so msp has to stay
// the first member. The attributes are registered below by byte offset into this struct.
struct ProbeBox
{
    maxmsp::MspObject<ProbeProcessor> msp;
    t_atom_long parameterEnable;
};

// Assigned anew at each registration, so it refers to the class registered last.
t_class* probeClass = nullptr;

void probeFree(ProbeBox* x)
{
    x->msp.Free();
}

void* probeNew(t_symbol*, long argc, t_atom* argv)
{
    return maxmsp::NewSignalObject<ProbeBox>(
        probeClass, argc, argv, kel::StringArray(), [](ProbeBox&) { return new ProbeProcessor(); }, [](ProbeBox&) {},
        [](ProbeBox* x) { probeFree(x); });
}
} // namespace

void ProbeProcessor::Process(kel::AudioBufferBase<float>& out, const kel::AudioBufferBase<float>& in)
{
    (void)in;
    // The output is cleared so that it does not carry whatever the buffer held before.
    out.Zero();
}

bool ProbeProcessor::ProcessMessage(const kel::OscMessage& message, const kel::MessageFlag& flag)
{
    // Common messages are tried first, so an address handled there never reaches the probe's own
    // branches.
    if (processCommonAndDspMessage(message, flag))
        return true;
    const std::string address = message.GetPattern().GetText().GetStdString();
    const unsigned long n = message.GetNumArguments();
    // The argument count is part of the match: "/probe/gain" with two arguments falls through to
    // the final return false and counts as not handled.
    if (address == "/probe/gain" && n == 1)
        gain = static_cast<float>(message.GetArgument(0).GetDoubleValue());
    else if (address == "/probe/count" && n == 1)
    {
        count = message.GetArgument(0).GetIntValue();
        // The tag is kept beside the value because 9 sent as a 32-bit or a 64-bit integer gives
        // the same count.
        countTag = message.GetArgument(0).GetTypeTag();
    }
    else if (address == "/probe/on" && n == 1)
    {
        on = message.GetArgument(0).GetBooleanValue();
        onTag = message.GetArgument(0).GetTypeTag();
    }
    else if (address == "/probe/pair" && n == 2)
    {
        pairNumber = message.GetArgument(0).GetIntValue();
        pairText = message.GetArgument(1).GetStringValue();
    }
    else if (address == "/probe/none" && n == 0)
        ++nones;
    else if (address == "/probe/name" && n == 1)
        name = message.GetArgument(0).GetStringValue();
    else
        return false;
    return true;
}

kel::StringArray ProbeProcessor::GetTextInfos() const
{
    kel::StringArray lines;
    lines.PushBack(kel::String("probe line 1"));
    // An empty line between two filled ones, so that callers also have to cope with a blank text.
    lines.PushBack(kel::String());
    lines.PushBack(kel::String("probe line 2"));
    return lines;
}

kel::String ProbeProcessor::GetInletDescription(int index, const kel::PatchCordType& type) const
{
    // Inlet 5 has a help text longer than Max's buffer.
    if (index == 5)
        return kel::String(std::string(600, 'x'));
    return kel::AudioProcessorWithOscInAudioInterrupt::GetInletDescription(index, type);
}

kel::MaxMspDocumentation ProbeProcessor::GetMaxMspDocumentation() const
{
    kel::MaxMspDocumentation documentation;
    documentation.digest = "probe digest";
    documentation.description = "The maxmsp.probe~ object probes the binding";
    documentation.seeAlso = "maxmsp.test~, maxmsp.unit";
    return documentation;
}

kel::OscBundle ProbeProcessor::getStateAsOscBundle() const
{
    kel::OscBundle state;
    // The order of these additions is the order of the entries in the saved state, which tests
    // check by index.
    state.AddNewMessage(kel::OscAddressPattern("/probe/gain"), gain);
    state.AddNewMessage(kel::OscAddressPattern("/probe/count"), count);
    state.AddNewMessage(kel::OscAddressPattern("/probe/on"), on);
    kel::OscMessage pair{kel::OscAddressPattern("/probe/pair")};
    pair.Add(pairNumber);
    pair.Add(pairText);
    state.Add(pair);
    // Only the address is saved; the counter nones is not part of the state.
    state.Add(kel::OscMessage(kel::OscAddressPattern("/probe/none")));
    kel::OscMessage text{kel::OscAddressPattern("/probe/name")};
    text.Add(name);
    state.Add(text);
    return state;
}

kel::OscDocumentation ProbeProcessor::getOscDocumentation() const
{
    kel::OscDocumentation documentation;
    documentation.Add(kel::OscAddressPattern("/probe/gain"), 'f', "the probe's gain", "gain");
    return documentation;
}

void RegisterProbeClass()
{
    // A_GIMME hands the box's arguments to probeNew as one untyped list, which is why it takes
    // argc and argv.
    probeClass = class_new("maxmsp.probe~", maxmsp::AsMethod(&probeNew), maxmsp::AsMethod(&probeFree),
                           static_cast<long>(sizeof(ProbeBox)), nullptr, A_GIMME, 0);
    maxmsp::AddClassFlagNewDictionary(probeClass);
    maxmsp::msp_add_all_generic_methods<ProbeProcessor>(probeClass, true, true);
    maxmsp::ClassAttrLongOffset(probeClass, "mc", static_cast<long>(offsetof(ProbeBox, msp.mc)), true);
    maxmsp::ClassAttrDefault(probeClass, "mc", "0");
    maxmsp::ClassAttrLongOffset(probeClass, "parameter_enable", static_cast<long>(offsetof(ProbeBox, parameterEnable)),
                                false);
    maxmsp::ClassAttrDefault(probeClass, "parameter_enable", "0");
    maxmsp::ClassRegister(probeClass);
}

ProbeProcessor& ProbeOf(t_object* box)
{
    // The reference is borrowed from the box, which must be a probe box and must outlive it.
    return *maxmsp::AsMspObject<ProbeProcessor>(box)->processor;
}
