#include "MaxSimRoom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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
