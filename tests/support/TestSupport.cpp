/*
 * Starts programs for the tests and collects what they print, with small helpers for files, text
 * and the environment. RunProgram does the spawning, and the other functions that need a program
 * go through it; RunProgramWhileTurning calls it on a second thread, so that the caller's thread
 * can keep turning its loop meanwhile. ReadWindowsWhileTurning repeats such a run when a window
 * vanished under an X tool, and RootChildHolding finds a window's top-level ancestor in a printed
 * window tree.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

extern char** environ;

namespace kel_test
{
std::string RunProgram(const std::vector<std::string>& argv, int* status, const std::string& input, bool mergeErrors,
                       std::string* errors)
{
    int out[2];
    int in[2];
    if (pipe(out) != 0 || pipe(in) != 0)
        return {};
    int errorFile = -1;
    // Standard error goes to a file rather than to another pipe, so that only one pipe has to be
    // read. Unlinked at once, the file has no name to clean up and goes away with its last
    // descriptor.
    if (errors != nullptr)
    {
        std::string path = TemporaryFolder() + "/errors-XXXXXX";
        errorFile = mkstemp(path.data());
        if (errorFile >= 0)
            unlink(path.c_str());
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (mergeErrors)
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    else if (errorFile >= 0)
        posix_spawn_file_actions_adddup2(&actions, errorFile, 2);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    // The child drops its copies of the ends the parent keeps: while it held in[1] itself, it
    // would never see the end of its input.
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, in[1]);

    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = 0;
    // The name is looked up in PATH, and environ hands on this process's environment, so what a
    // ScopedEnvironment has set reaches the program too.
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held this write end open, the read loop below would never meet the end of
    // the output.
    close(out[1]);
    close(in[0]);
    if (rc != 0)
    {
        close(out[0]);
        close(in[1]);
        if (errorFile >= 0)
            close(errorFile);
        if (status != nullptr)
            *status = -1;
        return {};
    }

    size_t written = 0;
    while (written < input.size())
    {
        const ssize_t n = write(in[1], input.data() + written, input.size() - written);
        if (n <= 0)
            break;
        written += static_cast<size_t>(n);
    }
    close(in[1]);

    std::string result;
    char buffer[4096];
    for (;;)
    {
        const ssize_t n = read(out[0], buffer, sizeof(buffer));
        if (n <= 0)
            break;
        result.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);

    int waitStatus = 0;
    waitpid(pid, &waitStatus, 0);
    // A program ended by a signal has no exit code and gives -1, as one that could not be started
    // does.
    if (status != nullptr)
        *status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
    if (errorFile >= 0)
    {
        errors->clear();
        // The child's descriptor shares its file offset with this one, so after the child has
        // written the offset stands behind the text.
        lseek(errorFile, 0, SEEK_SET);
        for (ssize_t n; (n = read(errorFile, buffer, sizeof(buffer))) > 0;)
            errors->append(buffer, static_cast<size_t>(n));
        close(errorFile);
    }
    return result;
}

std::string RunProgramWhileTurning(const std::vector<std::string>& argv, const std::function<void()>& turn,
                                   int* status, std::string* errors)
{
    std::atomic<bool> done{false};
    std::string output;
    int exitStatus = -1;
    // Bounds the run to 30 seconds, so that a program that hangs does not keep the turning loop
    // below going for ever.
    std::vector<std::string> bounded = {"timeout", "30"};
    bounded.insert(bounded.end(), argv.begin(), argv.end());
    std::thread runner([&] {
        output = RunProgram(bounded, &exitStatus, {}, false, errors);
        done = true;
    });
    while (!done)
        turn();
    // The results belong to the runner until it is joined; only then are they read here.
    runner.join();
    if (status != nullptr)
        *status = exitStatus;
    return output;
}

namespace
{
/** The number written in hexadecimal ("0x...") after the label; 0 when there is none. */
unsigned long hexadecimalAfter(const std::string& text, const std::string& label)
{
    const auto at = text.find(label);
    // strtoul skips blanks after the label and accepts the 0x in base 16: "Bad Window: 0x1e" gives
    // 30.
    return at == std::string::npos ? 0 : std::strtoul(text.c_str() + at + label.size(), nullptr, 16);
}

/** Whether the X tool failed on a window destroyed while it read, other than the one asked
    about. xwininfo writes "X Error: 3: Bad Window: 0x..." (xcb; "9: Bad Drawable" when it asked
    a child's geometry), xprop and xdotool Xlib's "BadWindow (invalid Window parameter)" with
    "Resource id in failed request:  0x...". */
bool anotherWindowVanished(const std::vector<std::string>& argv, const std::string& errors)
{
    unsigned long failed = 0;
    if (errors.find("Bad Window: ") != std::string::npos)
        failed = hexadecimalAfter(errors, "Bad Window: ");
    else if (errors.find("Bad Drawable: ") != std::string::npos)
        failed = hexadecimalAfter(errors, "Bad Drawable: ");
    else if (errors.find("BadWindow") != std::string::npos || errors.find("BadDrawable") != std::string::npos)
        failed = hexadecimalAfter(errors, "Resource id in failed request:");
    else
        return false;
    // Base 0 takes either notation, so "-id 0x1e" and "--window 30" both match a failed id of 30.
    // When the window asked about is itself the one that is gone, that is the answer, and trying
    // again would not change it.
    for (size_t i = 0; i + 1 < argv.size(); ++i)
        if ((argv[i] == "-id" || argv[i] == "--window") && std::strtoul(argv[i + 1].c_str(), nullptr, 0) == failed)
            return false;
    return true;
}
} // namespace

// Runs the tool at least once, and again only when another window vanished under it. The last
// reading is returned in either case, with windowVanished still true when the final attempt met it
// too.
WindowReading ReadWindowsWhileTurning(const std::vector<std::string>& argv, const std::function<void()>& turn,
                                      int attempts)
{
    WindowReading reading;
    for (int attempt = 0; attempt < std::max(attempts, 1); ++attempt)
    {
        if (attempt > 0)
        {
            // The pause between attempts is spent turning, not sleeping, so that the caller's loop
            // goes on.
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
            while (std::chrono::steady_clock::now() < end)
                turn();
        }
        std::string errors;
        reading.output = RunProgramWhileTurning(argv, turn, &reading.status, &errors);
        std::fputs(errors.c_str(), stderr);
        reading.windowVanished = reading.status != 0 && anotherWindowVanished(argv, errors);
        if (!reading.windowVanished)
            break;
    }
    return reading;
}

WindowTreeLine RootChildHolding(const std::string& tree, unsigned long window)
{
    // Each window on a line of its own, indented three more than its parent; the root's
    // children the least.
    std::istringstream lines(tree);
    // npos is the largest size_t, so the first window line is taken as a root child whatever its
    // indent.
    size_t rootChildIndent = std::string::npos;
    WindowTreeLine rootChild;
    for (std::string line; std::getline(lines, line);)
    {
        const auto indent = line.find_first_not_of(' ');
        if (indent == std::string::npos || line.compare(indent, 2, "0x") != 0)
            continue;
        // With indents of 5, 8 and 5, the first and third lines become rootChild in turn; a window
        // on the second line is answered with the first.
        if (indent <= rootChildIndent)
        {
            rootChildIndent = indent;
            std::istringstream words(line);
            std::vector<std::string> tail(2);
            // Shifts each word through, keeping the last two: a line that ends in "200x100+0+0
            // +50+60" leaves just those.
            for (std::string word; words >> word;)
                tail = {tail[1], word};
            rootChild = {std::strtoul(line.c_str() + indent, nullptr, 16), tail[0] + "  " + tail[1]};
        }
        if (std::strtoul(line.c_str() + indent, nullptr, 16) == window)
            return rootChild;
    }
    return {};
}

std::string RunPython(const std::string& script, const std::vector<std::string>& args, int* status)
{
    std::vector<std::string> argv{"/usr/bin/python3", "-c", script};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, status);
}

std::string Repeated(const std::string& text, int count)
{
    std::string repeated;
    // A negative count cast to size_t would ask for a huge reserve; held at 0, it gives an empty
    // string.
    repeated.reserve(text.size() * static_cast<size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        repeated += text;
    return repeated;
}

bool HasProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    // Empty entries of PATH are skipped, not taken as the current folder.
    while (std::getline(folders, folder, ':'))
        if (!folder.empty() && access((folder + "/" + name).c_str(), X_OK) == 0)
            return true;
    return false;
}

std::string XPath(const std::string& file, const std::string& query)
{
    std::string out = RunProgram({"xmllint", "--noout", "--xpath", query, file});
    if (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Empty lines are kept, but a final newline starts no further line: "a\n\nb\n" gives "a", "" and
// "b".
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    while (start < text.size())
    {
        auto end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}
ScopedEnvironment::ScopedEnvironment(const char* n, const char* value) : name(n)
{
    // The old value is copied before the change, since setenv may invalidate the pointer from
    // getenv. hadValue tells a variable that was unset from one that was empty, so that the
    // destructor can restore either.
    if (const char* old = std::getenv(n))
    {
        hadValue = true;
        previous = old;
    }
    if (value != nullptr)
        setenv(n, value, 1);
    else
        unsetenv(n);
}

ScopedEnvironment::~ScopedEnvironment()
{
    if (hadValue)
        setenv(name.c_str(), previous.c_str(), 1);
    else
        unsetenv(name.c_str());
}

std::vector<std::string> TrashListedPaths()
{
    int status = -1;
    const auto lines = SplitLines(RunProgram({"trash-list"}, &status));
    EXPECT_EQ(status, 0);
    std::vector<std::string> paths;
    const std::regex line("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d (.*)$");
    for (const auto& l : lines)
    {
        std::smatch match;
        EXPECT_TRUE(std::regex_match(l, match, line)) << l;
        // An EXPECT does not stop the function: a line of another form fails the test and is left
        // out of the paths.
        if (!match.empty())
            paths.push_back(match[1]);
    }
    return paths;
}
} // namespace kel_test
