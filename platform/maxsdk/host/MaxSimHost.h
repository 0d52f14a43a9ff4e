#pragma once

#include "MaxSdk.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace maxsim
{
class Room;
struct HostState;

enum class ThreadRole
{
    main,
    scheduler,
    audio,
    other
};
const char* ThreadRoleName(ThreadRole role);

enum class ConsoleKind
{
    post,
    warning,
    error,
    bug
};
const char* ConsoleKindName(ConsoleKind kind);

/** An owned copy of one atom (symbols by their text). */
struct Atom
{
    short type = A_NOTHING;
    t_atom_long l = 0;
    double f = 0.0;
    std::string s;
    void* object = nullptr;

    static Atom Long(t_atom_long value);
    static Atom Float(double value);
    static Atom Symbol(const std::string& text);
    static Atom Of(const t_atom& atom);
    static std::vector<Atom> Of(long count, const t_atom* atoms);

    t_atom ToAtom() const;
    /** Longs in decimal, floats in their shortest exact form, symbols as they are, ',' ';'. */
    std::string ToText() const;
    bool operator==(const Atom& other) const;
    bool operator!=(const Atom& other) const { return !(*this == other); }
};

std::vector<t_atom> ToAtoms(const std::vector<Atom>& atoms);
/** Atoms joined by single blanks. */
std::string AtomsToText(const std::vector<Atom>& atoms);

/** Reads Max message text: integers become longs, other numbers floats, the rest symbols;
    double quotes group words into one symbol, a backslash takes the next character as it is,
    ',' and ';' are separator atoms, "$1" a dollar atom and "$1-x" a dollar symbol. */
std::vector<Atom> ParseAtoms(const std::string& text);

struct ConsoleLine
{
    uint64_t sequence = 0;
    ConsoleKind kind = ConsoleKind::post;
    std::string className; ///< empty for a line without an object
    ThreadRole thread = ThreadRole::main;
    std::string text; ///< as formatted
};

struct OutletMessage
{
    uint64_t sequence = 0;
    int outlet = 0; ///< counted from the left
    std::string selector;
    std::vector<Atom> atoms;
    ThreadRole thread = ThreadRole::main;
    bool hasPacket = false;     ///< "FullPacket" with a readable size and address
    std::vector<uint8_t> packet; ///< the bytes, copied during the outlet call

    /** "selector atoms"; a packet as "FullPacket" and its OSC text, one element a line. */
    std::string ToText() const;
};

struct DictionaryEntry
{
    std::string key;
    bool isArray = false; ///< an atom array (else one atom)
    std::vector<Atom> atoms;
};
using Dictionary = std::vector<DictionaryEntry>;

struct ParameterInfo
{
    std::string className;
    long type = 0;
    std::vector<Atom> atoms;
};

struct DialogRequest
{
    bool save = false;
    std::string defaultName;
    std::vector<t_fourcc> types;
};

/** A signal that feeds an inlet; Render runs on the audio thread. */
class SignalSource
{
public:
    virtual ~SignalSource() = default;
    virtual int GetNumChannels() const = 0;
    virtual void Prepare(double /*sampleRate*/, long /*maxFrames*/) {}
    virtual void Render(double* const* channels, long frames) = 0;
};

/** Plays the given channels once, then silence. */
class BufferSource : public SignalSource
{
public:
    explicit BufferSource(std::vector<std::vector<double>> channels);
    int GetNumChannels() const override { return static_cast<int>(channels.size()); }
    void Render(double* const* out, long frames) override;

private:
    std::vector<std::vector<double>> channels;
    size_t position = 0;
};

/** Failures the host produces on request. */
struct Faults
{
    int objectAllocFailures = 0;          ///< the next N object_alloc calls give null
    int sysmemFailures = 0;               ///< the next N sysmem allocations give null
    std::set<std::string> failingMethods; ///< class_addmethod fails for these names
    bool classRegisterFails = false;      ///< class_register fails and registers nothing
    bool noPatcherDictionary = false;     ///< new routines get no dictionary
    bool locateFileFails = false;         ///< locatefile_extended finds nothing
};

/** The stand-in Max: loads object modules, creates boxes from text, delivers messages from its
    main or scheduler thread, runs the signal chain on its audio thread, and records the console
    and every outlet. One host at a time per process; the thread that makes it is its main thread.
    Symbols outlive hosts; modules stay loaded and their main runs again for every host. */
class Host
{
public:
    struct Settings
    {
        short maxVersion = 0x813; ///< 0x7xx: Max 7 (no multichannel queries)
        double sampleRate = 44100.0;
        long vectorSize = 64;
        /** After each block (RunBlocks and free-running alike) the audio thread runs no further
            block, and RunBlocks does not return, until every function the objects registered
            (maxsim_audio_addwork) answers 0: the audio stands still while an object works on
            what its audio handed over. A wait ends at once on StopFreeRunning, StopDsp and the
            host's end. */
        bool waitForWork = false;
        /** Wall-clock seconds after which one such wait ends all the same (the audio goes on);
            GetWorkWaitsAtLimit counts them. */
        double workWaitLimit = 60.0;
    };

    Host();
    explicit Host(const Settings& settings);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    /** Null when no host exists. */
    static Host* GetCurrent();
    const Settings& GetSettings() const;
    Faults& GetFaults();

    // ---- modules and boxes -------------------------------------------------------------------

    /** dlopen (kept loaded) and the module's exported main; a path without a folder names a
        file in the current folder. Throws std::runtime_error. */
    void LoadModule(const std::string& path);
    bool HasClass(const std::string& name) const;
    /** "class args @attr values ...": the patcher dictionary holds the attributes' defaults,
        overridden by the box's @attributes. Null when the class is unknown or creation failed;
        an exception from the new routine is posted as a console error. */
    t_object* CreateBox(const std::string& text);
    /** Runs the free routine (an exception from it is posted), then releases the box. */
    void FreeBox(t_object* box);
    std::vector<t_object*> GetBoxes() const;
    /** The bytes the host keeps of freed boxes: their outlets stay, retired, so that a late
        call from a worker finds them (the host's own memory, not the objects'). Each block
        the host holds for them counts as heapBytes gives it (from its address and the size
        asked for), else as the size asked for. */
    std::size_t GetRetiredOutletBytes(
        const std::function<std::size_t(const void* block, std::size_t size)>& heapBytes = {}) const;
    int GetNumOutlets(t_object* box) const;
    /** Outlet type counted from the left: "" (messages), "signal", "multichannelsignal". */
    std::string GetOutletType(t_object* box, int outlet) const;
    int GetNumSignalInlets(t_object* box) const;
    std::vector<std::string> GetAttributeNames(const std::string& className) const;
    /** The attribute's attribute (for example "default", "style") as its text; "" when missing. */
    std::string GetAttributeAttribute(const std::string& className, const std::string& attribute,
                                      const std::string& name) const;
    long GetAttributeFlags(const std::string& className, const std::string& attribute) const;
    std::vector<std::string> GetMethodNames(const std::string& className) const;

    // ---- messages ----------------------------------------------------------------------------

    /** A message as from a patch cord: "selector atoms", or numbers alone ("int", "float", "list").
        Returns once the message was delivered: main runs it on the calling thread, scheduler queues
        it for the one scheduler thread (any number of threads may send at once), other runs it on
        a new thread. What the object throws reaches the caller. */
    void SendText(t_object* box, const std::string& text, ThreadRole from = ThreadRole::main);
    void Send(t_object* box, const std::string& selector, const std::vector<Atom>& atoms,
              ThreadRole from = ThreadRole::main);
    /** Runs the deferred calls queued so far and those they queue, then the queue elements that
        are set (qelem_set); returns how many calls ran. */
    size_t PumpDeferred();
    /** One turn of the main loop (main thread only): PumpDeferred, then each run-loop source
        (maxsim_runloop_addsource) once. Returns how many deferred calls ran. */
    size_t RunMainLoopOnce();
    /** Turns the main loop for the given time, at least once, resting 1 ms between turns. */
    void RunMainLoop(int milliseconds);
    /** Turns the main loop until the condition holds (tested after each turn) or the time runs
        out; true when it holds. */
    bool RunMainLoopUntil(const std::function<bool()>& condition, int timeoutMilliseconds);
    size_t GetNumDeferred() const;
    std::string Assist(t_object* box, long kind, long index);
    void DoubleClick(t_object* box);
    /** pattr's "getvalueof" / "setvalueof" through a dictionary. */
    Dictionary GetValueOf(t_object* box);
    void SetValueOf(t_object* box, const Dictionary& dictionary);

    // ---- what comes out ------------------------------------------------------------------------

    /** Console lines and outlet messages are numbered in one sequence; this is the last number. */
    uint64_t GetSequence() const;
    /** The lines numbered after the given sequence number (all by default). */
    std::vector<ConsoleLine> GetConsole(uint64_t after = 0) const;
    void ClearConsole();
    std::vector<OutletMessage> GetOutletMessages(t_object* box, uint64_t after = 0) const;
    void ClearOutletMessages();
    std::vector<ParameterInfo> GetParameterInfos() const;
    std::vector<DialogRequest> GetDialogRequests() const;

    // ---- files -------------------------------------------------------------------------------

    /** Adds a folder at the end of the search path; returns its path id. */
    short AddSearchPath(const std::string& folder);
    /** The next file dialog answers with this full path; "" cancels it. Unscripted dialogs cancel.
        For a save dialog a path ending with '/' keeps the default name. */
    void ScriptDialog(const std::string& path);

    // ---- signals -------------------------------------------------------------------------------

    /** Must be called while DSP is off. */
    void ConnectSource(t_object* box, int inlet, std::shared_ptr<SignalSource> source);
    /** Loudspeaker i is the box's signal output channel i (from the left); the microphone goes to
        the inlet one block later, as through a real output-to-input path. Connects the outlets. */
    void ConnectRoom(t_object* box, std::shared_ptr<Room> room, int inlet = 0);
    /** Whether a signal outlet counts as connected in the dsp64 cord counts. */
    void SetOutletConnected(t_object* box, int outlet, bool connected);
    /** Records up to frames samples of every signal output channel (connects the outlets), from
        the start of the audio or the last TakeCapturedSignals on. */
    void CaptureSignals(t_object* box, long frames);
    /** The audio thread writes the capture: read it while no block runs (not free-running). */
    std::vector<double> GetCapturedSignal(t_object* box, int channel) const;
    /** The capture of every channel so far, which then starts again empty with its memory kept
        (the audio thread goes on recording without allocating): a run of any length is read in
        stretches. While no block runs. */
    std::vector<std::vector<double>> TakeCapturedSignals(t_object* box);
    /** The box's signal output channels in the running chain; for a box not in it, what its
        outlets and its "multichanneloutputs" answers will give when DSP starts. */
    int GetNumSignalOutputChannels(t_object* box) const;

    /** Compiles the chain (multichanneloutputs, dsp64 with the cord counts, dsp_add64), sends
        "dspstate" 1 to every box that has it and turns the audio on; the audio thread then waits for
        RunBlocks or StartFreeRunning. Audio that runs is stopped first (a restart).
        StopDsp sends "dspstate" 0 to them once the audio thread has stopped. */
    void StartDsp(double sampleRate, long vectorSize);
    void StopDsp();
    bool IsDspOn() const;
    /** Whether the box's perform routine runs in the chain: false before DSP starts, without a
        perform routine, after z_dsp_free and after its perform routine threw (the host posts the
        exception and takes the box out of the chain). */
    bool IsInSignalChain(t_object* box) const;
    /** Runs blocks on the audio thread and returns when they are done. */
    void RunBlocks(long count);
    /** Runs blocks back to back (faster than real time) until StopFreeRunning or maxBlocks. */
    void StartFreeRunning(int64_t maxBlocks = -1);
    void StopFreeRunning();
    bool IsFreeRunning() const;
    uint64_t GetBlocksRun() const;
    /** In the wait for work (Settings::waitForWork): the waits that found work reported after a
        block, and those of them that the limit ended (the work still reported), since the host
        was made. */
    uint64_t GetWorkWaits() const;
    uint64_t GetWorkWaitsAtLimit() const;

    /** How far the objects' runs have got: one line per function the objects registered
        (maxsim_run_adddescription), in the order they were added, as "class: text" when its
        context is a live box of this host (else the text alone); line feeds become blanks. */
    std::vector<std::string> DescribeRuns() const;

private:
    std::unique_ptr<HostState> state;
};
} // namespace maxsim
