/*
 * Mixes the loudspeaker blocks into one microphone block through per-loudspeaker ring buffers.
 * makeTaps turns the paths into taps, Prepare sizes the rings from those taps, and Process first
 * stores the whole input block and then sums the taps and the noise for each frame. Rings are
 * addressed by the running count written, masked to the ring size. After SetSpeakers, Prepare must
 * run before the next Process, even if the number of loudspeakers is the same, because the rings
 * were sized for the old delays.
 */
#include "MaxSimRoom.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>

namespace maxsim
{
namespace
{
constexpr double kPi = 3.14159265358979323846;

std::string numberText(double value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

/** where: "loudspeaker 2" or "loudspeaker 2, reflection 1" (counted from 1). */
void checkPath(const Room::Path& path, const std::string& where)
{
    // The finite test is needed beside the sign test, since a NaN compares false with 0.
    if (!std::isfinite(path.delay) || !std::isfinite(path.gain) || path.delay < 0.0)
        throw std::invalid_argument(where + ": invalid delay " + numberText(path.delay) + " or gain "
                                    + numberText(path.gain));
    // The interpolator reads up to 15 samples newer than the integer delay. A delay of 15.5
    // reaches the current sample at most, while 14.5 would need the next one; whole delays such as
    // 3 use no interpolator and pass.
    if (path.delay != std::floor(path.delay) && path.delay < Room::kMinimumFractionalDelay)
        throw std::invalid_argument(where + ": a fractional delay must be at least "
                                    + numberText(Room::kMinimumFractionalDelay) + " samples ("
                                    + numberText(path.delay) + ")");
}
/** True when every sample is +0 or -0: their bits but the sign, or-ed together, are all clear
    (a loop the compiler turns into vector instructions). */
bool silent(const double* samples, long count)
{
    uint64_t bits = 0;
    for (long i = 0; i < count; ++i)
    {
        uint64_t sample;
        std::memcpy(&sample, samples + i, sizeof sample);
        // The shift drops the sign bit, the only bit set in -0; a NaN or the smallest subnormal
        // still leaves bits behind.
        bits |= sample << 1;
    }
    return bits == 0;
}
} // namespace

Room::Room(std::vector<Speaker> speakersToUse, double noiseLevel, uint64_t seed)
    : speakers(std::move(speakersToUse)), noiseLevelDb(noiseLevel), generator(seed)
{
    if (std::isnan(noiseLevelDb))
        throw std::invalid_argument("invalid noise level");
    // -20 dB gives 0.1. An exact 0 makes Process skip the generator altogether.
    noiseRms = noiseLevelDb < -300.0 ? 0.0 : std::pow(10.0, noiseLevelDb / 20.0);
    makeTaps(speakers);
}

void Room::SetSpeakers(std::vector<Speaker> speakersToUse)
{
    // Checks and builds before the move, so a rejected path leaves the room with its old
    // loudspeakers and taps.
    makeTaps(speakersToUse);
    speakers = std::move(speakersToUse);
}

void Room::makeTaps(const std::vector<Speaker>& paths)
{
    std::vector<std::vector<Tap>> madeTaps(paths.size());
    std::vector<long> madeReach(paths.size(), 0);
    for (size_t s = 0; s < paths.size(); ++s)
    {
        // The direct path sits at index 0, so p is already the reflection's number counted from 1.
        std::vector<Path> all{paths[s].direct};
        all.insert(all.end(), paths[s].reflections.begin(), paths[s].reflections.end());
        for (size_t p = 0; p < all.size(); ++p)
        {
            const Path& path = all[p];
            checkPath(path, "loudspeaker " + std::to_string(s + 1)
                                + (p > 0 ? ", reflection " + std::to_string(p) : std::string()));
            Tap tap;
            tap.integerDelay = static_cast<long>(std::floor(path.delay));
            tap.gain = path.gain;
            // A delay of 20.25 gives an integer delay of 20, a fraction of 0.25, 32 weights for k
            // from -15 to 16, and a reach of 36.
            const double fraction = path.delay - std::floor(path.delay);
            if (fraction != 0.0)
                for (int k = -kSincHalfLength + 1; k <= kSincHalfLength; ++k)
                    tap.weights.push_back(InterpolatorWeight(k, fraction));
            // The oldest sample read: the integer delay back, and the interpolator's half length more.
            madeReach[s] = std::max(madeReach[s], tap.integerDelay + (tap.weights.empty() ? 0L : long{kSincHalfLength}));
            madeTaps[s].push_back(std::move(tap));
        }
    }
    // Assigned only after every path has passed, which is what lets a throw change nothing.
    taps = std::move(madeTaps);
    reach = std::move(madeReach);
}

double Room::InterpolatorWeight(int k, double fraction)
{
    const double t = static_cast<double>(k) - fraction;
    if (std::fabs(t) >= kSincHalfLength)
        return 0.0;
    // At t = 0 the quotient would be 0/0, so its limit of 1 is used. The window is 1 there and
    // falls to 0 at the half length.
    const double sinc = t == 0.0 ? 1.0 : std::sin(kPi * t) / (kPi * t);
    const double window = 0.42 + 0.5 * std::cos(kPi * t / kSincHalfLength) + 0.08 * std::cos(2.0 * kPi * t / kSincHalfLength);
    return sinc * window;
}

void Room::Prepare(long maxFrames)
{
    preparing.store(true);
    long longest = 0;
    for (const auto& speakerTaps : taps)
        for (const Tap& tap : speakerTaps)
            longest = std::max(longest, tap.integerDelay + kSincHalfLength);
    size_t size = 1;
    // Process stores a whole block before reading, so the ring must hold the block and the longest
    // look back together. An integer delay of 20 and 64 frames need 20 + 16 + 64 + 1 = 101, hence
    // 128 and a mask of 127.
    while (size < static_cast<size_t>(longest + std::max(maxFrames, 1L) + 1))
        size <<= 1;
    historyMask = size - 1;
    preparedFrames = std::max(maxFrames, 1L);
    // Ring by ring, the old ones gone first: no more than the loudspeakers' rings at any time.
    history.clear();
    history.resize(speakers.size());
    for (std::vector<double>& ring : history)
        ring.assign(size, 0.0);
    soundEnd.assign(speakers.size(), 0);
    audible.clear();
    // Room for every loudspeaker now, so that push_back in Process does not allocate.
    audible.reserve(speakers.size());
    written = 0;
    preparing.store(false);
}

double Room::nextNoise()
{
    // Box-Muller on 53-bit uniform numbers: the same seed gives the same noise everywhere.
    if (hasSpareNoise)
    {
        hasSpareNoise = false;
        return spareNoise;
    }
    const double scale = 1.0 / 9007199254740992.0; // 2^-53
    // Adding 1 keeps 0 out, whose logarithm is infinite. The draws for u1 and u2 are separate
    // statements, which fixes their order.
    const double u1 = (static_cast<double>(generator() >> 11) + 1.0) * scale; // (0, 1]
    const double u2 = static_cast<double>(generator() >> 11) * scale;         // [0, 1)
    const double radius = std::sqrt(-2.0 * std::log(u1));
    // Each pair of draws yields two values. The second is kept for the next call, even across
    // blocks, so the noise does not depend on the block size.
    spareNoise = radius * std::sin(2.0 * kPi * u2);
    hasSpareNoise = true;
    return radius * std::cos(2.0 * kPi * u2);
}

void Room::Process(const double* const* outputs, int numOutputs, double* microphone, long frames)
{
    // This return leaves microphone unwritten; it is taken when the rings do not match the number
    // of loudspeakers, for instance before the first Prepare.
    if (history.size() != speakers.size() || frames <= 0)
        return;
    // A larger block could overwrite samples that the paths still have to read.
    if (frames > preparedFrames)
        throw std::logic_error("room block larger than prepared");

    const uint64_t ringSize = historyMask + 1;
    audible.clear();
    for (size_t s = 0; s < speakers.size(); ++s)
    {
        std::vector<double>& ring = history[s];
        const double* in = static_cast<int>(s) < numOutputs ? outputs[s] : nullptr;
        long last = -1; // the last sample of this block that is not zero (a NaN is not)
        if (in != nullptr && !silent(in, frames))
            for (long i = frames - 1; i >= 0 && last < 0; --i)
                if (in[i] != 0.0)
                    last = i;
        // With 128 samples written and the last sound at index 5, this is 134.
        if (last >= 0)
            soundEnd[s] = written + static_cast<uint64_t>(last) + 1;

        // A ring that holds only zeros already stays as it is for a silent block.
        const bool ringSilent = soundEnd[s] == 0 || soundEnd[s] + ringSize <= written;
        // Zeros are still written for a ring's length after the last sound; otherwise the old
        // sound would come round again.
        if (last >= 0 || !ringSilent)
            for (long i = 0; i < frames; ++i)
                ring[(written + static_cast<uint64_t>(i)) & historyMask] = in != nullptr ? in[i] : 0.0;

        // Every sample this block reads lies at or after written - reach: all zeros there add
        // nothing (a sum that starts at +0 never becomes -0, so the bits stay the same).
        if (soundEnd[s] != 0 && soundEnd[s] + static_cast<uint64_t>(reach[s]) > written)
            audible.push_back(s);
    }

    for (long i = 0; i < frames; ++i)
    {
        // Signed, because n minus a delay is negative near the start; such samples predate Prepare
        // and count as silence.
        const int64_t n = static_cast<int64_t>(written) + i;
        double sum = 0.0;
        for (const size_t s : audible)
        {
            const std::vector<double>& ring = history[s];
            for (const Tap& tap : taps[s])
            {
                if (tap.weights.empty())
                {
                    const int64_t index = n - tap.integerDelay;
                    if (index >= 0)
                        sum += tap.gain * ring[static_cast<uint64_t>(index) & historyMask];
                    continue;
                }
                double value = 0.0;
                // The first weight belongs to the newest sample. For n = 100 and a delay of 20.25
                // the index runs from 95 down to 64, which is n minus the reach of 36.
                int64_t index = n - tap.integerDelay + kSincHalfLength - 1; // k = -K + 1
                for (double weight : tap.weights)
                {
                    if (index >= 0)
                        value += weight * ring[static_cast<uint64_t>(index) & historyMask];
                    --index;
                }
                sum += tap.gain * value;
            }
        }
        // One value is drawn per frame even when no loudspeaker is audible, so silence does not
        // shift the noise sequence.
        if (noiseRms > 0.0)
            sum += noiseRms * nextNoise();
        microphone[i] = sum;
    }
    // Advanced last, since both loops above count from the start of the block.
    written += static_cast<uint64_t>(frames);
}
} // namespace maxsim
