/*
 * Sends OSC-style messages to a sweep measurement and checks what each one changes, refuses or
 * reports. A test goes through the fixture's Send, which builds a message and hands it to
 * ProcessMessage, then reads the result back through the getters of the measurement, its
 * generator, recorder and deconvolver. A message can be turned down by a false return or by an
 * exception, and Refusal turns the second kind into text. The observer counts the state bundles
 * sent after a setting. GoogleTest builds a new fixture for each test, so settings carry over
 * between the lines of one test but not between tests.
 */
#include "MeasurementProbes.h"

#include "measurements/VornSweepMeasurement.h"

#include "common/KelException.h"
#include "osc/KelOscBundle.h"
#include "osc/KelOscMessage.h"
#include "text/KelStringArray.h"
#include "utils/KelReferencePublications.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using measurement_test::ObserverProbe;

namespace
{
/** A measurement (1 input, at most 4) with a short sequence, and an observer. */
class SweepMeasurementMessages : public testing::Test
{
protected:
    SweepMeasurementMessages()
    {
        // Order 10 gives a sweep of 2^10 = 1024 samples and a pause of the same length. The
        // lengths expected below rest on this.
        m.SetSequenceOrder(10);
        m.AddObserver(&observer);
    }
    // The body runs before the members are destroyed. The observer is declared after m and so goes
    // first; without this call m would still hold a pointer to it.
    ~SweepMeasurementMessages() override { m.RemoveObserver(&observer); }

    template <typename... Args>
    bool Send(const char* address, Args... arguments)
    {
        return m.ProcessMessage(measurement_test::Message(address, arguments...), kel::MessageFlag());
    }

    // The bool from Send is dropped, so "(none)" means only that nothing was thrown. A message
    // turned down by a false return gives "(none)" too.
    template <typename... Args>
    std::string Refusal(const char* address, Args... arguments)
    {
        try
        {
            Send(address, arguments...);
        }
        catch (const kel::Exception& e)
        {
            return e.what();
        }
        return "(none)";
    }

    const Vorn::SweepMeasurement::Flags& flags() const { return m.GetFlags(); }

    Vorn::SweepMeasurement m{1, 4};
    ObserverProbe observer;
};

std::vector<std::string> AddressesOf(const kel::OscBundle& bundle)
{
    std::vector<std::string> addresses;
    const kel::StringArray lines = bundle.ToStringArray();
    for (unsigned long i = 0; i < lines.Size(); ++i)
    {
        const std::string line = lines[i].GetChars();
        // Cuts the line at its first space, so "/sweep/order 10" gives "/sweep/order". Without a
        // space, find returns npos and substr keeps the whole line.
        addresses.push_back(line.substr(0, line.find(' ')));
    }
    return addresses;
}
} // namespace

TEST_F(SweepMeasurementMessages, SwitchesCountsAndTheirLimits)
{
    struct Switch
    {
        // Each argument type makes its own instance of Send, so the calls are wrapped to fit in
        // one table.
        std::function<bool()> send;
        bool expected;
    };
    // The expected value alternates from row to row, so a message that was accepted but changed
    // nothing would show. 0.9f counts as off while -1 counts as on.
    const std::vector<Switch> switches = {
        {[&] { return Send("/options/saveraw", 0); }, false},
        {[&] { return Send("/options/saveraw", -1); }, true},
        {[&] { return Send("/options/saveraw", 0.9f); }, false},
        {[&] { return Send("/options/saveraw", 1.0f); }, true},
        {[&] { return Send("/options/saveraw", false); }, false},
        {[&] { return Send("/options/saveraw", 2.0); }, true},
        {[&] { return Send("/options/saveraw", 0LL); }, false},
    };
    for (size_t i = 0; i < switches.size(); ++i)
    {
        // The return value tells that the message was taken, not the state of the switch: turning
        // it off returns true as well.
        EXPECT_TRUE(switches[i].send()) << i;
        EXPECT_EQ(flags().saveRaw, switches[i].expected) << i;
    }
    EXPECT_FALSE(Send("/options/saveraw", "on"));
    EXPECT_FALSE(Send("/options/saveraw"));

    // Whole numbers out of range are taken and limited to 1..30: 0 becomes 1 and 45 becomes 30. A
    // float passes when it is whole, as 7.0f is, but 2.5f is refused rather than rounded.
    EXPECT_TRUE(Send("/options/repeat", 0));
    EXPECT_EQ(flags().repeat, 1u);
    EXPECT_TRUE(Send("/options/repeat", 45));
    EXPECT_EQ(flags().repeat, 30u);
    EXPECT_TRUE(Send("/options/repeat/number", 7.0f));
    EXPECT_EQ(flags().repeat, 7u);
    EXPECT_FALSE(Send("/options/repeat", 2.5f));

    // Unlike the repeat count, a depth outside the accepted values is refused instead of moved to
    // a near one, and the initial 32 stays.
    EXPECT_FALSE(Send("/options/bitdepth", 20));
    EXPECT_EQ(flags().bitDepth, 32u);
    EXPECT_TRUE(Send("/options/bitdepth", 24));
    EXPECT_EQ(flags().bitDepth, 24u);
    EXPECT_TRUE(Send("/options/bitdepth", 16.0f));
    EXPECT_EQ(flags().bitDepth, 16u);
    EXPECT_TRUE(Send("/options/bitdepth", 32));
    EXPECT_EQ(flags().bitDepth, 32u);

    // A wildcard applies every row it matches.
    EXPECT_TRUE(Send("/options/save*", false));
    EXPECT_FALSE(flags().saveRaw || flags().saveSweep || flags().saveSweepInverse || flags().saveIr);
    EXPECT_TRUE(flags().deconvolution);
}

TEST_F(SweepMeasurementMessages, SweepRows)
{
    // The rate comes first because the limits of f1 depend on it: 0 selects half the rate, 48000 /
    // 2 = 24000 Hz.
    m.SetSamplerate(48000.0, false);
    EXPECT_TRUE(Send("/sweep/f1", 0));
    EXPECT_DOUBLE_EQ(m.GetGenerator().GetSweep().f1, 24000.0);
    EXPECT_TRUE(Send("/sweep/f1", 100.0f));
    EXPECT_DOUBLE_EQ(m.GetGenerator().GetSweep().f1, 8000.0);
    EXPECT_TRUE(Send("/sweep/f0", -3));
    EXPECT_DOUBLE_EQ(m.GetGenerator().GetSweep().f0, 0.0);
    // Made by the start, not by each row.
    EXPECT_TRUE(m.GetGenerator().IsSweepOutOfDate());

    // The pause is limited to 5760000 samples. The recording then holds sweep + pause + one block
    // of 512, while the responses keep the shorter of sweep and pause, here 1024.
    EXPECT_TRUE(Send("/sweep/pause", 10000000));
    EXPECT_EQ(m.GetPause(), 5760000u);
    EXPECT_EQ(m.GetRecorder().GetNumSamplesRecorded(), 5760000u + 1024 + 512);
    EXPECT_EQ(m.GetDeconvolver().GetImpulseResponses().GetNumSamples(), 1024u);
    // Setting the order also resets the pause to the new sweep length, 2^9 = 512, so a pause of
    // one's own has to be sent after the order. With 100 the responses shrink to min(512, 100) =
    // 100 samples.
    EXPECT_TRUE(Send("/sweep/order", 9));
    EXPECT_EQ(m.GetPause(), 512u);
    EXPECT_TRUE(Send("/sweep/pause", 100));
    EXPECT_EQ(m.GetDeconvolver().GetImpulseResponses().GetNumSamples(), 100u);

    EXPECT_TRUE(Send("/sweep/cycles", 3));
    EXPECT_EQ(m.GetNumCycles(), 3u);
    // A second address for the number of cycles, with a lower limit of 1.
    EXPECT_TRUE(Send("/sweep/repeat", 0));
    EXPECT_EQ(m.GetNumCycles(), 1u);

    // The flag is true for the sine. The word is compared with its case, so "Cosine" does not
    // select the cosine.
    EXPECT_TRUE(Send("/sweep/waveform", "Cosine"));
    EXPECT_TRUE(m.GetGenerator().GetSweep().waveform);
    EXPECT_TRUE(Send("/sweep/waveform", "cosine"));
    EXPECT_FALSE(m.GetGenerator().GetSweep().waveform);
    EXPECT_TRUE(Send("/sweep/gain", 3.0));
    EXPECT_DOUBLE_EQ(m.GetGenerator().GetSweep().gain, 1.0);

    EXPECT_FALSE(Send("/sweep/t1", 1000));
    // An order that is fractional or negative is refused by a false return, whereas an unknown
    // sweep type throws.
    EXPECT_FALSE(Send("/sweep/order", 12.5f));
    EXPECT_FALSE(Send("/sweep/order", -1));
    EXPECT_EQ(Refusal("/sweep/type", "zigzag"), "invalid method : \"zigzag\"");
}

TEST_F(SweepMeasurementMessages, ChannelsDriverNamingAndMode)
{
    // The host's audio is not running here, so the recorder, the responses and the arrivals have
    // the new count as soon as the call returns.
    EXPECT_TRUE(Send("/channel/number", 4));
    EXPECT_EQ(m.GetNumInputs(), 4u);
    EXPECT_EQ(m.GetRecorder().GetNumChannels(), 4u);
    EXPECT_EQ(m.GetDeconvolver().GetImpulseResponses().GetNumChannels(), 4u);
    EXPECT_EQ(m.GetDeconvolver().GetTimesOfArrival().Size(), 4u);
    // The limit is the 4 given to the constructor. The count is checked again afterwards because a
    // refused message must leave it alone.
    EXPECT_EQ(Refusal("/channel/number", 5), "/channel/number must be <= numinlets");
    EXPECT_EQ(m.GetNumInputs(), 4u);
    EXPECT_TRUE(Send("/channel/number", 0));
    EXPECT_EQ(m.GetNumInputs(), 0u);

    EXPECT_TRUE(Send("/driver/input", "Built-in Microphone"));
    EXPECT_EQ(m.GetDriverSettings().input, kel::String("Built-in Microphone"));

    // Naming words are matched whatever their case, and may come wrapped in quote characters.
    EXPECT_TRUE(Send("/options/naming", "TimeTag"));
    EXPECT_EQ(flags().naming, Vorn::SweepMeasurement::NamingScheme::timetag);
    EXPECT_TRUE(Send("/options/naming", "\"incremental\""));
    EXPECT_EQ(flags().naming, Vorn::SweepMeasurement::NamingScheme::increment);
    EXPECT_TRUE(Send("/options/naming", "overwrite"));
    EXPECT_EQ(flags().naming, Vorn::SweepMeasurement::NamingScheme::overwrite);
    EXPECT_EQ(Refusal("/options/naming", "random"), "invalid naming scheme : \"random\"");

    EXPECT_TRUE(Send("/options/mode", "test"));
    EXPECT_TRUE(flags().testMode);
    EXPECT_TRUE(Send("/options/mode", "measurement"));
    EXPECT_FALSE(flags().testMode);
    // Test mode is switched on again first, so that the false below can only come from "tests":
    // the word is accepted, yet it leaves test mode.
    EXPECT_TRUE(Send("/options/mode", "test"));
    EXPECT_TRUE(Send("/options/mode", "tests"));
    EXPECT_FALSE(flags().testMode);
}

TEST_F(SweepMeasurementMessages, StateIsSentAfterASettingUnlessItCameThroughSet)
{
    EXPECT_TRUE(Send("/options/header", "room 1"));
    EXPECT_EQ(flags().header, kel::String("room 1"));
    EXPECT_EQ(observer.Bundles(), 1);

    // Bundles counts since the last Clear. The two checks for 0 below therefore cover everything
    // sent from here on.
    observer.Clear();
    EXPECT_TRUE(Send("/set/options/header", "room 2"));
    EXPECT_EQ(flags().header, kel::String("room 2"));
    EXPECT_EQ(observer.Bundles(), 0);

    // The mode and repeat rows answer without the state.
    EXPECT_TRUE(Send("/options/mode", "test"));
    EXPECT_TRUE(Send("/options/repeat", 2));
    EXPECT_EQ(observer.Bundles(), 0);
}

TEST_F(SweepMeasurementMessages, StateBundle)
{
    // The order counts as well as the content: the checks on lines by index below, such as 13 for
    // "/sweep/order", rely on these positions.
    const std::vector<std::string> expected = {
        "/channel/number", "/sweep/length", "/sweep/f0", "/sweep/f1", "/sweep/t1", "/sweep/fadein",
        "/sweep/fadeout", "/sweep/gain", "/sweep/cycles", "/sweep/pause", "/sweep/phi", "/sweep/type",
        "/sweep/waveform", "/sweep/order", "/sequence/length", "/options/folder", "/options/basename",
        "/options/deconvolution", "/options/matlabexport", "/options/thdanalysis", "/options/naming",
        "/options/bitdepth", "/options/saveraw", "/options/savesweep", "/options/savesweepinverse",
        "/options/header", "/options/mode", "/options/loop", "/options/repeat", "/driver", "/driver/input",
        "/driver/output", "/driver/sigvs", "/driver/iovs", "/driver/overdrive", "/driver/interrupt"};
    const kel::OscBundle state = m.GetStateAsOscBundle(false);
    EXPECT_EQ(AddressesOf(state), expected);

    const kel::StringArray lines = state.ToStringArray();
    EXPECT_EQ(lines[13], kel::String("/sweep/order 10"));
    // 1024 of sweep + 1024 of pause, for one cycle, + a block of 512 = 2560.
    EXPECT_EQ(lines[14], kel::String("/sequence/length 2560"));
    EXPECT_EQ(lines[20], kel::String("/options/naming \"increment\""));
    EXPECT_EQ(lines[26], kel::String("/options/mode \"measurement\""));
    EXPECT_EQ(state[0].GetMessage()->GetArgument(0).GetTypeTag(), 'i');

    // The state replays onto another measurement.
    Send("/options/basename", "take");
    Send("/sweep/f0", 50);
    // A new measurement starts at order 16, so the 10 read back below must have come from the
    // bundle.
    Vorn::SweepMeasurement other(1, 4);
    other.processBundle(m.GetStateAsOscBundle(false), kel::MessageFlag(1));
    EXPECT_EQ(other.GetFlags().basename, kel::String("take"));
    EXPECT_DOUBLE_EQ(other.GetGenerator().GetSweep().f0, 50.0);
    EXPECT_EQ(other.GetSequenceOrder(), 10u);
}

TEST_F(SweepMeasurementMessages, DocumentationAndReferenceTexts)
{
    const kel::OscDocumentation documentation = m.GetOscDocumentation(false);
    // An assertion that ends the test, since the entries are read by index up to 23 below.
    ASSERT_GE(documentation.GetNumEntries(), 24u);
    EXPECT_EQ(documentation.GetEntry(0).GetPattenAsString(), kel::String("/channel/number"));
    EXPECT_EQ(documentation.GetEntry(0).description,
              kel::String("set the number of channel actually used. this must be less (or equal) than the numinlets"));
    EXPECT_EQ(documentation.GetEntry(17).GetPattenAsString(), kel::String("/options/deconvolution"));
    EXPECT_EQ(documentation.GetEntry(23).GetPattenAsString(), kel::String("/options/repeat"));
    EXPECT_EQ(documentation.GetEntry(23).description,
              kel::String("set the number of successive repetitions for the measurement"));

    const kel::MaxMspDocumentation texts = m.GetMaxMspDocumentation();
    EXPECT_EQ(texts.references,
              kel::ReferencePublications::Get(kel::ReferencePublications::Type::Farina2000SweptSine));
    // Without this check, two empty texts would pass the comparison above.
    EXPECT_FALSE(texts.references.IsEmpty());
    EXPECT_EQ(texts.seeAlso, kel::String("vorn5.viru~, vorn5.vaduvoviz.azov~, vorn5.vavozuzov.ovize~, vorn5.zevez.azeruda"));
    EXPECT_NE(std::string(texts.description.GetChars()).find("so-called  swept-sine"), std::string::npos);

    const std::string form = Vorn::SweepMeasurement::GetDescriptionForm().GetChars();
    EXPECT_EQ(form.substr(0, 26), "\nPlease fill this form...\n");
    EXPECT_EQ(std::count(form.begin(), form.end(), '\n'), 20);
    EXPECT_EQ(form.substr(form.size() - 23), "People involved : ---\n\n");
    // No header has been sent in this test, so this is the initial value: the blank form itself.
    EXPECT_EQ(flags().header, kel::String(form.c_str()));
}
