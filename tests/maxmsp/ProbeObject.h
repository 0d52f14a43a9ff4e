#pragma once

#include "MaxMspHostFixture.h"
#include "MaxSdk.h"
#include "dsp/KelAudioProcessorWithOscInAudioInterrupt.h"
#include "osc/KelOscBundle.h"
#include "osc/KelOscDocumentation.h"
#include "osc/KelMaxMspDocumentation.h"

#include <string>

/**
    The processor of "maxmsp.probe~": one input, two outputs, and a state made of every kind of
    argument a state holds: "/probe/gain" (float), "/probe/count" (32-bit integer), "/probe/on"
    (boolean), "/probe/pair" (an integer and a text), "/probe/none" (no argument) and
    "/probe/name" (a text), each set by the message of its name. It remembers the type tags of the
    last "/probe/count" and "/probe/on" it received.
*/
class ProbeProcessor : public kel::AudioProcessorWithOscInAudioInterrupt
{
public:
    ProbeProcessor() : kel::AudioProcessorWithOscInAudioInterrupt(1, 2) {}

    void Process(kel::AudioBufferBase<float>& out, const kel::AudioBufferBase<float>& in) override;
    bool ProcessMessage(const kel::OscMessage& message, const kel::MessageFlag& flag) override;
    kel::StringArray GetTextInfos() const override;
    kel::String GetInletDescription(int index, const kel::PatchCordType& type) const override;
    kel::MaxMspDocumentation GetMaxMspDocumentation() const override;

    float gain = 0.5f;
    int count = 3;
    bool on = true;
    int pairNumber = 7;
    kel::String pairText{"seven"};
    kel::String name{"a\\b"};
    int nones = 0;
    char countTag = 0;
    char onTag = 0;

protected:
    kel::OscBundle getStateAsOscBundle() const override;
    kel::OscDocumentation getOscDocumentation() const override;
};

/** Registers "maxmsp.probe~" (the generic methods on ProbeProcessor, the attributes "mc" and
    "parameter_enable") in the current host. */
void RegisterProbeClass();

/** The processor of a probe box. */
ProbeProcessor& ProbeOf(t_object* box);

/** The stand-in host with "maxmsp.probe~" registered; probe boxes are made from its text. */
class ProbeHostFixture : public MaxMspHostFixture
{
protected:
    void SetUp() override
    {
        MaxMspHostFixture::SetUp();
        RegisterProbeClass();
    }

    t_object* makeProbe(const std::string& arguments = "")
    {
        t_object* box = host->CreateBox("maxmsp.probe~ " + arguments);
        EXPECT_NE(box, nullptr) << arguments;
        return box;
    }

    /** The box's outlet messages after the sequence number, as text. */
    std::vector<std::string> outlets(t_object* box, uint64_t after) const
    {
        std::vector<std::string> texts;
        for (const maxsim::OutletMessage& message : host->GetOutletMessages(box, after))
            texts.push_back(message.ToText());
        return texts;
    }
};
