// A load of vorn5.vavozuzov.ovize~ whose file cannot be opened or read posts one error that names
// the file and the system's reason, is not announced as loaded and applies none of the file,
// through every load route, typed and in a "FullPacket", in the ".txt", ".coll" and ".osc" forms.
// In the stand-in host (a read that fails through a file whose every read fails, the open
// through the process's file limit and a file of mode 000) and through maxsim with the faults
// injected by strace at the object's own system calls.

#include "MaxSimHost.h"
#include "NoFreeDescriptor.h"
#include "ObjectState.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <oscpack/osc/OscOutboundPacketStream.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using maxsim::Atom;
using maxsim::ConsoleKind;

namespace
{
const std::string className = "vorn5.vavozuzov.ovize~";

/** A route of a load: its address, and whether it is sent in a "FullPacket" or typed. */
struct Route
{
    std::string address;
    bool inPacket;

    std::string Name() const { return address + (inPacket ? " in a FullPacket" : " typed"); }
};

const std::vector<Route>& routes()
{
    static const std::vector<Route> all = {{"/preset/load", false},  {"/preset/import", false},
                                           {"/preset/recall", false}, {"/preset/load", true},
                                           {"/preset/import", true},  {"/preset/recall", true},
                                           {"/snapshot/import", true}};
    return all;
}

/** The binary OSC form of a preset of one message, "/sweep/order 9". */
std::string oscPreset()
{
    std::vector<char> bytes(256);
    osc::OutboundPacketStream stream(bytes.data(), bytes.size());
    stream << osc::BeginBundleImmediate << osc::BeginMessage("/sweep/order") << static_cast<osc::int32>(9)
           << osc::EndMessage << osc::EndBundle;
    return std::string(bytes.data(), stream.Size());
}

/** The text of a preset in a form: "/sweep/order 9" as a text or coll file, or as binary OSC. */
std::string presetIn(const std::string& extension)
{
    if (extension == ".osc")
        return oscPreset();
    return extension == ".coll" ? "1, /sweep/order 9;\n" : "/sweep/order 9\n";
}

void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

size_t countOf(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

/** The text a load of a file that could not be opened posts: the text loads give, with the
    system's reason. */
std::string unopened(const std::string& path, const std::string& extension, const std::string& reason)
{
    // A binary file is opened by the file reader, whose opening says it could not read.
    if (extension == ".osc")
        return "Error reading file \"" + path + "\" (" + reason + ")";
    return "Could not open file \"" + path + "\". Unsupported format? (" + reason + ")";
}

/** Under AddressSanitizer and UBSan, whose run-time checks the type of a caught exception with a
    pipe of its own: without a free descriptor it takes the exception for no object (the
    command-line rows inject EMFILE there). */
#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

class FailedLoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host = std::make_unique<maxsim::Host>();
        host->LoadModule(VORN_CALIBRATE_DELAY_MODULE);
        box = host->CreateBox(className + " @speakers 2");
        ASSERT_NE(box, nullptr);
        host->PumpDeferred();
    }

    /** Sends the load of the name by the route, the sweep's order at 13 before; the console
        lines it made. Between set and send, what the route needs runs (the file limit). */
    std::vector<maxsim::ConsoleLine> load(const Route& route, const std::string& name,
                                          const std::function<void()>& before = {},
                                          const std::function<void()>& after = {})
    {
        host->Send(box, "/sweep/order", {Atom::Long(13)});
        const uint64_t start = host->GetSequence();
        const std::vector<char> packet = msp_test::BundleOf({{route.address, name}});
        if (before)
            before();
        if (route.inPacket)
            msp_test::SendFullPacket(*host, box, packet);
        else
            host->Send(box, route.address, {Atom::Symbol(name)});
        host->PumpDeferred();
        if (after)
            after();
        return host->GetConsole(start);
    }

    int order() { return msp_test::SweepOrder(*host, box); }

    /** Checks that the lines hold one error, which holds the text, no "file loaded", and that the
        order of the sweep is still 13. */
    void expectOneErrorAndNothingLoaded(const std::vector<maxsim::ConsoleLine>& lines, const std::string& text,
                                        const std::string& row)
    {
        std::string errors;
        std::string all;
        for (const maxsim::ConsoleLine& line : lines)
        {
            all += line.text + "\n";
            if (line.kind == ConsoleKind::error)
                errors += line.text + "\n";
        }
        EXPECT_EQ(countOf(errors, "\n"), 1u) << row << "\n" << all;
        EXPECT_EQ(countOf(errors, text), 1u) << row << "\n" << all;
        EXPECT_EQ(countOf(all, "file loaded"), 0u) << row << "\n" << all;
        EXPECT_EQ(order(), 13) << row;
    }

    const std::string folder = kel_test::TemporaryFolder();
    std::unique_ptr<maxsim::Host> host;
    t_object* box = nullptr;
};
} // namespace

/** A file whose every read fails (a link to /proc/self/mem, whose first bytes no process maps:
    its reads fail with EIO) is one error naming the file and "Input/output error" on every
    route, in the text and coll forms. (The binary form reads a file by its size, 0 there: the
    command-line rows below fail its reads.) */
TEST_F(FailedLoad, AReadThatFailsIsOneErrorNamingTheFileAndLoadsNothing)
{
    for (const std::string extension : {".txt", ".coll"})
    {
        const std::string path = folder + "/unreadable" + extension;
        ASSERT_EQ(symlink("/proc/self/mem", path.c_str()), 0) << std::strerror(errno);
        for (const Route& route : routes())
            expectOneErrorAndNothingLoaded(load(route, path),
                                           "Error reading file \"" + path + "\" (Input/output error)",
                                           route.Name() + " " + path);
    }
}

/** A file that cannot be opened gives the system's reason on every route, in every form: no
    descriptor left (EMFILE, the process's limit lowered; not under the sanitizers, see above),
    and a file of mode 000 (EACCES, when not run by root, who may open it; the command-line rows
    below inject EACCES and EMFILE for every run). */
TEST_F(FailedLoad, AFileThatCannotBeOpenedGivesTheSystemsReason)
{
    for (const std::string extension : {".txt", ".coll", ".osc"})
    {
        const std::string path = folder + "/preset" + extension;
        writeBytes(path, presetIn(extension));
        for (const Route& route : routes())
        {
            if (sanitized)
                break;
            std::unique_ptr<kel_test::NoFreeDescriptor> limit;
            const auto lines = load(
                route, path, [&] { limit = std::make_unique<kel_test::NoFreeDescriptor>(); }, [&] { limit.reset(); });
            expectOneErrorAndNothingLoaded(lines, unopened(path, extension, "Too many open files"),
                                           route.Name() + " " + path + " without a free descriptor");
        }
        // The same file loads once it can be opened.
        load(routes()[1], path);
        EXPECT_EQ(order(), 9) << path;

        ASSERT_EQ(chmod(path.c_str(), 0), 0);
        if (geteuid() != 0)
            for (const Route& route : routes())
                expectOneErrorAndNothingLoaded(load(route, path), unopened(path, extension, "Permission denied"),
                                               route.Name() + " " + path + " of mode 000");
    }
}

namespace
{
/** maxsim on the object with its audio off, under strace with the injection given for the
    path, the order of the sweep at 13 before the messages and a "/dump" after them. */
std::string runUnderStrace(const std::string& path, const std::vector<std::string>& injection,
                           const std::vector<std::string>& messages)
{
    std::vector<std::string> argv = {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-P", path};
    argv.insert(argv.end(), injection.begin(), injection.end());
    argv.insert(argv.end(), {MAXSDK_MAXSIM, "--quiet", "--dsp-off", "--audio-limit", "0.05",
                             VORN_CALIBRATE_DELAY_MODULE, className + " @speakers 2", "/sweep/order 13"});
    argv.insert(argv.end(), messages.begin(), messages.end());
    argv.push_back("/dump");
    return kel_test::RunProgram(argv);
}

/** Whether strace may trace here (a container can deny ptrace). */
bool straceTraces()
{
    return std::system("/usr/bin/strace -qq -o /dev/null /bin/true > /dev/null 2>&1") == 0;
}

/** The messages that send a load of the path by the route: a message, or a packet file's. */
std::vector<std::string> loadBy(const Route& route, const std::string& path, const std::string& packetFile)
{
    if (!route.inPacket)
        return {route.address + " " + path};
    const std::vector<char> packet = msp_test::BundleOf({{route.address, path}});
    writeBytes(packetFile, std::string(packet.data(), packet.size()));
    return {"--packet", packetFile};
}

/** Checks maxsim's output for count errors holding the text, no other error, no "file loaded"
    and the order of the sweep still 13. */
void expectErrorsAndNothingLoaded(const std::string& output, size_t count, const std::string& text,
                                  const std::string& row)
{
    EXPECT_EQ(countOf(output, "error: "), count) << row << "\n" << output;
    EXPECT_EQ(countOf(output, text), count) << row << "\n" << output;
    EXPECT_EQ(countOf(output, "file loaded"), 0u) << row << "\n" << output;
    EXPECT_EQ(countOf(output, "/sweep/order 13"), 1u) << row << "\n" << output;
    EXPECT_EQ(countOf(output, "/sweep/order 9"), 0u) << row << "\n" << output;
}
} // namespace

/** Reads that fail, injected by strace at the reads of the preset: every read (EIO, EISDIR), in
    every form and on every route in one run; a read that fails part way through a preset of
    450 KB (read at once) and one of 1.2 MB (read a chunk at a time, twice: its reads fail from
    the second, in the first pass, or from the tenth, the second read of the second pass), on
    each route, the file's first lines applying nothing either. */
TEST(FailedLoadCommandLine, AReadThatFailsUnderStraceIsOneErrorAndLoadsNothing)
{
    ASSERT_EQ(access("/usr/bin/strace", X_OK), 0) << "strace is installed by scripts/setup";
    if (!straceTraces())
        GTEST_SKIP() << "ptrace is not permitted here";
    const std::string folder = kel_test::TemporaryFolder();
    for (const std::string extension : {".txt", ".coll", ".osc"})
    {
        const std::string path = folder + "/every-read" + extension;
        writeBytes(path, presetIn(extension));
        for (const std::string reason : {"EIO", "EISDIR"})
        {
            std::vector<std::string> messages;
            int k = 0;
            for (const Route& route : routes())
            {
                const std::vector<std::string> sent = loadBy(route, path, folder + "/packet" + std::to_string(++k));
                messages.insert(messages.end(), sent.begin(), sent.end());
            }
            const std::string text = std::string("Error reading file \"") + path + "\" ("
                                     + (reason == "EIO" ? "Input/output error" : "Is a directory") + ")";
            expectErrorsAndNothingLoaded(
                runUnderStrace(path, {"-e", "trace=read", "-e", "inject=read:error=" + reason}, messages),
                routes().size(), text, path + " every read failing with " + reason);
        }
    }

    std::string lines;
    for (int i = 0; i < 30000; ++i)
        lines += "/sweep/order 9\n";
    const std::string medium = folder + "/medium.txt";
    writeBytes(medium, lines + "/sweep/order 10\n");
    while (lines.size() < 1200000)
        lines += "/sweep/order 9\n";
    const std::string large = folder + "/large.txt";
    writeBytes(large, lines + "/sweep/order 10\n");
    for (const auto& [path, when] : {std::pair<std::string, std::string>{medium, "2"}, {large, "2"}, {large, "10+"}})
        for (const Route& route : routes())
        {
            const std::string output = runUnderStrace(path, {"-e", "trace=read", "-e", "inject=read:error=EIO:when=" + when},
                                                      loadBy(route, path, folder + "/packet"));
            expectErrorsAndNothingLoaded(output, 1, "Error reading file \"" + path + "\" (Input/output error)",
                                         route.Name() + " " + path + " reads failing from the " + when);
            EXPECT_EQ(countOf(output, "unsupported message"), 0u) << output;
            EXPECT_EQ(countOf(output, "not every message"), 0u) << output;
        }
}

/** An open that fails, injected by strace at the opening of the preset (EACCES, EIO, EMFILE), in
    every form and on every route, gives the system's reason. */
TEST(FailedLoadCommandLine, AnOpenThatFailsUnderStraceGivesTheSystemsReason)
{
    ASSERT_EQ(access("/usr/bin/strace", X_OK), 0) << "strace is installed by scripts/setup";
    if (!straceTraces())
        GTEST_SKIP() << "ptrace is not permitted here";
    const std::string folder = kel_test::TemporaryFolder();
    const std::pair<std::string, std::string> reasons[] = {
        {"EACCES", "Permission denied"}, {"EIO", "Input/output error"}, {"EMFILE", "Too many open files"}};
    for (const std::string extension : {".txt", ".coll", ".osc"})
    {
        const std::string path = folder + "/unopened" + extension;
        writeBytes(path, presetIn(extension));
        std::vector<std::string> messages;
        int k = 0;
        for (const Route& route : routes())
        {
            const std::vector<std::string> sent = loadBy(route, path, folder + "/packet" + std::to_string(++k));
            messages.insert(messages.end(), sent.begin(), sent.end());
        }
        for (const auto& [reason, text] : reasons)
            expectErrorsAndNothingLoaded(
                runUnderStrace(path, {"-e", "trace=open,openat", "-e", "inject=open,openat:error=" + reason}, messages),
                routes().size(), unopened(path, extension, text), path + " opened with " + reason);
    }
}
