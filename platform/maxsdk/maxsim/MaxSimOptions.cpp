/*
 * Turns maxsim's command line into one options value, and later derives from it the room's
 * loudspeakers and the number of audio blocks a time takes. Parse walks the arguments once and
 * checks what can be judged on the spot. Audio times and delays stay text until the walk has
 * ended, because their bounds depend on sample rates that a later argument may still set. Wrong
 * input ends parsing with a UsageError. MakeSpeakers converts the stored delay texts again at the
 * rate its caller names, so a restart at another rate keeps delays given in milliseconds at their
 * time.
 */
#include "MaxSimOptions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

namespace maxsim
{
namespace
{
// Bounds and defaults are spelled out in this text, whereas the error messages below build theirs
// from the constants of MaxSimOptions and Room. A changed constant or default has to be changed
// here by hand as well.
const char* const kUsage =
    "usage: maxsim [options] <module> <box text> [message ...]   (options may come anywhere before \"--\")\n"
    "Loads the object module (a file name without a folder is looked for in the current folder),\n"
    "creates a box from its text (\"class @attribute value ...\"), feeds the simulated room into\n"
    "its signal inlet, turns DSP on, sends the messages and runs the audio faster than real time\n"
    "until the outlet answers or a limit is reached. Console lines and outlet messages go to the\n"
    "standard output as they come; progress goes to the standard error.\n"
    "\n"
    "Messages\n"
    "  message ...          Max message text (\"/start\", \"/sweep/order 2 1\"), sent once DSP is on\n"
    "  --packet FILE        a \"FullPacket\" message carrying the OSC packet bytes of FILE, sent in\n"
    "                       order with the messages\n"
    "  --at SEC MESSAGE     sends MESSAGE (or --packet FILE) after SEC seconds of audio; repeatable,\n"
    "                       so that \"/stop\" mid-run and \"/start\" again can be scripted\n"
    "  --at SEC --dsp RATE VS  restarts the audio after SEC seconds of audio at another sample rate\n"
    "                       and/or vector size, as the host does when its audio settings change\n"
    "  --dsp-off            sends the messages (not those of --at) before DSP starts\n"
    "  --until OUTLET       outlet, counted from the left from 0, whose answer ends the run (the rightmost);\n"
    "                       only what it sends from the last messages on counts, before a restart\n"
    "                       (--at SEC --dsp) as after it, and the run ends once every --at has come\n"
    "                       (a \"/dsp/latency\" report only after \"/dump/dsp/latency\", and never\n"
    "                       the one a DSP start makes)\n"
    "Room (loudspeaker i is the object's signal output channel i, counted from 1)\n"
    "  --delays LIST        delay of each loudspeaker, comma-separated, in samples (fractional allowed)\n"
    "                       or in milliseconds with \"ms\" (120,250.5,3ms); 0 without this option. The\n"
    "                       microphone reaches the inlet one vector after the delay, as through a real\n"
    "                       output-to-input path. Fractional delays need at least 15 samples; no delay\n"
    "                       (nor that of --reflection) may pass 33554432 samples (4 sweeps of 2^23).\n"
    "                       A delay in ms is counted in samples at each rate (--sr, and from a restart\n"
    "                       with --at SEC --dsp on, at its rate): it keeps its time, and both bounds\n"
    "                       hold at every rate the run uses\n"
    "  --gains LIST         gain of each loudspeaker, comma-separated, from -1000000 to 1000000 (1)\n"
    "  --reflection S:D:G   one more path from loudspeaker S: delay D (samples or ms, counted from the\n"
    "                       sound leaving the loudspeaker, not from its direct path), gain G\n"
    "  --noise DB           noise level in dB RMS relative to full scale, from -300 to 300 (no noise)\n"
    "  --seed N             noise seed, 0 to 18446744073709551615 (1); without --wait-for-work, where\n"
    "                       the object's sweeps meet the noise still depends on when its threads end,\n"
    "                       so the same seed can give other readings\n"
    "  The room's memory: when the audio starts (and at each restart) every loudspeaker of the\n"
    "  object gets a ring of 2^ceil(log2(D + VS + 17)) doubles, D the longest delay of any path of\n"
    "  any loudspeaker in whole samples and VS the vector size: with --delays 33554432, 512 MiB a\n"
    "  loudspeaker, zeroed before the first block (seconds of CPU, counted by --time-limit)\n"
    "Host\n"
    "  --sr RATE            sample rate (44100)\n"
    "  --vs SAMPLES         vector size, 1 to 8192 (64)\n"
    "  --max-version HEX    what maxversion() answers, hexadecimal 0 to 7fff (813; 705 runs as Max 7)\n"
    "  --live               runs as inside Ableton Live (the process is named \"Live\")\n"
    "  --search-path DIR    a folder of the search path (repeatable; default: the current folder)\n"
    "  --wait-for-work      the audio stands still while the object works on what its audio handed\n"
    "                       over (a finished recording's deconvolution, its results, its files; a\n"
    "                       sweep changed while the audio runs): no block runs after the one that\n"
    "                       handed it over until that work has ended. The next sweep then comes\n"
    "                       as soon as a device could bring it, and runs are repeatable whatever\n"
    "                       the machine's load. Without it the audio runs on as fast as it can\n"
    "                       meanwhile (as a restart during that work with --at SEC --dsp needs)\n"
    "  --work-wait-limit SEC  wall-clock seconds after which one such wait ends all the same and\n"
    "                       the audio goes on (60); a run in which one did ends with status 1; only\n"
    "                       with --wait-for-work\n"
    "Run\n"
    "  --time-limit SEC     wall-clock seconds after which the run ends (60), at most 1000000; when a\n"
    "                       call into the object, or maxsim's making of the room's rings, has not\n"
    "                       ended 0.5 s later, the process ends there, and the last line says which\n"
    "  --audio-limit SEC    seconds of audio after which the run ends (no limit). Audio runs as fast\n"
    "                       as it can: while the object works on its own threads, audio time\n"
    "                       passes faster than wall-clock time (not with --wait-for-work). This and the\n"
    "                       times of --at are at most 9e18 samples at the run's highest rate.\n"
    "  --quiet              no progress lines (audio time, at most one a second)\n"
    "Exit status: 0 when the outlet answered; 1 when a limit ended the run or a wait for the object's\n"
    "work (the last lines on the standard error say which; after a time or audio limit's line, a\n"
    "line \"state of CLASS: ...\" for each object that describes how far its run had got); 2 on\n"
    "errors (one line on the standard error).\n";

// from_chars ignores the locale and takes neither leading blanks nor a plus sign. It also stops
// quietly at the first character it can't use, so the end pointer has to be compared: "3x" would
// otherwise read as 3. The finite test is needed because "inf" and "nan" parse without an error.
double number(const std::string& text)
{
    double value = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || !std::isfinite(value))
        throw UsageError("not a number: " + text);
    return value;
}

// A fraction is refused, not rounded: "2.5" stops at the point, short of the end of the text. A
// number too large for a long comes back as an error code and is refused the same way.
long integer(const std::string& text)
{
    long value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size())
        throw UsageError("not an integer: " + text);
    return value;
}

// An empty part between two separators is kept, one after the last separator is not: "1,,2" gives
// three parts, "1,2," gives two, and an empty text gives none. The number checks of the callers
// then refuse the empty part in the middle.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, separator))
        parts.push_back(part);
    return parts;
}

// The size must exceed two so that a bare "ms" is not taken for a delay without digits; it goes on
// as a plain number and fails there.
bool inMilliseconds(const std::string& text)
{
    return text.size() > 2 && text.compare(text.size() - 2, 2, "ms") == 0;
}

// A delay with "ms" depends on the rate, a plain one does not: "3ms" is 132.3 samples at 44100 Hz
// and 144 at 48000 Hz, while "120" is 120 at both. Text that is no number throws from number().
double samples(const std::string& text, double sampleRate)
{
    if (inMilliseconds(text))
        return number(text.substr(0, text.size() - 2)) * sampleRate / 1000.0;
    return number(text);
}

/** "--vs takes a vector size from 1 to 8192, not 0". */
UsageError outOfRange(const std::string& option, const std::string& range, const std::string& text)
{
    return UsageError(option + " takes " + range + ", not " + text);
}

/** The text as a number within [low, high], or the option's range as the error. */
double numberIn(const std::string& option, const std::string& text, double low, double high, const std::string& range)
{
    // The range test is written as "not inside", because every comparison with NaN is false:
    // "value < low || value > high" would let "nan" through. Infinity fails against the finite
    // bounds. Both bounds belong to the range, so callers that want "above 0" pass the smallest
    // positive normal double as low.
    double value = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || !(value >= low && value <= high))
        throw outOfRange(option, range, text);
    return value;
}

// Both bounds are allowed values. Text such as "64.0" is refused like a number out of range, with
// the same message.
long integerIn(const std::string& option, const std::string& text, long low, long high, const std::string& range)
{
    long value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || value < low || value > high)
        throw outOfRange(option, range, text);
    return value;
}

// Shared by --vs and the restart form of --at, so that both name the same bound.
std::string vectorSizeRange()
{
    return "a vector size from 1 to " + std::to_string(MaxSimOptions::kMaximumVectorSize);
}

// "%.0f" writes a bound without decimals or exponent; std::to_string would append six decimals to
// a double.
std::string integerText(double value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.0f", value);
    return text;
}

std::string delayRange()
{
    return "delays from 0 to " + integerText(MaxSimOptions::kMaximumDelay) + " samples, fractional ones from "
           + integerText(Room::kMinimumFractionalDelay);
}

/** The whole range of a 64-bit seed; a sign is refused. */
uint64_t seedIn(const std::string& option, const std::string& text)
{
    // Read as unsigned from the start, since a long could not hold the upper half of the range. No
    // bounds test follows: a larger number already comes back as an error code.
    uint64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size())
        throw outOfRange(option, "a seed from 0 to " + std::to_string(std::numeric_limits<uint64_t>::max()), text);
    return value;
}

/** What maxversion() answers, in hexadecimal digits, within a positive short. */
short versionIn(const std::string& option, const std::string& text)
{
    // The digits stand without a prefix: "813" gives 2067, while "0x813" stops at the x and is
    // refused. The value is read into a long so that it can be compared with the largest short
    // before the cast narrows it.
    long value = -1;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || value < 0
        || value > std::numeric_limits<short>::max())
        throw outOfRange(option, "a hexadecimal version from 0 to 7fff", text);
    return static_cast<short>(value);
}

/** A delay of the room, in samples or milliseconds, within the room's bound at the rate, and a
    fractional one not below the interpolator's floor; one given in milliseconds names its
    samples at that rate. */
void checkDelay(const std::string& option, const std::string& text, double sampleRate)
{
    double delay = -1.0;
    try
    {
        delay = samples(text, sampleRate);
    }
    catch (const UsageError&)
    {
        // Text that is no number gets the same message as a number out of bounds, so the user sees
        // the option and its range instead of number()'s bare "not a number".
        throw outOfRange(option, delayRange(), text);
    }
    // The floor applies to fractional delays alone, as a whole number of samples needs no
    // interpolation. With a floor of 15, a delay of 14 passes, 14.5 is refused and 15.5 passes.
    if (delay >= 0.0 && delay <= MaxSimOptions::kMaximumDelay
        && (delay == std::floor(delay) || delay >= Room::kMinimumFractionalDelay))
        return;
    char atRate[96];
    std::snprintf(atRate, sizeof(atRate), " (%.10g samples at %.10g Hz)", delay, sampleRate);
    throw outOfRange(option, delayRange(), text + (inMilliseconds(text) ? atRate : ""));
}
} // namespace

// Minus infinity in dB is an amplitude of zero, which is how "no noise" is stored. --noise can't
// produce it, as its range is finite.
MaxSimOptions::MaxSimOptions() : noiseDb(-std::numeric_limits<double>::infinity()) {}

const char* MaxSimOptions::GetUsage()
{
    return kUsage;
}

// Arguments that are not options count by position: the first is the module, the second the box
// text, later ones are messages. "mod box /start --at 2 /stop" gives two messages, "/start"
// without a time and "/stop" at 2 seconds. Checks that involve several options follow the loop, so
// the order in which options are given doesn't matter to them.
MaxSimOptions MaxSimOptions::Parse(int argc, char** argv)
{
    MaxSimOptions options;
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> audioTimes; // option and text, checked once the rates are known
    // Remembers that the option was present; the stored limit can't tell a given value from the
    // default.
    bool workWaitLimitGiven = false;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // The first "--" is dropped and ends the options; a second one is ordinary text, as is
        // anything after it that looks like an option.
        if (arg == "--" && !optionsEnded)
        {
            optionsEnded = true;
            continue;
        }
        // Takes the next argument and moves the loop's index past it, so it must be called once
        // per expected value and in command-line order. A leading dash is not examined, which lets
        // negative numbers through and lets --at read "--packet" or "--dsp" as its second value.
        auto value = [&](const std::string& option) -> std::string {
            if (i + 1 >= argc)
                throw UsageError(option + " needs a value");
            return argv[++i];
        };
        auto wallSeconds = [&](const std::string& option) {
            return numberIn(option, value(option), 0.0, kMaximumWallSeconds,
                            "seconds from 0 to " + integerText(kMaximumWallSeconds));
        };
        // Seconds of audio: checked against the highest rate once every option is read.
        auto audioSeconds = [&](const std::string& option) {
            // The text is kept for the check after the loop, and the result of this first reading
            // is deliberately not examined. "2x" yields 2 here and "abc" leaves 0, but numberIn
            // refuses both texts before Parse returns.
            const std::string text = value(option);
            audioTimes.emplace_back(option, text);
            double s = 0.0;
            std::from_chars(text.data(), text.data() + text.size(), s);
            return s;
        };
        // Text counts as an option from three characters on and with two leading dashes, so "-5"
        // or "-x" is positional, while an unknown "--x" reaches the error at the end of the chain.
        if (optionsEnded || arg.size() < 3 || arg.compare(0, 2, "--") != 0)
        {
            positional.push_back(arg);
            // A time of -1 marks a message without --at. The times of --at are held to 0 or more
            // below, so the two can't be confused.
            if (positional.size() > 2) // after the module and the box text: a message, in order
                options.messages.push_back({arg, "", -1.0});
        }
        else if (arg == "--sr")
            options.sampleRate = numberIn(arg, value(arg), std::numeric_limits<double>::min(),
                                          std::numeric_limits<double>::max(), "a sample rate above 0");
        else if (arg == "--vs")
            options.vectorSize = integerIn(arg, value(arg), 1, kMaximumVectorSize, vectorSizeRange());
        else if (arg == "--delays")
            options.delays = split(value(arg), ',');
        else if (arg == "--gains")
            for (const std::string& g : split(value(arg), ','))
                options.gains.push_back(numberIn(arg, g, -kMaximumGain, kMaximumGain,
                                                 "gains from -" + integerText(kMaximumGain) + " to "
                                                     + integerText(kMaximumGain)));
        else if (arg == "--reflection")
        {
            // "2:3ms:-0.5" splits into the loudspeaker, the delay and the gain. "2:40:" has just
            // two parts, because split drops an empty last one, and is refused here.
            const std::vector<std::string> parts = split(value(arg), ':');
            if (parts.size() != 3)
                throw UsageError("--reflection takes S:D:G");
            const int speaker = static_cast<int>(integer(parts[0]));
            // MakeSpeakers subtracts 1 to get an index, so 0 or less would reach outside its list.
            if (speaker < 1)
                throw UsageError("--reflection: loudspeakers count from 1");
            // The delay stays text because the sample rate may still change; the gain doesn't
            // depend on it and is converted now.
            options.reflections.push_back({speaker, parts[1], number(parts[2])});
        }
        else if (arg == "--noise")
            options.noiseDb = numberIn(arg, value(arg), -kMaximumNoiseDb, kMaximumNoiseDb,
                                       "a level from -" + integerText(kMaximumNoiseDb) + " to "
                                           + integerText(kMaximumNoiseDb) + " dB");
        else if (arg == "--seed")
            options.seed = seedIn(arg, value(arg));
        else if (arg == "--time-limit")
            options.timeLimit = wallSeconds(arg);
        else if (arg == "--audio-limit")
            options.audioLimit = audioSeconds(arg);
        else if (arg == "--until")
            options.until = static_cast<int>(integerIn(arg, value(arg), 0, std::numeric_limits<int>::max(),
                                                       "an outlet from 0 to "
                                                           + std::to_string(std::numeric_limits<int>::max())));
        else if (arg == "--max-version")
            options.maxVersion = versionIn(arg, value(arg));
        else if (arg == "--search-path")
            options.searchPath.push_back(value(arg));
        else if (arg == "--live")
            options.live = true;
        else if (arg == "--dsp-off")
            options.dspOff = true;
        else if (arg == "--quiet")
            options.quiet = true;
        else if (arg == "--wait-for-work")
            options.waitForWork = true;
        else if (arg == "--work-wait-limit")
        {
            options.workWaitLimit = wallSeconds(arg);
            workWaitLimitGiven = true;
        }
        else if (arg == "--packet")
            options.messages.push_back({"", value(arg), -1.0});
        else if (arg == "--at")
        {
            Message message;
            message.at = audioSeconds(arg);
            message.text = value(arg);
            // The word after the seconds selects the kind of entry. "--at 3 --dsp 48000 128"
            // stores time 3, rate 48000 and vector size 128. The text is cleared in both special
            // forms, so that the option word does not remain as message text.
            if (message.text == "--packet")
            {
                message.text.clear();
                message.packetFile = value("--at SEC --packet");
            }
            else if (message.text == "--dsp")
            {
                message.text.clear();
                message.dspRate = numberIn("--at SEC --dsp", value("--at SEC --dsp"), std::numeric_limits<double>::min(),
                                           std::numeric_limits<double>::max(), "a sample rate above 0");
                message.dspVectorSize = integerIn("--at SEC --dsp RATE", value("--at SEC --dsp RATE"), 1,
                                                  kMaximumVectorSize, vectorSizeRange());
            }
            // Entries stay in command-line order and are not sorted by time.
            options.messages.push_back(message);
        }
        else
            throw UsageError("unknown option " + arg);
    }
    // Tested after the loop so that --work-wait-limit may come before --wait-for-work.
    if (workWaitLimitGiven && !options.waitForWork)
        throw UsageError("--work-wait-limit needs --wait-for-work");
    // Audio times become sample and block counts: they stay within what a 64-bit count holds at
    // the highest rate the run uses.
    double highestRate = options.sampleRate;
    for (const Message& message : options.messages)
        highestRate = std::max(highestRate, message.dspRate);
    // Rounded down so that the bound printed in the error is itself accepted. At 44100 Hz, 9e18
    // samples make 204081632653061 whole seconds.
    const double longest = std::floor(kMaximumSamples / highestRate);
    char rate[64];
    std::snprintf(rate, sizeof(rate), "%.10g", highestRate);
    // Called for its exception alone: the values were stored during the loop, and this pass
    // decides whether their texts were valid and in range.
    for (const auto& [option, text] : audioTimes)
        numberIn(option, text, 0.0, longest,
                 "seconds from 0 to " + integerText(longest) + " (9e18 samples at " + rate + " Hz)");
    // A delay in milliseconds is counted again at each rate the run uses: it holds at all of them.
    std::vector<double> rates{options.sampleRate};
    for (const Message& message : options.messages)
        if (message.IsDspRestart())
            rates.push_back(message.dspRate);
    // Passing at one rate says nothing about another. "0.25ms" is 12 whole samples at 48000 Hz and
    // accepted, but 11.025 at 44100 Hz, a fraction below the floor of 15. Checking all rates here
    // refuses such a run before it starts, not at the restart.
    for (const double sampleRate : rates)
    {
        for (const std::string& delay : options.delays)
            checkDelay("--delays", delay, sampleRate);
        for (const Reflection& reflection : options.reflections)
            checkDelay("--reflection", reflection.delay, sampleRate);
    }
    if (positional.size() < 2)
        throw UsageError("a module and a box text are needed");
    options.module = positional[0];
    options.box = positional[1];
    return options;
}

// A count of 0 or more gives exactly that many loudspeakers; a negative one keeps every
// loudspeaker the options mention. The delays are converted at the given rate, which should be one
// that Parse has checked, as Room's constructor may refuse what is out of bounds at another.
std::vector<Room::Speaker> MaxSimOptions::MakeSpeakers(int count, double rate) const
{
    size_t speakers = std::max(delays.size(), gains.size());
    for (const Reflection& reflection : reflections)
        speakers = std::max(speakers, static_cast<size_t>(reflection.speaker));
    // The list is first made long enough for both the options and the count. With two delays, a
    // reflection on loudspeaker 4 and a count of 2, it holds four entries until the cut at the
    // end. A negative count is raised to 0 before the cast, which would otherwise turn it into a
    // huge size.
    std::vector<Room::Speaker> list(std::max(speakers, static_cast<size_t>(std::max(count, 0))));
    for (size_t s = 0; s < list.size(); ++s)
    {
        // The lists of delays and gains may differ in length; an entry that one of them doesn't
        // reach keeps the path's default for that value.
        if (s < delays.size())
            list[s].direct.delay = samples(delays[s], rate);
        if (s < gains.size())
            list[s].direct.gain = gains[s];
    }
    // The direct delay is not added, since a reflection's delay counts from the sound leaving the
    // loudspeaker. Several reflections may name the same loudspeaker and are kept in the order
    // given.
    for (const Reflection& reflection : reflections)
        list[static_cast<size_t>(reflection.speaker - 1)].reflections.push_back(
            {samples(reflection.delay, rate), reflection.gain});
    // This temporary room exists for its constructor's checks and is dropped at once. It has to
    // come before the cut, or a bad entry beyond the count would go unnoticed.
    Room(list, noiseDb, seed); // refuses what it cannot play, also in entries left out below
    // The list already has at least count entries, so this can shorten it but never adds any.
    if (count >= 0)
        list.resize(static_cast<size_t>(count));
    return list;
}

// Uses the rate and vector size the run starts with; after a restart the other overload must be
// given the new ones.
int64_t MaxSimOptions::BlocksFor(double seconds) const
{
    return BlocksFor(seconds, sampleRate, vectorSize);
}

// Rounds up so that the blocks cover the whole time: 1 s at 44100 Hz in blocks of 64 is 689.0625,
// so 690, and 0 s is 0 blocks. The parameter samples is the vector size and must not be 0. The
// cast holds for times that Parse accepted, since even with one sample a block their count stays
// within 9e18, below the 64-bit limit.
int64_t MaxSimOptions::BlocksFor(double seconds, double rate, long samples)
{
    // Slightly below the exact count first, so that 0.05 s at 32 kHz is 50 blocks of 32, not 51.
    return static_cast<int64_t>(std::ceil(seconds * rate / static_cast<double>(samples) - 1e-9));
}
} // namespace maxsim
