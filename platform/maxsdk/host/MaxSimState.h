#pragma once

// The host's inner state, shared by the C entry points and the host.

#include "MaxSdk.h"
#include "MaxSimHost.h"

#include <atomic>
#include <cstdarg>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace maxsim
{
constexpr t_atom_long kObjectMagic = 0x6d617873696d; // objects made by object_alloc or the host

enum class ObjectKind
{
    box, // an instance of a loaded class
    attribute,
    dictionary,
    atomarray,
    outlet,
    dspchain
};

struct MethodEntry
{
    method fn = nullptr;
    int types = A_NOTHING; // A_NOTHING (no arguments), A_GIMME or A_CANT
};

struct AttributeAttribute
{
    t_symbol* name = nullptr;
    std::string text;
    std::vector<t_atom> atoms;
};

struct AttributeObject
{
    t_object header;
    t_symbol* name = nullptr;
    t_symbol* type = nullptr;
    long flags = 0;
    method getter = nullptr;
    method setter = nullptr;
    long offset = -1; // -1: the value is kept by the host for each box
    bool clipMin = false;
    bool clipMax = false;
    double min = 0.0;
    double max = 0.0;
    std::vector<AttributeAttribute> attributes;

    const AttributeAttribute* Find(t_symbol* attributeName) const;
};

struct ClassRecord
{
    t_class header; // first: the class pointer handed out
    ObjectKind kind = ObjectKind::box;
    std::string name;
    method newFn = nullptr;
    method freeFn = nullptr;
    long size = 0;
    int newTypes = A_NOTHING;
    std::map<t_symbol*, MethodEntry> methods;
    std::vector<t_symbol*> methodOrder;
    std::vector<AttributeObject*> attributes; // owned
    bool dsp = false;

    ~ClassRecord();
    const MethodEntry* FindMethod(t_symbol* name) const;
    AttributeObject* FindAttribute(t_symbol* name) const;
};

enum class OutletType
{
    message,
    signal,
    multichannel
};

/** Outlets outlive their box: FreeBox retires them (owner null, under recordMutex) and the host
    deletes them at its end, so that a late outlet call from a worker reads valid memory. */
struct OutletObject
{
    t_object header;
    t_object* owner = nullptr; // null once the box is freed
    ClassRecord* ownerClass = nullptr;
    int creationIndex = 0;
    OutletType type = OutletType::message;
    bool lateCallReported = false;
};

struct AtomArrayObject
{
    t_object header;
    std::vector<t_atom> atoms;
};

struct DictionaryObject
{
    t_object header;
    struct Entry
    {
        t_symbol* key = nullptr;
        t_atom atom{};                  // when array is null
        AtomArrayObject* array = nullptr; // owned
    };
    std::vector<Entry> entries;

    Entry* Find(t_symbol* key);
    const Entry* Find(t_symbol* key) const;
    ~DictionaryObject();
};

struct DspChainObject
{
    t_object header;
};

/** The signal-chain entry of one box. */
struct BoxRecord;
struct RoomLink;

struct ChainEntry
{
    t_object* box = nullptr;
    BoxRecord* record = nullptr;
    std::vector<RoomLink*> roomLinks; // rooms fed by this box's outputs
    std::atomic<bool> active{false};
    method perform = nullptr;
    long flags = 0;
    void* userParam = nullptr;

    std::vector<std::vector<double>> inletBuffers;    // per inlet, channels * frames
    std::vector<int> inletChannels;
    std::vector<std::shared_ptr<SignalSource>> sources; // per inlet (may be null)
    std::vector<std::vector<double*>> sourcePointers;   // per inlet, one pointer per channel
    std::vector<std::vector<double>> outputBuffers;    // per output channel that has its own memory
    std::vector<double*> ins;
    std::vector<double*> outs;
    std::vector<short> counts;
    long outputChannels = 0;
};

struct RoomLink
{
    t_object* box = nullptr;
    std::shared_ptr<Room> room;
    std::vector<double> microphone; // the block to feed next
};

/** Feeds a room's microphone block into an inlet. */
class RoomSource : public SignalSource
{
public:
    explicit RoomSource(RoomLink* roomLink) : link(roomLink) {}
    int GetNumChannels() const override { return 1; }
    void Render(double* const* channels, long frames) override;

private:
    RoomLink* link;
};

struct BoxRecord
{
    t_object* object = nullptr;
    ClassRecord* cls = nullptr;
    bool live = false; // returned by its new routine and not freed
    std::vector<OutletObject*> outlets; // creation order; owned until FreeBox retires them
    std::map<t_symbol*, t_object*> obex;
    std::map<t_symbol*, std::vector<t_atom>> hostAttributeValues; // under HostState::attributeMutex
    std::vector<std::shared_ptr<SignalSource>> sources; // per inlet
    std::set<int> connectedOutlets;                     // counted from the left
    long captureFrames = 0;
    std::vector<std::vector<double>> captured; // per output channel
    std::vector<OutletMessage> messages; // by sequence
};

/** A source of the main run loop (maxsim_runloop_addsource). */
struct RunLoopSource
{
    method_runloopsource fn = nullptr;
    void* context = nullptr;
    bool operator==(const RunLoopSource& other) const { return fn == other.fn && context == other.context; }
};

/** A copy of the sources, in the order they were added. */
std::vector<RunLoopSource> RunLoopSources();

/** Whether a function that an object registered (maxsim_audio_addwork) answers non-zero. */
bool IsAudioWorkReported();
/** What every function the objects registered (maxsim_run_adddescription) writes, with its
    context, in the order they were added. */
std::vector<std::pair<void*, std::string>> DescribeRuns();

struct DeferredCall
{
    t_object* object = nullptr;
    method fn = nullptr;
    t_symbol* selector = nullptr;
    std::vector<t_atom> atoms;
};

/** A queue element (qelem_new): run by the main loop when set. */
struct QueueElement
{
    void* object = nullptr;
    method fn = nullptr;
    std::atomic<bool> set{false};
};

/** A message on its way to a box from Host::Send; it owns its atoms. Through the scheduler the
    sender waits until done. */
struct PendingMessage
{
    t_object* box = nullptr;
    t_symbol* selector = nullptr;
    std::vector<t_atom> atoms;
    bool done = false;          // under schedulerMutex
    std::exception_ptr failure; // what the routing threw, raised again in the sender
};

struct HostState
{
    explicit HostState(const Host::Settings& s);

    Host::Settings settings;
    Faults faults;
    std::thread::id mainThread;

    // classes and objects (main thread)
    std::vector<std::unique_ptr<ClassRecord>> classes;
    std::map<std::string, ClassRecord*> registry;
    std::map<t_object*, std::unique_ptr<BoxRecord>> boxes; // every object_alloc'd object
    std::vector<t_object*> liveBoxes; // creation order
    std::vector<std::unique_ptr<OutletObject>> retiredOutlets; // of freed boxes (recordMutex)
    mutable std::mutex attributeMutex;                         // host-kept attribute values

    // host objects made by the objects (dictionaries, atom arrays)
    mutable std::mutex objectsMutex;
    std::set<t_object*> hostObjects;

    // console, outlets and other records
    mutable std::mutex recordMutex;
    uint64_t sequence = 0;
    std::vector<ConsoleLine> console;
    std::vector<ParameterInfo> parameterInfos;
    std::vector<DialogRequest> dialogRequests;

    // deferral
    mutable std::mutex deferMutex;
    std::deque<DeferredCall> deferred;

    // queue elements: the list is edited and walked on the main thread (qelemMutex guards it)
    mutable std::mutex qelemMutex;
    std::vector<std::unique_ptr<QueueElement>> qelems;

    // files
    std::vector<std::string> folders; // path id = index + 1
    std::vector<short> searchPath;
    std::deque<std::string> dialogAnswers;

    // signal chain
    DspChainObject chainObject;
    std::atomic<int> dspState{0};
    double sampleRate;
    long vectorSize;
    std::vector<std::unique_ptr<ChainEntry>> chain;
    std::vector<std::unique_ptr<RoomLink>> rooms;
    ChainEntry* compiling = nullptr;
    std::atomic<ChainEntry*> performing{nullptr};

    // audio thread
    std::thread audioThread;
    std::mutex audioMutex;
    std::condition_variable audioWake;
    std::condition_variable audioDone;
    long blocksRequested = 0;
    bool audioExit = false;
    std::atomic<bool> freeRunning{false};
    std::atomic<bool> stopFreeRunning{false};
    int64_t freeRunningLimit = -1;
    std::atomic<uint64_t> blocksRun{0};
    std::atomic<uint64_t> workWaits{0};
    std::atomic<uint64_t> workWaitsAtLimit{0};

    // scheduler thread
    std::thread schedulerThread;
    std::mutex schedulerMutex;
    std::condition_variable schedulerWake;
    std::condition_variable schedulerDone;
    std::deque<std::shared_ptr<PendingMessage>> scheduled;
    bool schedulerExit = false;

    bool IsMainThread() const { return std::this_thread::get_id() == mainThread; }
    BoxRecord* FindBox(const void* object) const;
    BoxRecord* FindLiveBox(const void* object) const;
    short FolderId(const std::string& folder);
    std::string FolderOf(short id) const;
    uint64_t NextSequence() { return ++sequence; } // under recordMutex

    /** Takes the box out of the running chain; returns once no perform routine of it runs. */
    void LeaveChain(const t_object* box);

    // block processing (audio thread)
    void RunOneBlock();
    /** After a block in the wait-for-work mode: returns once no object reports work, or the
        wait's limit passed (counted), or the audio is asked to stop (false then). */
    bool WaitForWork();
    void AudioThreadBody();

    // scheduler thread
    void SchedulerThreadBody();

    /** Runs each queue element that is set (main thread); returns how many ran. */
    size_t RunQueueElements();
};

// ---- helpers shared by the C entry points --------------------------------------------------

HostState* CurrentState();
ThreadRole CurrentThreadRole();
void SetThreadRole(ThreadRole role);

ClassRecord* ClassOf(const void* object);
ObjectKind KindOf(const void* object);
bool IsHostObject(const void* object, ObjectKind kind);
ClassRecord* InternalClass(ObjectKind kind);
void InitObjectHeader(t_object* header, ObjectKind kind);
void TrackHostObject(t_object* object);
void FreeHostObject(t_object* object);

std::vector<t_atom> CopyAtoms(long count, const t_atom* atoms);

/** A message as from a patch cord (method, else settable attribute, else "anything"). */
t_max_err RouteMessage(t_object* x, t_symbol* s, long argc, t_atom* argv);
t_max_err SetAttribute(t_object* x, AttributeObject* attribute, long argc, const t_atom* argv);
void PostLine(ConsoleKind kind, const t_object* x, std::string text);
/** A line for an object known by its class only (one that is gone or was never made). */
void PostLine(ConsoleKind kind, std::string className, ThreadRole thread, std::string text);
/** Inside a catch block: the text of the exception being handled. */
std::string CurrentExceptionText();
std::string FormatText(const char* format, va_list args);
DictionaryObject* NewDictionary();
} // namespace maxsim
