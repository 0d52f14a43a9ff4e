#pragma once

// The command line of maxsim: its options, their parsing and the help text.

#include "MaxSimRoom.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace maxsim
{
/** A command line that maxsim cannot read (the message says why). */
struct UsageError : std::invalid_argument
{
    using std::invalid_argument::invalid_argument;
};

struct MaxSimOptions
{
    /** A message to send: Max message text, or the bytes of a packet file as "FullPacket". */
    struct Message
    {
        std::string text;       ///< empty for a packet
        std::string packetFile; ///< the file named by --packet
        double at = -1.0;       ///< seconds of audio for --at; negative: with the untimed messages
        double dspRate = 0.0;   ///< --at SEC --dsp RATE VS: the audio restarts (text and packet empty)
        long dspVectorSize = 0;

        bool IsDspRestart() const { return dspVectorSize > 0; }
    };

    struct Reflection
    {
        int speaker = 0; ///< from 1
        std::string delay;
        double gain = 0.0;
    };

    /** The largest vector size (--vs, --at SEC --dsp RATE VS). */
    static constexpr long kMaximumVectorSize = 8192;
    /** The longest delay of a path of the room, in samples: 4 sweep lengths at the object's
        largest order (2^23). */
    static constexpr double kMaximumDelay = 33554432.0;
    /** Audio times (--at, --audio-limit) at the highest rate of a run: below what a 64-bit
        sample count holds. */
    static constexpr double kMaximumSamples = 9e18;
    /** The longest wall-clock limit (--time-limit, --work-wait-limit), in seconds. */
    static constexpr double kMaximumWallSeconds = 1e6;
    /** The largest gain of a loudspeaker, either sign (--gains). */
    static constexpr double kMaximumGain = 1e6;
    /** The loudest and the quietest noise (--noise), in dB: its level stays finite, also in the
        object's single precision. */
    static constexpr double kMaximumNoiseDb = 300.0;

    double sampleRate = 44100.0;
    long vectorSize = 64;
    std::vector<std::string> delays; ///< as given: samples, or milliseconds with "ms" (counted at each rate)
    std::vector<double> gains;
    std::vector<Reflection> reflections;
    double noiseDb;
    uint64_t seed = 1;
    double timeLimit = 60.0;
    double audioLimit = -1.0;
    int until = -1;
    short maxVersion = 0x813;
    bool live = false;
    bool dspOff = false;
    bool quiet = false;
    bool waitForWork = false;
    double workWaitLimit = 60.0;
    std::vector<std::string> searchPath;
    std::string module;
    std::string box;
    std::vector<Message> messages; ///< in command-line order

    MaxSimOptions();

    /** Throws UsageError. */
    static MaxSimOptions Parse(int argc, char** argv);
    static const char* GetUsage();

    /** The loudspeakers of the room as the options give them (delays in samples, those in
        milliseconds counted at the rate): count of them, or with a negative count as many as the
        lists name. Throws std::invalid_argument for a delay the room cannot play, in any entry. */
    std::vector<Room::Speaker> MakeSpeakers(int count, double rate) const;
    /** At the rate of --sr. */
    std::vector<Room::Speaker> MakeSpeakers(int count = -1) const { return MakeSpeakers(count, sampleRate); }
    /** The number of blocks that make this many seconds of audio (rounded up), at the options'
        rate and vector size or at the given ones. */
    int64_t BlocksFor(double seconds) const;
    static int64_t BlocksFor(double seconds, double sampleRate, long vectorSize);
};
} // namespace maxsim
