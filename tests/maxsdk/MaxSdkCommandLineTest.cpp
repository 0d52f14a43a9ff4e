/*
 * Runs the maxsim command-line host as a child process with a probe object and checks its exit
 * status and the text it prints. Two small helpers build the argument list, one returning the
 * plain output and the other adding standard error, and a substring search does most of the
 * comparing. In these tests status 0 means the run was answered, 1 that a limit ended it or cut a
 * wait short, and 2 that the arguments, the object or a file made it fail. The expected texts are
 * literal, so a changed message, rounding or line order in the host or the probe shows up here.
 * Tests share no state beyond the process's working folder, which one of them changes and
 * restores.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>

using kel_test::RunProgram;

namespace
{
// The program path goes in front of the arguments, so a test can start the same binary under
// another path, as the symlink test does. The exit status comes back through the pointer, which
// callers reuse from run to run.
std::string maxsim(const std::vector<std::string>& arguments, int* status, const std::string& program = MAXSDK_MAXSIM)
{
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunProgram(argv, status);
}

/** The standard output and error of maxsim, as written. */
std::string maxsimWithErrors(const std::vector<std::string>& arguments, int* status)
{
    std::vector<std::string> argv{MAXSDK_MAXSIM};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // The last argument adds standard error to the returned text. Tests that look for lines such
    // as "maxsim: audio limit reached" use this helper, while the plain one serves for the probe's
    // posts and outlet messages.
    return RunProgram(argv, status, {}, true);
}

// Matches anywhere in the output, not at line starts. Expected texts therefore end in "\n" where a
// longer number must not pass: "blocks 0\n" preceded by a space matches neither "blocks 05" nor
// "blocks 10".
bool has(const std::string& output, const std::string& text)
{
    return output.find(text) != std::string::npos;
}

/** A bundle of "/a" with the int 7 and "/b" with the string "x", written by Python's struct. */
std::string writePacketFile()
{
    const std::string file = kel_test::TemporaryFolder() + "/packet.osc";
    // s() ends a string with a zero byte and pads it to a multiple of 4: "/a" takes 3 bytes and
    // one of padding. Each message is then 12 bytes, and with the 8-byte "#bundle", the 8-byte
    // time tag and two 4-byte sizes the file has 48 bytes. The numbers are big-endian as OSC
    // demands, and the time tag 1 is its "immediately".
    kel_test::RunPython("import struct, sys\n"
                        "def s(t):\n"
                        "    b = t.encode() + b'\\0'\n"
                        "    return b + b'\\0' * (-len(b) % 4)\n"
                        "m1 = s('/a') + s(',i') + struct.pack('>i', 7)\n"
                        "m2 = s('/b') + s(',s') + s('x')\n"
                        "body = b''.join(struct.pack('>i', len(m)) + m for m in (m1, m2))\n"
                        "open(sys.argv[1], 'wb').write(b'#bundle\\0' + struct.pack('>q', 1) + body)\n",
                        {file});
    return file;
}
} // namespace

// No limit is given, so only an answer from the dump outlet can end this run normally. "/version"
// merely posts to the console; "/packet" is the message that gets the answer.
TEST(MaxSdkCommandLine, RunsUntilTheDumpOutletAnswers)
{
    int status = -1;
    const std::string output =
        maxsim({MAXSDK_PROBE_MODULE, "maxsim.probe~ @channels 2", "--sr", "48000", "/version", "/packet"}, &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_TRUE(has(output, "post: maxsim.probe~: created with 2 channels, label \"\"\n")) << output;
    // The counts list the inlet first and then the signal outlets: one inlet and two channels give
    // three entries.
    EXPECT_TRUE(has(output, "post: maxsim.probe~: dsp64 48000 64 inputs 1 counts 1 1 1\n")) << output;
    // With two signal outlets at 0 and 1, the dump outlet is number 2. The version is printed in
    // hexadecimal digits.
    EXPECT_TRUE(has(output, "post: maxsim.probe~: maxversion 813\noutlet 2: FullPacket\n  /a 1\n  /b x\n")) << output;
    EXPECT_TRUE(has(output, "post: maxsim.probe~: freed\n")) << output;
}

TEST(MaxSdkCommandLine, RunsTheRoomFasterThanRealTimeUntilItsAudioLimit)
{
    // Loudspeaker 2 is 3 ms away at 32 kHz (96 samples), plus one 32-sample block of the host.
    int status = -1;
    // The number after "/impulse" counts from 0, so "/impulse 1" measures loudspeaker 2, the one
    // with the 3 ms delay.
    const std::string output = maxsim({MAXSDK_PROBE_MODULE, "maxsim.probe~ @channels 2 @offset 0", "--sr", "32000", "--vs",
                                       "32", "--delays", "20,3ms", "--noise", "-80", "--seed", "5", "--audio-limit",
                                       "0.05", "/impulse 1"},
                                      &status);
    EXPECT_EQ(status, 1) << output; // the dump outlet never answers
    EXPECT_TRUE(has(output, "post: maxsim.probe~: impulse arrived after 128 samples\n")) << output;

    // Restarted at 48 kHz, the 3 ms are 144 samples: a delay in milliseconds keeps its time.
    const std::string restarted =
        maxsim({MAXSDK_PROBE_MODULE, "maxsim.probe~ @channels 2 @offset 0", "--sr", "32000", "--vs", "32", "--delays",
                "20,3ms", "--gains", "0,1", "--audio-limit", "0.1", "/impulse 1", "--at", "0.03", "--dsp", "48000", "32",
                "--at", "0.05", "/impulse 1"},
               &status);
    EXPECT_EQ(status, 1) << restarted;
    EXPECT_TRUE(has(restarted, "post: maxsim.probe~: impulse arrived after 128 samples\n")) << restarted;
    // 144 samples of delay and the 32-sample block make 176. The first impulse needs only 128
    // samples, 4 ms at 32 kHz, so it has long arrived when the restart comes at 0.03 s.
    EXPECT_TRUE(has(restarted, "at 0.05 s: /impulse 1\npost: maxsim.probe~: impulse arrived after 176 samples\n"))
        << restarted;

    // Every channel of a multichannel outlet is a loudspeaker of the room (here at 0 samples).
    const std::string multichannel = maxsim({MAXSDK_PROBE_MODULE, "maxsim.probe~ @mc 1 @channels 3 @offset 0",
                                             "--audio-limit", "0.05", "/impulse 2"},
                                            &status);
    // Without --delays the room adds nothing, so the 64 samples are just one block of the default
    // vector size.
    EXPECT_TRUE(has(multichannel, "post: maxsim.probe~: impulse arrived after 64 samples\n")) << multichannel;
}

TEST(MaxSdkCommandLine, StopsWhenTheChosenOutletAnswers)
{
    int status = -1;
    // An audio limit of 0 still lets the untimed message go out, and its answer counts before the
    // limit does: the status is 0, not 1.
    const std::string output =
        maxsim({MAXSDK_PROBE_MODULE, "maxsim.probe~", "--until", "2", "--audio-limit", "0", "/ping"}, &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_TRUE(has(output, "outlet 2: /pong\n")) << output;

    const std::string silent = maxsim({MAXSDK_PROBE_MODULE, "maxsim.probe~", "--time-limit", "0.2", "/impulse 0"}, &status);
    EXPECT_EQ(status, 1) << silent; // wall-clock limit: the dump outlet never answers

    const std::string usage = maxsim({MAXSDK_PROBE_MODULE}, &status);
    EXPECT_EQ(status, 2);
    // 7 lies inside the range that --until accepts as a number, so this refusal is separate from
    // the range check tested further down. The default probe's dump outlet is 2.
    maxsim({MAXSDK_PROBE_MODULE, "maxsim.probe~", "--until", "7"}, &status);
    EXPECT_EQ(status, 2);
    maxsim({MAXSDK_PROBE_MODULE, "maxsim.probe~", "--delays", "3.5"}, &status); // fractional below 15 samples
    EXPECT_EQ(status, 2);
}

TEST(MaxSdkCommandLine, Max7HasNoMultichannelQueries)
{
    int status = -1;
    // With "@mc 1" the channels share one multichannel outlet, so the counts have two entries, the
    // inlet and that outlet. Without --max-version the host reports 813, which is recent enough
    // for the multichannel query.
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
    // The link has to exist before the run, hence ASSERT. A relative target would be resolved from
    // the temporary folder, so MAXSDK_MAXSIM needs to be an absolute path here.
    ASSERT_EQ(symlink(MAXSDK_MAXSIM, live.c_str()), 0);
    int status = -1;
    const std::string inLive =
        maxsim({MAXSDK_PROBE_MODULE, "maxsim.probe~", "--audio-limit", "0", "/process"}, &status, live);
    EXPECT_TRUE(has(inLive, "post: maxsim.probe~: process Live\n")) << inLive;
    // The same binary under its own name is the counterpart to the link: only the name it was
    // started by differs between the two runs.
    const std::string inMax = maxsim({MAXSDK_PROBE_MODULE, "maxsim.probe~", "--audio-limit", "0", "/process"}, &status);
    EXPECT_TRUE(has(inMax, "post: maxsim.probe~: process maxsim\n")) << inMax;
    // The --live option gives the same process name without any link.
    const std::string asLive =
        maxsim({"--live", MAXSDK_PROBE_MODULE, "maxsim.probe~", "--audio-limit", "0", "/process"}, &status);
    EXPECT_TRUE(has(asLive, "post: maxsim.probe~: process Live\n")) << asLive;
}

TEST(MaxSdkCommandLine, TimedMessagesGoOutAfterTheirAudioTimeAndOnlyTheLastOnesAreAnswered)
{
    // 1000 blocks a second: the times are exact block counts.
    const std::vector<std::string> host{MAXSDK_PROBE_MODULE, "maxsim.probe~", "--sr", "32000", "--vs", "32"};
    // The arguments come in by value, so the host's part can be put in front of this copy without
    // touching the caller's list. The shared part is captured by reference and must outlive the
    // lambda.
    auto with = [&host](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), host.begin(), host.end());
        return arguments;
    };
    int status = -1;
    // --at applies only to the message right after it, so the first "/version" is untimed although
    // it follows a timed "/ping". Timed messages go out in the order of their times, not of the
    // command line, which makes "/ping" at 0.5 s the last message and its "/pong" the end of the
    // run.
    const std::string ordered = maxsim(with({"--at", "0.5", "/ping", "/version", "--at", "0.25", "/version"}), &status);
    EXPECT_EQ(status, 0) << ordered;
    const size_t untimed = ordered.find("post: maxsim.probe~: maxversion 813\n");
    const size_t quarter = ordered.find("at 0.25 s: /version\npost: maxsim.probe~: maxversion 813\n");
    const size_t half = ordered.find("at 0.5 s: /ping\noutlet 2: /pong\n");
    // A text that was not found has the position npos, the largest size_t. A missing 0.25 s text
    // fails the second comparison, but a missing 0.5 s text would pass it, which is why the third
    // check is needed.
    EXPECT_LT(untimed, quarter) << ordered;
    EXPECT_LT(quarter, half) << ordered;
    EXPECT_NE(half, std::string::npos) << ordered;

    // The answer to "/ping" comes before the last message: the run goes on to its audio limit.
    const std::string early = maxsimWithErrors(with({"/ping", "--at", "0.1", "/version", "--audio-limit", "0.2"}), &status);
    EXPECT_EQ(status, 1) << early;
    EXPECT_TRUE(has(early, "outlet 2: /pong\n")) << early;
    EXPECT_TRUE(has(early, "maxsim: audio limit reached after 0.2 s of audio\n")) << early;

    // A restart of the audio is no message: an answer before it ends the run once it is made,
    // with DSP on or off before it; the latency that the DSP start reports answers nothing.
    for (const char* dsp : {"", "--dsp-off"})
    {
        // The audio limit of 1 s is far behind the restart at 0.1 s. Status 0 therefore shows that
        // the run stopped after the restart and did not go on to the limit.
        std::vector<std::string> arguments = with({"/ping", "--at", "0.1", "--dsp", "48000", "64", "--audio-limit", "1"});
        // The empty string stands for the default mode; passing it on would hand maxsim an empty
        // argument.
        if (*dsp != 0)
            arguments.push_back(dsp);
        const std::string restarted = maxsimWithErrors(arguments, &status);
        EXPECT_EQ(status, 0) << restarted;
        EXPECT_TRUE(has(restarted, "outlet 2: /pong\n")) << restarted;
        // One unbroken text on purpose: "freed" directly after the latency message shows that the
        // run ends as soon as the restart is made, with nothing sent in between.
        EXPECT_TRUE(has(restarted, "at 0.1 s: --dsp 48000 64\npost: maxsim.probe~: dsp64 48000 64 inputs 1 counts 1 1 1\n"
                                   "outlet 2: /dsp/latency 0\npost: maxsim.probe~: freed\n"))
            << restarted;
    }
    // "/version" only posts, so no message has been answered when the restart comes. The
    // "/dsp/latency" sent at DSP start must not fill that gap, and the run goes on to 0.2 s.
    const std::string unanswered =
        maxsimWithErrors(with({"/version", "--at", "0.1", "--dsp", "48000", "64", "--audio-limit", "0.2"}), &status);
    EXPECT_EQ(status, 1) << unanswered;
    EXPECT_TRUE(has(unanswered, "maxsim: audio limit reached after 0.2 s of audio\n")) << unanswered;

    // The message is due at 1 s and the audio ends at 0.1 s, so it is never sent. The limit's line
    // has to say so, as the missing answer would otherwise look like the object's silence.
    const std::string late = maxsimWithErrors(with({"--at", "1", "/ping", "--audio-limit", "0.1"}), &status);
    EXPECT_EQ(status, 1) << late;
    EXPECT_TRUE(has(late, "maxsim: audio limit reached after 0.1 s of audio (1 --at message was not sent)\n")) << late;
    EXPECT_FALSE(has(late, "/pong")) << late;
}

TEST(MaxSdkCommandLine, PacketFilesGoInAsFullPacketMessages)
{
    const std::string file = writePacketFile();
    int status = -1;
    const std::string output = maxsim({MAXSDK_PROBE_MODULE, "maxsim.probe~", "--packet", file, "--at", "0.01", "--packet",
                                       file, "--audio-limit", "1"},
                                      &status);
    EXPECT_EQ(status, 0) << output;
    // The probe copies the packet during the call and sends it back out; the host decodes it.
    const std::string echo = "outlet 2: FullPacket\n  /a 7\n  /b x\n";
    // The first echo answers the untimed packet and the second the one at 0.01 s. The texts are
    // joined without a gap, so each packet is echoed exactly once up to there.
    EXPECT_TRUE(has(output, echo + "at 0.01 s: --packet " + file + "\n" + echo)) << output;

    const std::string missing = maxsimWithErrors({MAXSDK_PROBE_MODULE, "maxsim.probe~", "--packet", file + ".none"}, &status);
    EXPECT_EQ(status, 2);
    // The whole output is compared, and the probe's "created" line is not in it: an unreadable
    // packet file ends the run before the object is made.
    EXPECT_EQ(missing, "maxsim: cannot read the packet file " + file + ".none\n");
}

TEST(MaxSdkCommandLine, DspOffSendsTheMessagesBeforeDspStarts)
{
    int status = -1;
    // The reply still names 44100 and 64, the settings DSP will start with. What differs from the
    // run below is "dumpout off" against "dumpout on".
    const std::string off = maxsim({MAXSDK_PROBE_MODULE, "maxsim.probe~", "--dsp-off", "/inspect"}, &status);
    EXPECT_EQ(status, 0) << off; // answered before DSP started
    EXPECT_TRUE(has(off, "outlet 2: /inspect maxsim.probe~ channels long -1 dumpout off 44100 64\n")) << off;
    const std::string on = maxsim({MAXSDK_PROBE_MODULE, "maxsim.probe~", "/inspect"}, &status);
    EXPECT_TRUE(has(on, "outlet 2: /inspect maxsim.probe~ channels long -1 dumpout on 44100 64\n")) << on;

    // What the object sends when DSP starts ("/dsp/latency") does not answer the messages.
    const std::string unanswered =
        maxsim({MAXSDK_PROBE_MODULE, "maxsim.probe~", "--dsp-off", "/version", "--audio-limit", "0.01"}, &status);
    EXPECT_EQ(status, 1) << unanswered;
    // The order is the point: the version is posted before the dsp64 line, and the latency message
    // follows it without ending the run.
    EXPECT_TRUE(has(unanswered, "maxversion 813\npost: maxsim.probe~: dsp64 44100 64 inputs 1 counts 1 1 1\noutlet 2: "
                                "/dsp/latency 0\n"))
        << unanswered;
}

TEST(MaxSdkCommandLine, LongRunsShowTheirProgressAtMostOnceASecond)
{
    // The empty mode is the default, in which blocks go on running while the object works. The
    // other two silence the progress or hold the audio.
    for (const char* mode : {"", "--quiet", "--wait-for-work"})
    {
        std::vector<std::string> arguments{MAXSDK_PROBE_MODULE, "maxsim.probe~", "--time-limit", "2.2"};
        const bool quiet = std::string(mode) == "--quiet";
        const bool wait = std::string(mode) == "--wait-for-work";
        if (*mode != 0)
            arguments.push_back(mode);
        int status = -1;
        const std::string output = maxsimWithErrors(arguments, &status);
        EXPECT_EQ(status, 1) << output;
        const std::vector<std::string> lines = kel_test::SplitLines(output);
        // rfind with position 0 tests for a prefix. The text in brackets depends on the mode, so a
        // progress line with the other mode's explanation is not counted.
        const auto progress = std::count_if(lines.begin(), lines.end(), [wait](const std::string& line) {
            return line.rfind("maxsim: ", 0) == 0 && has(line, " s of audio run in ") &&
                   has(line, wait ? " s (the audio stands still while the object works)"
                                  : " s (blocks run while the object waits included)");
        });
        // Both directions are checked at once: no progress line with --quiet, and at least one
        // without it.
        EXPECT_EQ(progress == 0, quiet) << output;
        // In 2.2 s of wall-clock time a line a second can come at most twice, after about 1 s and
        // 2 s.
        EXPECT_LE(progress, 2) << output;
        // The limit's line, then how far the object's run had got.
        ASSERT_GE(lines.size(), 2u);
        // The assertion above keeps size() - 2 from wrapping around when the output has fewer than
        // two lines.
        EXPECT_EQ(lines[lines.size() - 2].rfind("maxsim: time limit of 2.2 s reached after ", 0), 0u) << output;
        EXPECT_EQ(lines.back(), "maxsim: state of maxsim.probe~: work none, 0 blocks during work") << output;
    }
}

TEST(MaxSdkCommandLine, WaitForWorkHoldsTheAudioWhileTheObjectWorksUpToTheWaitsLimit)
{
    // The probe's first block hands over 300 ms of work; at 0.04 s of audio (28 blocks) it tells
    // how many blocks ran while the work was under way.
    for (const bool wait : {true, false})
    {
        std::vector<std::string> arguments{MAXSDK_PROBE_MODULE, "maxsim.probe~", "/work 300", "--at", "0.04",
                                           "/workblocks"};
        if (wait)
            arguments.push_back("--wait-for-work");
        int status = -1;
        const std::string output = maxsimWithErrors(arguments, &status);
        EXPECT_EQ(status, 0) << output;
        EXPECT_TRUE(has(output, "outlet 2: /workblocks ")) << output;
        // Without the option, 28 blocks run much faster than 300 ms, so some of them fall into the
        // work and the count is above 0. With it, the audio stands still until the work is done
        // and the count stays 0. The space before the 0 and the line end after it keep 10 or 20
        // from matching.
        EXPECT_EQ(has(output, "outlet 2: /workblocks 0\n"), wait) << output;
        // The 300 ms of work fit into the default limits, so neither a cut wait nor an ended run
        // may be reported.
        EXPECT_FALSE(has(output, "limit")) << output;
    }

    // Work without end: each of the 7 blocks of 0.01 s waits until the limit, and the run says so.
    int status = -1;
    const std::string endless = maxsimWithErrors({MAXSDK_PROBE_MODULE, "maxsim.probe~", "--wait-for-work",
                                                  "--work-wait-limit", "0.02", "/work -1", "--audio-limit", "0.01"},
                                                 &status);
    EXPECT_EQ(status, 1) << endless;
    // 0.01 s is 441 samples, which need 7 blocks of 64. The first one hands over the work, so 6
    // blocks count as run during it, while a wait belongs to each of the 7.
    EXPECT_TRUE(has(endless, "maxsim: audio limit reached after 0.01 s of audio\n"
                             "maxsim: state of maxsim.probe~: work under way, 6 blocks during work\n"
                             "maxsim: 7 waits for the object's work ended at the limit of 0.02 s\n"))
        << endless;

    // An answered run in which a wait was cut short is no clean run.
    const std::string cut = maxsimWithErrors({MAXSDK_PROBE_MODULE, "maxsim.probe~", "--wait-for-work",
                                              "--work-wait-limit", "0.02", "/work 100", "--at", "0.01", "/ping"},
                                             &status);
    // The 100 ms of work outlast a wait of 20 ms, so at least one wait is cut. That alone turns
    // the status to 1, although "/pong" arrives.
    EXPECT_EQ(status, 1) << cut;
    EXPECT_TRUE(has(cut, "outlet 2: /pong\n")) << cut;
    // The number of cut waits depends on the machine's timing, so the text starts after it.
    EXPECT_TRUE(has(cut, " for the object's work ended at the limit of 0.02 s\n")) << cut;
}

TEST(MaxSdkCommandLine, FailuresEndTheRunWithOneLineAndStatus2)
{
    struct Case
    {
        std::vector<std::string> arguments;
        std::string output; ///< the whole output, or with a trailing "..." its beginning
    };
    // The module is put in front of these arguments, so the first one is the object's box text. In
    // the second case the valid 30 shows that only the bad entry of a list is named.
    const Case cases[] = {
        {{"maxsim.probe~ fault new"},
         "error: maxsim.probe~: exception in new: probe fault in new (the object was not created)\n"
         "maxsim: cannot create \"maxsim.probe~ fault new\"\n"},
        {{"maxsim.probe~", "--delays", "30,3.5"},
         "maxsim: --delays takes delays from 0 to 33554432 samples, fractional ones from 15, not 3.5 (maxsim --help "
         "lists the options)\n"},
        {{"maxsim.probe~", "--bogus"}, "maxsim: unknown option --bogus (maxsim --help lists the options)\n"},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> arguments{MAXSDK_PROBE_MODULE};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        int status = -1;
        EXPECT_EQ(maxsimWithErrors(arguments, &status), c.output) << c.arguments[0];
        EXPECT_EQ(status, 2) << c.arguments[0];
    }

    int status = -1;
    // No limit is set, so it is the failure itself that must end the run. An exception in the
    // audio routine takes the object out of the signal chain, after which nothing could answer.
    const std::string perform =
        maxsimWithErrors({MAXSDK_PROBE_MODULE, "maxsim.probe~", "--at", "0.01", "/fault perform"}, &status);
    EXPECT_EQ(status, 2) << perform;
    EXPECT_TRUE(has(perform, "error: maxsim.probe~: exception in perform: probe fault in perform (the object left the "
                             "signal chain)\n"))
        << perform;
    EXPECT_TRUE(has(perform, "maxsim: the object left the signal chain\n")) << perform;
    // The command line was right and the object failed, so the hint for wrong options must not
    // appear.
    EXPECT_FALSE(has(perform, "usage")) << perform;
}

TEST(MaxSdkCommandLine, ValuesOutsideTheirOptionsRangesAreRefusedWithTheRange)
{
    const std::string vs = "takes a vector size from 1 to 8192, not ";
    // 9e18 / 44100 is 204081632653061.2, cut to whole seconds. 204081632653062 in the list below
    // is therefore the first whole second to be refused.
    const std::string seconds = "takes seconds from 0 to 204081632653061 (9e18 samples at 44100 Hz), not ";
    const std::string delays = "takes delays from 0 to 33554432 samples, fractional ones from 15, not ";
    const std::string gains = "--gains takes gains from -1000000 to 1000000, not ";
    const std::string noise = "--noise takes a level from -300 to 300 dB, not ";
    const std::string seed = "--seed takes a seed from 0 to 18446744073709551615, not ";
    const std::string version = "--max-version takes a hexadecimal version from 0 to 7fff, not ";
    const std::string wall = "takes seconds from 0 to 1000000, not ";
    struct Case
    {
        std::vector<std::string> arguments;
        std::string line; ///< after "maxsim: ", before " (maxsim --help lists the options)"
    };
    std::vector<Case> cases;
    // The list holds both neighbours of the range, 0 and 8193, and numbers too large for 32 or 64
    // bits. "nan" is false in every comparison with a bound, and "2.5" is in range but not whole.
    for (const char* bad : {"0", "-3", "8193", "100000000", "3000000000", "1e18", "1e300", "nan", "inf", "2.5"})
    {
        cases.push_back({{"--vs", bad}, "--vs " + vs + bad});
        // The vector size of a restart obeys the same range, but the message names it by its place
        // in "--at SEC --dsp RATE".
        cases.push_back({{"--at", "0.1", "--dsp", "48000", bad}, "--at SEC --dsp RATE " + vs + bad});
    }
    for (const char* bad : {"-3", "-0.001", "1e18", "1e300", "204081632653062", "nan", "inf", "-inf", "x"})
    {
        cases.push_back({{"--at", bad, "/ping"}, "--at " + seconds + bad});
        cases.push_back({{"--audio-limit", bad}, "--audio-limit " + seconds + bad});
    }
    // 2147483648 is one above the range. 4294967296 would become 0, a valid outlet, if it were cut
    // to 32 bits before the check.
    for (const char* bad : {"-3", "-1", "1e300", "nan", "2147483648", "4294967296"})
        cases.push_back({{"--until", bad}, "--until takes an outlet from 0 to 2147483647, not " + std::string(bad)});
    // A delay in milliseconds names its samples at the rate that refuses it.
    const std::pair<const char*, const char*> badDelays[] = {
        {"-3", ""}, {"1e12", ""}, {"1e300", ""}, {"nan", ""}, {"inf", ""}, {"x", ""}, {"nanms", ""},
        {"33554432.5", ""}, {"3.5", ""}, {"14.999", ""}, {"0.5", ""},
        {"1e6ms", " (44100000 samples at 44100 Hz)"}, {"-1ms", " (-44.1 samples at 44100 Hz)"},
        {"0.3ms", " (13.23 samples at 44100 Hz)"},
    };
    // A delay without a unit gets no note. For one in milliseconds the note shows the samples: 0.3
    // ms at 44100 Hz is 13.23, a fractional delay below 15. Both options go through the same
    // limits, and the valid parts around the bad delay are left out of the message.
    for (const auto& [bad, note] : badDelays)
    {
        cases.push_back({{"--delays", std::string("30,") + bad}, "--delays " + delays + bad + note});
        cases.push_back({{"--reflection", std::string("1:") + bad + ":0.5"}, "--reflection " + delays + bad + note});
    }
    for (const char* bad : {"1000000.5", "-1e7", "1e300", "nan", "inf", "x"})
        cases.push_back({{"--gains", std::string("0,") + bad}, gains + bad});
    for (const char* bad : {"7000", "300.5", "-301", "-inf", "inf", "nan", "x"})
        cases.push_back({{"--noise", bad}, noise + bad});
    // A seed is plain decimal digits: "+5" and "1e3" are refused although they are numbers in
    // range. 18446744073709551616 is one more than 64 bits can hold.
    for (const char* bad : {"-1", "18446744073709551616", "+5", "1e3", "1.5", "x"})
        cases.push_back({{"--seed", bad}, seed + bad});
    // The digits are hexadecimal, so "8000" is the first value past 7fff. A prefix or a decimal
    // point is not accepted, even around the valid 813.
    for (const char* bad : {"8000", "-1", "10000", "0x813", "813.0", "g"})
        cases.push_back({{"--max-version", bad}, version + bad});
    for (const char* bad : {"-3", "1e300", "1000000.5", "nan", "inf"})
    {
        cases.push_back({{"--time-limit", bad}, "--time-limit " + wall + bad});
        // --wait-for-work has to be there, or the refusal would be about the missing option
        // instead of the value.
        cases.push_back({{"--wait-for-work", "--work-wait-limit", bad}, "--work-wait-limit " + wall + bad});
    }
    // The audio times' bound follows the highest rate of the run, a restart's included; a delay
    // in milliseconds is counted at --sr, wherever it stands, and at every restart's rate.
    cases.push_back({{"--at", "1", "--dsp", "384000", "64", "--audio-limit", "23437500000001"},
                     "--audio-limit takes seconds from 0 to 23437500000000 (9e18 samples at 384000 Hz), not "
                     "23437500000001"});
    // 700 s are 33600000 samples at 48000 Hz, just over 33554432, but only 30870000 at the default
    // 44100 Hz. The refusal shows that an --sr standing after the delay still counts.
    cases.push_back({{"--delays", "700000ms", "--sr", "48000"},
                     "--delays " + delays + "700000ms (33600000 samples at 48000 Hz)"});
    // At 44100 Hz the 600 s are 26460000 samples and fit; only the restart's 96000 Hz takes them
    // over the limit.
    cases.push_back({{"--delays", "30,600000ms", "--at", "1", "--dsp", "96000", "64"},
                     "--delays " + delays + "600000ms (57600000 samples at 96000 Hz)"});
    // The lower bound works the other way round: 0.5 ms are 24 whole samples at 48000 Hz, but
    // 11.025 at the restart's slower rate, fractional and below 15.
    cases.push_back({{"--sr", "48000", "--reflection", "1:0.5ms:1", "--at", "1", "--dsp", "22050", "64"},
                     "--reflection " + delays + "0.5ms (11.025 samples at 22050 Hz)"});
    cases.push_back({{"--work-wait-limit", "5"}, "--work-wait-limit needs --wait-for-work"});
    // Another option after the value must not be taken for the one that is needed.
    cases.push_back({{"--work-wait-limit", "5", "--quiet"}, "--work-wait-limit needs --wait-for-work"});
    for (const Case& c : cases)
    {
        std::vector<std::string> arguments{MAXSDK_PROBE_MODULE, "maxsim.probe~"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        int status = -1;
        // The comparison covers the whole output, so exactly one line may come and the object may
        // not be created first. The failure text reads arguments[1], so each case needs at least
        // two arguments.
        EXPECT_EQ(maxsimWithErrors(arguments, &status), "maxsim: " + c.line + " (maxsim --help lists the options)\n")
            << c.arguments[0] << " " << c.arguments[1];
        EXPECT_EQ(status, 2) << c.arguments[0] << " " << c.arguments[1];
    }

    // The ends of the ranges run: an --at at the last second is never due, and the audio limit
    // ends the run, not a count that wrapped.
    struct Edge
    {
        std::vector<std::string> arguments;
        int status;
        std::string output;
    };
    // Audio runs in whole blocks, which explains the times. 0.3 s are 13230 samples, so two blocks
    // of 8192 run: 16384 / 44100 is 0.372 s. After the restart at 48000 Hz a message for 0.1 s
    // waits for the end of the first block, 8192 / 48000 or 0.171 s. "7FFF" is accepted in
    // capitals and posted in small letters.
    const Edge edges[] = {
        {{"--vs", "8192", "--audio-limit", "0.3"}, 1, "maxsim: audio limit reached after 0.372 s of audio\n"},
        {{"--vs", "1", "--audio-limit", "0.001"}, 1, "maxsim: audio limit reached after 0.001 s of audio\n"},
        {{"--at", "0", "--dsp", "48000", "8192", "--at", "0.1", "/ping"}, 0, "at 0.171 s: /ping\noutlet 2: /pong\n"},
        {{"--at", "204081632653061", "/ping", "--audio-limit", "0.01"}, 1,
         "maxsim: audio limit reached after 0.01 s of audio (1 --at message was not sent)\n"},
        {{"--audio-limit", "204081632653061", "--at", "0.01", "/ping"}, 0, "outlet 2: /pong\n"},
        {{"--until", "0", "--audio-limit", "0.01"}, 1, "maxsim: audio limit reached after 0.01 s of audio\n"},
        {{"--wait-for-work", "--work-wait-limit", "1000000", "/ping"}, 0, "outlet 2: /pong\n"},
        {{"--delays", "0.35ms", "--sr", "48000", "--at", "0", "--dsp", "96000", "64", "--audio-limit", "0.01"}, 1,
         "maxsim: audio limit reached after 0.01 s of audio\n"},
        {{"--gains", "0,-1000000,1000000", "--noise", "300", "--seed", "18446744073709551615", "--audio-limit", "0.01"},
         1, "maxsim: audio limit reached after 0.01 s of audio\n"},
        {{"--gains", "-0.5", "--noise", "-300", "--seed", "0", "--audio-limit", "0.01"}, 1,
         "maxsim: audio limit reached after 0.01 s of audio\n"},
        {{"--noise", "-29.7", "--audio-limit", "0.01"}, 1, "maxsim: audio limit reached after 0.01 s of audio\n"},
        {{"--noise", "-80", "--audio-limit", "0.01"}, 1, "maxsim: audio limit reached after 0.01 s of audio\n"},
        {{"--max-version", "705", "/version", "/ping"}, 0, "post: maxsim.probe~: maxversion 705\n"},
        {{"--max-version", "813", "/version", "/ping"}, 0, "post: maxsim.probe~: maxversion 813\n"},
        {{"--max-version", "7FFF", "/version", "/ping"}, 0, "post: maxsim.probe~: maxversion 7fff\n"},
        {{"--max-version", "0", "/version", "/ping"}, 0, "post: maxsim.probe~: maxversion 0\n"},
    };
    for (const Edge& e : edges)
    {
        std::vector<std::string> arguments{MAXSDK_PROBE_MODULE, "maxsim.probe~"};
        arguments.insert(arguments.end(), e.arguments.begin(), e.arguments.end());
        int status = -1;
        const std::string output = maxsimWithErrors(arguments, &status);
        EXPECT_EQ(status, e.status) << output;
        // Only a part of the output is compared here, because these runs start and the probe posts
        // lines of its own.
        EXPECT_TRUE(has(output, e.output)) << output;
    }
}

TEST(MaxSdkCommandLine, TheTimeLimitEndsTheRunAlsoInsideABlock)
{
    // Each block of the probe takes 60 s; the run ends half a second after its limit, without
    // waiting for the block, in both host modes. On a loaded machine the limit can come before
    // the first block starts (the run then ends between two calls): the limit is doubled then.
    for (const char* mode : {"--quiet", "--wait-for-work"})
    {
        // The loop ends with the first limit that is reached inside a block, so usually only 0.5 s
        // is tried.
        for (const char* limit : {"0.5", "1", "2", "4", "8"})
        {
            int status = -1;
            const auto start = std::chrono::steady_clock::now();
            const std::string output =
                maxsimWithErrors({MAXSDK_PROBE_MODULE, "maxsim.probe~", mode, "--time-limit", limit, "/slow 60000000"},
                                 &status);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const std::string reached = std::string("maxsim: time limit of ") + limit + " s reached after 0 s of audio";
            // A line that ends right after "of audio" means the limit came before the first block
            // was entered, so the next limit is tried. At 8 s there is none left, and the checks
            // below then fail the test.
            if (has(output, reached + "\n") && std::string(limit) != "8")
                continue;
            EXPECT_EQ(status, 1) << output;
            EXPECT_TRUE(has(output, reached + "; the run was ended 0.5 s later inside a call to the object that had "
                                              "not returned\n"))
                << output;
            EXPECT_LT(seconds, std::stod(limit) + 20.0) << output; // 60 s and more when the block is waited for
            break;
        }
    }

    // Each restart makes the room's ring of 2^26 doubles (512 MiB) again: the limit comes while
    // maxsim makes one, and the line says so (a few runs: the moments between two are short).
    std::vector<std::string> restarts{MAXSDK_PROBE_MODULE, "maxsim.probe~", "--quiet", "--time-limit", "1",
                                      "--delays", "33554432"};
    // The restarts are all due at 0 s, so the reported audio time stays 0 while they are worked
    // off. With the default 64-sample vector, 33554432 + 64 + 17 is just over 2^25, which is what
    // makes the ring 2^26 doubles long.
    for (int restart = 0; restart < 200; ++restart)
        restarts.insert(restarts.end(), {"--at", "0", "--dsp", "44100", "64"});
    const std::string room = "maxsim: time limit of 1 s reached after 0 s of audio; the run was ended 0.5 s later while "
                             "maxsim was still making the room's rings (their memory: maxsim --help)\n";
    std::string rings;
    // A run whose limit falls between two rings prints another line, so up to three runs are made
    // and one hit is enough.
    for (int run = 0; run < 3 && !has(rings, room); ++run)
    {
        int status = -1;
        rings = maxsimWithErrors(restarts, &status);
        EXPECT_EQ(status, 1) << rings;
    }
    EXPECT_TRUE(has(rings, room)) << rings;

    // A run that its limit ends between blocks ends as before, with the object's state.
    int status = -1;
    // "/slow" counts microseconds: 1000 is 1 ms a block. A block under way at the limit returns
    // long before the half second is over, so the run can end between blocks.
    const std::string between =
        maxsimWithErrors({MAXSDK_PROBE_MODULE, "maxsim.probe~", "--quiet", "--time-limit", "2", "/slow 1000"}, &status);
    EXPECT_EQ(status, 1) << between;
    EXPECT_TRUE(has(between, "maxsim: time limit of 2 s reached after ")) << between;
    EXPECT_TRUE(has(between, "maxsim: state of maxsim.probe~: ")) << between;
    EXPECT_FALSE(has(between, "had not returned")) << between;
}

TEST(MaxSdkCommandLine, RoomEntriesThatDoNotFitTheObjectAreReported)
{
    int status = -1;
    // The object has 3 loudspeakers against 2 delays, 5 gains and a reflection for number 5. Too
    // few entries and too many are both reported, but the run still takes place.
    const std::string output =
        maxsimWithErrors({MAXSDK_PROBE_MODULE, "maxsim.probe~ @channels 3", "--delays", "10,20", "--gains", "1,1,1,1,1",
                          "--reflection", "5:30:0.1", "--audio-limit", "0"},
                         &status);
    EXPECT_TRUE(has(output, "maxsim: loudspeaker 3 of the object has no --delays entry (delay 0)\n")) << output;
    EXPECT_TRUE(has(output, "maxsim: the object has 3 loudspeakers: --gains entries 4 to 5 ignored\n")) << output;
    EXPECT_TRUE(has(output, "maxsim: the object has 3 loudspeakers: the --reflection of loudspeaker 5 ignored\n"))
        << output;

    // Several missing entries are put together in one line, with a plural of its own.
    const std::string fewer = maxsimWithErrors(
        {MAXSDK_PROBE_MODULE, "maxsim.probe~ @channels 4", "--delays", "10", "--audio-limit", "0"}, &status);
    EXPECT_TRUE(has(fewer, "maxsim: loudspeakers 2 to 4 of the object have no --delays entry (delay 0)\n")) << fewer;
    const std::string none = maxsimWithErrors({MAXSDK_PROBE_MODULE, "maxsim.probe~", "--audio-limit", "0"}, &status);
    EXPECT_FALSE(has(none, "entry")) << none; // without --delays every loudspeaker is at 0, as documented
}

TEST(MaxSdkCommandLine, AModuleWithoutAFolderIsFoundInTheCurrentFolder)
{
    char previous[PATH_MAX];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    const std::string module = MAXSDK_PROBE_MODULE;
    // The module's path must contain a folder: both the chdir and the bare name passed to maxsim
    // are cut at this last slash.
    const size_t slash = module.rfind('/');
    ASSERT_EQ(chdir(module.substr(0, slash).c_str()), 0);
    int status = -1;
    const std::string output = maxsim({module.substr(slash + 1), "maxsim.probe~", "/ping"}, &status);
    // The working folder belongs to the whole test process and is inherited by every child it
    // starts, so it is restored before the results are checked.
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(status, 0) << output;
    EXPECT_TRUE(has(output, "outlet 2: /pong\n")) << output;
}

TEST(MaxSdkCommandLine, HelpExplainsWhatTheRoomDoes)
{
    int status = -1;
    const std::string help = maxsim({"--help"}, &status);
    EXPECT_EQ(status, 0);
    // These phrases are taken literally from the help text, so rewording it there means changing
    // them here too. --help needs no module and ends with status 0.
    EXPECT_TRUE(has(help, "reaches the inlet one vector after the delay")) << help;
    EXPECT_TRUE(has(help, "not from its direct path")) << help;
    EXPECT_TRUE(has(help, "Fractional delays need at least 15 samples")) << help;
    EXPECT_TRUE(has(help, "--wait-for-work")) << help;
    EXPECT_TRUE(has(help, "as soon as a device could bring it")) << help;
    EXPECT_TRUE(has(help, "vector size, 1 to 8192 (64)")) << help;
    EXPECT_TRUE(has(help, "may pass 33554432 samples")) << help;
    EXPECT_TRUE(has(help, "A delay in ms is counted in samples at each rate")) << help;
    EXPECT_TRUE(has(help, "a ring of 2^ceil(log2(D + VS + 17)) doubles")) << help;
}
