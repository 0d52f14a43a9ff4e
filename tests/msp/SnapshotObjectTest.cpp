// The snapshots of vorn5.vavozuzov.ovize~ through the ways their messages reach its snapshot
// manager (typed "/snapshot/..." messages, and so the lines of "initwith", go to the inspector
// windows): a preset loaded by "/preset/load" typed or in the "initwith" attribute, and a
// "FullPacket". Their state is read back from the file a "/snapshot/export" among the messages
// writes.

#include "MaxSimHost.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <oscpack/osc/OscOutboundPacketStream.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using kel_test::Repeated;
using maxsim::Atom;
using maxsim::ConsoleKind;

namespace
{
const std::string className = "vorn5.vavozuzov.ovize~";

#if defined(__SANITIZE_THREAD__)
constexpr bool underThreadSanitizer = true;
#else
constexpr bool underThreadSanitizer = false;
#endif

/** How messages reach the object. */
enum class Way
{
    preset,
    packet,
    initwith
};

const char* nameOf(Way way)
{
    return way == Way::preset ? "preset" : way == Way::packet ? "packet" : "initwith preset";
}

/** A text file without its header of comment lines (the export's header names the time); the
    last line has no line feed. */
std::string withoutComments(const std::string& path)
{
    const std::string bytes = kel_test::ReadFileBytes(path);
    size_t start = 0;
    while (start < bytes.size() && bytes[start] == '#')
    {
        const size_t end = bytes.find('\n', start);
        start = end == std::string::npos ? bytes.size() : end + 1;
    }
    return bytes.substr(start);
}

/** One OSC message of Max message text: integers, numbers with a point, quoted or other words. */
void addMessage(osc::OutboundPacketStream& stream, const std::string& text)
{
    std::istringstream words(text);
    std::string address;
    words >> address;
    stream << osc::BeginMessage(address.c_str());
    std::string word;
    while (words >> word)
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

class SnapshotObject : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host = std::make_unique<maxsim::Host>();
        host->LoadModule(VORN_CALIBRATE_DELAY_MODULE);
    }

    std::string path(const std::string& name) const { return kel_test::TemporaryFolder() + "/" + name; }

    /** A new box; with messages, made with an "initwith" attribute that loads them as a preset. */
    t_object* create(const std::vector<std::string>& messages = {})
    {
        std::string arguments = " @speakers 2";
        if (!messages.empty())
            arguments += " @initwith \"/preset/load " + writePreset(messages) + "\"";
        t_object* box = host->CreateBox(className + arguments);
        EXPECT_NE(box, nullptr) << arguments;
        host->PumpDeferred();
        return box;
    }

    /** A new preset file of the messages, one a line. */
    std::string writePreset(const std::vector<std::string>& messages)
    {
        const std::string preset = path("sent" + std::to_string(++presets) + ".txt");
        std::ofstream file(preset);
        for (const std::string& message : messages)
            file << message << "\n";
        return preset;
    }

    /** The messages, in order, to the box: in a preset file loaded by "/preset/load" or in one
        packet. */
    void send(t_object* box, Way way, const std::vector<std::string>& messages)
    {
        if (way == Way::preset)
        {
            host->Send(box, "/preset/load", {Atom::Symbol(writePreset(messages))});
            host->PumpDeferred();
            return;
        }
        const std::vector<char> bytes = packetOf(messages);
        host->Send(box, "FullPacket",
                   {Atom::Long(static_cast<t_atom_long>(bytes.size())),
                    Atom::Long(static_cast<t_atom_long>(reinterpret_cast<intptr_t>(bytes.data())))});
    }

    /** A box that got the messages in the given way, its snapshots cleared first; its error
        lines go to errors. One box serves each way but "initwith", whose box is new each time
        (and freed at the next). */
    t_object* run(Way way, const std::vector<std::string>& messages, std::vector<std::string>& errors)
    {
        const uint64_t before = host->GetSequence();
        t_object*& box = boxes[static_cast<int>(way)];
        if (way == Way::initwith)
        {
            if (box != nullptr)
                host->FreeBox(box);
            box = create(messages);
        }
        else
        {
            if (box == nullptr)
                box = create();
            std::vector<std::string> cleared = {"/snapshot/clear"};
            cleared.insert(cleared.end(), messages.begin(), messages.end());
            send(box, way, cleared);
        }
        errors = texts(ConsoleKind::error, before);
        return box;
    }

    std::vector<std::string> texts(ConsoleKind kind, uint64_t after) const
    {
        std::vector<std::string> result;
        for (const maxsim::ConsoleLine& line : host->GetConsole(after))
            if (line.kind == kind)
                result.push_back(line.text);
        return result;
    }

    /** The box's "/dump" packet, as text. */
    std::string dump(t_object* box)
    {
        const uint64_t before = host->GetSequence();
        host->Send(box, "/dump", {});
        const std::vector<maxsim::OutletMessage> sent = host->GetOutletMessages(box, before);
        return sent.empty() ? std::string() : sent.back().ToText();
    }

    /** The bytes of one packet of the messages. */
    static std::vector<char> packetOf(const std::vector<std::string>& messages)
    {
        std::vector<char> buffer(65536);
        osc::OutboundPacketStream stream(buffer.data(), buffer.size());
        stream << osc::BeginBundleImmediate;
        for (const std::string& message : messages)
            addMessage(stream, message);
        stream << osc::EndBundle;
        buffer.resize(stream.Size());
        return buffer;
    }

    /** A random row that changes the snapshots (the list, indices, names, contents in place and
        whole, deletes, clears, a content loaded, recalls of rows that change snapshots, an
        interpolation; one snapshot or several by a pattern), or a setting, or below depth 1 a load
        of random rows (a new file or one loaded before). Each file a row loads is added to files. */
    std::string randomRow(std::mt19937& random, int depth, std::vector<std::string>& files)
    {
        const auto draw = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
        const auto target = [&] {
            const int k = draw(0, 7);
            return k == 6 ? std::string("*") : k == 7 ? std::string("[1-2]") : std::to_string(k + 1);
        };
        if (contentFile.empty())
            contentFile = writePreset({"/foo 1", "/bar 2 3", "/"});
        const std::string i = "/snapshot/" + target();
        switch (draw(0, depth > 0 ? 15 : 17))
        {
        case 0: return "/snapshot/add";
        case 1: return "/snapshot/add n" + std::to_string(draw(0, 9));
        case 2: return "/snapshot/number " + std::to_string(draw(0, 5));
        case 3:
        {
            std::vector<int> numbers = {1, 2, 3, 4, 5, 6, 7, 8, 9};
            std::shuffle(numbers.begin(), numbers.end(), random);
            std::string text = "/snapshot/indices";
            for (int n = draw(1, 4); n > 0; --n)
                text += " " + std::to_string(numbers[static_cast<size_t>(n)]);
            return text;
        }
        case 4: return i + "/name n" + std::to_string(draw(0, 9));
        case 5: return i + "/delete";
        case 6: return "/snapshot/clear";
        case 7: return i + "/message/number " + std::to_string(draw(0, 6));
        case 8: return i + "/message/*/foo " + std::to_string(draw(0, 9));
        case 9: return i + "/message/" + std::to_string(draw(1, 4)) + "/bar 1 " + std::to_string(draw(0, 9));
        case 10: return i + "/store";
        case 11: files.push_back(contentFile); return i + "/load " + contentFile;
        case 12: return i + "/recall";
        case 13: return "/snapshot/interpolate 1 2 " + std::to_string(draw(0, 100));
        case 14: return "/dsp/automute/attack " + std::to_string(draw(10, 90));
        case 15:
        {
            // A row that a recall replays into the snapshots.
            const std::string inner = draw(0, 1) == 0 ? "/name r" + std::to_string(draw(0, 9))
                                                      : "/message/number " + std::to_string(draw(0, 6));
            return i + "/message/" + std::to_string(draw(1, 4)) + "/snapshot/" + target() + inner;
        }
        default:
        {
            const std::string verb = draw(0, 1) == 0 ? "/snapshot/import " : "/preset/import ";
            if (!loaded.empty() && draw(0, 1) == 0)
            {
                const auto& again = loaded[static_cast<size_t>(draw(0, static_cast<int>(loaded.size()) - 1))];
                files.insert(files.end(), again.second.begin(), again.second.end());
                return verb + again.first;
            }
            std::vector<std::string> nested;
            std::vector<std::string> nestedFiles;
            for (int n = draw(1, 5); n > 0; --n)
                nested.push_back(randomRow(random, depth + 1, nestedFiles));
            const std::string file = writePreset(nested);
            nestedFiles.push_back(file);
            loaded.emplace_back(file, nestedFiles);
            files.insert(files.end(), nestedFiles.begin(), nestedFiles.end());
            return verb + file;
        }
        }
    }

    std::unique_ptr<maxsim::Host> host;
    int presets = 0;
    t_object* boxes[3] = {};
    std::string contentFile;
    /** The files randomRow wrote, each with the files its rows load. */
    std::vector<std::pair<std::string, std::vector<std::string>>> loaded;
};

std::string unsupported(const std::string& message)
{
    return "error occurred when processing \"" + message + "\". Reason: unsupported message ? ";
}

/** Whether one of the lines is the line. */
bool holds(const std::vector<std::string>& lines, const std::string& line)
{
    for (const std::string& l : lines)
        if (l == line)
            return true;
    return false;
}
} // namespace

TEST_F(SnapshotObject, MessagePlacesPastASnapshotsCountAreUnsupportedAndChangeNothing)
{
    // A snapshot of three places: a row names one place by its number's text exactly, from 1 to
    // the count; any other number (past the count, 0, a leading 0, past 64 bits) is no row.
    const std::string exported = path("places.txt");
    const auto exportWith = [](const std::string& third) {
        return "/snapshot/number 1\n/snapshot/indices 1\n/snapshot/1/name \"untitled 1\"\n/snapshot/1/message/number 3\n"
               "/snapshot/1/message/1\n/snapshot/1/message/2\n"
               + third;
    };
    const struct
    {
        std::string row;
        bool handled;
    } rows[] = {
        {"/snapshot/1/message/3/dsp/mute 1", true},
        {"/snapshot/1/message/4/dsp/mute 1", false},
        {"/snapshot/1/message/10/dsp/mute 1", false},
        {"/snapshot/1/message/0/dsp/mute 1", false},
        {"/snapshot/1/message/03/dsp/mute 1", false},
        {"/snapshot/1/message/4294967297/dsp/mute 1", false},
        {"/snapshot/1/message/18446744073709551619/dsp/mute 1", false},
    };
    for (const Way way : {Way::preset, Way::packet, Way::initwith})
    {
        for (const auto& row : rows)
        {
            std::vector<std::string> errors;
            run(way, {"/snapshot/number 1", "/snapshot/1/message/number 3", row.row, "/snapshot/export " + exported},
                errors);
            if (row.handled)
            {
                EXPECT_TRUE(errors.empty()) << nameOf(way) << " " << row.row << ": " << errors.front();
                EXPECT_EQ(withoutComments(exported), exportWith(row.row));
            }
            else
            {
                EXPECT_TRUE(holds(errors, unsupported(row.row))) << nameOf(way) << " " << row.row;
                EXPECT_EQ(withoutComments(exported), exportWith("/snapshot/1/message/3")) << nameOf(way) << " " << row.row;
            }
        }
    }
}

TEST_F(SnapshotObject, NumbersFindTheirSnapshotsAfterEveryChangeOfTheIndices)
{
    // A snapshot is first named by its number (the lookup by number is made), the indices
    // change, then a number names a snapshot again: it is found, and only it.
    const std::string exported = path("named.txt");
    const struct
    {
        std::vector<std::string> messages;
        std::string namesAndIndices;
    } rows[] = {
        {{"/snapshot/number 1", "/snapshot/1/name a", "/snapshot/add", "/snapshot/2/name b"}, "1 2 a b"},
        {{"/snapshot/number 3", "/snapshot/3/name c", "/snapshot/1/delete", "/snapshot/2/name b"}, "2 3 b c"},
        {{"/snapshot/number 3", "/snapshot/1/name a", "/snapshot/*/delete", "/snapshot/add", "/snapshot/1/name b"}, "1 b"},
        {{"/snapshot/number 2", "/snapshot/1/name a", "/snapshot/indices 7 5", "/snapshot/7/name b"}, "7 5 b untitled_2"},
        {{"/snapshot/number 2", "/snapshot/1/name a", "/snapshot/indices 7 5", "/snapshot/5/name c"}, "7 5 a c"},
        {{"/snapshot/number 3", "/snapshot/2/name x", "/snapshot/number 1", "/snapshot/add", "/snapshot/2/name b"},
         "1 2 untitled_1 b"},
        {{"/snapshot/number 2", "/snapshot/2/name x", "/snapshot/clear", "/snapshot/add", "/snapshot/add",
          "/snapshot/2/name b"},
         "1 2 untitled_1 b"},
        {{"/snapshot/number 4", "/snapshot/4/name x", "/snapshot/2/delete", "/snapshot/add", "/snapshot/3/name c",
          "/snapshot/2/name b"},
         "1 3 4 2 untitled_1 c x b"},
    };
    for (const Way way : {Way::preset, Way::packet, Way::initwith})
    {
        for (const auto& row : rows)
        {
            std::vector<std::string> messages = row.messages;
            messages.push_back("/snapshot/export " + exported);
            std::vector<std::string> errors;
            run(way, messages, errors);
            EXPECT_TRUE(errors.empty()) << nameOf(way) << " " << messages[2] << ": " << errors.front();
            // The exported indices, then the names (spaces in them as '_').
            std::string indices;
            std::string names;
            for (const std::string& line : kel_test::SplitLines(withoutComments(exported)))
            {
                if (line.rfind("/snapshot/indices ", 0) == 0)
                    indices = line.substr(18);
                const size_t name = line.find("/name \"");
                if (name != std::string::npos)
                {
                    std::string text = line.substr(name + 7, line.size() - name - 8);
                    std::replace(text.begin(), text.end(), ' ', '_');
                    names += " " + text;
                }
            }
            EXPECT_EQ(indices + names, row.namesAndIndices) << nameOf(way) << " " << messages[2] << " " << messages[3];
        }
    }
}

TEST_F(SnapshotObject, AddIsRefusedPastTheBoundOfSnapshots)
{
    // In a packet each refused add posts its error and the other messages act; a preset (loaded
    // typed or by "initwith") whose rows would go past the bound is refused whole before any of
    // it runs, with one error, and writes nothing.
    const std::string error = "error occurred when processing \"/snapshot/add\". Reason: too many snapshots: 10001 (at most 10000) ";
    for (const Way way : {Way::preset, Way::packet, Way::initwith})
    {
        const std::string exported = path(std::string("full_") + std::to_string(static_cast<int>(way)) + ".txt");
        std::vector<std::string> errors;
        run(way, {"/snapshot/number 9999", "/snapshot/add", "/snapshot/add", "/snapshot/add last",
                  "/snapshot/export " + exported},
            errors);
        if (way != Way::packet)
        {
            ASSERT_EQ(errors.size(), 1u) << nameOf(way);
            EXPECT_NE(errors[0].find("Reason: too many snapshots: 10001 (at most 10000) "), std::string::npos)
                << errors[0];
            EXPECT_FALSE(std::filesystem::exists(exported)) << nameOf(way);
            continue;
        }
        EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                                [](const std::string& e) { return e.find("too many snapshots") != std::string::npos; }),
                  2);
        EXPECT_TRUE(holds(errors, error));
        EXPECT_TRUE(holds(errors, "error occurred when processing \"/snapshot/add \"last\"\". Reason: too many snapshots: "
                                  "10001 (at most 10000) "));
        const std::vector<std::string> lines = kel_test::SplitLines(withoutComments(exported));
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], "/snapshot/number 10000");
    }
}

TEST_F(SnapshotObject, AnExportAtTheBoundsLoadsBackWhole)
{
    if (underThreadSanitizer)
        GTEST_SKIP() << "one thread's work on 520,000 messages: the AddressSanitizer build runs it";
    // 10,000 snapshots holding 500,000 messages: 49 of each a message of the object, the last a
    // place that was never filled (a message of the address "/"), names with a space and a
    // comma, in the export form. Loaded by "/preset/load", the object exports the same (the
    // export of state made by a few small messages, or of snapshots of empty places, needs more
    // than their making drew: it is refused); loaded into a new object, that exports the same
    // again.
    const std::string given = path("bounds0.txt");
    const std::string first = path("bounds1.txt");
    const std::string second = path("bounds2.txt");
    {
        std::ofstream file(given);
        file << "/snapshot/number 10000\n/snapshot/indices";
        for (int i = 1; i <= 10000; ++i)
            file << " " << i;
        for (int i = 1; i <= 10000; ++i)
        {
            const std::string root = "\n/snapshot/" + std::to_string(i);
            file << root << "/name \""
                 << (i == 1 ? std::string("with space") : i == 10000 ? std::string("with, comma") : "untitled " + std::to_string(i))
                 << "\"" << root << "/message/number 50";
            for (int j = 1; j < 50; ++j)
                file << root << "/message/" << j << "/dsp/automute/attack 25";
            file << root << "/message/50";
        }
    }
    const std::string exported = withoutComments(given);
    t_object* source = create({});
    uint64_t loaded = host->GetSequence();
    host->Send(source, "/preset/load", {Atom::Symbol(given)});
    host->PumpDeferred();
    send(source, Way::packet, {"/snapshot/export " + first});
    ASSERT_TRUE(texts(ConsoleKind::error, loaded).empty()) << texts(ConsoleKind::error, loaded).front();
    ASSERT_TRUE(withoutComments(first) == exported) << "the export of the loaded state differs";
    const long lines = std::count(exported.begin(), exported.end(), '\n') + (exported.back() != '\n' ? 1 : 0);
    ASSERT_EQ(lines, 2 + 10000 * 52);

    t_object* target = create({});
    uint64_t before = host->GetSequence();
    host->Send(target, "/preset/load", {Atom::Symbol(first)});
    host->PumpDeferred();
    EXPECT_TRUE(texts(ConsoleKind::error, before).empty()) << texts(ConsoleKind::error, before).front();
    const std::vector<std::string> posts = texts(ConsoleKind::post, before);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].rfind("file loaded: \"" + first + "\"", 0), 0u) << posts[0];

    before = host->GetSequence();
    send(target, Way::packet, {"/snapshot/export " + second});
    EXPECT_TRUE(texts(ConsoleKind::error, before).empty());
    EXPECT_TRUE(withoutComments(second) == exported) << "the export of the loaded object differs";
}

TEST_F(SnapshotObject, ARefusedImportLeavesTheSnapshotsAsTheyWereWithOneError)
{
    // Files of the export form beyond a bound, loaded as a preset and imported from a packet
    // and from "initwith": one error, the earlier snapshots unchanged, the object's state too.
    const std::string earlier = "/snapshot/number 2\n/snapshot/indices 1 2\n/snapshot/1/name \"a\"\n"
                                "/snapshot/1/message/number 0\n/snapshot/2/name \"b\"\n/snapshot/2/message/number 0";
    const std::string tooManySnapshots = path("snapshots10003.txt");
    {
        std::ofstream file(tooManySnapshots);
        file << "/sweep/order 12\n/snapshot/number 10003\n/snapshot/indices";
        for (int i = 1; i <= 10003; ++i)
            file << " " << i;
        file << "\n";
        for (int i = 1; i <= 10003; ++i)
            file << "/snapshot/" << i << "/name \"s" << i << "\"\n/snapshot/" << i << "/message/number 0\n";
    }
    const std::string tooManyMessages = path("messages600000.txt");
    std::ofstream(tooManyMessages) << "/sweep/order 12\n/snapshot/number 2\n/snapshot/indices 1 2\n"
                                      "/snapshot/1/message/number 300000\n/snapshot/2/message/number 300000\n";
    const struct
    {
        std::string file;
        std::string reason;
    } files[] = {
        {tooManySnapshots, "too many snapshots: 10003 (at most 10000)"},
        {tooManyMessages, "too many messages for the snapshots: 600000 (the snapshots hold at most 500000 messages together)"},
    };
    const std::string exported = path("kept.txt");
    const std::vector<std::string> made = {"/snapshot/number 2", "/snapshot/1/name a", "/snapshot/2/name b"};
    for (const auto& file : files)
    {
        for (const Way way : {Way::preset, Way::packet, Way::initwith})
        {
            const uint64_t before = host->GetSequence();
            t_object* box = nullptr;
            if (way == Way::initwith)
            {
                std::vector<std::string> messages = made;
                messages.push_back("/snapshot/import " + file.file);
                box = create(messages);
            }
            else
            {
                box = create(made);
                if (way == Way::preset)
                {
                    host->Send(box, "/preset/load", {Atom::Symbol(file.file)});
                    host->PumpDeferred();
                }
                else
                    send(box, way, {"/snapshot/import " + file.file});
            }
            const std::vector<std::string> errors = texts(ConsoleKind::error, before);
            // One error; a preset that held the import adds its own, that not all of it was handled.
            EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                                    [&](const std::string& e) { return e.find(file.reason) != std::string::npos; }),
                      1)
                << nameOf(way) << " " << file.file;
            EXPECT_EQ(errors.size(), way == Way::initwith ? 2u : 1u) << nameOf(way) << " " << file.file;
            send(box, Way::packet, {"/snapshot/export " + exported});
            EXPECT_EQ(withoutComments(exported), earlier) << nameOf(way) << " " << file.file;
            EXPECT_NE(dump(box).find("/sweep/order 16"), std::string::npos) << nameOf(way);
            host->FreeBox(box);
        }
    }
}

TEST_F(SnapshotObject, InterpolationPairsAreCountedBeforeAnyIsMade)
{
    // Two snapshots of n times one address: n * n pairs, refused past 500,000 with one error
    // naming their number, the object's state unchanged; within the bound the object moves.
    const auto snapshots = [](int n) {
        return std::vector<std::string>{"/snapshot/number 2", "/snapshot/*/message/number " + std::to_string(n),
                                        "/snapshot/1/message/*/dsp/automute/attack 10",
                                        "/snapshot/2/message/*/dsp/automute/attack 30"};
    };
    const std::string refused = "error occurred when processing \"/snapshot/interpolate 1 2 50\". Reason: too many message "
                                "pairs to interpolate: ";
    const struct
    {
        int n;
        std::string error;
        const char* attack;
    } rows[] = {
        {708, refused + "501264 (at most 500000) ", "/dsp/automute/attack 20."},
        {2000, refused + "4000000 (at most 500000) ", "/dsp/automute/attack 20."},
        {3, "", "/dsp/automute/attack 20."},
    };
    for (const auto& row : rows)
    {
        for (const Way way : {Way::preset, Way::packet, Way::initwith})
        {
            std::vector<std::string> messages = snapshots(row.n);
            messages.push_back("/dsp/automute/attack 40");
            messages.push_back("/snapshot/interpolate 1 2 50");
            std::vector<std::string> errors;
            t_object* box = run(way, messages, errors);
            if (row.error.empty())
            {
                EXPECT_TRUE(errors.empty()) << nameOf(way) << ": " << errors.front();
                EXPECT_NE(dump(box).find("/dsp/automute/attack 20."), std::string::npos) << nameOf(way);
            }
            else
            {
                EXPECT_TRUE(holds(errors, row.error)) << nameOf(way) << " " << row.n;
                EXPECT_NE(dump(box).find("/dsp/automute/attack 40."), std::string::npos) << nameOf(way);
            }
        }
    }

    // The interpolation alone in a small packet, after a preset made the snapshots.
    t_object* box = create({});
    send(box, Way::preset, snapshots(1000));
    const uint64_t before = host->GetSequence();
    send(box, Way::packet, {"/snapshot/interpolate 1 2 50"});
    EXPECT_EQ(texts(ConsoleKind::error, before),
              (std::vector<std::string>{refused + "1000000 (at most 500000) "}));
}

/** A "/snapshot" message typed into the box or in its "initwith" lines (the inspector windows'
    share, in either build) is refused with one error whose reason says where snapshot messages
    are taken, not the message again; it changes no snapshot, and the same messages in a preset's
    lines do. */
TEST_F(SnapshotObject, TypedAndInitwithSnapshotMessagesAreRefusedSayingWhereTheyAreTaken)
{
    const std::string reason = "snapshot messages are taken in a FullPacket or a preset's lines";
    const auto refusal = [&](const std::string& quoted) {
        return "error occurred when processing " + quoted + ". Reason: " + reason;
    };
    const auto onlyRefusal = [&](const std::vector<std::string>& errors, const std::string& quoted) {
        return errors.size() == 1 && errors[0].rfind(refusal(quoted), 0) == 0
               && errors[0].find_first_not_of(' ', refusal(quoted).size()) == std::string::npos;
    };
    const std::string exported = path("typed-snapshots.txt");
    const auto numSnapshots = [&](t_object* box) {
        send(box, Way::packet, {"/snapshot/export " + exported});
        const std::string bytes = withoutComments(exported);
        const size_t at = bytes.find("/snapshot/number ");
        return at == std::string::npos ? -1 : std::stoi(bytes.substr(at + 17));
    };

    t_object* box = create();
    const struct
    {
        std::string text;
        std::string quoted;
        maxsim::ThreadRole from;
    } rows[] = {
        {"/snapshot/number 4", "\"/snapshot/number 4\"", maxsim::ThreadRole::main},
        {"/snapshot/add", "\"/snapshot/add\"", maxsim::ThreadRole::main},
        {"/snapshot/add \"named\"", "\"/snapshot/add \"named\"\"", maxsim::ThreadRole::main},
        {"/snapshot/number 4", "\"/snapshot/number 4\"", maxsim::ThreadRole::scheduler},
    };
    for (const auto& row : rows)
    {
        const uint64_t before = host->GetSequence();
        host->SendText(box, row.text, row.from);
        host->PumpDeferred();
        const std::vector<std::string> errors = texts(ConsoleKind::error, before);
        EXPECT_TRUE(onlyRefusal(errors, row.quoted)) << row.text << ": " << (errors.empty() ? "" : errors[0]);
        EXPECT_EQ(numSnapshots(box), 0) << row.text;
    }

    // In "initwith" lines: each refused; the snapshot messages of a preset it loads are taken.
    const uint64_t before = host->GetSequence();
    t_object* initialised = host->CreateBox(className + " @speakers 2 @initwith \"/snapshot/number 4, /snapshot/add, "
                                                        "/preset/load " + writePreset({"/snapshot/number 2"}) + "\"");
    ASSERT_NE(initialised, nullptr);
    host->PumpDeferred();
    const std::vector<std::string> errors = texts(ConsoleKind::error, before);
    ASSERT_EQ(errors.size(), 2u) << (errors.empty() ? "" : errors[0]);
    EXPECT_TRUE(onlyRefusal({errors[0]}, "\"/snapshot/number 4\"")) << errors[0];
    EXPECT_TRUE(onlyRefusal({errors[1]}, "\"/snapshot/add\"")) << errors[1];
    EXPECT_EQ(numSnapshots(initialised), 2);
    host->FreeBox(initialised);
}

namespace
{
/** The rows of an import whose last one is refused by the budget while it replays: 700 places in
    each of snapshots 1 and 2, filled, then the interpolation of their 490,000 pairs. */
const std::vector<std::string> interpolationRows = {
    "/snapshot/number 2",        "/snapshot/1/message/number 700", "/snapshot/1/message/*/foo 1",
    "/snapshot/2/message/number 700", "/snapshot/2/message/*/foo 3", "/snapshot/interpolate 1 2 50"};
const std::string interpolationRefused = "too much work for one message: interpolating 490000 message pairs needs "
                                         "635040000 units of work, ";
/** Rows that snapshot 3 holds: 100,000 places made in snapshot 1, then filled beyond the budget. */
const std::vector<std::string> fillRows = {"/snapshot/number 3", "/snapshot/3/message/number 2",
                                           "/snapshot/3/message/1/snapshot/1/message/number 100000",
                                           "/snapshot/3/message/2/snapshot/1/message/*/foo 1 1 1 1 1 1 1 1"};
const std::string fillRefused = "too much work for one message: filling 100000 places needs 492000000 units of work, ";

/** All the work "<all>" of the refusal "... are left of the <all> it may use" in the lines, or 0. */
unsigned long long mayUse(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines)
    {
        const size_t at = line.find(" are left of the ");
        if (at != std::string::npos)
            return std::stoull(line.substr(at + 17));
    }
    return 0;
}

size_t countHolding(const std::vector<std::string>& lines, const std::string& part)
{
    return static_cast<size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; }));
}
} // namespace

/** A replay stopped as a whole by the budget (an import, a preset, a recall, with their nested
    loads) puts back every snapshot it changed: their contents, names and indices, the snapshots it
    deleted and not those it made, and the credit of the state (what a refused probe may use).
    Settings the rows changed before the refusal stay. */
TEST_F(SnapshotObject, AReplayStoppedAsAWholePutsBackTheSnapshotsItChanged)
{
    const std::string imported = writePreset(interpolationRows);
    std::vector<std::string> recalled = fillRows;
    recalled.push_back("/snapshot/3/recall");
    const std::string importedFill = writePreset(recalled);
    std::vector<std::string> listRows = {"/snapshot/indices 5 6", "/snapshot/5/name renamed", "/snapshot/6/delete",
                                         "/snapshot/add",         "/snapshot/add named",       "/snapshot/number 4",
                                         "/snapshot/clear"};
    listRows.insert(listRows.end(), interpolationRows.begin(), interpolationRows.end());
    const std::string listChanged = writePreset(listRows);
    const std::string outer = writePreset({"/snapshot/1/name outer", "/dsp/automute/attack 30", "/snapshot/import " + imported});
    // Snapshot 1 holds 3 x "/foo 7", snapshot 2 is named "keep"; the attack is 40.
    const std::vector<std::string> made = {"/snapshot/number 2", "/snapshot/1/message/number 3",
                                           "/snapshot/1/message/*/foo 7", "/snapshot/2/name keep",
                                           "/dsp/automute/attack 40"};
    const std::string probe = Repeated("/set", 3000) + "/sweep/order 12";
    const struct
    {
        std::string name;
        /** Packets sent one by one after the state is made, before the export. */
        std::vector<std::string> setUp;
        std::vector<std::string> messages;
        std::string refusal;
        const char* attack;
    } rows[] = {
        {"a snapshot file", {}, {"/snapshot/import " + imported}, interpolationRefused, "40."},
        {"a preset imported", {}, {"/preset/import " + imported}, interpolationRefused, "40."},
        {"a preset loaded in a packet", {}, {"/preset/load " + imported}, interpolationRefused, "40."},
        {"a snapshot file whose recall is refused", {}, {"/snapshot/import " + importedFill}, fillRefused, "40."},
        {"the same rows as packets, then the recall", fillRows, {"/snapshot/3/recall"}, fillRefused, "40."},
        {"the same rows as packets, then every snapshot recalled", fillRows, {"/snapshot/*/recall"}, fillRefused,
         "40."},
        {"snapshots renumbered, renamed, deleted, added and cleared", {}, {"/snapshot/import " + listChanged},
         interpolationRefused, "40."},
        {"a preset whose nested import is refused", {}, {"/preset/load " + outer}, interpolationRefused, "30."},
    };
    const std::string exported = path("rollback.txt");
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        t_object* box = create();
        send(box, Way::packet, made);
        for (const std::string& message : row.setUp)
            send(box, Way::packet, {message});
        uint64_t before = host->GetSequence();
        send(box, Way::packet, {probe});
        const unsigned long long allowance = mayUse(texts(ConsoleKind::error, before));
        ASSERT_GT(allowance, 0u);
        send(box, Way::packet, {"/snapshot/export " + exported});
        const std::string earlier = withoutComments(exported);
        std::filesystem::remove(exported);

        before = host->GetSequence();
        send(box, Way::packet, row.messages);
        const std::vector<std::string> errors = texts(ConsoleKind::error, before);
        EXPECT_EQ(countHolding(errors, "too much work"), 1u);
        EXPECT_EQ(countHolding(errors, row.refusal), 1u) << (errors.empty() ? "" : errors[0]);

        send(box, Way::packet, {"/snapshot/export " + exported});
        EXPECT_EQ(withoutComments(exported), earlier);
        before = host->GetSequence();
        send(box, Way::packet, {probe});
        EXPECT_EQ(mayUse(texts(ConsoleKind::error, before)), allowance) << "the credit changed";
        EXPECT_NE(dump(box).find(std::string("/dsp/automute/attack ") + row.attack), std::string::npos);
        host->FreeBox(box);
    }

    // A nested load of a missing file is reported, and the other rows act.
    t_object* box = create();
    send(box, Way::packet, made);
    const uint64_t before = host->GetSequence();
    send(box, Way::packet,
         {"/snapshot/import " + writePreset({"/snapshot/1/name x", "/preset/load " + path("missing.txt"),
                                             "/snapshot/2/name y"})});
    const std::vector<std::string> errors = texts(ConsoleKind::error, before);
    EXPECT_EQ(countHolding(errors, "missing.txt"), 1u);
    send(box, Way::packet, {"/snapshot/export " + exported});
    const std::string after = withoutComments(exported);
    EXPECT_NE(after.find("/snapshot/1/name \"x\""), std::string::npos) << after;
    EXPECT_NE(after.find("/snapshot/2/name \"y\""), std::string::npos) << after;
    host->FreeBox(box);
}

/** Random rows of every kind that changes the snapshots (the list, names, indices, contents in
    place and whole, deletes, clears, a content loaded, recalls, nested imports and presets, one
    snapshot or several by a pattern), imported and then refused at their end, in the file or in
    a nested one: the snapshots, their export and the credit are as before, whatever came first. */
TEST_F(SnapshotObject, AnyRowsOfAReplayStoppedAsAWholeArePutBack)
{
    std::mt19937 random(20261218);
    const auto draw = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    std::vector<std::string> files;
    const auto row = [&](int depth) { return randomRow(random, depth, files); };
    const std::string exported = path("random.txt");
    const std::string probe = Repeated("/set", 3000) + "/sweep/order 12";
    const int rounds = underThreadSanitizer ? 30 : 120;
    for (int round = 0; round < rounds; ++round)
    {
        t_object* box = create();
        std::vector<std::string> made;
        for (int n = draw(0, 12); n > 0; --n)
            made.push_back(row(0));
        for (const std::string& message : made)
            send(box, Way::packet, {message});
        uint64_t before = host->GetSequence();
        send(box, Way::packet, {probe});
        const unsigned long long allowance = mayUse(texts(ConsoleKind::error, before));
        send(box, Way::packet, {"/snapshot/export " + exported});
        const std::string earlier = withoutComments(exported);
        std::filesystem::remove(exported);

        // Rows, then the refused interpolation here or at the end of a nested load.
        std::vector<std::string> rows;
        for (int n = draw(0, 10); n > 0; --n)
            rows.push_back(row(0));
        std::vector<std::string> refused;
        for (int n = draw(0, 4); n > 0; --n)
            refused.push_back(row(1));
        // Two snapshots numbered 1 and 2, whatever the rows left, then the interpolation.
        refused.insert(refused.end(), {"/snapshot/number 2", "/snapshot/indices 1 2"});
        refused.insert(refused.end(), interpolationRows.begin() + 1, interpolationRows.end());
        const int nesting = draw(0, 2);
        if (nesting == 0)
            rows.insert(rows.end(), refused.begin(), refused.end());
        else
            rows.push_back((nesting == 1 ? "/snapshot/import " : "/preset/load ") + writePreset(refused));
        const std::string file = writePreset(rows);
        std::ostringstream trace;
        trace << "round " << round << ", made:\n";
        for (const std::string& message : made)
            trace << "  " << message << "\n";
        trace << "imported " << file << ":\n";
        for (const std::string& message : rows)
            trace << "  " << message << "\n";
        SCOPED_TRACE(trace.str());

        before = host->GetSequence();
        send(box, Way::packet, {"/snapshot/import " + file});
        EXPECT_EQ(countHolding(texts(ConsoleKind::error, before), interpolationRefused), 1u);
        send(box, Way::packet, {"/snapshot/export " + exported});
        EXPECT_EQ(withoutComments(exported), earlier);
        std::filesystem::remove(exported);
        before = host->GetSequence();
        send(box, Way::packet, {probe});
        EXPECT_EQ(mayUse(texts(ConsoleKind::error, before)), allowance) << "the credit changed";
        host->FreeBox(box);
        if (HasFailure())
            break;
    }
}

/** Random small packets of snapshot changes, whose loads read small files and read them again and
    again (nested, recalled, wildcarded): the credit the state then gives a message never passes
    B x (each packet's bytes + the bytes of the distinct files it loaded), whatever the order. */
TEST_F(SnapshotObject, RandomPacketsEarnNoMoreThanTheirBytesAndFilesAllow)
{
    std::mt19937 random(1218);
    const auto draw = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const std::string probe = Repeated("/set", 3000) + "/sweep/order 12";
    const auto mayUseNow = [&](t_object* box) {
        const uint64_t before = host->GetSequence();
        send(box, Way::packet, {probe});
        return mayUse(texts(ConsoleKind::error, before));
    };
    const int rounds = underThreadSanitizer ? 8 : 40;
    for (int round = 0; round < rounds; ++round)
    {
        t_object* box = create();
        const unsigned long long bare = mayUseNow(box);
        ASSERT_GT(bare, 0u);
        unsigned long long bound = 0;
        std::ostringstream trace;
        for (int n = draw(1, 30); n > 0; --n)
        {
            std::vector<std::string> files;
            std::vector<std::string> packet;
            for (int k = draw(1, 3); k > 0; --k)
                packet.push_back(randomRow(random, 0, files));
            std::sort(files.begin(), files.end());
            files.erase(std::unique(files.begin(), files.end()), files.end());
            unsigned long long bytes = packetOf(packet).size();
            for (const std::string& file : files)
                bytes += std::filesystem::file_size(file);
            bound += 256 * bytes;
            for (const std::string& message : packet)
                trace << "  " << message << "\n";
            trace << "  --\n";
            send(box, Way::packet, packet);
            const unsigned long long now = mayUseNow(box);
            ASSERT_GE(now, bare);
            ASSERT_LE(now - bare, bound) << "round " << round << ", after the packets:\n" << trace.str();
        }
        host->FreeBox(box);
    }
}

/** The check of an import follows every "/set" level of its rows, so that an import beyond the
    budget is refused by it before any row acts, and follows the counts a "/snapshot/clear" empties. */
TEST_F(SnapshotObject, TheCheckOfAnImportCountsEveryLevelAndStartsAgainAtAClear)
{
    // Two rows under 1,250 levels: the check's draw of the levels and what the replay will draw
    // again pass the budget at the second; left out, the replay runs out in the second row.
    const std::string levels = Repeated("/set", 1250) + "/dsp/automute/attack 10";
    const std::string file = writePreset({"/snapshot/1/message/number 5", "/snapshot/2/name other", levels, levels});
    t_object* box = create();
    send(box, Way::packet, {"/snapshot/number 2", "/snapshot/1/message/number 3", "/dsp/automute/attack 40"});
    const std::string exported = path("checked.txt");
    send(box, Way::packet, {"/snapshot/export " + exported});
    const std::string earlier = withoutComments(exported);
    uint64_t before = host->GetSequence();
    send(box, Way::packet, {"/snapshot/import " + file});
    std::vector<std::string> errors = texts(ConsoleKind::error, before);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("too much work for one message: replaying "), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(" messages into the snapshots needs "), std::string::npos) << errors[0];
    send(box, Way::packet, {"/snapshot/export " + exported});
    EXPECT_EQ(withoutComments(exported), earlier);
    EXPECT_NE(dump(box).find("/dsp/automute/attack 40."), std::string::npos) << "a row acted";
    host->FreeBox(box);

    // 300,000 places held, then an import that clears them and makes 201,000 (500,000 at most
    // together) before it keeps 2.
    box = create();
    send(box, Way::packet, {"/snapshot/number 1", "/snapshot/1/message/number 300000"});
    before = host->GetSequence();
    send(box, Way::packet,
         {"/snapshot/import " + writePreset({"/snapshot/clear", "/snapshot/number 1", "/snapshot/1/message/number 201000",
                                             "/snapshot/1/message/number 2", "/snapshot/1/message/*/foo 3"})});
    errors = texts(ConsoleKind::error, before);
    EXPECT_TRUE(errors.empty()) << errors.front();
    send(box, Way::packet, {"/snapshot/export " + exported});
    EXPECT_EQ(withoutComments(exported), "/snapshot/number 1\n/snapshot/indices 1\n/snapshot/1/name \"untitled 1\"\n"
                                         "/snapshot/1/message/number 2\n/snapshot/1/message/1/foo 3\n"
                                         "/snapshot/1/message/2/foo 3");
    host->FreeBox(box);
}

/** A message over several snapshots is no replay: what it changes is checked and drawn before
    any of it is done, and nothing of the snapshots is kept to be put back. An edit of 6,600
    places of 64 arguments each into "/foo 1" fits its budget; keeping a copy of each would not. */
TEST_F(SnapshotObject, AMessageOverSeveralSnapshotsKeepsNothingOfThem)
{
    t_object* box = create();
    send(box, Way::packet, {"/snapshot/number 2", "/snapshot/1/message/number 3300", "/snapshot/2/message/number 3300"});
    const std::string arguments = Repeated(" 1", 64);
    send(box, Way::packet, {"/snapshot/1/message/*/foo" + arguments});
    send(box, Way::packet, {"/snapshot/2/message/*/foo" + arguments});
    const uint64_t before = host->GetSequence();
    send(box, Way::packet, {"/snapshot/*/message/*/foo 1"});
    const std::vector<std::string> errors = texts(ConsoleKind::error, before);
    EXPECT_TRUE(errors.empty()) << errors.front();
    const std::string exported = path("edited.txt");
    send(box, Way::packet, {"/snapshot/export " + exported});
    const std::string after = withoutComments(exported);
    EXPECT_NE(after.find("/snapshot/2/message/3300/foo 1"), std::string::npos);
    EXPECT_EQ(after.find(" 1 1"), std::string::npos);
    host->FreeBox(box);
}
