// vorn5.vavozuzov.ovize~ gives each message at its inlet one work budget: the inputs an audit
// found to escape their bounds are refused with one error through every way a message reaches
// the object (a "FullPacket", a preset loaded by a typed "/preset/load", "initwith", a pattr
// state), with the audio stopped and running; a wildcard export writes every file and says how
// many of its lines were left out; a long preset file whose last line has no line feed loads
// whole.

#include "MaxSimHost.h"
#include "ObjectState.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <oscpack/osc/OscOutboundPacketStream.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using kel_test::Repeated;
using maxsim::ConsoleKind;

namespace
{
const char* const className = "vorn5.vavozuzov.ovize~";

std::string writeFile(const std::string& name, const std::string& text)
{
    const std::string path = kel_test::TemporaryFolder() + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

/** One OSC message of Max message text: integers, numbers with a point, other words. */
void addMessage(osc::OutboundPacketStream& stream, const std::string& text)
{
    std::istringstream words(text);
    std::string address;
    words >> address;
    stream << osc::BeginMessage(address.c_str());
    for (std::string word; words >> word;)
    {
        if (word.find_first_not_of("0123456789-") == std::string::npos)
            stream << static_cast<osc::int32>(std::stol(word));
        else if (word.find_first_not_of("0123456789-.") == std::string::npos)
            stream << std::stof(word);
        else
            stream << word.c_str();
    }
    stream << osc::EndMessage;
}

std::vector<char> packetOf(const std::vector<std::string>& messages)
{
    size_t size = 64;
    for (const std::string& message : messages)
        size += 4 * message.size() + 64;
    std::vector<char> bytes(size);
    osc::OutboundPacketStream stream(bytes.data(), bytes.size());
    stream << osc::BeginBundleImmediate;
    for (const std::string& message : messages)
        addMessage(stream, message);
    stream << osc::EndBundle;
    bytes.resize(stream.Size());
    return bytes;
}

std::string lines(const std::vector<std::string>& messages)
{
    std::string text;
    for (const std::string& message : messages)
        text += message + "\n";
    return text;
}

/** A way a message reaches the object. */
enum class Way
{
    packet,
    preset,
    initwith,
    pattr
};

const char* nameOf(Way way)
{
    switch (way)
    {
    case Way::packet: return "FullPacket";
    case Way::preset: return "typed /preset/load";
    case Way::initwith: return "initwith";
    default: return "pattr state";
    }
}

class WorkBudgetObject : public ::testing::Test
{
protected:
    /** A fresh host and object, the audio running when asked; the set-up loaded first (a preset
        of its own, by "/preset/load"), then the messages sent the way given: the console lines
        of those messages. */
    std::vector<maxsim::ConsoleLine> run(Way way, bool audio, const std::vector<std::string>& setUp,
                                         const std::vector<std::string>& messages)
    {
        stateBefore.clear();
        host.reset();
        host = std::make_unique<maxsim::Host>();
        host->LoadModule(VORN_CALIBRATE_DELAY_MODULE);
        if (audio)
        {
            host->CreateBox(std::string(className) + " @speakers 1");
            host->StartDsp(44100.0, 64);
        }
        std::string arguments = " @speakers 2";
        const std::string file = writeFile("sent" + std::to_string(++files) + ".txt", lines(messages));
        if (way == Way::initwith)
        {
            // The set-up and the messages, each a preset the "initwith" text loads.
            const std::string first = writeFile("setup" + std::to_string(files) + ".txt", lines(setUp));
            arguments += " @initwith \"/preset/load " + first + ", /preset/load " + file + "\"";
        }
        uint64_t before = host->GetSequence();
        box = host->CreateBox(std::string(className) + arguments);
        EXPECT_NE(box, nullptr);
        if (audio)
            host->StartDsp(44100.0, 64);
        settle(audio);
        if (way == Way::initwith)
        {
            std::vector<maxsim::ConsoleLine> after = afterSetUp(before);
            stateBefore = "(made by initwith)";
            return after;
        }
        if (!setUp.empty())
        {
            host->SendText(box, "/preset/load " + writeFile("setup" + std::to_string(files) + ".txt", lines(setUp)));
            settle(audio);
        }
        stateBefore = exported(audio);
        before = host->GetSequence();
        if (way == Way::packet)
        {
            const std::vector<char> packet = packetOf(messages);
            host->Send(box, "FullPacket",
                       {maxsim::Atom::Long(static_cast<t_atom_long>(packet.size())),
                        maxsim::Atom::Long(static_cast<t_atom_long>(reinterpret_cast<uintptr_t>(packet.data())))});
        }
        else if (way == Way::preset)
            host->SendText(box, "/preset/load " + file);
        else
        {
            maxsim::Dictionary state;
            for (const std::string& message : messages)
            {
                std::istringstream words(message);
                std::string key;
                words >> key;
                std::vector<maxsim::Atom> atoms;
                for (std::string word; words >> word;)
                    atoms.push_back(word.find_first_not_of("0123456789-") == std::string::npos
                                        ? maxsim::Atom::Long(std::stol(word))
                                        : maxsim::Atom::Symbol(word));
                state.push_back({key, atoms.size() > 1, atoms});
            }
            host->SetValueOf(box, state);
        }
        settle(audio);
        return host->GetConsole(before);
    }

    /** A fresh host and object, the audio stopped. */
    void fresh()
    {
        host.reset();
        host = std::make_unique<maxsim::Host>();
        host->LoadModule(VORN_CALIBRATE_DELAY_MODULE);
        box = host->CreateBox(std::string(className) + " @speakers 2");
        ASSERT_NE(box, nullptr);
        settle(false);
    }

    /** The messages as one FullPacket (the audio stopped): the console lines it made. */
    std::vector<maxsim::ConsoleLine> sendPacket(const std::vector<std::string>& messages)
    {
        const uint64_t before = host->GetSequence();
        const std::vector<char> packet = packetOf(messages);
        host->Send(box, "FullPacket",
                   {maxsim::Atom::Long(static_cast<t_atom_long>(packet.size())),
                    maxsim::Atom::Long(static_cast<t_atom_long>(reinterpret_cast<uintptr_t>(packet.data())))});
        settle(false);
        return host->GetConsole(before);
    }

    /** The snapshots as "/snapshot/export" writes them, and the object's own state, as text. */
    std::string exported(bool audio)
    {
        const std::string path = kel_test::TemporaryFolder() + "/state" + std::to_string(++files) + ".txt";
        const std::vector<char> packet = packetOf({"/snapshot/export " + path});
        host->Send(box, "FullPacket",
                   {maxsim::Atom::Long(static_cast<t_atom_long>(packet.size())),
                    maxsim::Atom::Long(static_cast<t_atom_long>(reinterpret_cast<uintptr_t>(packet.data())))});
        settle(audio);
        EXPECT_TRUE(std::filesystem::exists(path)) << "the snapshots were not exported";
        std::string text = kel_test::ReadFileBytes(path);
        // Past the header of comment lines (the export's time).
        for (int line = 0; line < 3 && text.find('\n') != std::string::npos; ++line)
            text = text.substr(text.find('\n') + 1);
        return text + "\n/dsp/automute/attack " + std::to_string(msp_test::StateValue(*host, box, "/dsp/automute/attack"));
    }

    /** The lines after the set-up's "file loaded" (an "initwith" posts both in one go). */
    std::vector<maxsim::ConsoleLine> afterSetUp(uint64_t before) const
    {
        std::vector<maxsim::ConsoleLine> all = host->GetConsole(before);
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i].text.rfind("file loaded: \"" + kel_test::TemporaryFolder() + "/setup", 0) == 0)
                return std::vector<maxsim::ConsoleLine>(all.begin() + static_cast<long>(i) + 1, all.end());
        return all;
    }

    void settle(bool audio)
    {
        for (int turn = 0; turn < 3; ++turn)
        {
            host->PumpDeferred();
            if (audio)
                host->RunBlocks(2);
        }
        host->PumpDeferred();
    }

    std::unique_ptr<maxsim::Host> host;
    t_object* box = nullptr;
    int files = 0;
    /** exported() once the set-up was done, before the messages. */
    std::string stateBefore;
};

std::vector<std::string> errorsOf(const std::vector<maxsim::ConsoleLine>& lines)
{
    std::vector<std::string> errors;
    for (const maxsim::ConsoleLine& line : lines)
        if (line.kind == ConsoleKind::error)
            errors.push_back(line.text);
    return errors;
}

/** The errors, each cut to 300 bytes, a line each: what a failed count shows. */
std::string listed(const std::vector<std::string>& errors)
{
    std::string all;
    for (const std::string& error : errors)
        all += error.substr(0, 300) + "\n";
    return all;
}
} // namespace

TEST_F(WorkBudgetObject, TheInputsThatEscapedTheirBoundsAreRefusedWithOneErrorEveryWay)
{
    const std::string ones64 = Repeated(" 1", 64);
    const std::vector<Way> every = {Way::packet, Way::preset, Way::initwith, Way::pattr};
    // (A pattr state holds one value per key: no packet of equal messages.)
    const std::vector<Way> notPattr = {Way::packet, Way::preset, Way::initwith};
    std::string pattern = "{";
    for (int i = 1; i < 1000; ++i)
        pattern += std::to_string(i) + (i < 999 ? "," : "}");
    const struct
    {
        std::string name;
        std::vector<std::string> setUp;
        std::vector<std::string> messages;
        /** What the one error says: its reason begins with one of them. */
        std::vector<std::string> reasons;
        std::vector<Way> ways;
        /** Whether the object stays as it was (a packet's earlier messages act). */
        bool unchanged;
    } rows[] = {
        // A message of 64 arguments copied into 500,000 places: more bytes than the snapshots
        // hold (checked before a copy is made); into 10,000, more work than the message may do.
        // (The state before is read by its export: the places the set-up makes stay few enough
        // for the little that their making drew.)
        {"64 arguments into 500,000 places", {},
         {"/snapshot/number 1", "/snapshot/1/message/number 500000", "/snapshot/1/message/*/foo" + ones64},
         {"too many bytes for the snapshots: 168000014 ", "too much work for one message: "}, {Way::packet, Way::preset},
         false},
        {"64 arguments into 10,000 places", {"/snapshot/number 1", "/snapshot/1/message/number 10000"},
         {"/snapshot/1/message/*/foo" + ones64}, {"too much work for one message: "}, every, true},
        {"707 x 707 pairs of 128 arguments",
         {"/snapshot/number 2", "/snapshot/*/message/number 707", "/snapshot/1/message/*/foo" + Repeated(" 10", 128),
          "/snapshot/2/message/*/foo" + Repeated(" 30", 128)},
         {"/snapshot/interpolate 1 2 50"}, {"too much work for one message: interpolating 499849 message pairs needs "},
         every, true},
        {"a stored pattern of 4 KB matched at 10,000 places",
         {"/snapshot/number 2", "/snapshot/2/message/number 10000", "/snapshot/1/message/number 1",
          "/snapshot/1/message/1/snapshot/2/message/" + pattern + "/foo 1"},
         {"/snapshot/1/recall"}, {"too much work for one message: "}, every, true},
        {"90 interpolations of 707 x 707 pairs",
         {"/snapshot/number 2", "/snapshot/*/message/number 707", "/snapshot/1/message/*/dsp/automute/attack 10",
          "/snapshot/2/message/*/dsp/automute/attack 30"},
         std::vector<std::string>(90, "/snapshot/interpolate 1 2 50"), {"too much work for one message: "}, notPattr, true},
        {"50 times 10,000 snapshots made and deleted", {},
         [] {
             std::vector<std::string> messages;
             for (int i = 0; i < 50; ++i)
             {
                 messages.push_back("/snapshot/number 10000");
                 messages.push_back("/snapshot/*/delete");
             }
             return messages;
         }(),
         {"too much work for one message: "}, notPattr, false},
        // Snapshots changed, then the last message refused: a replay (a preset, a recall) puts
        // back the snapshots it changed.
        {"700 places in each of two snapshots, then their 490,000 pairs interpolated",
         {"/snapshot/number 2", "/snapshot/1/message/number 3", "/snapshot/1/message/*/foo 7", "/snapshot/2/name keep"},
         {"/snapshot/number 2", "/snapshot/1/message/number 700", "/snapshot/1/message/*/foo 1",
          "/snapshot/2/message/number 700", "/snapshot/2/message/*/foo 3", "/snapshot/interpolate 1 2 50"},
         {"too much work for one message: interpolating 490000 message pairs needs "}, every, false},
        {"a recall that makes 100,000 places, then fills them",
         {"/snapshot/number 3", "/snapshot/1/message/number 3", "/snapshot/1/message/*/foo 7", "/snapshot/2/name keep",
          "/snapshot/3/message/number 2", "/snapshot/3/message/1/snapshot/1/message/number 100000",
          "/snapshot/3/message/2/snapshot/1/message/*/foo 1 1 1 1 1 1 1 1"},
         {"/snapshot/3/recall"}, {"too much work for one message: filling 100000 places needs "}, every, true},
    };
    for (const auto& row : rows)
        for (const Way way : row.ways)
        {
            for (const bool audio : {false, true})
            {
                SCOPED_TRACE(row.name + ", " + nameOf(way) + (audio ? ", the audio running" : ""));
                const std::vector<std::string> errors = errorsOf(run(way, audio, row.setUp, row.messages));
                ASSERT_EQ(errors.size(), 1u) << (errors.empty() ? "" : errors[0] + "\n" + errors[1]);
                bool named = false;
                for (const std::string& reason : row.reasons)
                    named = named || errors[0].find("Reason: " + reason) != std::string::npos;
                EXPECT_TRUE(named) << errors[0].substr(0, 600);
                // The snapshots and the object as they were; a preset is refused whole.
                if (way != Way::initwith && (row.unchanged || way == Way::preset))
                {
                    EXPECT_EQ(exported(audio), stateBefore);
                }
            }
        }
}

TEST_F(WorkBudgetObject, AWildcardExportWritesEveryFileAndSaysHowManyOfItsLinesWereLeftOut)
{
    // 1,000 snapshots (the most files one message writes) beside one of 4 MB, exported one by one
    // to one name, then a preset loaded, in one packet: every file is written (each earlier one
    // goes to the Trash), 1,000 lines are posted, the load is done, and one error says that its
    // line was left out.
    const std::string target = kel_test::TemporaryFolder() + "/each.txt";
    const std::string good = writeFile("good.txt", "/sweep/order 12\n");
    const std::vector<std::string> setUp = {"/snapshot/number 1001", "/snapshot/1001/message/number 1",
                                            "/snapshot/1001/message/1/ballast " + std::string(4 << 20, 'b')};
    for (const bool audio : {false, true})
    {
        SCOPED_TRACE(audio ? "the audio running" : "the audio stopped");
        std::filesystem::remove_all(std::string(std::getenv("XDG_DATA_HOME")) + "/Trash");
        std::filesystem::remove(target);
        const std::vector<maxsim::ConsoleLine> console =
            run(Way::packet, audio, setUp, {"/snapshot/[1-1000]/export " + target, "/preset/load " + good});
        size_t saved = 0;
        for (const maxsim::ConsoleLine& line : console)
            saved += line.text.rfind("file saved: \"" + target + "\"", 0) == 0 ? 1 : 0;
        EXPECT_EQ(saved, 1000u);
        ASSERT_EQ(console.size(), 1001u);
        EXPECT_EQ(console.back().kind, ConsoleKind::error);
        EXPECT_EQ(console.back().text, "error occurred: 1 more console line for one message was left out (at most 1000 "
                                       "are posted) ");
        EXPECT_EQ(msp_test::StateValue(*host, box, "/sweep/order"), 12.0);
        const std::string trash = std::string(std::getenv("XDG_DATA_HOME")) + "/Trash/files";
        size_t trashed = 0;
        for (const auto& entry : std::filesystem::directory_iterator(trash))
            trashed += entry.path().filename().string().rfind("each.txt", 0) == 0 ? 1 : 0;
        EXPECT_EQ(trashed, 999u);
    }
}

TEST_F(WorkBudgetObject, APresetOverAMegabyteWhoseLastLineHasNoLineFeedLoadsWhole)
{
    // Files ending around the reader's first megabyte and past it, the last line without a
    // line feed: that line is read too, by a typed "/preset/load" and from a packet.
    const std::string line = "/dsp/automute/attack 2\n";
    for (const size_t size : {size_t(1) << 20, (size_t(1) << 20) + 1, (size_t(1) << 20) + 17, (size_t(3) << 20) + 5})
        for (const bool typed : {true, false})
        {
            SCOPED_TRACE(std::to_string(size) + " bytes, " + (typed ? "typed" : "in a packet"));
            const std::string last = "/sweep/order 12";
            std::string text = Repeated(line, static_cast<int>((size - last.size()) / line.size()));
            text += std::string(size - last.size() - text.size(), '\n') + last;
            ASSERT_EQ(text.size(), size);
            const std::string file = writeFile("long.txt", text);
            std::vector<maxsim::ConsoleLine> console;
            if (typed)
            {
                run(Way::packet, false, {}, {});
                const uint64_t before = host->GetSequence();
                host->SendText(box, "/preset/load " + file);
                settle(false);
                console = host->GetConsole(before);
            }
            else
                console = run(Way::packet, false, {}, {"/preset/load " + file});
            EXPECT_TRUE(errorsOf(console).empty()) << errorsOf(console).front();
            EXPECT_EQ(msp_test::StateValue(*host, box, "/sweep/order"), 12.0);
            EXPECT_EQ(msp_test::StateValue(*host, box, "/dsp/automute/attack"), 2.0);
        }
}

TEST_F(WorkBudgetObject, TheLogOfOneMessageKeepsToItsBoundAndTheAudioThreadWritesNone)
{
    // One packet of messages that raise ("/snapshot/interpolate 5 6 50" between snapshots that do
    // not exist): 1,000 log lines are written and one says how many were left out. With the
    // audio running the audio thread handles them and writes no line: the host's main thread
    // writes them, by its queue element, when the audio stops, or when the object is freed.
    enum class End
    {
        audioStopped, ///< the audio never ran
        mainThread,
        audioStopping,
        objectFreed
    };
    const struct
    {
        int messages;
        End end;
    } rows[] = {{8000, End::audioStopped}, {8000, End::mainThread}, {32000, End::mainThread},
                {8000, End::audioStopping}, {8000, End::objectFreed}};
    const std::string tag = "kel[" + std::to_string(getpid()) + "]: ";
    const auto logLines = [&](const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            if (line.rfind(tag, 0) == 0)
                lines.push_back(line.substr(tag.size()));
        return lines;
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.messages) + " messages, end " + std::to_string(static_cast<int>(row.end)));
        const bool audio = row.end != End::audioStopped;
        host.reset();
        host = std::make_unique<maxsim::Host>();
        host->LoadModule(VORN_CALIBRATE_DELAY_MODULE);
        box = host->CreateBox(std::string(className) + " @speakers 1");
        ASSERT_NE(box, nullptr);
        if (audio)
            host->StartDsp(44100.0, 64);
        settle(audio);
        const std::vector<char> packet =
            packetOf(std::vector<std::string>(static_cast<size_t>(row.messages), "/snapshot/interpolate 5 6 50"));

        testing::internal::CaptureStderr();
        host->Send(box, "FullPacket",
                   {maxsim::Atom::Long(static_cast<t_atom_long>(packet.size())),
                    maxsim::Atom::Long(static_cast<t_atom_long>(reinterpret_cast<uintptr_t>(packet.data())))});
        if (audio)
            host->RunBlocks(2);
        std::vector<std::string> lines = logLines(testing::internal::GetCapturedStderr());
        if (audio)
        {
            EXPECT_TRUE(lines.empty()) << lines.size() << " lines written while the audio thread handled the packet";
            testing::internal::CaptureStderr();
            if (row.end == End::mainThread)
                host->PumpDeferred();
            else if (row.end == End::audioStopping)
                host->StopDsp();
            else
            {
                host->FreeBox(box);
                box = nullptr;
            }
            lines = logLines(testing::internal::GetCapturedStderr());
        }
        ASSERT_EQ(lines.size(), 1001u);
        EXPECT_EQ(lines.front(), "Exception occurred in [KelOscSnapshotManager:557] : invalid snapshot index : 5");
        EXPECT_EQ(lines[999], lines.front());
        EXPECT_EQ(lines.back(), std::to_string(row.messages - 1000) +
                                    " more log lines for one message were left out (at most 1000 are written)");
    }
}

TEST_F(WorkBudgetObject, AMessageWhoseLinesTheRoomLeftOutSaysSo)
{
    // One packet of 500 loads of missing 900-byte names, handled on the audio thread: the room
    // the audio thread hands its lines over in, not the bound of 1,000 lines, leaves lines out,
    // and the line after those written says so.
    host.reset();
    host = std::make_unique<maxsim::Host>();
    host->LoadModule(VORN_CALIBRATE_DELAY_MODULE);
    box = host->CreateBox(std::string(className) + " @speakers 1");
    ASSERT_NE(box, nullptr);
    host->StartDsp(44100.0, 64);
    settle(true);
    // Names of 950 bytes whatever the temporary folder's length: an error quotes 1,000 at most.
    const std::string folder = kel_test::TemporaryFolder() + "/";
    ASSERT_LT(folder.size(), 600u);
    const std::string ms(950 - folder.size() - 4, 'm');
    std::vector<std::string> messages;
    for (int i = 0; i < 500; ++i)
        messages.push_back("/preset/import " + folder + std::to_string(1000 + i) + ms);
    const std::vector<char> packet = packetOf(messages);

    testing::internal::CaptureStderr();
    host->Send(box, "FullPacket",
               {maxsim::Atom::Long(static_cast<t_atom_long>(packet.size())),
                maxsim::Atom::Long(static_cast<t_atom_long>(reinterpret_cast<uintptr_t>(packet.data())))});
    host->RunBlocks(2);
    host->PumpDeferred();
    const std::string tag = "kel[" + std::to_string(getpid()) + "]: ";
    std::vector<std::string> lines;
    std::istringstream in(testing::internal::GetCapturedStderr());
    // A long exception line goes on after its location's line.
    for (std::string line; std::getline(in, line);)
        if (line.rfind(tag, 0) == 0)
            lines.push_back(line.substr(tag.size()));
        else if (!lines.empty())
            lines.back() += line;
    ASSERT_GT(lines.size(), 100u);
    ASSERT_LT(lines.size(), 500u);
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        ASSERT_NE(lines[i].find(std::to_string(1000 + i) + ms), std::string::npos) << i << " " << lines[i].substr(0, 300);
    const std::string told = " more log lines for one message were left out (no room to hand them over)";
    ASSERT_GT(lines.back().size(), told.size());
    EXPECT_EQ(lines.back().substr(lines.back().size() - told.size()), told) << lines.back();
    EXPECT_EQ(std::stoul(lines.back()), 500 - (lines.size() - 1)) << lines.back();
}

TEST_F(WorkBudgetObject, SetLevelsTheImportCheckAndAnInterpolationDrawBeforeTheyWork)
{
    // Each "/set" level draws its handling and its copy before it is made, in a packet and in
    // the check of an import; the check follows the rows under "/set", the snapshots a lowered
    // number or a clear removed, and the bound of the bytes held; an interpolation needs the
    // handling of its pairs before it makes them. Refused: one error and the object as it was.
    const auto levels = [](int count) { return Repeated("/set", count); };
    const std::string filled = "/snapshot/1/message/*/foo " + std::string(200, 'f');
    const struct
    {
        std::string name;
        std::vector<std::string> setUp;
        /** The messages of the packet; with lines, "/preset/import" of a file of them. */
        std::vector<std::string> messages;
        std::vector<std::string> lines;
        /** The start of the one error's reason; none: the messages are done ("/sweep/order 12"). */
        std::string reason;
    } rows[] = {
        {"3 levels", {}, {levels(3) + "/sweep/order 12"}, {}, ""},
        {"3,000 levels", {}, {levels(3000) + "/sweep/order 12"}, {},
         "too much work for one message: handling the message without \"/set\" needs "},
        {"3,000 levels imported", {}, {}, {levels(3000) + "/sweep/order 12"},
         "too much work for one message: looking at the message without \"/set\" needs "},
        {"500,000 places of 200 bytes imported", {}, {},
         {"/snapshot/number 1", "/snapshot/1/message/number 500000", filled, "/sweep/order 12"},
         "too many bytes for the snapshots: "},
        {"500,000 places of 200 bytes imported under /set", {}, {},
         {"/set/snapshot/number 1", "/set/set/snapshot/1/message/number 500000", "/set" + filled, "/sweep/order 12"},
         "too many bytes for the snapshots: "},
        {"10,000 snapshots lowered to 1, then one added, imported", {}, {},
         {"/snapshot/number 10000", "/snapshot/number 1", "/snapshot/add", "/sweep/order 12"}, ""},
        {"10,000 snapshots cleared, then one added, imported", {}, {},
         {"/snapshot/number 10000", "/snapshot/clear", "/snapshot/add", "/sweep/order 12"}, ""},
        {"350 x 350 pairs whose making fits and whose handling does not",
         {"/snapshot/number 2", "/snapshot/*/message/number 350", "/snapshot/1/message/*/dsp/automute/attack 10",
          "/snapshot/2/message/*/dsp/automute/attack 30"},
         {"/snapshot/interpolate 1 2 50"}, {}, "too much work for one message: interpolating 122500 message pairs needs "},
    };
    for (const auto& row : rows)
        for (const bool audio : {false, true})
        {
            SCOPED_TRACE(row.name + (audio ? ", the audio running" : ""));
            std::vector<std::string> messages = row.messages;
            if (!row.lines.empty())
                messages = {"/preset/import " + writeFile("import.txt", lines(row.lines))};
            const std::vector<std::string> errors = errorsOf(run(Way::packet, audio, row.setUp, messages));
            if (row.reason.empty())
            {
                EXPECT_TRUE(errors.empty()) << errors.front().substr(0, 600);
                EXPECT_EQ(msp_test::StateValue(*host, box, "/sweep/order"), 12.0);
                continue;
            }
            ASSERT_EQ(errors.size(), 1u) << listed(errors);
            // The message at the inlet is named (an import's, not one of its rows).
            const std::string address = messages[0].substr(0, std::min<size_t>(100, messages[0].find(' ')));
            EXPECT_NE(errors[0].find("when processing \"" + address), std::string::npos)
                << errors[0].substr(0, 600);
            EXPECT_NE(errors[0].find("Reason: " + row.reason), std::string::npos) << errors[0].substr(0, 600);
            EXPECT_EQ(exported(audio), stateBefore);
            EXPECT_EQ(msp_test::StateValue(*host, box, "/sweep/order"), 16.0);
        }
}

TEST_F(WorkBudgetObject, AStateQueuedForTheAudioKeepsToWhatItsMessageLeft)
{
    // A pattr state of a message of 1,000 arguments to copy into 5,000 places: refused for its
    // work on the main thread with the audio stopped, and on the audio thread with it running.
    // There it may use what its message left once its copy was queued: fewer units.
    const std::vector<std::string> setUp = {"/snapshot/number 1", "/snapshot/1/message/number 5000"};
    const std::vector<std::string> messages = {"/snapshot/1/message/*/foo" + Repeated(" 1", 1000)};
    const auto leftAndAll = [](const std::string& error) {
        // "... needs X units of work, Y are left of the Z it may use"
        const size_t work = error.find(" units of work, ");
        const size_t left = work + std::string(" units of work, ").size();
        const size_t of = error.find(" are left of the ", left);
        const size_t all = of + std::string(" are left of the ").size();
        return std::make_pair(std::stoull(error.substr(left, of - left)), std::stoull(error.substr(all)));
    };
    std::pair<unsigned long long, unsigned long long> units[2];
    for (const bool audio : {false, true})
    {
        SCOPED_TRACE(audio ? "the audio running" : "the audio stopped");
        const std::vector<std::string> errors = errorsOf(run(Way::pattr, audio, setUp, messages));
        ASSERT_EQ(errors.size(), 1u);
        ASSERT_NE(errors[0].find("Reason: too much work for one message: filling 5000 places needs "), std::string::npos)
            << errors[0].substr(errors[0].find("Reason: "));
        units[audio ? 1 : 0] = leftAndAll(errors[0]);
    }
    EXPECT_LT(units[1].second, units[0].second) << "the audio side began with a budget of its own";
    EXPECT_LT(units[1].first, units[0].first);
}

TEST_F(WorkBudgetObject, AnImportIsCheckedForWhatItsRowsReadAndTheFilesTheyWrite)
{
    // The check of an import counts what its recalls (stored wildcard addresses included),
    // exports and copies will draw, and the files its exports write: an import that does not fit
    // is refused before its first row acts (one error, no file written, the object as it was);
    // one that fits writes every file.
    const std::string folder = kel_test::TemporaryFolder() + "/checked";
    std::string braces = "{";
    for (int i = 0; i < 90; ++i)
        braces += "x,";
    braces += "attack}";
    const std::vector<std::string> manyArguments = {"/snapshot/number 1", "/snapshot/1/message/number 3000",
                                                    "/snapshot/1/message/*/foo" + Repeated(" 1", 64)};
    const auto file = [&](const std::string& name) { return folder + "/" + name + ".txt"; };
    const struct
    {
        std::string name;
        std::vector<std::string> setUp;
        /** The rows of the import, after "/sweep/order 12". */
        std::vector<std::string> lines;
        /** The start of the one error's reason; none: every row is done. */
        std::string reason;
        /** The files its rows write. */
        std::vector<std::string> written;
    } rows[] = {
        {"1,001 files", {"/snapshot/number 1001"},
         {"/snapshot/[1-1000]/export " + file("a"), "/snapshot/1001/export " + file("b")},
         "too many files for one message: 1001 (at most 1000)", {file("a"), file("b")}},
        {"1,001 files by content and whole", {"/snapshot/number 1000"},
         {"/snapshot/*/export/content " + file("a"), "/snapshot/export " + file("b")},
         "too many files for one message: 1001 (at most 1000)", {file("a"), file("b")}},
        {"a stored pattern of 202 bytes at 15,000 places recalled",
         {"/snapshot/number 1", "/snapshot/1/message/number 15000", "/snapshot/1/message/*/dsp/automute/" + braces + " 10"},
         {"/snapshot/1/recall"}, "too much work for one message: replaying 2 messages into the snapshots needs ", {}},
        {"3,000 messages of 64 arguments exported twice", manyArguments,
         {"/snapshot/1/export " + file("a"), "/snapshot/1/export/content " + file("b")},
         "too much work for one message: replaying 3 messages into the snapshots needs ", {file("a"), file("b")}},
        {"3,000 messages of 64 arguments, every snapshot exported twice", manyArguments,
         {"/snapshot/export " + file("a"), "/snapshot/export " + file("b")},
         "too much work for one message: replaying 3 messages into the snapshots needs ", {file("a"), file("b")}},
        {"3,000 messages of 64 arguments copied twice", manyArguments,
         {"/snapshot/1/copytoclipboard", "/snapshot/1/copytoclipboard"},
         "too much work for one message: replaying 3 messages into the snapshots needs ", {}},
        {"500,000 places made and cleared", {},
         {"/snapshot/number 1", "/snapshot/1/message/number 500000", "/snapshot/clear"},
         "too much work for one message: replaying 4 messages into the snapshots needs ", {}},
        {"200,000 places matched by 3 fills that match none", {},
         [] {
             std::vector<std::string> messages = {"/snapshot/number 1", "/snapshot/1/message/number 200000"};
             for (int i = 0; i < 3; ++i)
                 messages.push_back("/snapshot/1/message/[0]/foo");
             return messages;
         }(),
         "too much work for one message: replaying 6 messages into the snapshots needs ", {}},
        // What reading each row draws, and matching a word against every snapshot, the replay
        // draws again.
        {"8,000 rows of 64 arguments into one place", {"/snapshot/number 1", "/snapshot/1/message/number 1"},
         std::vector<std::string>(8000, "/snapshot/1/message/1/foo" + Repeated(" 1", 64)),
         "too much work for one message: replaying ", {}},
        {"10,000 snapshots matched by 100 rows", {},
         [] {
             std::vector<std::string> messages = {"/snapshot/number 10000"};
             for (int i = 0; i < 100; ++i)
                 messages.push_back("/snapshot/[0]/recall");
             return messages;
         }(),
         "too much work for one message: replaying ", {}},
        {"1,000 exports, one a row", {"/snapshot/number 1000"},
         [&] {
             std::vector<std::string> messages;
             for (int i = 1; i <= 1000; ++i)
                 messages.push_back("/snapshot/" + std::to_string(i) + "/export " + file(std::to_string(i)));
             return messages;
         }(),
         "",
         [&] {
             std::vector<std::string> names;
             for (int i = 1; i <= 1000; ++i)
                 names.push_back(file(std::to_string(i)));
             return names;
         }()},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::vector<std::string> lines = {"/sweep/order 12"};
        lines.insert(lines.end(), row.lines.begin(), row.lines.end());
        const std::vector<std::string> messages = {"/preset/import " + writeFile("import.txt", ::lines(lines))};
        const std::vector<std::string> errors = errorsOf(run(Way::packet, false, row.setUp, messages));
        size_t found = 0;
        for (const std::string& name : row.written)
            found += std::filesystem::exists(name) ? 1 : 0;
        if (row.reason.empty())
        {
            EXPECT_TRUE(errors.empty()) << errors.front().substr(0, 600);
            EXPECT_EQ(found, row.written.size());
            EXPECT_EQ(msp_test::StateValue(*host, box, "/sweep/order"), 12.0);
            continue;
        }
        ASSERT_EQ(errors.size(), 1u) << listed(errors);
        EXPECT_NE(errors[0].find("Reason: " + row.reason), std::string::npos) << errors[0].substr(0, 600);
        EXPECT_EQ(found, 0u);
        EXPECT_EQ(msp_test::StateValue(*host, box, "/sweep/order"), 16.0);
        EXPECT_EQ(exported(false), stateBefore);
    }
}

namespace
{
/** What a refusal for work says the message may use ("... are left of the <n> it may use"). */
unsigned long long mayUse(const std::string& error)
{
    const std::string before = " are left of the ";
    const size_t at = error.find(before);
    return at == std::string::npos ? 0 : std::stoull(error.substr(at + before.size()));
}

/** A's 134,217,728 units and B's 256 a byte. */
constexpr unsigned long long fixedUnits = 128ull << 20;
constexpr unsigned long long unitsPerByte = 256;
} // namespace

TEST_F(WorkBudgetObject, ReplaysOfOneMakingGiveALaterMessageNoMoreAllowance)
{
    // A tree of five small files (3.3 KB) whose loads refill the same 64 places up to 17,496
    // times in one message (until they run out of its budget), and 50 packets that put the same
    // 10,000 integers in one place: the probe refused after the tree may use no more than its own
    // bytes' worth and 10^6 units of what the small packets and files made; after 50
    // replacements, what it may after one.
    const std::string folder = kel_test::TemporaryFolder() + "/tree";
    std::filesystem::create_directories(folder);
    const auto file = [&](const std::string& name, const std::string& text) {
        std::ofstream(folder + "/" + name, std::ios::binary) << text;
        return folder + "/" + name;
    };
    const std::string fill = "/snapshot/1/message/*/foo" + Repeated(" 1", 8);
    std::string loaded = file("l", "#" + std::string(2399, 'x') + "\n" + fill + "\n" + fill + "\n");
    for (const std::string name : {"d", "c", "b", "a"})
        loaded = file(name, Repeated("/snapshot/import " + loaded + "\n", name == "d" ? 12 : 9));
    const std::vector<std::string> made = {"/snapshot/number 2", "/snapshot/1/message/number 64"};
    const std::vector<std::string> places = {"/snapshot/2/message/number 499900"};
    const std::vector<std::string> probe = {"/snapshot/2/message/*/foo" + Repeated(" 1", 8)};
    std::vector<std::string> placesAndProbe = places;
    placesAndProbe.push_back(probe[0]);
    const std::string ints = "/snapshot/1/message/1/foo" + Repeated(" 7", 10000);
    const struct
    {
        std::string name;
        /** The packets before the probe, each with how many times it is sent. */
        std::vector<std::pair<std::vector<std::string>, int>> packets;
        std::vector<std::string> probe;
    } rows[] = {
        {"the tree, then the places and the probe in one packet",
         {{made, 1}, {{"/preset/load " + loaded}, 1}}, placesAndProbe},
        {"the tree, the places, then the probe", {{made, 1}, {{"/preset/load " + loaded}, 1}, {places, 1}}, probe},
        {"one replacement of 10,000 integers", {{made, 1}, {{ints}, 1}}, placesAndProbe},
        {"50 replacements of 10,000 integers", {{made, 1}, {{ints}, 50}}, placesAndProbe},
    };
    unsigned long long afterOne = 0;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        fresh();
        // (The tree's loads may run out of their budget: what they made stays.)
        for (const auto& [messages, times] : row.packets)
            for (int i = 0; i < times; ++i)
            {
                const std::vector<std::string> errors = errorsOf(sendPacket(messages));
                for (const std::string& error : errors)
                    ASSERT_NE(error.find("Reason: too much work for one message: "), std::string::npos) << error;
            }
        const std::vector<std::string> errors = errorsOf(sendPacket(row.probe));
        ASSERT_EQ(errors.size(), 1u) << listed(errors);
        EXPECT_NE(errors[0].find("Reason: too much work for one message: "), std::string::npos) << errors[0].substr(0, 600);
        const unsigned long long allowed = mayUse(errors[0]);
        if (row.name.rfind("the tree", 0) == 0)
        {
            EXPECT_LE(allowed, fixedUnits + unitsPerByte * packetOf(row.probe).size() + 1000000) << errors[0].substr(0, 600);
        }
        if (row.name.rfind("one replacement", 0) == 0)
            afterOne = allowed;
        else if (row.name.rfind("50 replacements", 0) == 0)
        {
            EXPECT_EQ(allowed, afterOne);
        }
    }
}

TEST_F(WorkBudgetObject, StateLoadedWholeFromItsExportIsExportedAndPostedWhole)
{
    // An export-form file of 2,500 snapshots of 100 messages without arguments (the least a
    // row's making draws against what writing it back draws), imported: its export is written
    // whole and equal to the file, the snapshots are posted whole, and the export loads back.
    const std::string folder = kel_test::TemporaryFolder() + "/whole";
    std::filesystem::create_directories(folder);
    constexpr int numSnapshots = 2500;
    constexpr int perSnapshot = 100;
    std::string rows = "/snapshot/number " + std::to_string(numSnapshots) + "\n/snapshot/indices";
    for (int s = 1; s <= numSnapshots; ++s)
        rows += " " + std::to_string(s);
    rows += "\n";
    for (int s = 1; s <= numSnapshots; ++s)
    {
        const std::string root = "/snapshot/" + std::to_string(s);
        rows += root + "/name \"untitled " + std::to_string(s) + "\"\n" + root + "/message/number " + std::to_string(perSnapshot) + "\n";
        for (int j = 1; j <= perSnapshot; ++j)
            rows += root + "/message/" + std::to_string(j) + "/foo\n";
    }
    const std::string source = folder + "/source.txt";
    std::ofstream(source, std::ios::binary) << rows;
    // Past the export's header of comment lines.
    const auto body = [](const std::string& path) {
        std::string text = kel_test::ReadFileBytes(path);
        while (!text.empty() && text[0] == '#')
            text = text.substr(text.find('\n') + 1);
        return text;
    };
    // Where two texts first differ, shown around it (a whole text is too long to compare shown).
    const auto firstDifference = [](const std::string& a, const std::string& b) {
        const auto at = static_cast<size_t>(std::mismatch(a.begin(), a.begin() + static_cast<long>(std::min(a.size(), b.size())), b.begin()).first - a.begin());
        if (at == a.size() && at == b.size())
            return std::string();
        const size_t from = at > 100 ? at - 100 : 0;
        return "at " + std::to_string(at) + ": \"" + a.substr(from, 200) + "\" against \"" + b.substr(from, 200) + "\"";
    };
    fresh();
    std::vector<std::string> errors = errorsOf(sendPacket({"/snapshot/import " + source}));
    ASSERT_TRUE(errors.empty()) << listed(errors);
    const std::string exported = folder + "/exported.txt";
    errors = errorsOf(sendPacket({"/snapshot/export " + exported}));
    ASSERT_TRUE(errors.empty()) << listed(errors);
    // (The export's last line has no line feed.)
    rows.pop_back();
    EXPECT_EQ(firstDifference(body(exported), rows), "");
    // Posted whole: the console's bound of lines for one message leaves the rest out, and says so.
    const std::vector<std::string> posted = errorsOf(sendPacket({"/post/snapshots"}));
    ASSERT_EQ(posted.size(), 1u) << listed(posted);
    EXPECT_NE(posted[0].find(" more console line"), std::string::npos) << posted[0];
    // Loaded back into a fresh object, exported again: the same.
    fresh();
    errors = errorsOf(sendPacket({"/snapshot/import " + exported}));
    ASSERT_TRUE(errors.empty()) << listed(errors);
    const std::string again = folder + "/again.txt";
    // Recalled too ("/foo" is no message of the object's: 100 errors of their own), and copied.
    errors = errorsOf(sendPacket({"/snapshot/export " + again, "/snapshot/1/recall", "/snapshot/1/copytoclipboard"}));
    for (const std::string& error : errors)
        ASSERT_NE(error.find("Reason: unsupported message ?"), std::string::npos) << error;
    EXPECT_EQ(firstDifference(body(again), rows), "");
}
