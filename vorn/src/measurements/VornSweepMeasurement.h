#pragma once

#include "measurements/VornSweepDeconvolution.h"
#include "measurements/VornSweepGenerator.h"
#include "measurements/VornSweepMatlabScripts.h"
#include "measurements/VornSweepMetadataTexts.h"
#include "measurements/VornSweepPreparation.h"
#include "measurements/VornSweepSessionLog.h"

#include "containers/KelStringMap.h"
#include "containers/KelVector.h"
#include "dsp/KelAudioProcessorWithOscInAudioInterrupt.h"
#include "dsp/KelAudioBufferReference.h"
#include "dsp/KelAudioRecorder.h"
#include "files/KelOverwrite.h"
#include "utils/KelCriticalSection.h"
#include "utils/KelMaxDriverSettings.h"

#include <atomic>
#include <cstdint>

namespace kel
{
class AudioFilesMetadata;
class Date;
class File;
} // namespace kel

namespace Vorn
{
/**
    The swept-sine measurement engine: a processor with one output (the sweep) and one or more
    inputs (microphones).

    StartMeasurement asks the next audio block to play the generator's sequence while the recorder
    records every input; when the recording is full a background thread deconvolves it into one
    impulse response per input (SweepDeconvolution), tells the listeners, then saves the
    measurement files, loops or stops. Five state bytes sequence this across the audio thread,
    the deconvolution thread and the thread that delivers "/stop".

    Notation: L the sweep length, P the pause, C the cycles, B the maximum block size (recorded
    when a recording starts), E the extra recording margin (0); every recording holds
    S = (P + L) x C + B + E samples.

    Threads: Process, RecordingIsFinished and the messages queued while the host's audio runs on
    the audio thread; the deconvolution, the listeners and the file saving on the deconvolution
    thread; construction, destruction and InterruptMeasurement on the host's main thread. The
    measurement stays busy while a deconvolution thread is alive, so nothing starts or changes
    under it; the destructor waits for that thread to end.
*/
class SweepMeasurement : public kel::AudioProcessorWithOscInAudioInterrupt, private kel::AudioRecorder::Listener
{
public:
    /** Told after each completed deconvolution, on the deconvolution thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** One time of arrival per input, in samples from the response's time zero. */
        virtual void DeconvolutionIsFinished(const SweepMeasurement& measurement,
                                             const kel::Vector<unsigned long long>& timesOfArrival) = 0;
    };

    /** How the measurement files are named when a name is taken. */
    enum class NamingScheme : uint32_t
    {
        overwrite = 0,
        timetag = 1,
        increment = 2
    };

    /** The "/options" settings. */
    class Flags
    {
    public:
        Flags();

        /** The "/options/..." messages, in the order a recall replays them ("/saveir" is not among them). */
        kel::OscBundle GetStateAsOscBundle() const;

        bool deconvolution = true;
        bool matlabExport = true;
        bool thdAnalysis = false;
        uint32_t bitDepth = 32;
        bool saveRaw = true;
        bool saveIr = true;
        bool saveSweep = true;
        bool saveSweepInverse = true;
        kel::String basename{"impulse"};
        /** The home folder, then "/rvk". */
        kel::String folder;
        kel::String header;
        bool testMode = false;
        /** "/options/loop" changes it while a measurement runs. */
        std::atomic<bool> loop{true};
        NamingScheme naming = NamingScheme::increment;
        uint32_t repeat = 1;
    };

    static constexpr unsigned int minSequenceOrder = 8;
    static constexpr unsigned int maxSequenceOrder = 23;
    static constexpr unsigned int maxCycles = 10;
    static constexpr unsigned int maxRepeat = 30;
    /** The pause follows the sweep length up to this many samples. */
    static constexpr unsigned int maxPause = 5760000;
    /** E: the recording's extra margin after the sequence. */
    static constexpr unsigned int extraRecordingSamples = 0;

    /** numInputs microphones, at most maxNumInputs through "/channel/number"; order 16, one cycle. */
    SweepMeasurement(unsigned int numInputs, unsigned int maxNumInputs);
    /** Stops the deconvolution thread and waits for it to end before anything it uses goes. */
    ~SweepMeasurement() override;

    //==============================================================================
    /** Null and duplicates are ignored; listeners are not owned. */
    void AddListener(Listener* listener);
    void RemoveListener(Listener* listener);

    /** Also registered with the generator, whose errors reach the same console. */
    void AddMaxConsoleListener(kel::MaxConsoleNotifier::Listener* listener) override;
    void RemoveMaxConsoleListener(kel::MaxConsoleNotifier::Listener* listener) override;

    //==============================================================================
    // The sequence. While IsBusy() these do nothing.

    /** C = 1 for 0, at most 10. */
    void SetNumCycles(unsigned int numCycles);
    /** Order clamped to [8, 23]: L = 2^order, t1 = L / rate, P = min(L, 5760000). */
    void SetSequenceOrder(unsigned int order);
    /** The number of inputs recorded (0 is accepted). While the host's audio runs only the
        counts change here (no allocation up to maxNumInputs): the recording and response
        buffers of the new count are made on the deconvolution thread and taken at a block
        boundary, a start waiting for them. */
    void SetNumInputsChannels(unsigned int numInputs);

    //==============================================================================
    /** The next audio block starts a measurement. Raises "Cannot start a new measurement now
        (busy)" while busy. */
    void StartMeasurement();
    /** While busy, the next audio block stops the measurement; in every case sends "/busy". */
    void InterruptMeasurement();
    /** Measuring, deconvolving, saving, starting (or restarting), or a deconvolution thread alive. */
    bool IsBusy() const noexcept;

    bool IsMeasuring() const noexcept { return measuring.load(); }
    bool IsDeconvolving() const noexcept { return deconvolving.load(); }
    bool IsSaving() const noexcept { return saving.load(); }
    bool IsStartPending() const noexcept { return startPending.load(); }
    bool IsInterruptPending() const noexcept { return interruptPending.load(); }
    /** A changed sweep or its buffers are being made on the deconvolution thread while the
        host's audio runs; a start waits for them. */
    bool IsPreparingSweep() const noexcept { return nextSweep.IsRequested(); }

    //==============================================================================
    /** Serves an interruption, then a start, then plays and records; one "/busy" per second. A
        start waits for the previous deconvolution thread and, while the host's audio runs, for
        a sweep out of date and for the recording and response buffers of a changed sequence
        (made on that thread). */
    void Process(kel::AudioBufferBase<float>& output, const kel::AudioBufferBase<float>& input) override;
    /** Zeroes the output: the measurement has no through path. */
    void Bypass(kel::AudioBufferBase<float>& output, const kel::AudioBufferBase<float>& input) override;
    /** "input #n" per channel cord ("unused inlet" past the inputs), the base's text for a
        multichannel cord. */
    kel::String GetInletDescription(int index, const kel::PatchCordType& type) const override;
    /** "sweep signal" for outlet 0. */
    kel::String GetOutletDescription(int index, const kel::PatchCordType& type) const override;

    /** Deconvolves the finished recording on the background thread. */
    void Deconvolve();
    /** Asks a running deconvolution thread to exit and waits until it has ended; a thread stopped
        this way calls no listener, saves nothing and posts nothing, and leaves the measurement
        idle. */
    void StopDeconvolutionAndWait();

    //==============================================================================
    bool ProcessMessage(const kel::OscMessage& message, const kel::MessageFlag& flag) override;
    kel::MaxMspDocumentation GetMaxMspDocumentation() const override;

    /** "overwrite" 0, "timetag" 1, "increment" and "incremental" 2. */
    static const kel::StringMap<NamingScheme>& getNamingSchemeMap();
    /** Raises "invalid naming scheme : " and the quoted name for an unknown name. */
    static NamingScheme getNamingScheme(const kel::String& name);
    /** The description form that the header starts with. */
    static kel::String GetDescriptionForm();
    /** The name, or "invalid basename : " and the quoted name raised when it holds '/' or a
        control character (bytes below 32 and 127) or starts with "..": a basename names files
        inside the output folder only, and goes on lines of the scripts and texts. */
    static const kel::String& CheckBasename(const kel::String& name);
    /** The folder text, or "invalid folder for /options/folder : " and the quoted text raised when
        nothing is left of it without its quotes and blanks (the output would go to the root) or
        it holds a control character. */
    static const kel::String& CheckFolder(const kel::String& folder);

    //==============================================================================
    unsigned int GetMaxNumInputs() const noexcept { return maxNumInputs; }
    unsigned int GetSequenceOrder() const noexcept { return sequenceOrder; }
    /** L. */
    unsigned int GetSweepLength() const noexcept { return sweepLength; }
    /** C. */
    unsigned int GetNumCycles() const noexcept { return numCycles; }
    /** P. */
    unsigned int GetPause() const noexcept { return generator.GetPause(); }
    /** S = (P + L) x C + B + E for the current block size. */
    unsigned long GetSequenceLength() const noexcept;
    /** B of the last recording started (512 before the first). */
    unsigned int GetRecordingBlockSize() const noexcept { return recordingBlockSize; }
    /** Sweeps begun so far, each in the block whose first sample is its first (audio thread). */
    uint64_t GetNumSweepsBegun() const noexcept { return sweepsBegun; }
    unsigned int GetRepeatsDone() const noexcept { return repeatsDone.load(); }

    const kel::AudioRecorder& GetRecorder() const noexcept { return recorder; }
    SweepGenerator& GetGenerator() noexcept { return generator; }
    const SweepGenerator& GetGenerator() const noexcept { return generator; }
    const SweepDeconvolution& GetDeconvolver() const noexcept { return deconvolver; }
    const Flags& GetFlags() const noexcept { return flags; }
    const kel::MaxDriverSettings& GetDriverSettings() const noexcept { return driverSettings; }

    /** The day's session log: F/session_log_DD_MM_YYYY.txt. */
    kel::File getSessionLogFile() const;
    /** The output folder F: the folder option cleaned as a Max file name. */
    kel::File getOutputFolder() const;
    /** Writes the session-log lines handed over so far (they are otherwise written shortly after). */
    void FlushSessionLog();

    //==============================================================================
    // The measurement files, written on the deconvolution thread while saving.

    /**
        The impulse responses at the processor's rate, one channel per input, then beside them
        their metadata text, the distortion results (when that analysis is on) and the axml
        description. Each file is reported saved or not saved (with one error naming it and the
        cause) and a failed one does not stop the next; a response file that failed has no
        companions.
    */
    void SaveDeconvolvedIrAs(const kel::File& file, const kel::Date& date, unsigned int bits,
                             const kel::Overwrite& overwrite);
    /** The generator's whole sequence at its rate; false for an empty path. A file that cannot
        be made, written or put in place raises, naming it with the system's reason. */
    bool SaveSweepSequenceAs(const kel::File& file, unsigned int bits, const kel::Overwrite& overwrite);
    /**
        The responses as the MAT variable "ir_m" of a new file, written under a temporary name
        beside the file and moved over it once closed (the earlier file going to the Trash by the
        overwrite policy). A failure posts one error naming the file ("error writing variable "
        for a failed write or close), leaves the earlier file as it was and answers false.
    */
    bool SaveDeconvolvedIrAsMatlabFile(const kel::File& file, const kel::Overwrite& overwrite) const;
    /** B_axml.txt (the description as OSC text) and B.xml (the axml document) beside the file,
        each reported saved or not saved. */
    void SaveAxmlFile(const kel::File& file, const kel::Date& date, const kel::Overwrite& overwrite);

protected:
    /** The generator follows at once (or at the next start while a deconvolution runs); a busy
        measurement is interrupted, with an error unless an interruption waits already. */
    void setSamplerate(double samplerate) override;
    void setMaxBlockSize(unsigned int maxBlockSize) override;
    /** The host's audio starting makes an out-of-date sweep (changes of rate and settings only
        mark it), so that a start plays in the block after it. */
    void hostAudioRunningChanged(bool running) noexcept override;
    /** Zeroes the responses and the recorder and restarts the "/busy" count; the recording and
        the responses stay while a deconvolution thread is alive. */
    void clearState() override;
    kel::OscDocumentation getOscDocumentation() const override;
    kel::OscBundle getStateAsOscBundle() const override;

    /** The end of a deconvolution (on its thread): results, listeners, then saving or looping. */
    void notifyDeconvolutionFinished(double unused);
    /** The measurement files, the audio-device folder, then the repetition bookkeeping. */
    void saveFiles();

    /** The name of this measurement's files: the basename, with the date for the time-tag
        scheme, then "_1", "_2", ... while needsRenaming (not with the overwrite scheme). */
    kel::String findSuitableBasename(const kel::Date& date) const;
    /** An audio file of that name exists in raw, sweep, sweepinverse or rir, or (MAT export on)
        its MAT file in mat. */
    bool needsRenaming(const kel::String& name) const;
    /** A saved file goes to the session log; the observers hear "/status/file/saved" or
        "/status/file/notsaved" with the path. */
    void notifyFileSaved(const kel::File& file, bool saved);
    /** notifyFileSaved, and for a file not saved first one console error naming it
        ("Error writing file " with the quoted path). */
    void reportFileSaved(const kel::File& file, bool saved);
    /** The error on the console (postFileError), then the file notified as not saved. */
    void reportFileNotSaved(const kel::File& file, const kel::String& error);
    /** The error on the console; while saving, "File already exists " only once per saving. */
    void postFileError(const kel::String& error) const;
    /** Runs one file's saving, which answers whether the file was saved or raises: reported
        saved (when announced), or not saved with its error (the exception's text, or "Error
        writing file "); answers whether it was saved. */
    template <typename Saving>
    bool saveFile(const kel::File& file, Saving&& saving, bool announced = true);
    /** saveFile for the metadata text beside the audio file (its ".txt"), announced only when
        it fails. */
    template <typename Saving>
    void saveMetaDataText(const kel::File& audioFile, Saving&& saving);
    /** The texts beside the raw recording and the responses (raising, with the cause, when
        the text cannot be written). */
    bool saveMetaDataFileForRaw(const kel::File& audioFile, const kel::Date& date, unsigned int bits);
    bool saveMetaDataFileForDeconvolved(const kel::File& audioFile, const kel::Date& date,
                                        const kel::AudioFilesMetadata& metadata);

    /** "/busy" with IsBusy(), to the observers when there are any. */
    void sendBusyStatus();
    /** A message without argument to the observers when there are any. */
    void sendMessageToObservers(const kel::String& address);
    /** Hands the line text + detail to the session log (written off the audio thread);
        onlyIfLogExists: dropped unless the day's log exists. */
    void writeToSessionLogFile(const char* text, const char* detail, bool onlyIfLogExists = false);

private:
    friend class SweepDeconvolution;

    void RecordingIsFinished(const kel::AudioRecorder& recorder) override;

    /** The files that the options ask for, into the output folder. */
    void saveMeasurementFiles(const kel::File& folder);
    /** The system's audio-device preferences into F/audiodevices, when present. */
    static void copyAudioDevicePreferences(const kel::File& folder);
    SweepMetadataTexts::Settings getMetadataSettings() const;
    SweepMatlabScripts::MainScriptValues getMatlabScriptValues() const;

    /** Builds the addresses compared on the audio thread once, ahead of it. */
    static void prepareAddresses();
    static void prepareMessageAddresses();
    void sendToObservers(const kel::OscAddressPattern& address);
    /** Interruption: the state cleared and the recorder stopped without notification. */
    void serveInterruption(const kel::AudioBufferBase<float>& input);
    /** The start block; what is still missing of the sweep and the buffers is tried once more
        here, and without it the start is dropped (the failure posted). */
    void serveStart();
    /** At a block boundary with no measurement running: while the host's audio runs, a sweep
        out of date (unless its settings are those it was made with) and the recorder's and the
        responses' buffers of a new sequence size are made on the deconvolution thread and taken
        into use here once ready, without a lock or an allocation; the thread is woken from the
        block after the one that first saw them wanted. True when a start may be served: all is
        up to date (made here when the thread cannot make it), or the audio is not the host's
        (the start block makes the sweep). */
    bool updateSequenceFromThread();
    /** A ready preparation: what still fits the settings and sizes is swapped in, the rest goes
        back to the thread; what the thread failed to make is made here. */
    void takePreparation(const SweepPreparation::Sizes& sizes);
    /** The recorder's and the responses' sizes for the current sequence: at once unless the
        host's audio runs (then at a block boundary). */
    void reserveForSequence();
    /** The recorder's and the responses' buffers of these sizes, the recorder's inputs with them. */
    void reserveBuffers(const SweepPreparation::Sizes& sizes);
    /** reserveBuffers on the audio thread, when the thread cannot make them: a failure is posted
        and those sizes are not asked for again until they change. */
    void reserveBuffersHere(const SweepPreparation::Sizes& sizes);
    /** The generator's update on the audio thread: a failure (the sweep left out of date) is
        posted, not thrown. */
    void makeSweepHere();
    /** N inputs x S samples recorded, N x min(L, P) samples of responses. */
    SweepPreparation::Sizes getSequenceSizes() const noexcept;
    bool buffersFit(const SweepPreparation::Sizes& sizes) const noexcept;
    /** The table rows; true when at least one applied (returns also when a row says so). */
    bool processMeasurementMessage(const kel::OscMessage& message, bool& sendState);
    /** The deconvolution thread ended on an exception: posted, state cleared. */
    void deconvolutionFailed(const kel::String& reason);
    const char* getModeName() const noexcept { return flags.testMode ? "test" : "measurement"; }

    unsigned int maxNumInputs;
    std::atomic<bool> measuring{false};
    std::atomic<bool> deconvolving{false};
    std::atomic<bool> saving{false};
    /** A "File already exists " error was posted during this saving (deconvolution thread only). */
    mutable bool existingFilePosted = false;
    std::atomic<bool> startPending{false};
    std::atomic<bool> interruptPending{false};
    kel::AudioRecorder recorder;
    SweepGenerator generator;
    unsigned int sequenceOrder = 16;
    unsigned int sweepLength = 65536;
    unsigned int numCycles = 1;
    std::atomic<unsigned int> repeatsDone{0};
    kel::Vector<Listener*> listeners;
    /** Guards the listener list between its editors and the deconvolution thread. */
    kel::CriticalSection listenersLock;
    Flags flags;
    kel::MaxDriverSettings driverSettings;
    unsigned int samplesSinceBusyStatus = 0;
    unsigned int recordingBlockSize = 512;
    /** A rate change met a busy measurement: the generator's rate and the order are re-applied
        at the next start. */
    std::atomic<bool> generatorRateOutOfDate{false};
    /** Whether the host's audio was last told running. */
    std::atomic<bool> audioStartSeen{false};
    std::atomic<bool> sequenceOutOfDate{false};
    /** A loop or a repetition asks for the next measurement (set on the deconvolution thread);
        the audio thread starts it once the thread has ended, unless an interruption was served
        since the recording ended. */
    std::atomic<bool> restartPending{false};
    /** Interruptions served, and their count when the last recording ended (audio thread). */
    uint64_t interruptionsServed = 0;
    uint64_t interruptionsAtRecordingEnd = 0;
    uint64_t sweepsBegun = 0;
    /** The recorder's output: it has none. */
    kel::AudioBufferReference<float> noOutput;
    SweepSessionLog sessionLog;
    /** The next sweep and buffers, made on the deconvolution thread: it outlives that thread. */
    SweepPreparation nextSweep;
    /** Buffer sizes that could not be had (none: zeros). */
    SweepPreparation::Sizes refusedSizes;
    /** The preparation was handed back for the worker's next wake-up (audio thread). */
    bool sweepWakeDeferred = false;
    /** A sweep or buffers to make were seen in an earlier block (audio thread). */
    bool changeSeen = false;
    SweepDeconvolution deconvolver;
};
} // namespace Vorn
