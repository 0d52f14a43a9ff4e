/*
 * Tests how messages and bundles leave a box through its dump outlet, and how their arguments
 * become atoms on the way. Each test makes a box in the simulated host, calls the maxmsp functions
 * directly and then reads what the host recorded on the outlet or the console. Packets are decoded
 * with oscpack, an independent reader, so a wrong encoding is not hidden by an equally wrong
 * decoding. The host's records accumulate during a test, which is why some tests empty them
 * between steps.
 */
#include "MaxMspHostFixture.h"
#include "MaxOscOutput.h"
#include "osc/KelOscInputStream.h"

#include <oscpack/osc/OscOutboundPacketStream.h>
#include <oscpack/osc/OscReceivedElements.h>

#include <cstring>

using maxsim::Atom;
using maxsim::ConsoleKind;

namespace
{
kel::OscMessage messageOf(const char* line)
{
    return kel::OscMessage::CreateFromText(line);
}

/** A message read from an oscpack packet (for the kinds our messages cannot be given). */
kel::OscMessage readMessage(const osc::OutboundPacketStream& stream)
{
    kel::OscInputStream input(stream.Data(), static_cast<unsigned long>(stream.Size()));
    // The element is wrapped in a temporary bundle so that it can be taken out as a message. The
    // temporary lasts until the end of the return statement, long enough to initialise the result.
    return *kel::OscBundle(input.ReadElementWithKnownSize(static_cast<unsigned long>(stream.Size()))).operator[](0).GetMessage();
}

/** The messages of a packet as oscpack reads them: "address" and the type tags, depth first. */
void describe(const osc::ReceivedPacket& packet, std::vector<std::string>& out)
{
    if (packet.IsBundle())
    {
        const osc::ReceivedBundle bundle(packet);
        for (auto e = bundle.ElementsBegin(); e != bundle.ElementsEnd(); ++e)
        {
            // A nested bundle is read as a packet of its own, and the recursion appends to the
            // same vector, so its messages land where the bundle stood.
            if (e->IsBundle())
                describe(osc::ReceivedPacket(e->Contents(), e->Size()), out);
            else
            {
                const osc::ReceivedMessage m(*e);
                // TypeTags() leaves out the leading comma: three floats at "/m" give "/m fff".
                out.push_back(std::string(m.AddressPattern()) + " " + m.TypeTags());
            }
        }
        // Without this return the bundle would also be parsed as a message below.
        return;
    }
    const osc::ReceivedMessage m(packet);
    out.push_back(std::string(m.AddressPattern()) + " " + m.TypeTags());
}

class OutgoingTest : public MaxMspHostFixture
{
protected:
    // Returns a copy of the records: messages sent later appear only in a new call.
    std::vector<maxsim::OutletMessage> outlet(t_object* box) const { return host->GetOutletMessages(box); }
};
} // namespace

TEST_F(OutgoingTest, ArgumentsBecomeAtomsOfTheirKind)
{
    t_object* box = makeBox();
    kel::OscMessage message = messageOf("/m 7 0.5 true false \"a\\\\b/c\"");
    // 1 << 40 has only zeros in its low 32 bits, so narrowing it to 32 bits anywhere would show up
    // as 0.
    message.Add(static_cast<long long>(int64_t(1) << 40));
    maxmsp::DumpOsc(box, message);
    const std::vector<maxsim::OutletMessage> sent = outlet(box);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].selector, "/m");
    // Booleans go out as the longs 1 and 0, and every backslash becomes a slash: the text holds
    // a\\b/c with two backslashes, hence a//b/c.
    EXPECT_EQ(sent[0].atoms, (std::vector<Atom>{Atom::Long(7), Atom::Float(0.5), Atom::Long(1), Atom::Long(0),
                                                Atom::Symbol("a//b/c"), Atom::Long(int64_t(1) << 40)}));

    const kel::Vector<maxmsp::Atom> atoms = maxmsp::ConvertArgumentsToAtoms(message);
    ASSERT_EQ(atoms.Size(), 6u);
    EXPECT_EQ(atoms[4].Get().a_w.w_sym, gensym("a//b/c"));
    // Arg2Atom keeps the backslashes; the change to slashes happens in ConvertArgumentsToAtoms.
    // Comparing pointers is enough because gensym returns the same symbol for the same text.
    EXPECT_EQ(maxmsp::Arg2Atom(message.GetArgument(4)).Get().a_w.w_sym, gensym("a\\\\b/c"));
    EXPECT_EQ(maxmsp::Arg2Atom(message.GetArgument(2)).Get().a_w.w_long, 1);
    EXPECT_EQ(maxmsp::Arg2Atom(message.GetArgument(1)).GetType(), A_FLOAT);
    EXPECT_TRUE(host->GetConsole().empty());
}

TEST_F(OutgoingTest, DoublesAreNarrowedAndBlobsSkipped)
{
    t_object* box = makeBox();
    char buffer[256];
    const char blob[3] = {1, 2, 3};
    osc::OutboundPacketStream withBlob(buffer, sizeof(buffer));
    withBlob << osc::BeginMessage("/b") << osc::Blob(blob, 3) << osc::EndMessage;
    const kel::OscMessage blobOnly = readMessage(withBlob);
    maxmsp::DumpOsc(box, blobOnly);
    // Once its only argument is skipped, the message is not sent at all, not even its address.
    // Compare "/bare" below, which has no arguments to begin with and does go out.
    EXPECT_TRUE(outlet(box).empty());
    EXPECT_EQ(consoleTexts(ConsoleKind::post), std::vector<std::string>{"error in maxmsp::OutletOsc (unexpected type tag) "});

    char buffer2[256];
    osc::OutboundPacketStream mixed(buffer2, sizeof(buffer2));
    mixed << osc::BeginMessage("/c") << osc::int32(1) << osc::Blob(blob, 3) << 0.1 << osc::EndMessage;
    maxmsp::DumpOsc(box, readMessage(mixed));
    const std::vector<maxsim::OutletMessage> sent = outlet(box);
    ASSERT_EQ(sent.size(), 1u);
    // The blob leaves no gap between its neighbours. The double 0.1 passes through a float, so the
    // atom holds about 0.1000000015 and not 0.1.
    EXPECT_EQ(sent[0].atoms, (std::vector<Atom>{Atom::Long(1), Atom::Float(static_cast<double>(0.1f))}));

    host->ClearConsole();
    const kel::Vector<maxmsp::Atom> atoms = maxmsp::ConvertArgumentsToAtoms(readMessage(mixed));
    EXPECT_EQ(atoms.Size(), 2u);
    EXPECT_EQ(maxmsp::Arg2Atom(blobOnly.GetArgument(0)).GetType(), A_NOTHING);
    // One error comes from the blob inside ConvertArgumentsToAtoms, the other from Arg2Atom, which
    // returns an A_NOTHING atom for it.
    EXPECT_EQ(consoleTexts(ConsoleKind::error), (std::vector<std::string>{"error here (unexpected OSC type tag) ",
                                                                          "error here (unexpected OSC type tag) "}));
    // A message without arguments goes out bare.
    host->ClearOutletMessages();
    maxmsp::DumpOsc(box, messageOf("/bare"));
    ASSERT_EQ(outlet(box).size(), 1u);
    EXPECT_TRUE(outlet(box)[0].atoms.empty());
}

TEST_F(OutgoingTest, OneMessageGoesOutPlainAndMoreAsOnePacket)
{
    t_object* box = makeBox();
    kel::OscBundle one;
    one.Add(messageOf("/dsp/latency 0"));
    // A single message takes the plain form, address and atoms, although flat is false.
    maxmsp::DumpFullPacket(box, one, false);

    kel::OscBundle two;
    two.Add(messageOf("/measured/delays 1.5 2.5 3.5"));
    two.Add(messageOf("/calibration/delays 2.25 1.25 0.5"));
    maxmsp::DumpFullPacket(box, two, false);
    // An empty bundle is not dropped: it goes out as a packet, since only a bundle of exactly one
    // message takes the plain form.
    maxmsp::DumpFullPacket(box, kel::OscBundle(), false);

    const std::vector<maxsim::OutletMessage> sent = outlet(box);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].selector, "/dsp/latency");
    EXPECT_EQ(sent[0].atoms, std::vector<Atom>{Atom::Long(0)});
    ASSERT_TRUE(sent[1].hasPacket);
    EXPECT_EQ(sent[1].selector, "FullPacket");
    // The first atom after "FullPacket" is the packet's size in bytes.
    EXPECT_EQ(sent[1].atoms[0], Atom::Long(static_cast<t_atom_long>(sent[1].packet.size())));
    std::vector<std::string> described;
    describe(osc::ReceivedPacket(reinterpret_cast<const char*>(sent[1].packet.data()),
                                 static_cast<osc::osc_bundle_element_size_t>(sent[1].packet.size())),
             described);
    EXPECT_EQ(described, (std::vector<std::string>{"/measured/delays fff", "/calibration/delays fff"}));
    ASSERT_TRUE(sent[2].hasPacket);
    EXPECT_EQ(sent[2].packet.size(), 16u); // "#bundle", time tag, no element
    // Eight bytes are compared: the seven characters of "#bundle" and its terminating zero.
    EXPECT_EQ(std::memcmp(sent[2].packet.data(), "#bundle", 8), 0);
}

TEST_F(OutgoingTest, FlatOutputSendsEachMessageInOrder)
{
    t_object* box = makeBox();
    kel::OscBundle inner;
    inner.Add(messageOf("/b 2"));
    inner.Add(messageOf("/c 3"));
    kel::OscBundle outer;
    outer.Add(messageOf("/a 1"));
    outer.Add(inner);
    outer.Add(messageOf("/d 4"));
    maxmsp::DumpFullPacket(box, outer, true);
    std::vector<std::string> selectors;
    for (const maxsim::OutletMessage& m : outlet(box))
        selectors.push_back(m.selector);
    // Flat output walks the bundles depth first, so the messages of inner come between "/a" and
    // "/d".
    EXPECT_EQ(selectors, (std::vector<std::string>{"/a", "/b", "/c", "/d"}));

    // A bundle whose only element is a bundle goes out as one packet unless flat.
    host->ClearOutletMessages();
    kel::OscBundle wrapper;
    wrapper.Add(inner);
    maxmsp::DumpFullPacket(box, wrapper, false);
    ASSERT_EQ(outlet(box).size(), 1u);
    ASSERT_TRUE(outlet(box)[0].hasPacket);
    std::vector<std::string> described;
    // The bytes belong to a temporary copy of the records, which lives until this whole statement
    // ends. Storing the ReceivedPacket in a variable first would leave it pointing at freed
    // memory.
    describe(osc::ReceivedPacket(reinterpret_cast<const char*>(outlet(box)[0].packet.data()),
                                 static_cast<osc::osc_bundle_element_size_t>(outlet(box)[0].packet.size())),
             described);
    // describe flattens nesting, so this checks the messages and their order, not the depth at
    // which they were packed.
    EXPECT_EQ(described, (std::vector<std::string>{"/b i", "/c i"}));
}

TEST_F(OutgoingTest, WithoutADumpOutletEveryDumpIsAnError)
{
    t_object* box = makeBox("nodump");
    maxmsp::DumpOsc(box, messageOf("/a"));
    maxmsp::DumpFullPacket(box, kel::OscBundle(), false);
    EXPECT_EQ(maxmsp::GetDumpOutlet(box), nullptr);
    // Each of the three calls reports exactly one error, GetDumpOutlet included, so merely asking
    // for the outlet also leaves a line on the console.
    EXPECT_EQ(consoleTexts(ConsoleKind::error),
              (std::vector<std::string>{"no dump outlet ", "no dump outlet ", "no dump outlet "}));
    EXPECT_EQ(host->GetConsole()[0].className, "maxmsp.unit");
}
