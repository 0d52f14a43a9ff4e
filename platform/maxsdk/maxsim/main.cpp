// maxsim: loads an object module into the stand-in host, creates a box, wires the simulated room
// to it, turns DSP on, sends the given messages (some at given audio times) and runs faster than
// real time until an outlet answers or a limit passes. Prints the console lines and outlet
// messages as they come, and the progress of long runs. Between its steps the host's main loop
// turns: deferred calls, and the windows of an object that shows any.

#include "MaxSimHost.h"
#include "MaxSimOptions.h"
#include "MaxSimRoom.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using maxsim::MaxSimOptions;
using Clock = std::chrono::steady_clock;

/** Seconds to the millisecond, without trailing zeros: "2 s", "0.05 s", "12.346 s". */
std::string secondsText(double seconds)
{
    char number[64];
    std::snprintf(number, sizeof(number), "%.3f", seconds);
    std::string text = number;
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    return text + " s";
}

/** Prints what came out since the last call, in the order it happened, and notes the answers. */
class Printer
{
public:
    Printer(maxsim::Host& h, t_object* b, int answeringOutlet) : host(h), box(b), until(answeringOutlet) {}

    /** A latency report answers only the message that asks for it. */
    void Sent(const std::string& text)
    {
        latencyAnswers = text.compare(0, text.find(' '), "/dump/dsp/latency") == 0;
    }

    /** dspStart: what a DSP start made; its latency report answers nothing. */
    void Print(bool dspStart = false)
    {
        const uint64_t last = host.GetSequence();
        std::map<uint64_t, std::string> lines;
        for (const maxsim::ConsoleLine& line : host.GetConsole(printed))
            if (line.sequence <= last)
                lines[line.sequence] = std::string(maxsim::ConsoleKindName(line.kind)) + ": "
                                       + (line.className.empty() ? "" : line.className + ": ") + line.text;
        if (box != nullptr)
            for (const maxsim::OutletMessage& message : host.GetOutletMessages(box, printed))
                if (message.sequence <= last)
                {
                    lines[message.sequence] = "outlet " + std::to_string(message.outlet) + ": " + message.ToText();
                    if (message.outlet == until && (message.selector != "/dsp/latency" || (latencyAnswers && !dspStart)))
                        lastAnswer = message.sequence;
                }
        for (const auto& line : lines)
            std::cout << line.second << '\n';
        std::cout.flush();
        printed = last;
    }

    /** Whether the outlet answered after the given sequence number (as far as printed). */
    bool AnsweredAfter(uint64_t sequence) const { return lastAnswer > sequence; }

    void Forget(t_object* freed)
    {
        if (freed == box)
            box = nullptr;
    }

private:
    maxsim::Host& host;
    t_object* box;
    int until;
    uint64_t printed = 0;
    uint64_t lastAnswer = 0;
    bool latencyAnswers = false;
};

/** Seconds of audio since the first DSP start, across restarts at other rates and vector sizes. */
class AudioClock
{
public:
    AudioClock(const maxsim::Host& h, double sampleRate, long vectorSize) : host(h), rate(sampleRate), vs(vectorSize) {}

    double Seconds() const
    {
        return before + static_cast<double>(host.GetBlocksRun()) * static_cast<double>(vs) / rate;
    }

    /** The block of the running audio by which this many seconds of audio have passed. */
    int64_t BlockAt(double seconds) const
    {
        return std::max<int64_t>(0, MaxSimOptions::BlocksFor(seconds - before, rate, vs));
    }

    /** Call before the host restarts its audio (which counts its blocks from 0 again). */
    void Restart(double sampleRate, long vectorSize)
    {
        before = Seconds();
        rate = sampleRate;
        vs = vectorSize;
    }

private:
    const maxsim::Host& host;
    double before = 0.0;
    double rate;
    long vs;
};

/** One line on the standard error, at most once a second, while audio runs. */
class Progress
{
public:
    Progress(const AudioClock& c, const MaxSimOptions& o) : clock(c), options(o), start(Clock::now()), shown(start) {}

    void Show()
    {
        const Clock::time_point now = Clock::now();
        if (options.quiet || now - shown < std::chrono::seconds(1))
            return;
        shown = now;
        const double audio = clock.Seconds();
        const double wall = std::chrono::duration<double>(now - start).count();
        // Unless the audio waits for the object's work, the blocks run back to back also while
        // the object waits for its own threads: this is the host's audio time, not the audio
        // the object plays.
        char text[160];
        std::snprintf(text, sizeof(text), "maxsim: %.1f s of audio run in %.0f s (%s)\n", audio, wall,
                      options.waitForWork ? "the audio stands still while the object works"
                                          : "blocks run while the object waits included");
        std::cerr << text << std::flush;
    }

private:
    const AudioClock& clock;
    const MaxSimOptions& options;
    Clock::time_point start;
    Clock::time_point shown;
};

/** Ends the process shortly after the time limit when the run has not ended by then: a call into
    the object (a block it performs, a message, its freeing) does not return, the host waits for
    one, or the room's rings are still being made. Prints the limit's line, naming which of these
    it was, or the lines of a limit that had ended the run already, and exits with that status (1
    for the time limit) without waiting for the call. */
class Watchdog
{
public:
    /** How long after the limit the run may still take to end as usual. */
    static constexpr std::chrono::milliseconds kGrace{500};

    Watchdog(Clock::time_point deadline, double limitSeconds)
        : limit(limitSeconds), thread([this, deadline]() { watch(deadline + kGrace); })
    {
    }

    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            finished = true;
        }
        wake.notify_all();
        thread.join();
    }

    /** The audio seconds run so far, for the line the watchdog prints. */
    void SetAudioSeconds(double seconds) { audioSeconds.store(seconds); }

    /** The room fed to the object: its preparation is maxsim's own work, not a call to the object. */
    void WatchRoom(std::shared_ptr<const maxsim::Room> watched)
    {
        std::lock_guard<std::mutex> lock(mutex);
        room = std::move(watched);
    }

    /** The lines the run ends with when a limit ended it; the watchdog prints them if the run
        cannot print them itself. */
    void SetEnd(int exitStatus, const std::string& why, const std::vector<std::string>& states)
    {
        std::lock_guard<std::mutex> lock(mutex);
        status = exitStatus;
        lines = "maxsim: " + why + '\n';
        for (const std::string& line : states)
            lines += "maxsim: state of " + line + '\n';
    }

    /** The run prints its own end: the watchdog stays quiet from now on. Blocks if it is
        ending the process already. */
    void Finish()
    {
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
        wake.notify_all();
    }

private:
    void watch(Clock::time_point end)
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (wake.wait_until(lock, end, [this]() { return finished; }))
            return;
        if (lines.empty())
            lines = "maxsim: time limit of " + secondsText(limit) + " reached after " + secondsText(audioSeconds.load())
                    + " of audio; the run was ended " + secondsText(std::chrono::duration<double>(kGrace).count())
                    + (room != nullptr && room->IsPreparing()
                           ? " later while maxsim was still making the room's rings (their memory: maxsim --help)\n"
                           : " later inside a call to the object that had not returned\n");
        // The main thread may be inside a write to the standard output: only the error stream's
        // descriptor is written here, and nothing else is flushed.
        for (size_t written = 0; written < lines.size();)
        {
            const ssize_t n = ::write(STDERR_FILENO, lines.data() + written, lines.size() - written);
            if (n <= 0)
                break;
            written += static_cast<size_t>(n);
        }
        ::_exit(status);
    }

    double limit;
    std::atomic<double> audioSeconds{0.0};
    std::mutex mutex;
    std::condition_variable wake;
    bool finished = false;
    int status = 1;
    std::string lines;
    std::shared_ptr<const maxsim::Room> room;
    std::thread thread; // last: it starts once the rest is made
};

/** "entry 4" or "entries 4 to 5". */
std::string rangeText(const char* one, const char* many, size_t first, size_t last)
{
    return first == last ? one + (" " + std::to_string(first))
                         : many + (" " + std::to_string(first) + " to " + std::to_string(last));
}

/** Loudspeakers the lists leave out, and entries beyond the object's loudspeakers, are reported. */
void reportRoomMismatches(const MaxSimOptions& options, int speakers)
{
    const size_t count = static_cast<size_t>(speakers);
    auto check = [&](const char* option, size_t entries, const char* fallback) {
        if (entries == 0)
            return;
        if (entries < count)
            std::cerr << "maxsim: " << rangeText("loudspeaker", "loudspeakers", entries + 1, count) << " of the object ha"
                      << (entries + 1 == count ? "s" : "ve") << " no " << option << " entry (" << fallback << ")\n";
        else if (entries > count)
            std::cerr << "maxsim: the object has " << count << " loudspeaker" << (count == 1 ? "" : "s") << ": "
                      << option << " " << rangeText("entry", "entries", count + 1, entries) << " ignored\n";
    };
    check("--delays", options.delays.size(), "delay 0");
    check("--gains", options.gains.size(), "gain 1");
    for (const MaxSimOptions::Reflection& reflection : options.reflections)
        if (static_cast<size_t>(reflection.speaker) > count)
            std::cerr << "maxsim: the object has " << count << " loudspeaker" << (count == 1 ? "" : "s")
                      << ": the --reflection of loudspeaker " << reflection.speaker << " ignored\n";
}

std::vector<uint8_t> readPacket(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read the packet file " + file);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw std::runtime_error("cannot read the packet file " + file);
    return bytes;
}

/** A message with its packet bytes read ahead. */
struct Outgoing
{
    MaxSimOptions::Message message;
    std::vector<uint8_t> packet;
};

void send(maxsim::Host& host, t_object* box, const Outgoing& outgoing)
{
    if (outgoing.message.packetFile.empty())
    {
        host.SendText(box, outgoing.message.text);
        return;
    }
    // The packet is read by the object during the call, as from a sender's memory.
    const auto address = static_cast<t_atom_long>(reinterpret_cast<uintptr_t>(outgoing.packet.data()));
    host.Send(box, "FullPacket",
              {maxsim::Atom::Long(static_cast<t_atom_long>(outgoing.packet.size())), maxsim::Atom::Long(address)});
}

void setProcessName(const char* name)
{
    // What "ps -p PID -o comm=" answers: how an object tells Ableton Live from Max.
    if (prctl(PR_SET_NAME, name, 0, 0, 0) != 0)
        throw std::runtime_error(std::string("cannot name the process ") + name);
}

/** One run: the host with the box, its room and its messages, until an answer or a limit. */
class Session
{
public:
    /** Reads the packet files and checks the room before anything is loaded. */
    explicit Session(const MaxSimOptions& o) : options(o)
    {
        for (const MaxSimOptions::Message& message : options.messages)
        {
            Outgoing outgoing{message, {}};
            if (!message.packetFile.empty())
                outgoing.packet = readPacket(message.packetFile);
            (message.at >= 0.0 ? timed : untimed).push_back(std::move(outgoing));
        }
        std::stable_sort(timed.begin(), timed.end(),
                         [](const Outgoing& a, const Outgoing& b) { return a.message.at < b.message.at; });
        options.MakeSpeakers(); // refuses delays that the room cannot play
    }

    /** The exit status: 0 answered, 1 a limit ended the run, 2 the object failed. */
    int Run()
    {
        deadline = Clock::now() + std::chrono::microseconds(static_cast<int64_t>(options.timeLimit * 1e6));
        Watchdog timeLimit(deadline, options.timeLimit);
        watchdog = &timeLimit;
        if (options.live)
            setProcessName("Live");
        maxsim::Host::Settings settings;
        settings.maxVersion = options.maxVersion;
        settings.sampleRate = options.sampleRate;
        settings.vectorSize = options.vectorSize;
        settings.waitForWork = options.waitForWork;
        settings.workWaitLimit = options.workWaitLimit;
        maxsim::Host host(settings);
        AudioClock audioClock(host, options.sampleRate, options.vectorSize);
        clock = &audioClock;
        createBox(host);

        bool answered = false;
        if (options.dspOff)
        {
            sendAll(host, untimed);
            answered = timed.empty() && printer->AnsweredAfter(answersAfter);
        }
        if (!answered)
        {
            host.StartDsp(options.sampleRate, options.vectorSize);
            host.RunMainLoopOnce();
            printer->Print(true);
            if (!options.dspOff)
                sendAll(host, untimed);
            runAudio(host);
            host.StopDsp();
            printer->Print();
        }
        host.FreeBox(box);
        printer->Forget(box);
        printer->Print();
        timeLimit.Finish();
        if (!ended.empty())
            std::cerr << "maxsim: " << ended << '\n';
        for (const std::string& line : states)
            std::cerr << "maxsim: state of " << line << '\n';
        // A wait cut short let blocks run during the object's work: not the run asked for.
        if (const uint64_t cut = host.GetWorkWaitsAtLimit())
        {
            std::cerr << "maxsim: " << cut << (cut == 1 ? " wait" : " waits")
                      << " for the object's work ended at the limit of " << secondsText(options.workWaitLimit) << '\n';
            status = std::max(status, 1);
        }
        return status;
    }

private:
    void createBox(maxsim::Host& host)
    {
        if (options.searchPath.empty())
        {
            char folder[4096];
            if (getcwd(folder, sizeof(folder)) != nullptr)
                host.AddSearchPath(folder);
        }
        for (const std::string& folder : options.searchPath)
            host.AddSearchPath(folder);

        host.LoadModule(options.module);
        box = host.CreateBox(options.box);
        if (box == nullptr)
        {
            Printer(host, nullptr, 0).Print();
            throw std::runtime_error("cannot create \"" + options.box + "\"");
        }
        const int until = options.until >= 0 ? options.until : host.GetNumOutlets(box) - 1;
        if (until < 0 || until >= host.GetNumOutlets(box))
            throw std::runtime_error("the object has no outlet " + std::to_string(until));
        printer = std::make_unique<Printer>(host, box, until);

        if (host.GetNumSignalInlets(box) > 0)
        {
            const int speakers = host.GetNumSignalOutputChannels(box);
            reportRoomMismatches(options, speakers);
            roomSpeakers = speakers;
            room = std::make_shared<maxsim::Room>(options.MakeSpeakers(speakers), options.noiseDb, options.seed);
            watchdog->WatchRoom(room);
            host.ConnectRoom(box, room);
        }
        answersAfter = host.GetSequence();
    }

    /** Only what the outlet sends from the last messages on is an answer, before a restart of
        the audio as after it. */
    void sendAll(maxsim::Host& host, const std::vector<Outgoing>& messages)
    {
        printer->Print();
        bool sent = false;
        for (const Outgoing& outgoing : messages)
        {
            if (outgoing.message.IsDspRestart())
            {
                // As when the host's audio settings change: the audio stops (the object handles
                // what it left queued), and the chain is compiled again.
                host.StopDsp();
                host.RunMainLoopOnce();
                printer->Print();
                clock->Restart(outgoing.message.dspRate, outgoing.message.dspVectorSize);
                // A delay in milliseconds keeps its time at the new rate.
                if (room != nullptr)
                    room->SetSpeakers(options.MakeSpeakers(roomSpeakers, outgoing.message.dspRate));
                host.StartDsp(outgoing.message.dspRate, outgoing.message.dspVectorSize);
                host.RunMainLoopOnce();
                printer->Print(true);
                continue;
            }
            if (!sent)
                answersAfter = host.GetSequence();
            sent = true;
            printer->Sent(outgoing.message.text);
            send(host, box, outgoing);
            host.RunMainLoopOnce();
        }
        printer->Print();
    }

    /** How a timed message shows in the output. */
    static std::string timedText(const Outgoing& outgoing)
    {
        const MaxSimOptions::Message& message = outgoing.message;
        if (message.IsDspRestart())
        {
            char rate[64];
            std::snprintf(rate, sizeof(rate), "%g", message.dspRate);
            return std::string("--dsp ") + rate + " " + std::to_string(message.dspVectorSize);
        }
        return message.packetFile.empty() ? message.text : "--packet " + message.packetFile;
    }

    bool answered() const { return next == timed.size() && printer->AnsweredAfter(answersAfter); }

    /** Audio runs free between the timed messages until an answer or a limit. */
    void runAudio(maxsim::Host& host)
    {
        const bool performs = host.IsInSignalChain(box);
        Progress progress(*clock, options);
        while (!answered())
        {
            watchdog->SetAudioSeconds(clock->Seconds());
            const auto blocks = static_cast<int64_t>(host.GetBlocksRun());
            const int64_t lastBlock = options.audioLimit < 0.0 ? -1 : clock->BlockAt(options.audioLimit);
            auto dueBlock = [&](size_t index) { return clock->BlockAt(timed[index].message.at); };
            if (next < timed.size() && dueBlock(next) <= blocks && (lastBlock < 0 || dueBlock(next) <= lastBlock))
            {
                std::vector<Outgoing> due;
                for (; next < timed.size() && dueBlock(next) <= blocks; ++next)
                    due.push_back(timed[next]);
                printer->Print();
                for (const Outgoing& outgoing : due)
                    std::cout << "at " << secondsText(clock->Seconds()) << ": " << timedText(outgoing) << '\n';
                sendAll(host, due);
                continue;
            }
            if (performs && !host.IsInSignalChain(box))
                return end(2, "the object left the signal chain");
            // A limit that ends the run tells how far the object's run had got then.
            if (lastBlock >= 0 && blocks >= lastBlock)
            {
                states = host.DescribeRuns();
                return end(1, "audio limit reached after " + secondsText(clock->Seconds()) + " of audio");
            }
            if (Clock::now() >= deadline)
            {
                states = host.DescribeRuns();
                return end(1, "time limit of " + secondsText(options.timeLimit) + " reached after "
                                  + secondsText(clock->Seconds()) + " of audio");
            }

            int64_t stop = next < timed.size() ? dueBlock(next) : -1;
            if (lastBlock >= 0 && (stop < 0 || lastBlock < stop))
                stop = lastBlock;
            host.StartFreeRunning(stop < 0 ? -1 : stop - blocks);
            while (host.IsFreeRunning())
            {
                watchdog->SetAudioSeconds(clock->Seconds());
                host.RunMainLoopOnce();
                printer->Print();
                progress.Show();
                if (answered() || Clock::now() >= deadline || (performs && !host.IsInSignalChain(box)))
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            host.StopFreeRunning();
            host.RunMainLoopOnce();
            printer->Print();
        }
    }

    void end(int exitStatus, std::string why)
    {
        status = exitStatus;
        ended = std::move(why);
        const size_t unsent = timed.size() - next;
        if (unsent > 0)
            ended += " (" + std::to_string(unsent) + " --at message" + (unsent == 1 ? " was" : "s were") + " not sent)";
        watchdog->SetEnd(status, ended, states);
    }

    const MaxSimOptions& options;
    std::vector<Outgoing> untimed;
    std::vector<Outgoing> timed; // by audio time
    size_t next = 0;             // the next timed message
    AudioClock* clock = nullptr; // lives in Run
    Watchdog* watchdog = nullptr; // lives in Run
    Clock::time_point deadline;
    t_object* box = nullptr;
    std::shared_ptr<maxsim::Room> room; // fed to the box's signal inlet, if it has one
    int roomSpeakers = 0;
    std::unique_ptr<Printer> printer;
    uint64_t answersAfter = 0;
    int status = 0;
    std::string ended; // why the run ended without an answer
    std::vector<std::string> states; // the objects' descriptions of their runs when a limit ended it
};
} // namespace

int main(int argc, char** argv)
{
    MaxSimOptions options;
    try
    {
        if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h"))
        {
            std::cout << MaxSimOptions::GetUsage();
            return 0;
        }
        options = MaxSimOptions::Parse(argc, argv);
    }
    catch (const std::exception& e)
    {
        std::cerr << "maxsim: " << e.what() << " (maxsim --help lists the options)\n";
        return 2;
    }
    try
    {
        return Session(options).Run();
    }
    catch (const std::exception& e)
    {
        std::cerr << "maxsim: " << e.what() << '\n';
        return 2;
    }
}
