// The inspector windows of vorn5.vavozuzov.ovize~ reached through the object in the stand-in
// host, on a virtual X display: the messages under "/help", "/status" and "/snapshot", the
// double-click and the free. The windows live in the object's module, so they are seen only as
// X windows (xdotool, xwininfo, xprop, xclip) while the host's main loop runs.

#include "CpuTime.h"
#include "LiveHeap.h"
#include "MaxSimHost.h"
#include "ModuleDisplay.h"
#include "NewHeapBlocks.h"
#include "ObjectCycles.h"
#include "TestSupport.h"
#include "XlibEventRecords.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using maxsim::ConsoleKind;
using maxsim::ThreadRole;

namespace
{
const char* const className = "vorn5.vavozuzov.ovize~";
const char* const noWindows = "help: 0 status: 0 snapshot: 0 ";

// Row 0 of the snapshot view: "store" at x 160-205, "recall" at x 207-252, below the "+" bar
// (30 px) of the content.
const int rowY = 30 + 11;
const int storeX = 182;
const int recallX = 229;

std::string titleOf(const std::string& window)
{
    return window + " window [ " + className + " ]";
}

/** xdotool's pattern for exactly that title. */
std::string titlePattern(const std::string& window)
{
    return "^" + window + " window \\[ vorn5\\.vavozuzov\\.ovize~ \\]$";
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

/** The standard error of the process, into a file while the test runs: JUCE reports its
    assertions there. The file stays, for a test that ends in a crash. */
class StandardErrorCapture
{
public:
    explicit StandardErrorCapture(const std::string& path)
    {
        std::printf("standard error in %s until the test ends\n", path.c_str());
        std::fflush(stdout);
        std::fflush(stderr);
        saved = ::dup(2);
        file = std::fopen(path.c_str(), "w+");
        if (saved >= 0 && file != nullptr)
            ::dup2(::fileno(file), 2);
    }

    /** Restores the standard error, echoes what was written and returns it. */
    std::string Finish()
    {
        std::string text;
        if (file == nullptr || saved < 0)
            return text;
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
        saved = -1;
        std::rewind(file);
        char buffer[4096];
        for (size_t read; (read = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            text.append(buffer, read);
        std::fclose(file);
        file = nullptr;
        std::fputs(text.c_str(), stderr);
        return text;
    }

    ~StandardErrorCapture() { Finish(); }

private:
    int saved = -1;
    std::FILE* file = nullptr;
};

/** One OSC message with a single string argument (none when null), as packet bytes. */
std::vector<uint8_t> packetOf(const std::string& address, const char* argument)
{
    std::vector<uint8_t> bytes;
    auto put = [&bytes](const std::string& text) {
        bytes.insert(bytes.end(), text.begin(), text.end());
        do
            bytes.push_back(0);
        while (bytes.size() % 4 != 0);
    };
    put(address);
    put(argument != nullptr ? ",s" : ",");
    if (argument != nullptr)
        put(argument);
    return bytes;
}

/** The bytes of an OSC message of the address with one integer argument. */
std::vector<uint8_t> packetOf(const std::string& address, int argument)
{
    std::vector<uint8_t> bytes = packetOf(address, nullptr);
    bytes[bytes.size() - 3] = 'i';
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<uint8_t>((static_cast<uint32_t>(argument) >> shift) & 0xFF));
    return bytes;
}

class InspectorHooks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(KEL_GUI_SCREENSHOT_DIR);
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        capture = std::make_unique<StandardErrorCapture>(std::string(KEL_GUI_SCREENSHOT_DIR) + "/" + name + ".stderr");
        host = std::make_unique<maxsim::Host>();
        host->LoadModule(VORN_CALIBRATE_DELAY_MODULE);
        ASSERT_NO_FATAL_FAILURE(createBox());
        host->ClearConsole();
    }

    /** A new object of the class, in box. */
    void createBox()
    {
        box = host->CreateBox(std::string(className) + " @speakers 2");
        ASSERT_NE(box, nullptr);
    }

    /** Frees the object in box. */
    void freeBox()
    {
        host->FreeBox(box);
        box = nullptr;
    }

    void TearDown() override
    {
        if (box != nullptr)
            host->FreeBox(box);
        host->RunMainLoop(50);
        host.reset();
        const std::string standardError = capture->Finish();
        EXPECT_EQ(standardError.find("JUCE Assertion"), std::string::npos) << standardError;
        EXPECT_EQ(standardError.find("ThreadSanitizer"), std::string::npos) << standardError;
    }

    /** Runs a program while the host's main loop turns (the windows may have to answer it). */
    std::string run(const std::vector<std::string>& argv, int* status = nullptr)
    {
        // Requests still buffered for the X server go out while the loop turns.
        host->RunMainLoop(20);
        return kel_test::RunProgramWhileTurning(argv, [this] { host->RunMainLoop(2); }, status);
    }

    /** Runs an X tool that reads windows as run does, reading again while a window vanishes
        mid-walk. */
    std::string read(const std::vector<std::string>& argv, int* status = nullptr)
    {
        host->RunMainLoop(20);
        const kel_test::WindowReading reading =
            kel_test::ReadWindowsWhileTurning(argv, [this] { host->RunMainLoop(2); });
        if (status != nullptr)
            *status = reading.status;
        return reading.output;
    }

    /** The X windows with exactly the window's title. */
    std::vector<std::string> windows(const std::string& window)
    {
        return linesOf(read({"xdotool", "search", "--name", titlePattern(window)}));
    }

    /** The titles of the inspector windows that exist, as "help: 1" and so on. */
    std::string windowCounts()
    {
        std::string counts;
        for (const char* window : {"help", "status", "snapshot"})
            counts += std::string(window) + ": " + std::to_string(windows(window).size()) + " ";
        return counts;
    }

    bool isViewable(const std::string& id)
    {
        int status = -1;
        const std::string info = read({"xwininfo", "-id", id}, &status);
        return status == 0 && info.find("Map State: IsViewable") != std::string::npos;
    }

    /** Whether the one window of that title is shown, once the main loop has turned a little. */
    bool isShown(const std::string& window)
    {
        bool shown = false;
        for (int attempt = 0; attempt < 100 && !shown; ++attempt)
        {
            const std::vector<std::string> ids = windows(window);
            shown = ids.size() == 1 && isViewable(ids[0]);
            if (!shown)
                host->RunMainLoop(20);
        }
        return shown;
    }

    /** Whether no window of that title is shown, once the main loop has turned a little. */
    bool isHidden(const std::string& window)
    {
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            bool anyShown = false;
            for (const std::string& id : windows(window))
                anyShown = anyShown || isViewable(id);
            if (!anyShown)
                return true;
            host->RunMainLoop(20);
        }
        return false;
    }

    std::vector<maxsim::ConsoleLine> errors() const
    {
        std::vector<maxsim::ConsoleLine> found;
        for (const maxsim::ConsoleLine& line : host->GetConsole())
            if (line.kind == ConsoleKind::error)
                found.push_back(line);
        return found;
    }

    /** The object's snapshots as "/snapshot/export" writes them. */
    std::string exportedSnapshots()
    {
        const std::string path = kel_test::TemporaryFolder() + "/snapshots-" + std::to_string(++exports) + ".txt";
        sendPacket(packetOf("/snapshot/export", path.c_str()));
        return kel_test::ReadFileBytes(path);
    }

    /** A "FullPacket" (the only way the snapshot manager's own messages reach the processor). */
    void sendPacket(const std::vector<uint8_t>& packet)
    {
        host->Send(box, "FullPacket",
                   {maxsim::Atom::Long(static_cast<t_atom_long>(packet.size())),
                    maxsim::Atom::Long(static_cast<t_atom_long>(reinterpret_cast<uintptr_t>(packet.data())))});
    }

    /** A click on the window's content at (x, y), the main loop turning after it. */
    void click(const std::string& id, int x, int y)
    {
        run({"xdotool", "windowactivate", "--sync", id});
        run({"xdotool", "mousemove", "--window", id, std::to_string(x), std::to_string(y), "click", "1"});
        host->RunMainLoop(100);
    }

    /** The object's state as the status window copies it to the X clipboard, one line each. */
    std::vector<std::string> copiedState()
    {
        host->SendText(box, "/status/copytoclipboard");
        return linesOf(run({"xclip", "-o", "-selection", "clipboard"}));
    }

    std::string consoleText() const
    {
        std::string text;
        for (const maxsim::ConsoleLine& line : host->GetConsole())
            text += line.text + "\n";
        return text;
    }

    std::unique_ptr<StandardErrorCapture> capture;
    std::unique_ptr<maxsim::Host> host;
    t_object* box = nullptr;
    int exports = 0;
};

TEST_F(InspectorHooks, TheFirstMessageBuildsTheThreeTitledWindowsWhichLaterOnesReuse)
{
    // Nothing is built at creation.
    EXPECT_EQ(windowCounts(), noWindows);

    host->SendText(box, "/status/open");
    ASSERT_TRUE(isShown("status")) << consoleText();
    for (const char* window : {"help", "snapshot"})
    {
        const std::vector<std::string> ids = windows(window);
        ASSERT_EQ(ids.size(), 1u) << window;
        EXPECT_FALSE(isViewable(ids[0])) << window;
    }
    const std::string statusId = windows("status")[0];
    const std::string name = read({"xprop", "-id", statusId, "WM_NAME"});
    EXPECT_NE(name.find("\"" + titleOf("status") + "\""), std::string::npos) << name;
    EXPECT_NE(read({"xwininfo", "-id", statusId}).find("Width: 600"), std::string::npos);

    // A screenshot to look at.
    std::filesystem::create_directories(KEL_GUI_SCREENSHOT_DIR);
    run({"import", "-window", statusId, std::string(KEL_GUI_SCREENSHOT_DIR) + "/object-status-window.png"});

    host->SendText(box, "/help");
    EXPECT_TRUE(isShown("help"));
    EXPECT_EQ(windows("status"), std::vector<std::string>{statusId});
    // JUCE makes a new native window for the new level.
    host->SendText(box, "/status/floating 1");
    ASSERT_TRUE(isShown("status"));
    const std::string floatingId = windows("status")[0];
    EXPECT_NE(read({"xprop", "-id", floatingId, "_NET_WM_STATE"}).find("_NET_WM_STATE_ABOVE"), std::string::npos);

    host->SendText(box, "/status/openorclose");
    EXPECT_TRUE(isHidden("status"));
    host->SendText(box, "/status/openorclose");
    EXPECT_TRUE(isShown("status"));
    host->SendText(box, "/snapshot/font/size 12");
    EXPECT_TRUE(host->GetConsole().empty()) << consoleText();
}

TEST_F(InspectorHooks, BuildingTheWindowsAddsOneEmptySnapshotOnce)
{
    EXPECT_NE(exportedSnapshots().find("/snapshot/number 0"), std::string::npos);
    host->SendText(box, "/snapshot/open");
    ASSERT_TRUE(isShown("snapshot"));
    host->SendText(box, "/status/open");
    const std::string exported = exportedSnapshots();
    EXPECT_NE(exported.find("/snapshot/number 1"), std::string::npos) << exported;
    EXPECT_TRUE(errors().empty()) << consoleText();
}

TEST_F(InspectorHooks, TheWindowsOpenBesideTheMostSnapshotsAndAWildcardDeleteRedrawsThemOnce)
{
    // With 10,000 snapshots there is no room for the first empty one: the windows open without
    // an error and the snapshots stay. With the snapshot window open, deleting every snapshot
    // by one message tells the window once: four times the snapshots cost at most eight times
    // the CPU time.
    sendPacket(packetOf("/snapshot/number", 10000));
    host->SendText(box, "/snapshot/open");
    ASSERT_TRUE(isShown("snapshot"));
    EXPECT_TRUE(errors().empty()) << consoleText();
    EXPECT_NE(exportedSnapshots().find("/snapshot/number 10000\n"), std::string::npos);

    const auto deleteCost = [&](int count) {
        return kel_test::LeastTimedCpuSeconds([&] {
            sendPacket(packetOf("/snapshot/number", count));
            host->RunMainLoop(50);
            const double start = kel_test::ThreadCpuSeconds();
            sendPacket(packetOf("/snapshot/*/delete", nullptr));
            const double spent = kel_test::ThreadCpuSeconds() - start;
            host->RunMainLoop(50);
            EXPECT_NE(exportedSnapshots().find("/snapshot/number 0\n"), std::string::npos) << count;
            return spent;
        });
    };
    const double small = deleteCost(500);
    const double large = deleteCost(2000);
    EXPECT_LT(large, 8.0 * std::max(small, 1e-3)) << small << " s, then " << large << " s";
    EXPECT_TRUE(errors().empty()) << consoleText();
}

TEST_F(InspectorHooks, MessagesTheWindowsDoNotTakeAreErrorsAndNeverReachTheProcessor)
{
    // The reason says why, without the message again: a snapshot message other than the
    // window's is taken in a FullPacket or a preset's lines.
    const std::string snapshots = "snapshot messages are taken in a FullPacket or a preset's lines";
    struct Row
    {
        const char* message;
        const char* quoted;
        std::string reason;
    };
    for (const Row& row : {Row{"/snapshot/add", "\"/snapshot/add\"", snapshots},
                           Row{"/snapshot/number 4", "\"/snapshot/number 4\"", snapshots},
                           Row{"/snapshot/font/size \"big\"", "\"/snapshot/font/size \"big\"\"", snapshots},
                           Row{"/help/open 1", "\"/help/open 1\"", "unsupported message ?"},
                           Row{"/status/floating", "\"/status/floating\"", "unsupported message ?"},
                           Row{"/help/copytoclipboard", "\"/help/copytoclipboard\"", "unsupported message ?"}})
    {
        host->ClearConsole();
        host->SendText(box, row.message);
        const std::vector<maxsim::ConsoleLine> found = errors();
        ASSERT_EQ(found.size(), 1u) << row.message << "\n" << consoleText();
        const std::string expected = std::string("error occurred when processing ") + row.quoted + ". Reason: " + row.reason;
        EXPECT_EQ(found[0].text.rfind(expected, 0), 0u) << found[0].text;
        EXPECT_EQ(found[0].text.find_first_not_of(' ', expected.size()), std::string::npos) << found[0].text;
        EXPECT_EQ(occurrences(found[0].text, "when processing "), 1u) << found[0].text;
    }
    // Refused before the windows are built for them; the windows take theirs still.
    EXPECT_EQ(windowCounts(), noWindows);
    host->ClearConsole();
    host->SendText(box, "/snapshot/open");
    EXPECT_TRUE(isShown("snapshot"));
    EXPECT_TRUE(errors().empty()) << consoleText();

    // A first component that only begins with "status" is the processor's.
    host->ClearConsole();
    host->SendText(box, "/statusbar");
    const std::vector<maxsim::ConsoleLine> found = errors();
    ASSERT_EQ(found.size(), 1u) << consoleText();
    EXPECT_NE(found[0].text.find("unsupported message ?"), std::string::npos) << found[0].text;
}

TEST_F(InspectorHooks, CopyToClipboardPutsTheObjectsStateOnTheXClipboard)
{
    host->SendText(box, "/status/copytoclipboard");
    const std::vector<std::string> lines = linesOf(run({"xclip", "-o", "-selection", "clipboard"}));
    ASSERT_GT(lines.size(), 3u);
    for (const std::string& line : lines)
        EXPECT_EQ(line.rfind('/', 0), 0u) << line;

    host->SendText(box, "/status/copytoclipboard \" | \"");
    const std::string joined = run({"xclip", "-o", "-selection", "clipboard"});
    EXPECT_EQ(linesOf(joined).size(), 1u) << joined;
    EXPECT_EQ(occurrences(joined, " | "), lines.size() - 1) << joined;
    EXPECT_TRUE(errors().empty()) << consoleText();
}

TEST_F(InspectorHooks, DoubleClickOpensTheStatusWindowOnly)
{
    host->DoubleClick(box);
    EXPECT_TRUE(isShown("status"));
    EXPECT_TRUE(isHidden("help"));
    EXPECT_TRUE(isHidden("snapshot"));
    host->DoubleClick(box);
    EXPECT_EQ(windows("status").size(), 1u);
    EXPECT_TRUE(host->GetConsole().empty()) << consoleText();
}

TEST_F(InspectorHooks, MessagesFromTheSchedulerAreAnsweredThereAndCarriedOutOnTheMainThread)
{
    host->SendText(box, "/snapshot/open", ThreadRole::scheduler);
    EXPECT_TRUE(isShown("snapshot"));
    EXPECT_TRUE(host->GetConsole().empty()) << consoleText();

    // The answer does not wait for the main thread: a message no row takes is an error at once.
    host->SendText(box, "/snapshot/add", ThreadRole::scheduler);
    const std::vector<maxsim::ConsoleLine> found = errors();
    ASSERT_EQ(found.size(), 1u) << consoleText();
    EXPECT_EQ(found[0].text.rfind("error occurred when processing \"/snapshot/add\". Reason: snapshot messages are "
                                  "taken in a FullPacket or a preset's lines",
                                  0),
              0u)
        << found[0].text;
}

TEST_F(InspectorHooks, FreeingTheObjectDestroysItsWindowsAndDropsWorkStillPosted)
{
    host->SendText(box, "/help/open");
    ASSERT_TRUE(isShown("help"));
    freeBox();
    EXPECT_TRUE(host->RunMainLoopUntil([&] { return windowCounts() == noWindows; }, 20000)) << windowCounts();

    // Work posted from the scheduler and not yet run when the object goes is dropped.
    ASSERT_NO_FATAL_FAILURE(createBox());
    host->SendText(box, "/status/open", ThreadRole::scheduler);
    freeBox();
    host->RunMainLoop(400); // a fixed wait, over a refresh period: nothing is to happen
    EXPECT_EQ(windowCounts(), noWindows);

    // An object whose windows were never built is freed without any.
    ASSERT_NO_FATAL_FAILURE(createBox());
    freeBox();
    EXPECT_TRUE(errors().empty()) << consoleText();
}

TEST_F(InspectorHooks, AFullScreenWindowLeavesFullScreenWhenItsObjectIsFreed)
{
    // ctrl+F in a window of one object, that object freed, ctrl+F in a window of another: the
    // second full screen must not reach the freed window (ASan: use after free in JUCE).
    auto fullScreenToggled = [this](const std::string& id) {
        run({"xdotool", "windowactivate", "--sync", id});
        host->RunMainLoop(100);
        run({"xdotool", "key", "--clearmodifiers", "ctrl+f"});
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            if (read({"xwininfo", "-id", id}).find("Width: 1280") != std::string::npos)
                return true;
            host->RunMainLoop(20);
        }
        return false;
    };
    host->SendText(box, "/status/open");
    ASSERT_TRUE(isShown("status"));
    ASSERT_TRUE(fullScreenToggled(windows("status")[0]));
    freeBox();
    EXPECT_TRUE(host->RunMainLoopUntil([&] { return windowCounts() == noWindows; }, 20000)) << windowCounts();

    ASSERT_NO_FATAL_FAILURE(createBox());
    host->SendText(box, "/status/open");
    ASSERT_TRUE(isShown("status"));
    EXPECT_TRUE(fullScreenToggled(windows("status")[0]));
    host->SendText(box, "/status/close");
    EXPECT_TRUE(isHidden("status"));
    EXPECT_TRUE(errors().empty()) << consoleText();
}

TEST_F(InspectorHooks, RecallInTheSnapshotWindowTakesTheObjectsPathForIncomingMessages)
{
    host->SendText(box, "/snapshot/open");
    ASSERT_TRUE(isShown("snapshot"));
    const std::string id = windows("snapshot")[0];
    run({"import", "-window", id, std::string(KEL_GUI_SCREENSHOT_DIR) + "/object-snapshot-window.png"});

    struct Row
    {
        const char* address;
        bool dspRunning;
    };
    auto holds = [this](const std::string& line) {
        const std::vector<std::string> state = copiedState();
        std::string all;
        for (const std::string& one : state)
            all += one + "\n";
        return std::count(state.begin(), state.end(), line) == 1 ? ::testing::AssertionSuccess()
                                                                   : ::testing::AssertionFailure() << all;
    };
    for (const Row& row : {Row{"/dsp/mute", true}, Row{"/dsp/bypass", true}, Row{"/dsp/mute", false}})
    {
        const std::string on = std::string(row.address) + " 1";
        const std::string off = std::string(row.address) + " 0";
        host->SendText(box, on);
        click(id, storeX, rowY);
        std::string stored;
        ASSERT_TRUE(host->RunMainLoopUntil(
            [&] { return (stored = exportedSnapshots()).find(on + "\n") != std::string::npos; }, 20000))
            << on << "\n" << stored;
        host->SendText(box, off);
        ASSERT_TRUE(holds(off)) << off;

        // While the audio runs, the recalled state waits for the next block; the audio thread
        // reads the switch in every block (ThreadSanitizer: no race with the message thread).
        if (row.dspRunning)
        {
            host->StartDsp(44100.0, 64);
            host->StartFreeRunning();
            host->RunMainLoop(50);
        }
        for (int i = 0; i < 3; ++i)
        {
            host->SendText(box, off);
            host->RunMainLoop(20);
            click(id, recallX, rowY);
        }
        if (row.dspRunning)
        {
            host->StopFreeRunning();
            host->StopDsp();
        }
        // The last recall, once the window has had the click (with the audio off: at once).
        EXPECT_TRUE(host->RunMainLoopUntil([&] { return static_cast<bool>(holds(on)); }, 20000))
            << holds(on).message();
        host->SendText(box, off);
    }

    // The audio on and no block run yet: the recalled state waits in the object's queue (the
    // snapshot's messages are not handled on the window's thread), and the next block applies it.
    host->StartDsp(44100.0, 64);
    click(id, recallX, rowY);
    host->RunMainLoop(400); // a fixed wait, over a refresh period: nothing is to happen before a block
    EXPECT_TRUE(holds("/dsp/mute 0"));
    host->RunBlocks(1);
    EXPECT_TRUE(holds("/dsp/mute 1"));
    host->StopDsp();
    EXPECT_TRUE(errors().empty()) << consoleText();
}

TEST_F(InspectorHooks, TheViewsReadTheStateWithoutRacingTheAudioThread)
{
    // The status view refreshes every 300 ms and "store" reads the state, while the audio thread
    // applies the queued messages that change it, and snapshots come and go there too
    // (ThreadSanitizer: no race).
    host->SendText(box, "/snapshot/open");
    host->SendText(box, "/status/open");
    ASSERT_TRUE(isShown("snapshot"));
    ASSERT_TRUE(isShown("status"));
    const std::string id = windows("snapshot")[0];
    const std::vector<uint8_t> add = packetOf("/snapshot/add", nullptr);
    host->StartDsp(44100.0, 64);
    host->StartFreeRunning();
    for (int i = 0; i < 8; ++i)
    {
        host->SendText(box, i % 2 == 0 ? "/sweep/order 10" : "/sweep/order 12");
        sendPacket(add);
        host->RunMainLoop(320);
        click(id, storeX, rowY);
    }
    host->StopFreeRunning();
    host->StopDsp();
    const std::string exported = exportedSnapshots();
    EXPECT_NE(exported.find("/snapshot/number 9"), std::string::npos) << exported;
    // One of the orders sent (which one depends on when the window saw the last click).
    const bool storedAnOrderSent = exported.find("/snapshot/1/message/1/sweep/order 10\n") != std::string::npos ||
                                   exported.find("/snapshot/1/message/1/sweep/order 12\n") != std::string::npos;
    EXPECT_TRUE(storedAnOrderSent) << exported;
    EXPECT_TRUE(errors().empty()) << consoleText();
}

// The command-line host turns its main loop for the windows too; the process then ends with a
// window open: JUCE must be shut down before its static objects go (else its timer thread runs
// on while they do, and its singletons complain).
TEST(InspectorHooksInMaxsim, AProcessEndingWithAWindowOpenShutsJuceDownFirst)
{
    int status = -1;
    const std::string output = kel_test::RunProgram(
        {MAXSDK_MAXSIM, VORN_CALIBRATE_DELAY_MODULE, std::string(className) + " @speakers 2", "--quiet",
         "--audio-limit", "0.5", "/status/open"},
        &status, {}, true);
    EXPECT_EQ(status, 1) << output; // the audio limit ends the run
    EXPECT_NE(output.find("audio limit reached"), std::string::npos) << output;
    EXPECT_EQ(output.find("error"), std::string::npos) << output;
    EXPECT_EQ(output.find("JUCE Assertion"), std::string::npos) << output;
}

// The status view refreshes every 300 ms and the snapshot view follows the snapshots while the
// audio thread applies queued messages that change them (ThreadSanitizer: no race).
TEST(InspectorHooksInMaxsim, TheWindowsReadTheStateWithoutRacingTheAudio)
{
    const std::string add = kel_test::TemporaryFolder() + "/snapshot-add.osc";
    {
        const std::vector<uint8_t> packet = packetOf("/snapshot/add", nullptr);
        std::ofstream(add, std::ios::binary).write(reinterpret_cast<const char*>(packet.data()),
                                                   static_cast<std::streamsize>(packet.size()));
    }
    std::vector<std::string> argv{MAXSDK_MAXSIM, VORN_CALIBRATE_DELAY_MODULE,
                                  std::string(className) + " @speakers 2", "--quiet", "--audio-limit", "30",
                                  "--time-limit", "60", "/status/open", "/snapshot/open"};
    for (int second = 1; second < 30; ++second)
        argv.insert(argv.end(), {"--at", std::to_string(second), second % 2 == 0 ? "/sweep/order 10" : "/sweep/order 12",
                                 "--at", std::to_string(second), "--packet", add});
    int status = -1;
    const std::string output = kel_test::RunProgram(argv, &status, {}, true);
    EXPECT_EQ(status, 1) << output; // the audio limit ends the run
    EXPECT_NE(output.find("audio limit reached"), std::string::npos) << output;
    EXPECT_EQ(output.find("error"), std::string::npos) << output;
    EXPECT_EQ(output.find("ThreadSanitizer"), std::string::npos) << output;
}
/** An X tool's output, read while the host's main loop turns (again while a window vanishes
    mid-walk). */
std::string readWindows(maxsim::Host& host, const std::vector<std::string>& argv)
{
    host.RunMainLoop(20);
    return kel_test::ReadWindowsWhileTurning(argv, [&host] { host.RunMainLoop(2); }).output;
}

/**
    Shows each tooltip of the status and snapshot windows once, the pointer resting on each
    button until JUCE shows its tip (the pointer stays on the last one). The first tooltip of a
    process loads what later ones reuse, for as long as the process runs: the tip's typeface
    with the outlines of its letters, and the images of its glyphs in JUCE's glyph cache (some
    77 KB, 14 glyph images of 1.3 to 5.8 KB, for "recall snapshot from the current slot"); each
    further tip adds its letters not drawn before. Returns the tips shown.
*/
int showEveryTooltip(maxsim::Host& host)
{
    struct Button
    {
        const char* window;
        int x, y; ///< in the window's content
    };
    // The snapshot view's "+" and row 0's store, recall, x, export and copy; the status view's
    // search field's "x" (the content is 600 wide: the field 300, the button 332 to 350).
    const Button buttons[] = {{"snapshot", 16, 14},      {"snapshot", storeX, rowY}, {"snapshot", recallX, rowY},
                              {"snapshot", 266, rowY},   {"snapshot", 311, rowY},    {"snapshot", 358, rowY},
                              {"status", 341, 15}};
    int shown = 0;
    for (const Button& button : buttons)
    {
        const auto ids = linesOf(readWindows(host, {"xdotool", "search", "--name", titlePattern(button.window)}));
        if (ids.size() != 1)
            continue;
        kel_test::RunProgramWhileTurning({"xdotool", "mousemove", "--window", ids[0], std::to_string(button.x),
                                          std::to_string(button.y)},
                                         [&host] { host.RunMainLoop(2); });
        // A tip shows once the pointer has rested 2.5 s.
        for (int turn = 0; turn < 50; ++turn)
        {
            host.RunMainLoop(200);
            if (!readWindows(host, {"xdotool", "search", "--onlyvisible", "--name", "^tooltip$"}).empty())
            {
                ++shown;
                break;
            }
        }
    }
    return shown;
}

/**
    Paints the status and snapshot windows at sizes not painted before until new sizes add
    nothing, and returns the sizes asked. JUCE keeps the glyphs laid out by each of its text
    drawing calls (Graphics::drawText, drawFittedText and the like) in a cache of at most 128
    entries per call, for as long as the process runs, keyed by the text and the area it is drawn
    in: a window painted even once at a new size adds an entry (some 6.5 KB) for each text that
    moves or stretches with it. Each size, a pixel wider and taller than the last, waits for its
    paint to show in the heap; once several in a row add less than an entry each, every cache
    that the window's texts reach is full, and a later new entry takes the place of an old one.
*/
int paintAtNewSizes(maxsim::Host& host)
{
    constexpr std::size_t lessThanAnEntry = 4096;
    constexpr int quietSizesToStop = 6;
    constexpr int waitTurns = 40; // of 10 ms, for the paint of one size
    constexpr int mostSizes = 600;
    const auto held = [] {
        return kel_test::LiveHeapBytes() - kel_test::XlibEventRecordBytes(kel_test::ModuleDisplay());
    };
    int asked = 0;
    for (const char* window : {"status", "snapshot"})
    {
        const auto ids = linesOf(readWindows(host, {"xdotool", "search", "--name", titlePattern(window)}));
        if (ids.size() != 1)
            continue;
        int width = 0;
        int height = 0;
        const std::string geometry = readWindows(host, {"xdotool", "getwindowgeometry", ids[0]});
        const size_t at = geometry.find("Geometry: ");
        if (at == std::string::npos || std::sscanf(geometry.c_str() + at, "Geometry: %dx%d", &width, &height) != 2)
            continue;
        int quiet = 0;
        for (int step = 1; step <= mostSizes && quiet < quietSizesToStop; ++step)
        {
            const std::size_t before = held();
            kel_test::RunProgramWhileTurning(
                {"xdotool", "windowsize", ids[0], std::to_string(width + step), std::to_string(height + step)},
                [&host] { host.RunMainLoop(2); });
            ++asked;
            bool grown = false;
            for (int turn = 0; turn < waitTurns && !grown; ++turn)
            {
                host.RunMainLoop(10);
                grown = held() > before + lessThanAnEntry;
            }
            quiet = grown ? 0 : quiet + 1;
        }
    }
    return asked;
}

// Objects freed with their windows open keep no memory either: each native window, and what
// JUCE makes for it, goes with its object. Cycles objects with their status and snapshot windows
// open and bounds what the process holds over the whole span from cycle 30 on.
void expectNoMemoryKeptOver(int cycles)
{
    maxsim::Host host;
    host.LoadModule(VORN_CALIBRATE_DELAY_MODULE);
    int cycle = 0;
    int tips = 0;
    int sizes = 0;
    double fillSeconds = 0.0;
    const auto held = kel_test::ObjectCycles(
        host, cycles,
        [&](t_object* box) {
            // What is allocated from cycle 31 on and still held at the end is recorded: a
            // failure names where it was allocated (under AddressSanitizer).
            if (++cycle == 31)
                kel_test::NewHeapBlocks::Start();
            host.SendText(box, "/status/open");
            host.SendText(box, "/snapshot/open");
            host.RunMainLoop(20);
            // What a tooltip fills once, and JUCE's caches of laid-out text, are filled before
            // the count: a tip shows whenever the pointer rests on a button 2.5 s, and a window
            // is painted at a new size whenever a loaded machine has it painted before its
            // window manager or the place keeper has it at its own size.
            if (cycle == 1)
            {
                const auto start = std::chrono::steady_clock::now();
                tips = showEveryTooltip(host);
                sizes = paintAtNewSizes(host);
                fillSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            }
        },
        // Xlib keeps the records of its event queue for reuse until the display closes, as
        // many as ever waited at once: counted apart.
        [] { return kel_test::XlibEventRecordBytes(kel_test::ModuleDisplay()); });
    ASSERT_EQ(held.size(), static_cast<size_t>(cycles));
    // Each of the two windows is painted at least at the quiet sizes that end its fill: fewer
    // means a window was not found or not read, and its caches were left to fill in the count.
    EXPECT_GE(sizes, 2 * 6) << "the windows' caches of laid-out text were not filled";
    kel_test::PrintHeldMemory(held, {1, 20, 30, 50, 100, 150, 200, 300, 500, 700, 1000});
    std::printf("%d tooltips shown and %d window sizes painted in cycle 1 (%.1f s); Xlib's event records %zu bytes after cycle 1, %zu after cycle %d\n",
                tips, sizes, fillSeconds, held.front().apartBytes, held.back().apartBytes, cycles);
    // What grows stops within the first cycles: what the process fills once (caches, pools).
    // From cycle 30 on, the whole span.
    const auto [lowest, highest] = std::minmax_element(held.begin() + 29, held.end(), [](const auto& a, const auto& b) {
        return a.heapBytes < b.heapBytes;
    });
    std::printf("cycles 30 to %d: live heap from %zu to %zu bytes\n", cycles, lowest->heapBytes, highest->heapBytes);
    const auto grown = static_cast<long long>(highest->heapBytes) - static_cast<long long>(held[29].heapBytes);
    EXPECT_LE(grown, 16 * 1024) << "grown by " << grown << " bytes from cycle 30 to " << cycles << "; "
                                << kel_test::NewHeapBlocks::Report();
    kel_test::NewHeapBlocks::Stop();
    // The host's turn hands JUCE every event waiting, so the records stop growing once the
    // windows of a cycle have come and gone. How many wait at once in cycle 1 is the machine's
    // doing (the resizes above, on a loaded machine, leave over a thousand queued); from cycle 30
    // on they may rise once by about one cycle's events (some 180 records of 208-224 bytes).
    EXPECT_GT(held.back().apartBytes, 0u) << "the module's display was not seen";
    const auto mostRecords = std::max_element(held.begin() + 29, held.end(), [](const auto& a, const auto& b) {
        return a.apartBytes < b.apartBytes;
    });
    EXPECT_LE(mostRecords->apartBytes, held[29].apartBytes + 48u * 1024u)
        << "Xlib's event records grew from " << held[29].apartBytes << " bytes at cycle 30";
}

TEST(InspectorHooksMemory, ObjectsFreedWithTheirWindowsOpenKeepNoMemory)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a count of the heap, not of threads: the AddressSanitizer build runs it";
#endif
    expectNoMemoryKeptOver(200);
}

// By hand, with --gtest_also_run_disabled_tests (some ten minutes under AddressSanitizer).
TEST(InspectorHooksMemory, DISABLED_ObjectsFreedWithTheirWindowsOpenKeepNoMemoryOver1000Cycles)
{
    expectNoMemoryKeptOver(1000);
}
} // namespace
