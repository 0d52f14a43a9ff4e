#include "MaxSimRoom.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using maxsim::Room;

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kNoNoise = -std::numeric_limits<double>::infinity();

/** Closed form of the delayed unit impulse: a Blackman-windowed sinc of half length 16. */
double windowedSinc(double t)
{
    if (std::fabs(t) >= 16.0)
        return 0.0;
    const double sinc = t == 0.0 ? 1.0 : std::sin(kPi * t) / (kPi * t);
    return sinc * (0.42 + 0.5 * std::cos(kPi * t / 16.0) + 0.08 * std::cos(2.0 * kPi * t / 16.0));
}

/** Runs the room over impulses sent at sample 0 of the given loudspeakers, in blocks. */
std::vector<double> impulseResponse(Room& room, const std::vector<int>& impulses, size_t length, long block = 64)
{
    room.Prepare(block);
    const int speakers = room.GetNumSpeakers();
    std::vector<std::vector<double>> outputs(static_cast<size_t>(speakers), std::vector<double>(static_cast<size_t>(block)));
    std::vector<const double*> pointers;
    for (const auto& o : outputs)
        pointers.push_back(o.data());
    std::vector<double> microphone(length);
    for (size_t start = 0; start < length; start += static_cast<size_t>(block))
    {
        for (size_t s = 0; s < outputs.size(); ++s)
            std::fill(outputs[s].begin(), outputs[s].end(), 0.0);
        if (start == 0)
            for (int s : impulses)
                outputs[static_cast<size_t>(s)][0] = 1.0;
        std::vector<double> block_(static_cast<size_t>(block));
        room.Process(pointers.data(), speakers, block_.data(), block);
        for (size_t i = 0; i < block_.size() && start + i < length; ++i)
            microphone[start + i] = block_[i];
    }
    return microphone;
}

Room oneSpeaker(double delay, double gain)
{
    Room::Speaker speaker;
    speaker.direct = {delay, gain};
    return Room({speaker}, kNoNoise, 1);
}
} // namespace

TEST(MaxSdkRoom, WholeSampleDelaysMoveTheImpulseExactly)
{
    for (const double delay : {0.0, 1.0, 63.0, 64.0, 150.0})
    {
        Room room = oneSpeaker(delay, 0.5);
        const std::vector<double> response = impulseResponse(room, {0}, 320);
        for (size_t n = 0; n < response.size(); ++n)
            EXPECT_EQ(response[n], static_cast<double>(n) == delay ? 0.5 : 0.0) << "delay " << delay << " at " << n;
    }
}

TEST(MaxSdkRoom, FractionalDelaysFollowTheWindowedSinc)
{
    for (const double delay : {15.0, 15.25, 40.3, 99.75, 200.01})
    {
        Room room = oneSpeaker(delay, -0.8);
        const std::vector<double> response = impulseResponse(room, {0}, 320, 32);
        size_t peak = 0;
        for (size_t n = 0; n < response.size(); ++n)
        {
            EXPECT_NEAR(response[n], -0.8 * windowedSinc(static_cast<double>(n) - delay), 1e-12)
                << "delay " << delay << " at " << n;
            if (std::fabs(response[n]) > std::fabs(response[peak]))
                peak = n;
        }
        EXPECT_EQ(static_cast<double>(peak), std::round(delay)) << delay;
    }
}

TEST(MaxSdkRoom, SpeakersAndReflectionsAddUp)
{
    Room::Speaker first;
    first.direct = {10.0, 1.0};
    Room::Speaker second;
    second.direct = {20.0, -0.5};
    second.reflections = {{50.0, 0.25}, {51.0, 0.125}};
    Room room({first, second}, kNoNoise, 1);

    const std::vector<double> onlySecond = impulseResponse(room, {1}, 128);
    EXPECT_EQ(onlySecond[10], 0.0);
    EXPECT_EQ(onlySecond[20], -0.5);
    EXPECT_EQ(onlySecond[50], 0.25);
    EXPECT_EQ(onlySecond[51], 0.125);

    const std::vector<double> both = impulseResponse(room, {0, 1}, 128);
    EXPECT_EQ(both[10], 1.0);
    EXPECT_EQ(both[20], -0.5);
    double sum = 0.0;
    for (double v : both)
        sum += v;
    EXPECT_EQ(sum, 1.0 - 0.5 + 0.25 + 0.125);
}

TEST(MaxSdkRoom, RefusesDelaysItCannotPlay)
{
    EXPECT_THROW(oneSpeaker(-1.0, 1.0), std::invalid_argument);
    EXPECT_THROW(oneSpeaker(14.5, 1.0), std::invalid_argument); // the interpolator would need later samples
    EXPECT_THROW(oneSpeaker(std::nan(""), 1.0), std::invalid_argument);
    EXPECT_NO_THROW(oneSpeaker(3.0, 1.0));
}

TEST(MaxSdkRoom, NoiseHasTheRequestedLevelAndFollowsItsSeed)
{
    for (const double level : {-20.0, -60.0, 0.0})
    {
        Room room({}, level, 7);
        const std::vector<double> noise = impulseResponse(room, {}, 1 << 16, 512);
        double power = 0.0;
        double mean = 0.0;
        for (double v : noise)
        {
            power += v * v;
            mean += v;
        }
        const double measured = 10.0 * std::log10(power / static_cast<double>(noise.size()));
        EXPECT_NEAR(measured, level, 0.5) << level;
        EXPECT_NEAR(mean / static_cast<double>(noise.size()), 0.0, 0.05 * std::pow(10.0, level / 20.0));
    }
    Room a({}, -30.0, 3);
    Room b({}, -30.0, 3);
    Room c({}, -30.0, 4);
    const std::vector<double> first = impulseResponse(a, {}, 256);
    EXPECT_EQ(first, impulseResponse(b, {}, 256));
    EXPECT_NE(first, impulseResponse(c, {}, 256));
}

namespace
{
/** Loudspeaker s sounds a short burst at the given start samples and is silent elsewhere
    (loudspeakers from numOutputs on have no output at all); the microphone, block by block. */
std::vector<double> burstsThroughRoom(Room& room, int numOutputs, const std::vector<std::vector<long>>& starts,
                                      size_t length, long block)
{
    room.Prepare(block);
    std::vector<std::vector<double>> outputs(static_cast<size_t>(numOutputs),
                                             std::vector<double>(static_cast<size_t>(block)));
    std::vector<const double*> pointers;
    for (const auto& o : outputs)
        pointers.push_back(o.data());
    std::vector<double> microphone(length);
    std::vector<double> mic(static_cast<size_t>(block));
    for (size_t at = 0; at < length; at += static_cast<size_t>(block))
    {
        for (size_t s = 0; s < outputs.size(); ++s)
            for (long i = 0; i < block; ++i)
            {
                const long n = static_cast<long>(at) + i;
                double v = 0.0;
                for (const long start : starts[s])
                    if (n >= start && n < start + 40)
                        v += std::sin(0.3 * static_cast<double>(n - start + 1) * static_cast<double>(s + 1)) - 0.25;
                outputs[s][static_cast<size_t>(i)] = v;
            }
        room.Process(pointers.data(), numOutputs, mic.data(), block);
        for (size_t i = 0; i < mic.size() && at + i < length; ++i)
            microphone[at + i] = mic[i];
    }
    return microphone;
}
} // namespace

// The room passes over loudspeakers whose history holds only zeros: the microphone keeps the
// bits that summing every loudspeaker's every path gave (md5sum of the samples' bytes).
TEST(MaxSdkRoom, SilentLoudspeakersLeaveTheOutputBitIdentical)
{
    std::vector<Room::Speaker> speakers(12);
    for (size_t s = 0; s < speakers.size(); ++s)
    {
        const double d = static_cast<double>(s);
        speakers[s].direct = {s % 3 == 0 ? 20.0 + 37.0 * d : 15.0 + 41.3 * d, s % 2 == 0 ? 0.9 - 0.05 * d : -0.7};
        if (s % 4 == 1)
            speakers[s].reflections = {{300.5 + d, 0.3}, {611.0, -0.125}};
    }
    // Bursts before and across block edges, back to back on neighbours, again after a silence
    // longer than the history; loudspeakers 10 and 11 have no output.
    const std::vector<std::vector<long>> starts = {{0, 5000},     {10, 2100}, {63, 64},   {700},       {1500, 1530},
                                                   {3000},        {2990},     {4000},     {100, 9000}, {6020}};
    for (const double noise : {kNoNoise, -40.0})
    {
        Room room(speakers, noise, 9);
        const std::vector<double> microphone = burstsThroughRoom(room, 10, starts, 12000, 64);
        const std::string path = kel_test::TemporaryFolder() + "/room.f64";
        kel_test::SaveValues(path, microphone);
        const std::string md5 = kel_test::RunProgram({"md5sum", path}).substr(0, 32);
        EXPECT_EQ(md5, noise < -300.0 ? "2a26cb6f5784b83b9bf6d8e32646337d" : "bc36b27c4dfc521d65829a6775f90a94")
            << noise;
    }
}

TEST(MaxSdkRoom, ASoundAfterALongSilenceArrivesAsTheFirstDid)
{
    Room::Speaker speaker;
    speaker.direct = {215.6, 0.5};
    speaker.reflections = {{40.0, -0.25}};
    const std::vector<Room::Speaker> speakers(3, speaker);
    for (const long block : {1L, 64L, 512L})
    {
        Room room(speakers, kNoNoise, 1);
        const long later = 7 * 4096 + 13;
        const std::vector<double> microphone =
            burstsThroughRoom(room, 3, {{}, {0, later}, {}}, static_cast<size_t>(later + 600), block);
        for (size_t n = 0; n < 600; ++n)
            ASSERT_EQ(microphone[static_cast<size_t>(later) + n], microphone[n]) << block << " at " << n;
        EXPECT_NE(microphone[256], 0.0);
    }
}
