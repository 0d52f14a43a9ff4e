#include "dsp/KelAudioRecorder.h"
#include "AllocationCount.h"
#include "common/KelException.h"
#include "files/KelFile.h"

#include "FileSizeLimit.h"
#include "OscTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using kel::AudioBuffer;
using kel::AudioRecorder;

namespace
{
/** Counts what it is told and checks, when the recording is finished, that it can be read. */
struct CountingListener : AudioRecorder::Listener
{
    void RecordingIsFinished(const AudioRecorder& recorder) override
    {
        ++finished;
        recordingReadable = recorder.GetRecording().GetNumSamples() == recorder.GetNumSamplesRecorded();
    }
    void FileProperlySaved(const AudioRecorder&) override { ++saved; }
    std::atomic<int> finished{0};
    int saved = 0;
    bool recordingReadable = false;
};

/** A block whose sample (c, s) is first + 1000 c + s. */
AudioBuffer<float> block(unsigned int channels, unsigned long samples, float first)
{
    AudioBuffer<float> b(channels, samples);
    for (unsigned int c = 0; c < channels; ++c)
        for (unsigned long s = 0; s < samples; ++s)
            b.GetWritePointer(c)[s] = first + 1000.0f * c + static_cast<float>(s);
    return b;
}

/** One block through the processor's per-block path (no outputs: never muted by the outlets). */
void perform(AudioRecorder& recorder, const AudioBuffer<float>& in)
{
    AudioBuffer<float> none;
    recorder.Perform(none, in);
}

std::vector<float> channelOf(const AudioRecorder& recorder, unsigned int c)
{
    const AudioBuffer<float>& r = recorder.GetRecording();
    return std::vector<float>(r.GetReadPointer(c), r.GetReadPointer(c) + r.GetNumSamples());
}

std::string failureOf(const std::function<void()>& operation, unsigned long* line = nullptr)
{
    try
    {
        operation();
    }
    catch (const kel::Exception& e)
    {
        if (line != nullptr)
            *line = e.GetLocation().GetLine();
        return e.GetLocation().GetFile().GetStdString() + ": " + e.GetMessage().GetStdString();
    }
    return "no exception";
}
} // namespace

TEST(AudioRecorder, FillsTheBufferBlockByBlock)
{
    AudioRecorder recorder(2, 1000);
    CountingListener listener;
    recorder.AddListener(&listener);
    recorder.AddListener(&listener);
    recorder.AddListener(nullptr);
    recorder.Configure(48000, 512, true);
    EXPECT_EQ(recorder.GetNumInputs(), 2u);
    EXPECT_EQ(recorder.GetNumOutputs(), 0u);

    recorder.Record(2, 1000);
    EXPECT_TRUE(recorder.IsRecording());
    perform(recorder, block(2, 512, 0));
    EXPECT_EQ(listener.finished, 0);
    // During the recording: the full length, but nothing to read.
    EXPECT_EQ(recorder.GetNumSamplesRecorded(), 1000u);
    EXPECT_EQ(recorder.GetRecording().GetNumChannels(), 0u);
    EXPECT_EQ(recorder.GetRecording().GetNumSamples(), 0u);
    EXPECT_EQ(&recorder.GetRecording(), &AudioBuffer<float>::Empty());

    perform(recorder, block(2, 512, 512));
    EXPECT_EQ(listener.finished, 1);
    EXPECT_TRUE(listener.recordingReadable);
    EXPECT_FALSE(recorder.IsRecording());
    ASSERT_EQ(recorder.GetRecording().GetNumSamples(), 1000u);
    for (unsigned int c = 0; c < 2; ++c)
        for (unsigned long s : {0ul, 511ul, 512ul, 999ul})
            EXPECT_EQ(channelOf(recorder, c)[s], 1000.0f * c + static_cast<float>(s)) << c << " " << s;
    EXPECT_EQ(*recorder.GetReadPointer(1, 999), 1999.0f);

    // Idle blocks record nothing and tell nobody.
    perform(recorder, block(2, 512, -5));
    EXPECT_EQ(listener.finished, 1);
    EXPECT_EQ(channelOf(recorder, 0)[0], 0.0f);
    EXPECT_DOUBLE_EQ(recorder.GetNumMillisecondsRecorder(), 1000.0 / 48.0);
}

TEST(AudioRecorder, Interruptions)
{
    AudioRecorder recorder(1, 1000);
    CountingListener listener;
    recorder.AddListener(&listener);

    // Idle: nothing to interrupt, the next recording runs to its end.
    recorder.Interrupt();
    recorder.Record(1, 1000);
    perform(recorder, block(1, 600, 0));
    perform(recorder, block(1, 600, 600));
    EXPECT_EQ(listener.finished, 1);

    // The block still records, then the recording stops silently.
    recorder.Record(1, 1000);
    perform(recorder, block(1, 300, 5000));
    recorder.Interrupt();
    EXPECT_TRUE(recorder.IsRecording());
    perform(recorder, block(1, 300, 5300));
    EXPECT_FALSE(recorder.IsRecording());
    EXPECT_EQ(listener.finished, 1);
    EXPECT_EQ(channelOf(recorder, 0)[599], 5599.0f);
    // The buffer was not cleared: the rest is the first recording.
    EXPECT_EQ(channelOf(recorder, 0)[600], 600.0f);

    // The next recording starts again at sample 0.
    recorder.Record(1, 1000);
    perform(recorder, block(1, 10, 7000));
    EXPECT_EQ(recorder.GetRecording().GetNumChannels(), 0u);
    recorder.Interrupt();
    perform(recorder, block(1, 10, 7010));
    EXPECT_EQ(channelOf(recorder, 0)[0], 7000.0f);

    // An interruption in the block that fills the buffer wins: nobody is told.
    recorder.Record(1, 1000);
    perform(recorder, block(1, 990, 0));
    recorder.Interrupt();
    perform(recorder, block(1, 100, 990));
    EXPECT_FALSE(recorder.IsRecording());
    EXPECT_EQ(listener.finished, 1);
    EXPECT_EQ(channelOf(recorder, 0)[999], 999.0f);
}

TEST(AudioRecorder, RecordStartsOnceAndResizesOnlyForANewSize)
{
    AudioRecorder recorder(1, 100);
    CountingListener listener;
    recorder.AddListener(&listener);
    recorder.Record(1, 100);
    perform(recorder, block(1, 40, 0));
    // Ignored while recording: a second Record, Reserve, Clear and a new number of inputs.
    recorder.Record(3, 50);
    recorder.Reserve(4, 10);
    recorder.Clear();
    recorder.SetNumInputs(2);
    EXPECT_EQ(recorder.GetNumChannels(), 1u);
    EXPECT_EQ(recorder.GetNumSamplesRecorded(), 100u);
    // Two inputs now, one channel in the buffer: only that one is recorded.
    perform(recorder, block(2, 60, 40));
    EXPECT_EQ(listener.finished, 1);
    EXPECT_EQ(channelOf(recorder, 0)[99], 99.0f);

    // Idle: a new number of inputs gives the buffer that many channels, same length.
    recorder.SetNumInputs(3);
    EXPECT_EQ(recorder.GetNumChannels(), 3u);
    EXPECT_EQ(recorder.GetNumSamplesRecorded(), 100u);

    // A new size sets the inputs and the buffer; the same size keeps the buffer's content.
    recorder.Record(2, 50);
    EXPECT_EQ(recorder.GetNumInputs(), 2u);
    perform(recorder, block(2, 50, 1));
    recorder.Record(2, 50);
    perform(recorder, block(2, 20, 500));
    recorder.Interrupt();
    perform(recorder, block(2, 1, 0));
    EXPECT_EQ(channelOf(recorder, 1)[0], 1500.0f);
    EXPECT_EQ(channelOf(recorder, 1)[21], 1022.0f);

    // Reserve while idle resizes; a narrower buffer than the inputs records only its channels.
    recorder.Reserve(1, 30);
    EXPECT_EQ(recorder.GetNumChannels(), 1u);
    EXPECT_EQ(recorder.GetNumInputs(), 2u);
    recorder.Record(1, 30);
    perform(recorder, block(2, 30, 3));
    EXPECT_EQ(listener.finished, 3);
    EXPECT_EQ(channelOf(recorder, 0)[29], 32.0f);

    // Clear while idle zeroes the buffer.
    recorder.Clear();
    EXPECT_EQ(channelOf(recorder, 0)[29], 0.0f);
}

TEST(AudioRecorder, ASwappedBufferBringsItsChannelsAsTheInputsWithoutAnAllocation)
{
    AudioRecorder recorder(1, 40);
    recorder.ReserveInputs(4);
    // Made beforehand, as an owner makes them on another thread.
    AudioBuffer<float> wider(3, 40);
    AudioBuffer<float> narrower(2, 40);
    const long before = kel_test::AllocationsOfThisThread();
    ASSERT_TRUE(recorder.SwapBuffer(wider));
    recorder.Record(3, 40);
    EXPECT_EQ(kel_test::AllocationsOfThisThread(), before);
    EXPECT_EQ(recorder.GetNumInputs(), 3u);
    EXPECT_EQ(recorder.GetNumChannels(), 3u);
    EXPECT_EQ(wider.GetNumChannels(), 1u);
    // Every channel of the buffer is recorded.
    perform(recorder, block(3, 40, 1));
    EXPECT_EQ(channelOf(recorder, 2)[5], 2006.0f);

    // Refused while recording: nothing changes.
    recorder.Record(3, 40);
    EXPECT_FALSE(recorder.SwapBuffer(narrower));
    EXPECT_EQ(recorder.GetNumInputs(), 3u);
    EXPECT_EQ(narrower.GetNumChannels(), 2u);
    recorder.Interrupt();
    perform(recorder, block(3, 1, 0));

    ASSERT_TRUE(recorder.SwapBuffer(narrower));
    EXPECT_EQ(recorder.GetNumInputs(), 2u);
    recorder.Record(2, 40);
    perform(recorder, block(3, 40, 7));
    EXPECT_EQ(channelOf(recorder, 1)[5], 1012.0f);
}

TEST(AudioRecorder, UnconnectedInletRecordsZeros)
{
    AudioRecorder recorder(2, 64);
    recorder.Record(2, 64);
    perform(recorder, block(2, 64, 1));
    const short counts[] = {1, 0};
    recorder.SetInletsAndOutletsStatus(counts, false);
    recorder.Record(2, 64);
    perform(recorder, block(2, 64, 100));
    EXPECT_EQ(channelOf(recorder, 0)[5], 105.0f);
    EXPECT_EQ(channelOf(recorder, 1), std::vector<float>(64, 0.0f));
}

TEST(AudioRecorder, SaveAs)
{
    const std::string folder = kel_test::TemporaryFolder() + "/recordings/";
    AudioRecorder recorder(2, 5000);
    CountingListener listener;
    recorder.AddListener(&listener);
    recorder.Configure(96000, 512, true);
    recorder.Record(2, 5000);
    perform(recorder, block(2, 4000, 0));

    unsigned long line = 0;
    EXPECT_EQ(failureOf([&] { recorder.SaveAs(kel::File((folder + "busy.wav").c_str()), 32, kel::Overwrite::Yes); },
                        &line),
              "KelRecorder: Can't save during recording.");
    EXPECT_EQ(line, 274u);
    EXPECT_FALSE(kel_test::ReadFileBytes(folder + "busy.wav").size() > 0);
    perform(recorder, block(2, 1000, 4000));

    EXPECT_FALSE(recorder.SaveAs(kel::File(), 16, kel::Overwrite::Yes));
    EXPECT_EQ(failureOf([&] { recorder.SaveAs(kel::File((folder + "bad.wav").c_str()), 12, kel::Overwrite::Yes); },
                        &line),
              "KelRecorder: Invalid bits depth : 12");
    EXPECT_EQ(line, 269u);
    EXPECT_EQ(listener.saved, 0);

    // 32-bit WAV: the recording's floats, interleaved, at the processor's rate.
    const std::string path = folder + "take.wav";
    ASSERT_TRUE(recorder.SaveAs(kel::File(path.c_str()), 32, kel::Overwrite::Yes));
    EXPECT_EQ(listener.saved, 1);
    const std::string bytes = kel_test::ReadFileBytes(path);
    ASSERT_EQ(bytes.size(), 104u + 2 * 5000 * 4);
    uint32_t rate = 0;
    std::memcpy(&rate, bytes.data() + 84, 4);
    EXPECT_EQ(rate, 96000u);
    for (unsigned long s : {0ul, 4321ul, 4999ul})
        for (unsigned int c = 0; c < 2; ++c)
        {
            float value = 0;
            std::memcpy(&value, bytes.data() + 104 + 8 * s + 4 * c, 4);
            EXPECT_EQ(value, 1000.0f * c + static_cast<float>(s));
        }

    // A failed write answers false and tells nobody.
    {
        const kel_test::FileSizeLimit limit(1000);
        EXPECT_FALSE(recorder.SaveAs(kel::File((folder + "full.wav").c_str()), 16, kel::Overwrite::Yes));
    }
    EXPECT_EQ(listener.saved, 1);
}

TEST(AudioRecorder, RecordingIsReadAfterTheAudioThreadFinishes)
{
    // The audio thread records and tells the listener; another thread waits for the end and reads.
    AudioRecorder recorder(2, 48000);
    CountingListener listener;
    recorder.AddListener(&listener);
    recorder.Record(2, 48000);
    std::thread audio([&] {
        const AudioBuffer<float> in = block(2, 256, 0.5f);
        while (recorder.IsRecording())
            perform(recorder, in);
    });
    while (recorder.IsRecording())
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    const AudioBuffer<float>& recording = recorder.GetRecording();
    ASSERT_EQ(recording.GetNumSamples(), 48000u);
    EXPECT_EQ(recording.GetReadPointer(1)[47999], 1000.0f + 0.5f + static_cast<float>(47999 % 256));
    audio.join();
    EXPECT_EQ(listener.finished, 1);
}

TEST(AudioRecorder, IsAnOscProcessorThatHandlesNoMessageOfItsOwn)
{
    AudioRecorder recorder(2, 64);
    recorder.Configure(48000, 64, true);
    // With the audio stopped a message is handled at once: the recorder's handler takes nothing.
    EXPECT_FALSE(recorder.ProcessOsc(osc_test::MessageOf("/dsp/mute", 1), kel::MessageFlag(0), false));
    EXPECT_FALSE(recorder.IsMuted());
    // It still exports and documents the "/dsp" state every processor shares.
    const auto state = recorder.GetStateAsOscBundle();
    bool hasMute = false;
    for (const auto& line : kel_test::TextsOf(state.ToStringArray()))
        hasMute = hasMute || line.rfind("/dsp/mute", 0) == 0;
    EXPECT_TRUE(hasMute);
}
