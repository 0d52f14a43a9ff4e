// maxsim: loads an object module into the stand-in host, creates a box, wires the simulated room
// to it, turns DSP on, sends the given messages and runs (faster than real time) until an outlet
// answers or the time limit passes. Prints the console lines and outlet messages as they come.

#include "MaxSimHost.h"
#include "MaxSimRoom.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <iostream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace
{
const char* const kUsage =
    "usage: maxsim [options] <module> <box text> [message ...]   (options may come anywhere before \"--\")\n"
    "  --sr RATE            sample rate (44100)\n"
    "  --vs SAMPLES         vector size (64)\n"
    "  --delays LIST        loudspeaker delays, comma-separated, in samples (fractional allowed)\n"
    "                       or in milliseconds with \"ms\" (for example 120,250.5,3ms)\n"
    "  --gains LIST         loudspeaker gains, comma-separated (1)\n"
    "  --reflection S:D:G   a reflection of loudspeaker S (from 1), delay D (samples or ms), gain G\n"
    "  --noise DB           noise level in dB RMS relative to full scale (no noise)\n"
    "  --seed N             noise seed (1)\n"
    "  --time-limit SEC     wall-clock seconds after which the run ends (60)\n"
    "  --audio-limit SEC    seconds of audio after which the run ends (no limit)\n"
    "  --until OUTLET       outlet, counted from the left, whose output ends the run (the rightmost)\n"
    "  --max-version HEX    what maxversion() answers (813; 705 runs as Max 7)\n"
    "  --search-path DIR    a folder of the search path (repeatable; default: the current folder)\n"
    "Messages are Max message text (\"/start\", \"/sweep/order 2 1\"); they are sent once DSP is on.\n"
    "Exit status: 0 when the outlet answered, 1 at the time limit, 2 on errors.\n";

struct Options
{
    double sampleRate = 44100.0;
    long vectorSize = 64;
    std::vector<std::string> delays;
    std::vector<double> gains;
    struct Reflection
    {
        int speaker = 0;
        std::string delay;
        double gain = 0.0;
    };
    std::vector<Reflection> reflections;
    double noiseDb = -std::numeric_limits<double>::infinity();
    uint64_t seed = 1;
    double timeLimit = 60.0;
    double audioLimit = -1.0;
    int until = -1;
    short maxVersion = 0x813;
    std::vector<std::string> searchPath;
    std::string module;
    std::string box;
    std::vector<std::string> messages;
};

double number(const std::string& text)
{
    double value = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || !std::isfinite(value))
        throw std::invalid_argument("not a number: " + text);
    return value;
}

long integer(const std::string& text, int base = 10)
{
    long value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size())
        throw std::invalid_argument("not an integer: " + text);
    return value;
}

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, separator))
        parts.push_back(part);
    return parts;
}

double samples(const std::string& text, double sampleRate)
{
    if (text.size() > 2 && text.compare(text.size() - 2, 2, "ms") == 0)
        return number(text.substr(0, text.size() - 2)) * sampleRate / 1000.0;
    return number(text);
}

Options parse(int argc, char** argv)
{
    Options options;
    std::vector<std::string> positional;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--" && !optionsEnded)
        {
            optionsEnded = true;
            continue;
        }
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw std::invalid_argument(arg + " needs a value");
            return argv[++i];
        };
        if (optionsEnded || arg.size() < 3 || arg.compare(0, 2, "--") != 0)
            positional.push_back(arg);
        else if (arg == "--sr")
            options.sampleRate = number(value());
        else if (arg == "--vs")
            options.vectorSize = integer(value());
        else if (arg == "--delays")
            options.delays = split(value(), ',');
        else if (arg == "--gains")
            for (const std::string& g : split(value(), ','))
                options.gains.push_back(number(g));
        else if (arg == "--reflection")
        {
            const std::vector<std::string> parts = split(value(), ':');
            if (parts.size() != 3)
                throw std::invalid_argument("--reflection takes S:D:G");
            options.reflections.push_back({static_cast<int>(integer(parts[0])), parts[1], number(parts[2])});
        }
        else if (arg == "--noise")
            options.noiseDb = number(value());
        else if (arg == "--seed")
            options.seed = static_cast<uint64_t>(integer(value()));
        else if (arg == "--time-limit")
            options.timeLimit = number(value());
        else if (arg == "--audio-limit")
            options.audioLimit = number(value());
        else if (arg == "--until")
            options.until = static_cast<int>(integer(value()));
        else if (arg == "--max-version")
            options.maxVersion = static_cast<short>(integer(value(), 16));
        else if (arg == "--search-path")
            options.searchPath.push_back(value());
        else
            throw std::invalid_argument("unknown option " + arg);
    }
    if (positional.size() < 2)
        throw std::invalid_argument("a module and a box text are needed");
    if (options.sampleRate <= 0.0 || options.vectorSize <= 0 || options.timeLimit < 0.0 || options.timeLimit > 1e6)
        throw std::invalid_argument("invalid sample rate, vector size or time limit");
    options.module = positional[0];
    options.box = positional[1];
    options.messages.assign(positional.begin() + 2, positional.end());
    return options;
}

std::shared_ptr<maxsim::Room> makeRoom(const Options& options, int outputs)
{
    int speakers = std::max({outputs, static_cast<int>(options.delays.size()), static_cast<int>(options.gains.size())});
    for (const auto& reflection : options.reflections)
        speakers = std::max(speakers, reflection.speaker);
    std::vector<maxsim::Room::Speaker> list(static_cast<size_t>(speakers));
    for (size_t s = 0; s < list.size(); ++s)
    {
        if (s < options.delays.size())
            list[s].direct.delay = samples(options.delays[s], options.sampleRate);
        if (s < options.gains.size())
            list[s].direct.gain = options.gains[s];
    }
    for (const auto& reflection : options.reflections)
    {
        if (reflection.speaker < 1)
            throw std::invalid_argument("reflection loudspeakers count from 1");
        list[static_cast<size_t>(reflection.speaker - 1)].reflections.push_back(
            {samples(reflection.delay, options.sampleRate), reflection.gain});
    }
    return std::make_shared<maxsim::Room>(list, options.noiseDb, options.seed);
}

/** Prints what came out since the last call, in the order it happened. */
class Printer
{
public:
    Printer(maxsim::Host& h, t_object* b) : host(h), box(b) {}

    void Print()
    {
        const uint64_t last = host.GetSequence();
        struct Line
        {
            uint64_t sequence;
            std::string text;
        };
        std::vector<Line> lines;
        for (const maxsim::ConsoleLine& line : host.GetConsole())
            if (line.sequence > printed && line.sequence <= last)
                lines.push_back({line.sequence, std::string(maxsim::ConsoleKindName(line.kind)) + ": "
                                                    + (line.className.empty() ? "" : line.className + ": ") + line.text});
        if (box != nullptr)
            for (const maxsim::OutletMessage& message : host.GetOutletMessages(box))
                if (message.sequence > printed && message.sequence <= last)
                    lines.push_back({message.sequence, "outlet " + std::to_string(message.outlet) + ": " + message.ToText()});
        std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.sequence < b.sequence; });
        for (const Line& line : lines)
            std::cout << line.text << '\n';
        std::cout.flush();
        printed = last;
    }

    void Forget(t_object* freed)
    {
        if (freed == box)
            box = nullptr;
    }

private:
    maxsim::Host& host;
    t_object* box;
    uint64_t printed = 0;
};

size_t outputCount(maxsim::Host& host, t_object* box, int outlet)
{
    size_t count = 0;
    for (const maxsim::OutletMessage& message : host.GetOutletMessages(box))
        if (message.outlet == outlet)
            ++count;
    return count;
}

int run(const Options& options)
{
    maxsim::Host::Settings settings;
    settings.maxVersion = options.maxVersion;
    settings.sampleRate = options.sampleRate;
    settings.vectorSize = options.vectorSize;
    maxsim::Host host(settings);

    if (options.searchPath.empty())
    {
        char folder[4096];
        if (getcwd(folder, sizeof(folder)) != nullptr)
            host.AddSearchPath(folder);
    }
    for (const std::string& folder : options.searchPath)
        host.AddSearchPath(folder);

    host.LoadModule(options.module);
    t_object* box = host.CreateBox(options.box);
    Printer printer(host, box);
    if (box == nullptr)
    {
        printer.Print();
        std::cerr << "maxsim: cannot create \"" << options.box << "\"\n";
        return 2;
    }
    const int until = options.until >= 0 ? options.until : host.GetNumOutlets(box) - 1;
    if (until < 0 || until >= host.GetNumOutlets(box))
        throw std::invalid_argument("the object has no outlet " + std::to_string(until));

    if (host.GetNumSignalInlets(box) > 0)
        host.ConnectRoom(box, makeRoom(options, host.GetNumSignalOutputChannels(box)));

    host.StartDsp(options.sampleRate, options.vectorSize);
    host.PumpDeferred();
    printer.Print();

    const size_t before = outputCount(host, box, until);
    for (const std::string& message : options.messages)
    {
        host.SendText(box, message);
        host.PumpDeferred();
    }
    printer.Print();

    bool answered = outputCount(host, box, until) > before;
    if (!answered)
    {
        const int64_t blocks = options.audioLimit < 0.0 ? -1
            : static_cast<int64_t>(std::ceil(options.audioLimit * options.sampleRate / options.vectorSize));
        const auto deadline = std::chrono::steady_clock::now()
                              + std::chrono::microseconds(static_cast<int64_t>(options.timeLimit * 1e6));
        host.StartFreeRunning(blocks);
        while (!answered)
        {
            host.PumpDeferred();
            printer.Print();
            answered = outputCount(host, box, until) > before;
            if (!answered && (!host.IsFreeRunning() || std::chrono::steady_clock::now() >= deadline))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        host.StopFreeRunning();
        host.PumpDeferred();
    }
    host.StopDsp();
    printer.Print();
    host.FreeBox(box);
    printer.Forget(box);
    printer.Print();
    if (!answered)
        std::cerr << "maxsim: limit reached after " << host.GetBlocksRun() << " blocks\n";
    return answered ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    try
    {
        if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h"))
        {
            std::cout << kUsage;
            return 0;
        }
        return run(parse(argc, argv));
    }
    catch (const std::exception& e)
    {
        std::cerr << "maxsim: " << e.what() << '\n' << kUsage;
        return 2;
    }
}
