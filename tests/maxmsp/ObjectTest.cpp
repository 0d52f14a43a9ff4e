// The binding's generic parts as a whole object: "maxmsp.test~" (tests/maxmsp/object) loaded
// in the stand-in host and run through maxsim.

#include "MaxSimHost.h"
#include "MaxSimRoom.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <oscpack/osc/OscOutboundPacketStream.h>
#include <oscpack/osc/OscReceivedElements.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using maxsim::Atom;
using maxsim::ConsoleKind;
using maxsim::ThreadRole;

namespace
{
const char* const className = "maxmsp.test~";

// Gives each test a host with the test module loaded. The reading helpers take a sequence number:
// a test notes GetSequence before an action, then sees only what came after it, which keeps
// earlier lines of the same host out of the comparison.
class ObjectTest : public ::testing::Test
{
protected:
    void SetUp() override { start(maxsim::Host::Settings()); }

    // Also called in the middle of a test to go on under other settings. The previous host is
    // destroyed here, so box pointers obtained from it must not be used afterwards.
    void start(const maxsim::Host::Settings& settings)
    {
        // Destroys the old host before the next one is constructed. Assigning the new one directly
        // would build it while the old one was still alive.
        host.reset();
        host = std::make_unique<maxsim::Host>(settings);
        host->LoadModule(MAXMSP_TEST_MODULE);
    }

    // A failed creation is recorded as a test failure but does not stop the test, so the caller
    // still receives the null pointer. Tests that expect a refusal call CreateBox themselves.
    t_object* create(const std::string& arguments = "")
    {
        t_object* box = host->CreateBox(std::string(className) + " " + arguments);
        EXPECT_NE(box, nullptr) << arguments;
        return box;
    }

    /** The console texts of that kind after the sequence number, in order. */
    std::vector<std::string> texts(ConsoleKind kind, uint64_t after = 0) const
    {
        std::vector<std::string> result;
        for (const maxsim::ConsoleLine& line : host->GetConsole(after))
            if (line.kind == kind)
                result.push_back(line.text);
        return result;
    }

    /** The box's outlet messages after the sequence number, as text. */
    std::vector<std::string> outlets(t_object* box, uint64_t after = 0) const
    {
        // Each entry is the outlet index, a colon and the message, for example "1: /dsp/latency
        // 7", so one comparison covers the outlet, the content and the order.
        std::vector<std::string> result;
        for (const maxsim::OutletMessage& message : host->GetOutletMessages(box, after))
            result.push_back(std::to_string(message.outlet) + ": " + message.ToText());
        return result;
    }

    /** Waits (up to 10 s) until something waits for the main thread. */
    bool waitForDeferred() const
    {
        // Results made on a worker thread take real time, not a number of audio blocks, so this
        // polls up to 10000 times with a sleep of at least 1 ms in between. The count is read
        // again after the loop, and a timeout shows as false.
        for (int i = 0; i < 10000 && host->GetNumDeferred() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return host->GetNumDeferred() > 0;
    }

    std::unique_ptr<maxsim::Host> host;
};

/** A packet made with oscpack, as a "FullPacket" message's atoms. */
struct Packet
{
    char buffer[1024];
    // The stream writes into the buffer above, so a test can alter the finished packet by changing
    // a byte there.
    osc::OutboundPacketStream stream{buffer, sizeof(buffer)};
    // Gives the size in bytes, then the address of the bytes as an integer. Nothing is copied: the
    // Packet has to outlive the send, and a later change to the buffer shows through atoms made
    // earlier.
    std::vector<Atom> atoms() const
    {
        return {Atom::Long(static_cast<t_atom_long>(stream.Size())),
                Atom::Long(static_cast<t_atom_long>(reinterpret_cast<intptr_t>(stream.Data())))};
    }
};

/** The float arguments of a received message. */
std::vector<float> floatsOf(const osc::ReceivedMessage& message)
{
    // AsFloat throws when an argument has another type, so a message with the wrong type tags
    // fails the test instead of being converted.
    std::vector<float> values;
    for (auto argument = message.ArgumentsBegin(); argument != message.ArgumentsEnd(); ++argument)
        values.push_back(argument->AsFloat());
    return values;
}
} // namespace

TEST_F(ObjectTest, TheClassCarriesTheGenericMethodsAndItsAttributes)
{
    // The vectors are compared whole, so a method added, removed or registered in another order
    // fails here. The attributes below are searched for by name, and their order does not matter.
    EXPECT_EQ(host->GetMethodNames(className),
              (std::vector<std::string>{"assist", "dsp64", "multichanneloutputs", "FullPacket", "anything", "/info",
                                        "dblclick", "/post/version", "/exportref", "/dump", "/dump/dsp/latency",
                                        "/preset/export", "/preset/load", "notify", "getvalueof", "setvalueof",
                                        "dspstate"}));
    const std::vector<std::string> attributes = host->GetAttributeNames(className);
    EXPECT_NE(std::find(attributes.begin(), attributes.end(), "mc"), attributes.end());
    EXPECT_EQ(host->GetAttributeAttribute(className, "speakers", "default"), "1");
    EXPECT_EQ(host->GetAttributeFlags(className, "initwith"), ATTR_SET_DEFER_LOW | ATTR_SET_OPAQUE_USER);

    // Under a maxVersion of 0x705 the class must come without "mc" but still have "speakers",
    // which shows that the class was registered and lacks just that attribute.
    maxsim::Host::Settings max7;
    max7.maxVersion = 0x705;
    start(max7);
    const std::vector<std::string> under7 = host->GetAttributeNames(className);
    EXPECT_EQ(std::find(under7.begin(), under7.end(), "mc"), under7.end());
    EXPECT_NE(std::find(under7.begin(), under7.end(), "speakers"), under7.end());
}

// With four loudspeakers, outlets 0 to 3 carry signals and outlet 4, the rightmost, is the dump
// outlet with an empty type. Later reports therefore leave from the index equal to the number of
// signal outlets.
TEST_F(ObjectTest, CreationMakesTheSignalOutletsLeftOfTheDumpOutletAndReportsTheLatency)
{
    t_object* box = create("@speakers 4");
    ASSERT_EQ(host->GetNumOutlets(box), 5);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(host->GetOutletType(box, i), "signal");
    EXPECT_EQ(host->GetOutletType(box, 4), "");
    EXPECT_EQ(host->GetNumSignalInlets(box), 1);
    const std::vector<maxsim::OutletMessage> created = host->GetOutletMessages(box);
    // Creation itself sends one report, before the test has sent the box a message.
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].ToText(), "/dsp/latency 0");
    EXPECT_EQ(created[0].thread, ThreadRole::main);

    // The number of loudspeakers is fixed once the processor exists.
    const uint64_t before = host->GetSequence();
    host->SendText(box, "speakers 6");
    host->PumpDeferred();
    EXPECT_EQ(texts(ConsoleKind::error, before),
              (std::vector<std::string>{"the @speakers attribute cannot be dynamically changed "}));
    // Setting the value already in force is not a change. The console still holds the single line
    // from the refused 6, and the outlets stay at five.
    host->SendText(box, "speakers 4");
    host->PumpDeferred();
    EXPECT_EQ(host->GetConsole(before).size(), 1u);
    EXPECT_EQ(host->GetNumOutlets(box), 5);

    // With "@mc 1" the four channels share one multichannel outlet, so there are two outlets with
    // the dump outlet, while the count of signal channels is 4 in both forms.
    t_object* mc = create("@speakers 4 @mc 1");
    ASSERT_EQ(host->GetNumOutlets(mc), 2);
    EXPECT_EQ(host->GetOutletType(mc, 0), "multichannelsignal");
    EXPECT_EQ(host->GetNumSignalOutputChannels(mc), 4);
    EXPECT_EQ(host->GetNumSignalOutputChannels(box), 4);
}

// Checks that a refused creation gives a null box and one error with the reason, first for refused
// arguments, then for faults switched on in the host.
TEST_F(ObjectTest, FailedCreationsPostWhyAndMakeNoObject)
{
    struct Row
    {
        short maxVersion;
        std::string arguments;
        std::string error;
    };
    // The refused counts are sums of the two attributes: 250 + 7943 = 8193 under 0x813 and 250 + 1
    // = 251 under 0x705. The same 251 channels are far below the count refused under 0x813, so the
    // limit depends on the host's version.
    const std::vector<Row> rows = {
        {0x813, "@refuse 1", "the test processor refuses to be built "},
        {0x813, "@speakers 250 @extra 7943", "too many output channels : 8193 "},
        {0x705, "@speakers 250 @extra 1", "too many output channels : 251 "},
    };
    for (const Row& row : rows)
    {
        // A new host for each row starts with an empty console, so the whole list of errors can be
        // compared with the row's single text.
        maxsim::Host::Settings settings;
        settings.maxVersion = row.maxVersion;
        start(settings);
        EXPECT_EQ(host->CreateBox(std::string(className) + " " + row.arguments), nullptr) << row.arguments;
        EXPECT_EQ(texts(ConsoleKind::error), (std::vector<std::string>{row.error})) << row.arguments;
        EXPECT_EQ(host->GetConsole().at(0).className, className);
        // At the limit the object is made.
        EXPECT_NE(host->CreateBox(std::string(className) + " @speakers 250"), nullptr);
    }

    // These faults are set on the host left by the last row, whose console already has lines,
    // hence the look at the last line only. The first fault is switched off again so that the
    // second creation gets as far as the allocation.
    host->GetFaults().noPatcherDictionary = true;
    EXPECT_EQ(host->CreateBox(className), nullptr);
    EXPECT_EQ(host->GetConsole().back().text, "couldnt process dictionnary ");
    host->GetFaults().noPatcherDictionary = false;

    host->GetFaults().objectAllocFailures = 1;
    EXPECT_EQ(host->CreateBox(className), nullptr);
    EXPECT_EQ(host->GetConsole().back().text, "couldnt allocate memory ");
    // The allocation failed, so there is no object to name, and the line carries an empty class
    // name, unlike the refusals above.
    EXPECT_EQ(host->GetConsole().back().className, "");
}

// The same message is sent twice. With DSP off its post is there when SendText returns, marked
// with the main thread; with DSP on nothing appears until a block runs, and the post is then
// marked with the audio thread.
TEST_F(ObjectTest, MessagesAreHandledAtOnceWithDspOffAndOnTheAudioThreadWhileItRuns)
{
    t_object* box = create("@speakers 2");
    host->SendText(box, "/post now");
    ASSERT_EQ(host->GetConsole().size(), 1u);
    EXPECT_EQ(host->GetConsole()[0].text, "now ");
    EXPECT_EQ(host->GetConsole()[0].thread, ThreadRole::main);

    host->StartDsp(44100.0, 64);
    const uint64_t before = host->GetSequence();
    host->SendText(box, "/post later");
    EXPECT_TRUE(host->GetConsole(before).empty());
    host->RunBlocks(1);
    const std::vector<maxsim::ConsoleLine> lines = host->GetConsole(before);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "later ");
    EXPECT_EQ(lines[0].thread, ThreadRole::audio);
}

// Sends one bad message per row with DSP off, so its console line can be read right after the
// call. Each row must give exactly one line, of the right kind and carrying the class name.
TEST_F(ObjectTest, RefusedMessagesReachTheConsoleWithTheirReason)
{
    t_object* box = create();
    struct Row
    {
        std::string message;
        ConsoleKind kind;
        std::string text;
    };
    // The quoted forms differ: a missing '/' shows the arguments bare, while an error from
    // handling puts symbols in quotes, as in "/nope 1 "x"". A comma or semicolon atom is named by
    // its type and printed as nothing, which leaves two spaces between a and b.
    const std::vector<Row> rows = {
        {"3", ConsoleKind::error, "malformed OSC address (missing initial '/') : int 3 "},
        {"post 1 2.5 x", ConsoleKind::error, "malformed OSC address (missing initial '/') : post 1 2.5 x "},
        {"/nope 1 x", ConsoleKind::error,
         "error occurred when processing \"/nope 1 \"x\"\". Reason: unsupported message ? "},
        {"/fail", ConsoleKind::error, "error occurred when processing \"/fail\". Reason: asked to fail "},
        {"/warn", ConsoleKind::warning, "warning occurred when processing \"/warn\". Reason: asked to warn "},
        {"/post a , b", ConsoleKind::error, "unexpected atom type (A_COMMA) in \"/post a  b\" "},
        {"/post a ; b", ConsoleKind::error, "unexpected atom type (A_SEMI) in \"/post a  b\" "},
        {"/po#st", ConsoleKind::error, ""},
    };
    for (const Row& row : rows)
    {
        const uint64_t before = host->GetSequence();
        host->SendText(box, row.message);
        const std::vector<maxsim::ConsoleLine> lines = host->GetConsole(before);
        ASSERT_EQ(lines.size(), 1u) << row.message;
        EXPECT_EQ(lines[0].kind, row.kind) << row.message;
        // An empty text marks the row where just the start of the line is compared. Searching
        // backwards from position 0 can match only at the very beginning.
        if (!row.text.empty())
            EXPECT_EQ(lines[0].text, row.text);
        else
            EXPECT_EQ(lines[0].text.rfind("OSC format error: ", 0), 0u) << lines[0].text;
        EXPECT_EQ(lines[0].className, className);
    }
    // Long notifications reach the console in 2000-byte lines.
    const uint64_t before = host->GetSequence();
    host->SendText(box, "/longpost 4500");
    const std::vector<std::string> lines = texts(ConsoleKind::post, before);
    // The 4500 bytes are split as 2000 + 2000 + 500. The first line is 5 bytes longer than its
    // piece and the last one 6 bytes longer, 506 in all.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].size(), 2000u + 5u);
    EXPECT_EQ(lines[2].size(), 5u + 500u + 1u);
}

TEST_F(ObjectTest, PacketsAreReadOnArrivalAndHandledLikeMessages)
{
    t_object* box = create();
    Packet bundle;
    // A time tag of 1 is OSC's value for "immediately". With DSP off both messages are handled
    // inside Send, so the two posts can be read at once, in bundle order.
    bundle.stream << osc::BeginBundle(1) << osc::BeginMessage("/post") << "one" << osc::EndMessage
                  << osc::BeginMessage("/post") << "two" << osc::EndMessage << osc::EndBundle;
    host->Send(box, "FullPacket", bundle.atoms());
    EXPECT_EQ(texts(ConsoleKind::post), (std::vector<std::string>{"one ", "two "}));

    const uint64_t before = host->GetSequence();
    std::vector<Atom> corrupted = bundle.atoms();
    bundle.buffer[20] = 0x7f; // the first element's size now runs past the packet
    host->Send(box, "FullPacket", corrupted);
    host->Send(box, "FullPacket", {Atom::Long(16)});
    host->Send(box, "FullPacket", {Atom::Long(-1), Atom::Long(0)});
    // Typed in a message box: any address, which is refused without being read.
    host->SendText(box, "FullPacket 16 4096");
    host->SendText(box, "FullPacket 100000000 4096");
    const std::vector<std::string> errors = texts(ConsoleKind::error, before);
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_EQ(errors[0].rfind("Corrupted FullPacket message", 0), 0u) << errors[0];
    EXPECT_EQ(errors[1], "invalid FullPacket message  : 16 ");
    const std::string advice =
        "Corrupted FullPacket message. Make sure you don't use [speedlim] or [zl] or [defer] or [deferlow], etc. ";
    EXPECT_EQ(errors[2], advice);
    EXPECT_EQ(errors[3], advice);

    // While DSP runs the packet is read at once and its messages wait for the audio thread.
    Packet message;
    // The bundle above was handled with DSP off; this single message goes through the queue for
    // the audio thread, where the time between arrival and handling matters.
    message.stream << osc::BeginMessage("/post") << "queued" << osc::EndMessage;
    host->StartDsp(44100.0, 64);
    const uint64_t queued = host->GetSequence();
    host->Send(box, "FullPacket", message.atoms());
    // Byte 12 is the 'q' of "queued": the padded address takes 8 bytes and the type tags 4. The
    // post must still read "queued", which proves that the content was taken over before Send
    // returned.
    message.buffer[12] = 'X'; // the sender's memory is free again once the call returns
    EXPECT_TRUE(host->GetConsole(queued).empty());
    host->RunBlocks(1);
    EXPECT_EQ(texts(ConsoleKind::post, queued), (std::vector<std::string>{"queued "}));
}

// Covers both places where a sender's text is quoted: the arguments of an unsupported message and
// an address without '/'.
TEST_F(ObjectTest, ErrorsShowControlBytesOfTheMessageAsHex)
{
    t_object* box = create();
    // The escape byte must come out as the four visible characters \x1b so that it cannot act on a
    // terminal. The two UTF-8 bytes of the accented letter are no control bytes and stay as they
    // are.
    host->Send(box, "/nothing", {Atom::Symbol("\x1b[31mred\x1b[0m"), Atom::Symbol("caf\xc3\xa9")});
    host->Send(box, "nothing\x1b[2J", {});
    EXPECT_EQ(texts(ConsoleKind::error),
              (std::vector<std::string>{
                  "error occurred when processing \"/nothing \"\\x1b[31mred\\x1b[0m\" \"caf\xc3\xa9\"\". Reason: unsupported message ? ",
                  "malformed OSC address (missing initial '/') : nothing\\x1b[2J  ",
              }));
}

TEST_F(ObjectTest, ALongMessageIsOneCappedError)
{
    // A selector without '/' and 100,000 bytes after it: one error quoting its first 1,000.
    t_object* box = create();
    const uint64_t before = host->GetSequence();
    // Built as one atom, so the length comes from a single symbol and not from many arguments.
    host->Send(box, "abc", {Atom::Symbol(std::string(100000, 'x'))});
    const std::vector<std::string> errors = texts(ConsoleKind::error, before);
    ASSERT_EQ(errors.size(), 1u);
    // The whole text is "abc " plus 100000 letters, 100004 bytes. The cap of 1000 keeps those
    // first 4 bytes and 996 letters, and the full length follows in brackets.
    EXPECT_EQ(errors[0], "malformed OSC address (missing initial '/') : abc " + std::string(996, 'x')
                             + " ... (100004 bytes) ");
}

TEST_F(ObjectTest, APresetLoadWhoseMessagesFailIsOneErrorNamingTheFile)
{
    // Through each way a load arrives: the failing row's error, then one naming the load and its
    // file; never "unsupported message" for the load.
    const std::string path = kel_test::TemporaryFolder() + "/fails.txt";
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before a load opens it. The good row stands first, so its post shows that the
    // rows before a failure still take effect.
    std::ofstream(path) << "/post one\n/nope 1\n";
    t_object* box = create();
    const std::string rowError = "error occurred when processing \"/nope 1\". Reason: unsupported message ? ";
    // The path appears twice in the expected error: as the argument of the quoted message and
    // inside the reason.
    const auto loadError = [&](const std::string& address) {
        return "error occurred when processing \"" + address + " \"" + path + "\"\". Reason: not every message of \""
               + path + "\" was handled ";
    };
    // DSP is off, so these loads are complete when Send returns, and no pump is needed before the
    // console is read.
    for (const char* address : {"/preset/import", "/preset/recall"})
    {
        const uint64_t before = host->GetSequence();
        host->Send(box, address, {Atom::Symbol(path)});
        EXPECT_EQ(texts(ConsoleKind::error, before), (std::vector<std::string>{rowError, loadError(address)}));
        EXPECT_EQ(texts(ConsoleKind::post, before), (std::vector<std::string>{"one "}));
    }
    // Arriving in a packet, the address is handled inside Send. The last part sends the same
    // address as a host message, which needs a pump before its errors can be read.
    Packet packet;
    packet.stream << osc::BeginMessage("/preset/load") << path.c_str() << osc::EndMessage;
    uint64_t before = host->GetSequence();
    host->Send(box, "FullPacket", packet.atoms());
    EXPECT_EQ(texts(ConsoleKind::error, before), (std::vector<std::string>{rowError, loadError("/preset/load")}));

    // The host's "/preset/load" method, deferred.
    host->PumpDeferred();
    // Noted after the pump, so whatever was still waiting from the earlier loads falls before the
    // mark.
    before = host->GetSequence();
    host->Send(box, "/preset/load", {Atom::Symbol(path)});
    host->PumpDeferred();
    EXPECT_EQ(texts(ConsoleKind::error, before), (std::vector<std::string>{rowError, loadError("/preset/load")}));
}

// The commas split the attribute into three messages, replayed in order during creation, so their
// effects are visible as soon as the box is returned.
TEST_F(ObjectTest, InitwithIsReadWholeThenReplayedAsMessagesAtTheInlet)
{
    t_object* box = create("@initwith \"/post one, /dump/dsp/latency, /post two\"");
    EXPECT_EQ(texts(ConsoleKind::post), (std::vector<std::string>{"one ", "two "}));
    // Both reports come from the dump outlet. Max adds outlets from right to left: at the first
    // report the dump outlet is alone and has index 0, and once the signal outlet is placed to its
    // left it has index 1.
    EXPECT_EQ(outlets(box), (std::vector<std::string>{"0: /dsp/latency 0", "1: /dsp/latency 0"}));

    // One piece that cannot be read: an error, nothing sent, the object made all the same.
    host->ClearConsole();
    EXPECT_NE(create("@initwith \"/post one, /po#st two\""), nullptr);
    EXPECT_TRUE(texts(ConsoleKind::post).empty());
    EXPECT_EQ(texts(ConsoleKind::error).size(), 1u);
}

// Follows a measurement from end to end: the audio blocks play and record it, a worker makes the
// results, and the main thread sends them as one bundle with two messages.
TEST_F(ObjectTest, ResultsMadeOnAWorkerLeaveAsOnePacketFromTheMainThread)
{
    t_object* box = create("@speakers 3");
    std::vector<maxsim::Room::Speaker> speakers(3);
    speakers[0].direct = {100.0, 1.0};
    speakers[1].direct = {250.0, 1.0};
    speakers[2].direct = {37.0, 1.0};
    host->ConnectRoom(box, std::make_shared<maxsim::Room>(speakers, -1000.0, 1));
    // Room for the 20 blocks of 64 samples run below, so the check at the end covers the whole
    // measurement.
    host->CaptureSignals(box, 64 * 20);
    host->StartDsp(44100.0, 64);
    host->SendText(box, "/measure");
    host->RunBlocks(20);
    // The blocks have run by now, but the worker finishes in its own time. Pumping without this
    // wait could find nothing to send.
    ASSERT_TRUE(waitForDeferred());
    // Noted after the results are waiting and before the pump, so the packet found below can have
    // left only during the pump.
    const uint64_t before = host->GetSequence();
    host->PumpDeferred();

    const std::vector<maxsim::OutletMessage> sent = host->GetOutletMessages(box, before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].outlet, 3);
    EXPECT_EQ(sent[0].thread, ThreadRole::main);
    ASSERT_TRUE(sent[0].hasPacket);
    // The oscpack readers point into the bytes of the sent message and copy nothing, so the list
    // of messages has to stay alive while they are used.
    const osc::ReceivedPacket packet(reinterpret_cast<const char*>(sent[0].packet.data()),
                                     static_cast<osc::osc_bundle_element_size_t>(sent[0].packet.size()));
    ASSERT_TRUE(packet.IsBundle());
    const osc::ReceivedBundle bundle(packet);
    ASSERT_EQ(bundle.ElementCount(), 2u);
    auto element = bundle.ElementsBegin();
    const osc::ReceivedMessage measured(*element++);
    const osc::ReceivedMessage compensation(*element);
    EXPECT_STREQ(measured.AddressPattern(), "/measured/delays");
    EXPECT_EQ(floatsOf(measured), (std::vector<float>{164.0f, 314.0f, 101.0f})); // one vector later
    EXPECT_STREQ(compensation.AddressPattern(), "/calibration/delays");
    // Each loudspeaker is delayed to match the latest one, at 314 samples: 314 - 164 = 150, 314 -
    // 314 = 0 and 314 - 101 = 213.
    EXPECT_EQ(floatsOf(compensation), (std::vector<float>{150.0f, 0.0f, 213.0f}));

    // Only the loudspeaker being measured ever sounds.
    std::vector<std::vector<double>> channels;
    for (int i = 0; i < 3; ++i)
        channels.push_back(host->GetCapturedSignal(box, i));
    for (size_t n = 0; n < channels[0].size(); ++n)
    {
        // Counts the channels that are not zero at this sample. Zero is allowed too, for the
        // silence between the signals.
        int sounding = 0;
        for (const std::vector<double>& channel : channels)
            sounding += channel[n] != 0.0 ? 1 : 0;
        EXPECT_LE(sounding, 1) << n;
    }
}

// Compares the two ways a change is reported: at once when the message is handled on the main
// thread, and through a deferred call when the audio thread handles it.
TEST_F(ObjectTest, LatencyChangesMadeOffTheMainThreadAreHandedToIt)
{
    t_object* box = create();
    host->SendText(box, "/latency 7");
    host->SendText(box, "/dump/dsp/latency");
    // The first entry is the report of the creation, sent from index 0. The change and the
    // question each give a report of their own, so 7 appears twice.
    EXPECT_EQ(outlets(box), (std::vector<std::string>{"0: /dsp/latency 0", "1: /dsp/latency 7", "1: /dsp/latency 7"}));

    host->StartDsp(48000.0, 32);
    uint64_t before = host->GetSequence();
    host->SendText(box, "/latency 5");
    // The block applies the change on the audio thread, which must not send from an outlet. The
    // report therefore stays away until the pump, which runs exactly one deferred call.
    host->RunBlocks(1);
    EXPECT_TRUE(host->GetOutletMessages(box, before).empty());
    EXPECT_EQ(host->PumpDeferred(), 1u);
    const std::vector<maxsim::OutletMessage> sent = host->GetOutletMessages(box, before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].ToText(), "/dsp/latency 5");
    EXPECT_EQ(sent[0].thread, ThreadRole::main);

    // Each DSP start reports it at once.
    host->StopDsp();
    // Noted after the stop, so the report can come only from the new start. No pump follows, which
    // shows that the report leaves during StartDsp itself.
    before = host->GetSequence();
    host->StartDsp(48000.0, 32);
    EXPECT_EQ(outlets(box, before), (std::vector<std::string>{"1: /dsp/latency 5"}));
}

TEST_F(ObjectTest, LatencyReportsLeaveInTheOrderTheyWereMadeWhateverTheThread)
{
    t_object* box = create();
    host->StartDsp(48000.0, 32);

    // Changes queued for the audio thread, then the question: answered after them.
    uint64_t before = host->GetSequence();
    for (const char* message : {"/latency 5", "/latency 7", "/latency 9", "/dump/dsp/latency"})
        host->SendText(box, message);
    // All four messages are still queued: neither a change nor the question is answered before a
    // block runs. The question then reports the last change, hence the second 9.
    EXPECT_TRUE(host->GetOutletMessages(box, before).empty());
    host->RunBlocks(1);
    host->PumpDeferred();
    EXPECT_EQ(outlets(box, before), (std::vector<std::string>{"1: /dsp/latency 5", "1: /dsp/latency 7",
                                                              "1: /dsp/latency 9", "1: /dsp/latency 9"}));

    // A value the audio thread handed over leaves before a report made on the main thread.
    before = host->GetSequence();
    host->SendText(box, "/latency 3");
    host->RunBlocks(1);
    // Once DSP is stopped, the next message is handled at once on the main thread while the 3 may
    // still wait for a pump. The report of 4 has to let the 3 out first, or the older value would
    // arrive last and look like the current one.
    host->StopDsp();
    host->SendText(box, "/latency 4");
    host->PumpDeferred();
    EXPECT_EQ(outlets(box, before), (std::vector<std::string>{"1: /dsp/latency 3", "1: /dsp/latency 4"}));
}

TEST_F(ObjectTest, TheReportOfAnAudioStartNeverLeavesAfterANewerValue)
{
    // The scheduler thread changes the latency ("/latency 2" ... "/latency 39", then a value of
    // the round's own) while the main thread starts the audio, whose "dsp64" reports the latency
    // as well; the host tells that its audio runs only after the chain is compiled, so these
    // messages are handled at once meanwhile. Every round's reports leave in the order their
    // values were made (the value in force before the round, 2 ... 39, then the round's), and the
    // last one is the value in force.
    t_object* box = create();
    constexpr int rounds = 300;
    // The two counters keep the threads in step: the scheduler waits for the round to start, and
    // the main thread waits until the round's last message has been sent.
    std::atomic<int> started{0};
    std::atomic<int> sent{0};
    std::thread scheduler([&] {
        for (int round = 1; round <= rounds; ++round)
        {
            while (started.load() < round)
                std::this_thread::yield();
            for (int value = 2; value <= 39; ++value)
                host->SendText(box, "/latency " + std::to_string(value), ThreadRole::scheduler);
            host->SendText(box, "/latency " + std::to_string(100 + round), ThreadRole::scheduler);
            // Set after the last message has returned, so the main thread cannot stop the audio or
            // collect the reports while the round is still sending.
            sent = round;
        }
    });
    // Failures are counted and checked after the join. Leaving the test from inside the loop would
    // destroy a thread that is still joinable, which ends the process.
    int stale = 0;
    int disordered = 0;
    std::string first;
    int inForce = 0;
    for (int round = 1; round <= rounds; ++round)
    {
        const uint64_t before = host->GetSequence();
        // Released just before the audio start, so that the scheduler's messages fall into the
        // time in which StartDsp works.
        started = round;
        host->StartDsp(48000.0, 32);
        while (sent.load() < round)
            std::this_thread::yield();
        host->StopDsp();
        host->PumpDeferred();
        // Where each report's value stands among the values made.
        const auto rank = [&](int value) { return value == inForce ? 0 : value < 100 ? value - 1 : 39; };
        // The number starts at character 16, right after "1: /dsp/latency ". Messages with another
        // beginning are left out of the comparison.
        std::vector<int> reports;
        for (const std::string& text : outlets(box, before))
            if (text.rfind("1: /dsp/latency ", 0) == 0)
                reports.push_back(std::stoi(text.substr(16)));
        bool inOrder = !reports.empty();
        // Equal ranks are accepted because a value may be reported more than once. In round 2 the
        // value in force is 101, so reports of 101, 2, 39 and 102 have the ranks 0, 1, 38 and 39
        // and pass; a 101 after the 2 would not.
        for (size_t i = 1; i < reports.size(); ++i)
            inOrder = inOrder && rank(reports[i - 1]) <= rank(reports[i]);
        const bool last = !reports.empty() && reports.back() == 100 + round;
        stale += last ? 0 : 1;
        disordered += inOrder ? 0 : 1;
        if ((!last || !inOrder) && first.empty())
            first = "round " + std::to_string(round) + ": " + testing::PrintToString(reports);
        // Updated last, since the ranks of this round still need the value from before it.
        inForce = 100 + round;
    }
    scheduler.join();
    EXPECT_EQ(stale, 0) << first;
    EXPECT_EQ(disordered, 0) << first;
}

// The expected width of the inlet is one channel. Without "@mc 1" a wider signal gets the hint
// about the attribute; with it the warning counts what is dropped, 3 - 1 = 2 channels, with its
// own wording for a single one.
TEST_F(ObjectTest, DspStartWarnsAboutInletChannelsThatAreDropped)
{
    struct Row
    {
        std::string arguments;
        int channels;
        std::string warning;
    };
    const std::vector<Row> rows = {
        {"", 2,
         "inlet #1 expects mono signal. Ony the first channel will be processed. (maybe you need to enable the "
         "\"@mc 1\" attribute ?) "},
        {"@mc 1", 3, "inlet #1 expects 1 signal, but receives 3. The 2 extra channels are discarded. "},
        {"@mc 1", 2, "inlet #1 expects 1 signal, but receives 2. The extra channel is discarded. "},
        {"@mc 1", 1, ""},
        {"", 1, ""},
    };
    for (const Row& row : rows)
    {
        start(maxsim::Host::Settings());
        t_object* box = create(row.arguments);
        // The samples are all zero because just the number of channels matters here.
        host->ConnectSource(box, 0,
                            std::make_shared<maxsim::BufferSource>(std::vector<std::vector<double>>(
                                static_cast<size_t>(row.channels), std::vector<double>(8, 0.0))));
        host->StartDsp(44100.0, 64);
        const std::vector<std::string> warnings = texts(ConsoleKind::warning);
        // An empty text in the row stands for no warning at all, not for a warning without words.
        EXPECT_EQ(warnings, row.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.warning})
            << row.arguments << " " << row.channels;
        // The warning does not keep the box out of the audio: it stays in the signal chain in
        // every row.
        EXPECT_TRUE(host->IsInSignalChain(box));
    }
}

TEST_F(ObjectTest, FreeingCancelsWhatWaitsForTheMainThread)
{
    t_object* box = create("@speakers 2");
    std::vector<maxsim::Room::Speaker> speakers(2);
    host->ConnectRoom(box, std::make_shared<maxsim::Room>(speakers, -1000.0, 1));
    host->StartDsp(44100.0, 64);
    host->SendText(box, "/measure");
    host->SendText(box, "/latency 3");
    host->RunBlocks(8);
    // Without something waiting at this point, the comparison after the free would pass without
    // testing the cancellation.
    ASSERT_TRUE(waitForDeferred());
    const uint64_t before = host->GetSequence();
    // The box is freed before the pump, so a deferred call that was not cancelled would run now
    // with a pointer to a freed object.
    host->FreeBox(box);
    host->PumpDeferred();
    // Nothing reaches the console or an outlet.
    EXPECT_EQ(host->GetSequence(), before);
}

// Runs measurements, reports, latency changes and unreadable messages from three threads against
// running audio, then frees the box with work possibly still under way. It repeats this three
// times on the same host.
TEST_F(ObjectTest, ObjectsAreFreedWhileAudioRunsAndMessagesArriveFromEveryThread)
{
    for (int round = 0; round < 3; ++round)
    {
        t_object* box = create("@speakers 2");
        std::vector<maxsim::Room::Speaker> speakers(2);
        speakers[1].direct = {20.0, 1.0};
        host->ConnectRoom(box, std::make_shared<maxsim::Room>(speakers, -1000.0, 1));
        host->StartDsp(44100.0, 64);
        host->StartFreeRunning();
        std::vector<std::thread> senders;
        // The role is captured by value because the loop variable is gone once the iteration ends.
        // The other captures are references, which hold since the threads are joined within the
        // round.
        for (ThreadRole role : {ThreadRole::scheduler, ThreadRole::other})
            senders.emplace_back([&, role] {
                for (int i = 0; i < 20; ++i)
                {
                    host->SendText(box, "/measure", role);
                    host->SendText(box, "/report", role);
                    host->SendText(box, "/po#st", role);
                }
            });
        for (int i = 0; i < 20; ++i)
            host->SendText(box, "/latency " + std::to_string(i));
        // The senders must be finished before the box is freed, or they would send to a pointer
        // that is no longer valid.
        for (std::thread& sender : senders)
            sender.join();
        // Freed while the audio still runs: this order is the point of the test. Stopping first
        // would leave the removal from a running chain untested.
        host->FreeBox(box);
        host->StopFreeRunning();
        host->StopDsp();
        host->PumpDeferred();
    }
    // The unreadable "/po#st" messages are the one expected source of lines. Their number is not
    // checked, but a line of another kind or with another beginning fails.
    for (const maxsim::ConsoleLine& line : host->GetConsole())
        EXPECT_TRUE(line.kind == ConsoleKind::error && line.text.rfind("OSC format error: ", 0) == 0) << line.text;
}

// Runs the command-line host as a separate process and compares its whole output, so an extra line
// fails as well as a missing one. The status starts at -1 so that a value never written cannot
// pass for success.
TEST(ObjectCommandLine, MaxsimRunsTheObjectUntilItsResultsLeave)
{
    int status = -1;
    const std::string output =
        kel_test::RunProgram({MAXSDK_MAXSIM, MAXMSP_TEST_MODULE,
                              "maxmsp.test~ @speakers 3 @initwith \"/post ready\"", "--delays", "100,250,37",
                              "--quiet", "/measure"},
                             &status);
    EXPECT_EQ(status, 0) << output;
    // The delays are those of the measurement test above, and so are the results. The order shows
    // the stages: the creation report from index 0, the replayed @initwith message, the report of
    // the DSP start, then the packet.
    EXPECT_EQ(output, "outlet 0: /dsp/latency 0\n"
                      "post: maxmsp.test~: ready \n"
                      "outlet 3: /dsp/latency 0\n"
                      "outlet 3: FullPacket\n"
                      "  /measured/delays 164. 314. 101.\n"
                      "  /calibration/delays 150. 0. 213.\n");
}

TEST(ObjectCommandLine, TheLatencyQuestionIsAnsweredAfterTheChangesBeforeIt)
{
    int status = -1;
    const std::string output = kel_test::RunProgram({MAXSDK_MAXSIM, MAXMSP_TEST_MODULE, "maxmsp.test~", "--quiet",
                                                     "/latency 5", "/latency 7", "/latency 9", "/dump/dsp/latency"},
                                                    &status);
    EXPECT_EQ(status, 0) << output;
    // The first two lines come from the creation and the DSP start, both with 0. The last 9 is the
    // answer to the question, which must not overtake the three changes.
    EXPECT_EQ(output, "outlet 0: /dsp/latency 0\n"
                      "outlet 1: /dsp/latency 0\n"
                      "outlet 1: /dsp/latency 5\n"
                      "outlet 1: /dsp/latency 7\n"
                      "outlet 1: /dsp/latency 9\n"
                      "outlet 1: /dsp/latency 9\n");
}

TEST(ObjectCommandLine, InsideLiveEveryMessageWaitsForTheAudioThread)
{
    // Messages sent before DSP starts: handled at once in Max, after the DSP start inside Live.
    for (const bool live : {false, true})
    {
        std::vector<std::string> arguments{MAXSDK_MAXSIM, MAXMSP_TEST_MODULE, "maxmsp.test~", "--dsp-off", "--quiet"};
        if (live)
            arguments.push_back("--live");
        arguments.push_back("/post x");
        arguments.push_back("/report");
        int status = -1;
        const std::string output = kel_test::RunProgram(arguments, &status);
        EXPECT_EQ(status, 0) << output;
        // The two expected outputs differ in where the report of the DSP start stands: after the
        // post when the message was handled at once, before it when the message waited for the
        // audio. The packet from "/report" comes last in both.
        const std::string before = live ? "outlet 1: /dsp/latency 0\npost: maxmsp.test~: x \n"
                                        : "post: maxmsp.test~: x \noutlet 1: /dsp/latency 0\n";
        EXPECT_EQ(output, "outlet 0: /dsp/latency 0\n" + before
                              + "outlet 1: FullPacket\n  /measured/delays 0.\n  /calibration/delays 0.\n")
            << (live ? "inside Live" : "in Max");
    }
}
