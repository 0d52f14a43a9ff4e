#pragma once

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace kel_test
{
/** The fresh folder that the test main made for this process (also HOME). */
const std::string& TemporaryFolder();

/** Runs a program without a shell and returns its standard output (with mergeErrors, its standard
    error too, as written); the exit status goes to *status (-1 when a signal ended it). With
    errors, the standard error goes there instead (through a file, so that neither stream can
    hold the other up). */
std::string RunProgram(const std::vector<std::string>& argv, int* status = nullptr, const std::string& input = {},
                       bool mergeErrors = false, std::string* errors = nullptr);

/** RunProgram on a worker thread, at most 30 s (a program that waits for ever on an answer
    that never comes fails the test instead of holding it), while this thread calls turn again
    and again until the program ends: for programs that talk to windows this thread serves. */
std::string RunProgramWhileTurning(const std::vector<std::string>& argv, const std::function<void()>& turn,
                                   int* status = nullptr, std::string* errors = nullptr);

/** What an X tool read of the windows (xwininfo, xprop, xdotool). */
struct WindowReading
{
    std::string output;
    int status = -1;
    /** The tool failed because a window other than the one it was asked about ("-id", "--window")
        was destroyed while it read: another program's windows come and go while the tree is
        walked, or a window manager's frame while the parents are. */
    bool windowVanished = false;
};

/** Runs an X tool that reads windows, as RunProgramWhileTurning, and reads again while a window
    vanishes mid-walk, at most attempts times in all (the loop turning 20 ms between); returns
    the last reading. The tool's standard error is echoed. */
WindowReading ReadWindowsWhileTurning(const std::vector<std::string>& argv, const std::function<void()>& turn,
                                      int attempts = 8);

/** One window's line in the text of "xwininfo -root -tree". */
struct WindowTreeLine
{
    unsigned long id = 0;
    /** "WxH+x+y  +X+Y": its size and place in its parent, then its place on the screen. */
    std::string geometry;
};

/** The root's child that holds the window (the window manager's frame, or the window itself
    when it has none), from the text of "xwininfo -root -tree"; id 0 when it is not listed. */
WindowTreeLine RootChildHolding(const std::string& tree, unsigned long window);

/** Runs /usr/bin/python3 with the given script text and arguments; returns its standard output. */
std::string RunPython(const std::string& script, const std::vector<std::string>& args = {}, int* status = nullptr);

/** True when the program is found on PATH. */
bool HasProgram(const std::string& name);

/** The result of an XPath query on an XML file, as xmllint prints it, without its final line feed. */
std::string XPath(const std::string& file, const std::string& query);

/** Reads a whole file as bytes (empty when it cannot be read). */
std::string ReadFileBytes(const std::string& path);

/** Sets (or with a null value unsets) an environment variable for the life of the object. */
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const char* value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string name;
    bool hadValue = false;
    std::string previous;
};

/** The original paths that trash-list reports for the current XDG_DATA_HOME, in its order (a line
    of another form fails the test). */
std::vector<std::string> TrashListedPaths();

/** Writes the values' bytes as they are in memory (the form numpy's fromfile reads). */
template <typename T>
void SaveValues(const std::string& path, const std::vector<T>& values)
{
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * sizeof(T)));
}

/** Reads a file of values as SaveValues (or numpy's tofile) wrote them; empty when missing. */
template <typename T>
std::vector<T> LoadValues(const std::string& path)
{
    const std::string bytes = ReadFileBytes(path);
    std::vector<T> values(bytes.size() / sizeof(T));
    if (!values.empty())
        std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
    return values;
}

/** The text count times over. */
std::string Repeated(const std::string& text, int count);

/** Splits a text into lines (the final line feed does not make an empty line). */
std::vector<std::string> SplitLines(const std::string& text);

/** The texts of a list that has Size() and an operator[] giving a kel::String (a string array,
    the words of an address), in order. */
template <typename List>
std::vector<std::string> TextsOf(const List& list)
{
    std::vector<std::string> texts;
    for (unsigned long i = 0; i < list.Size(); ++i)
        texts.push_back(list[i].GetStdString());
    return texts;
}
} // namespace kel_test
