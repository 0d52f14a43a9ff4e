#include "TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

using kel_test::RunProgram;

namespace
{
std::string maxsim(const std::vector<std::string>& arguments, int* status, const std::string& program = MAXSDK_MAXSIM)
{
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunProgram(argv, status);
}

bool has(const std::string& output, const std::string& text)
{
    return output.find(text) != std::string::npos;
}
} // namespace

TEST(MaxSdkCommandLine, RunsUntilTheDumpOutletAnswers)
{
    int status = -1;
    const std::string output =
        maxsim({MAXSDK_PROBE_MODULE, "maxsim.probe~ @channels 2", "--sr", "48000", "/version", "/packet"}, &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_TRUE(has(output, "post: maxsim.probe~: created with 2 channels, label \"\"\n")) << output;
    EXPECT_TRUE(has(output, "post: maxsim.probe~: dsp64 48000 64 inputs 1 counts 1 1 1\n")) << output;
    EXPECT_TRUE(has(output, "post: maxsim.probe~: maxversion 813\noutlet 2: FullPacket\n  /a 1\n  /b x\n")) << output;
    EXPECT_TRUE(has(output, "post: maxsim.probe~: freed\n")) << output;
}

TEST(MaxSdkCommandLine, RunsTheRoomFasterThanRealTimeUntilItsAudioLimit)
{
    // Loudspeaker 2 is 3 ms away at 32 kHz (96 samples), plus one 32-sample block of the host.
    int status = -1;
    const std::string output = maxsim({MAXSDK_PROBE_MODULE, "maxsim.probe~ @channels 2 @offset 0", "--sr", "32000", "--vs",
                                       "32", "--delays", "20,3ms", "--noise", "-80", "--seed", "5", "--audio-limit",
                                       "0.05", "/impulse 1"},
                                      &status);
    EXPECT_EQ(status, 1) << output; // the dump outlet never answers
    EXPECT_TRUE(has(output, "post: maxsim.probe~: impulse arrived after 128 samples\n")) << output;

    // Every channel of a multichannel outlet is a loudspeaker of the room (here at 0 samples).
    const std::string multichannel = maxsim({MAXSDK_PROBE_MODULE, "maxsim.probe~ @mc 1 @channels 3 @offset 0",
                                             "--audio-limit", "0.05", "/impulse 2"},
                                            &status);
    EXPECT_TRUE(has(multichannel, "post: maxsim.probe~: impulse arrived after 64 samples\n")) << multichannel;
}

TEST(MaxSdkCommandLine, StopsWhenTheChosenOutletAnswers)
{
    int status = -1;
    const std::string output =
        maxsim({MAXSDK_PROBE_MODULE, "maxsim.probe~", "--until", "2", "--audio-limit", "0", "/ping"}, &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_TRUE(has(output, "outlet 2: /pong\n")) << output;

    const std::string silent = maxsim({MAXSDK_PROBE_MODULE, "maxsim.probe~", "--time-limit", "0.2", "/impulse 0"}, &status);
    EXPECT_EQ(status, 1) << silent; // wall-clock limit: the dump outlet never answers

    const std::string usage = maxsim({MAXSDK_PROBE_MODULE}, &status);
    EXPECT_EQ(status, 2);
    maxsim({MAXSDK_PROBE_MODULE, "maxsim.probe~", "--until", "7"}, &status);
    EXPECT_EQ(status, 2);
    maxsim({MAXSDK_PROBE_MODULE, "maxsim.probe~", "--delays", "3.5"}, &status); // fractional below 15 samples
    EXPECT_EQ(status, 2);
}

TEST(MaxSdkCommandLine, Max7HasNoMultichannelQueries)
{
    int status = -1;
    const std::string max8 = maxsim({MAXSDK_PROBE_MODULE, "maxsim.probe~ @mc 1", "--audio-limit", "0", "/version"}, &status);
    EXPECT_TRUE(has(max8, "post: maxsim.probe~: multichanneloutputs 0\n")) << max8;
    EXPECT_TRUE(has(max8, "dsp64 44100 64 inputs 1 counts 1 1\n")) << max8;

    const std::string max7 = maxsim(
        {"--max-version", "705", MAXSDK_PROBE_MODULE, "maxsim.probe~ @mc 1", "--audio-limit", "0", "/version"}, &status);
    EXPECT_TRUE(has(max7, "post: maxsim.probe~: maxversion 705\n")) << max7;
    EXPECT_FALSE(has(max7, "multichanneloutputs")) << max7;
    // No "mc" attribute under Max 7: two signal outlets, and "getnuminputchannels" is not understood.
    EXPECT_TRUE(has(max7, "dsp64 44100 64 inputs 0 counts 1 1 1\n")) << max7;
}

TEST(MaxSdkCommandLine, TheProcessNameTellsLiveFromMax)
{
    const std::string live = kel_test::TemporaryFolder() + "/Live";
    ASSERT_EQ(symlink(MAXSDK_MAXSIM, live.c_str()), 0);
    int status = -1;
    const std::string inLive =
        maxsim({MAXSDK_PROBE_MODULE, "maxsim.probe~", "--audio-limit", "0", "/process"}, &status, live);
    EXPECT_TRUE(has(inLive, "post: maxsim.probe~: process Live\n")) << inLive;
    const std::string inMax = maxsim({MAXSDK_PROBE_MODULE, "maxsim.probe~", "--audio-limit", "0", "/process"}, &status);
    EXPECT_TRUE(has(inMax, "post: maxsim.probe~: process maxsim\n")) << inMax;
}
