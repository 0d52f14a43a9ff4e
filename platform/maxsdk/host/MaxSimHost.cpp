#include "MaxSimHost.h"
#include "MaxSimRoom.h"
#include "MaxSimState.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace maxsim
{
namespace
{
std::atomic<HostState*> currentState{nullptr};
Host* currentHost = nullptr;
thread_local ThreadRole threadRole = ThreadRole::other;

template <typename F>
F as(method m)
{
    return reinterpret_cast<F>(m);
}

using NewGimmeFn = void* (*)(t_symbol*, long, t_atom*);
using NewNoArgumentFn = void* (*)();
using FreeFn = void (*)(t_object*);
using DeferredFn = void (*)(t_object*, t_symbol*, long, t_atom*);
using AssistFn = void (*)(t_object*, void*, long, long, char*);
using GetValueFn = t_max_err (*)(t_object*, long*, t_atom**);
using SetValueFn = t_max_err (*)(t_object*, long, t_atom*);

Dictionary toDictionary(const DictionaryObject& source)
{
    Dictionary result;
    for (const DictionaryObject::Entry& entry : source.entries)
    {
        DictionaryEntry copy;
        copy.key = entry.key->s_name;
        copy.isArray = entry.array != nullptr;
        if (entry.array != nullptr)
            copy.atoms = Atom::Of(static_cast<long>(entry.array->atoms.size()), entry.array->atoms.data());
        else
            copy.atoms.push_back(Atom::Of(entry.atom));
        result.push_back(std::move(copy));
    }
    return result;
}

/** One atom as a plain entry (unless asArray), any other count as an atom array. */
void appendEntry(DictionaryObject& dictionary, t_symbol* key, std::vector<t_atom> atoms, bool asArray = false)
{
    auto* d = reinterpret_cast<t_dictionary*>(&dictionary);
    if (!asArray && atoms.size() == 1)
        dictionary_appendatom(d, key, &atoms[0]);
    else
        dictionary_appendatomarray(d, key,
                                   reinterpret_cast<t_object*>(atomarray_new(static_cast<long>(atoms.size()), atoms.data())));
}

DictionaryObject* fromDictionary(const Dictionary& source)
{
    DictionaryObject* dictionary = NewDictionary();
    for (const DictionaryEntry& entry : source)
        appendEntry(*dictionary, gensym(entry.key.c_str()), ToAtoms(entry.atoms), entry.isArray);
    return dictionary;
}

/** Routes the message on the calling thread; what the routing throws is kept for the sender. */
void deliver(PendingMessage& message)
{
    try
    {
        RouteMessage(message.box, message.selector, static_cast<long>(message.atoms.size()), message.atoms.data());
    }
    catch (...)
    {
        message.failure = std::current_exception();
    }
}

const ClassRecord* findClass(const HostState& state, const std::string& name)
{
    const auto found = state.registry.find(name);
    return found != state.registry.end() ? found->second : nullptr;
}
} // namespace

// ---- shared helpers ---------------------------------------------------------------------------

HostState* CurrentState()
{
    return currentState.load(std::memory_order_acquire);
}

ThreadRole CurrentThreadRole()
{
    const HostState* state = CurrentState();
    if (state != nullptr && state->IsMainThread())
        return ThreadRole::main;
    return threadRole;
}

void SetThreadRole(ThreadRole role)
{
    threadRole = role;
}

void RoomSource::Render(double* const* channels, long frames)
{
    const long available = std::min(frames, static_cast<long>(link->microphone.size()));
    std::copy(link->microphone.begin(), link->microphone.begin() + available, channels[0]);
    std::fill(channels[0] + available, channels[0] + frames, 0.0);
}

BufferSource::BufferSource(std::vector<std::vector<double>> channelsToPlay) : channels(std::move(channelsToPlay)) {}

void BufferSource::Render(double* const* out, long frames)
{
    for (size_t c = 0; c < channels.size(); ++c)
        for (long i = 0; i < frames; ++i)
        {
            const size_t index = position + static_cast<size_t>(i);
            out[c][i] = index < channels[c].size() ? channels[c][index] : 0.0;
        }
    position += static_cast<size_t>(frames);
}

HostState::HostState(const Host::Settings& s)
    : settings(s), mainThread(std::this_thread::get_id()), sampleRate(s.sampleRate), vectorSize(s.vectorSize)
{
    InitObjectHeader(&chainObject.header, ObjectKind::dspchain);
}

BoxRecord* HostState::FindBox(const void* object) const
{
    if (!IsHostObject(object, ObjectKind::box))
        return nullptr;
    return static_cast<BoxRecord*>(static_cast<const t_object*>(object)->o_host);
}

BoxRecord* HostState::FindLiveBox(const void* object) const
{
    BoxRecord* record = FindBox(object);
    return record != nullptr && record->live ? record : nullptr;
}

// ---- Host --------------------------------------------------------------------------------------

Host::Host() : Host(Settings{}) {}

Host::Host(const Settings& settings)
{
    if (CurrentState() != nullptr)
        throw std::logic_error("a host exists already");
    if (settings.sampleRate <= 0.0 || settings.vectorSize <= 0)
        throw std::invalid_argument("invalid sample rate or vector size");
    if (!(settings.workWaitLimit >= 0.0 && settings.workWaitLimit <= 1e6))
        throw std::invalid_argument("invalid limit of the wait for work");
    state = std::make_unique<HostState>(settings);
    currentState.store(state.get(), std::memory_order_release);
    currentHost = this;
}

Host::~Host()
{
    StopDsp();
    {
        std::unique_lock<std::mutex> lock(state->schedulerMutex);
        state->schedulerExit = true;
        state->schedulerWake.notify_all();
    }
    if (state->schedulerThread.joinable())
        state->schedulerThread.join();

    while (!state->liveBoxes.empty())
        FreeBox(state->liveBoxes.back());
    for (auto& entry : state->boxes) // objects whose new routine gave up: memory only
    {
        for (OutletObject* outlet : entry.second->outlets)
            delete outlet;
        std::free(entry.first);
    }
    state->boxes.clear();
    state->retiredOutlets.clear();

    std::set<t_object*> remaining;
    {
        std::lock_guard<std::mutex> lock(state->objectsMutex);
        remaining.swap(state->hostObjects);
    }
    for (t_object* object : remaining)
        FreeHostObject(object);

    currentState.store(nullptr, std::memory_order_release);
    currentHost = nullptr;
}

Host* Host::GetCurrent()
{
    return currentHost;
}

const Host::Settings& Host::GetSettings() const
{
    return state->settings;
}

Faults& Host::GetFaults()
{
    return state->faults;
}

void Host::LoadModule(const std::string& path)
{
    static std::mutex modulesMutex;
    std::lock_guard<std::mutex> lock(modulesMutex);
    // dlopen would look for a bare file name in the library path, not in the current folder.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        const char* error = dlerror();
        throw std::runtime_error("cannot load " + path + ": " + (error != nullptr ? error : "unknown error"));
    }
    void* entry = dlsym(handle, "main");
    struct link_map* map = nullptr;
    Dl_info info{};
    if (entry == nullptr || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || dladdr(entry, &info) == 0
        || info.dli_fbase != reinterpret_cast<void*>(map->l_addr))
        throw std::runtime_error(path + " exports no main of its own");
    reinterpret_cast<int (*)()>(entry)();
}

bool Host::HasClass(const std::string& name) const
{
    return findClass(*state, name) != nullptr;
}

t_object* Host::CreateBox(const std::string& text)
{
    const std::vector<Atom> atoms = ParseAtoms(text);
    if (atoms.empty() || atoms[0].type != A_SYM)
        return nullptr;
    const std::string className = atoms[0].s;
    ClassRecord* cls = const_cast<ClassRecord*>(findClass(*state, className));
    if (cls == nullptr)
    {
        PostLine(ConsoleKind::error, nullptr, className + ": No such object");
        return nullptr;
    }

    std::vector<t_atom> positional;
    size_t i = 1;
    for (; i < atoms.size() && !(atoms[i].type == A_SYM && !atoms[i].s.empty() && atoms[i].s[0] == '@'); ++i)
        positional.push_back(atoms[i].ToAtom());
    std::vector<t_atom> arguments = positional;

    DictionaryObject* dictionary = nullptr;
    if ((cls->header.c_flags & CLASS_FLAG_NEWDICTIONARY) != 0)
    {
        dictionary = NewDictionary();
        for (const AttributeObject* attribute : cls->attributes)
            if (const AttributeAttribute* fallback = attribute->Find(gensym("default")))
            {
                std::vector<t_atom> values = fallback->atoms;
                if (values.empty() && attribute->type == gensym("symbol"))
                    values.push_back(Atom::Symbol("").ToAtom());
                if (!values.empty())
                    appendEntry(*dictionary, attribute->name, values);
            }
        while (i < atoms.size())
        {
            t_symbol* name = gensym(atoms[i].s.c_str() + 1);
            std::vector<t_atom> values;
            for (++i; i < atoms.size() && !(atoms[i].type == A_SYM && !atoms[i].s.empty() && atoms[i].s[0] == '@'); ++i)
                values.push_back(atoms[i].ToAtom());
            appendEntry(*dictionary, name, values);
        }
        if (!state->faults.noPatcherDictionary)
        {
            t_atom atom{};
            atom_setobj(&atom, dictionary);
            arguments.push_back(atom);
        }
    }
    else
        for (; i < atoms.size(); ++i)
            arguments.push_back(atoms[i].ToAtom());

    void* object = nullptr;
    try
    {
        if (cls->newTypes == A_GIMME)
            object = as<NewGimmeFn>(cls->newFn)(cls->header.c_sym, static_cast<long>(arguments.size()), arguments.data());
        else
            object = as<NewNoArgumentFn>(cls->newFn)();
    }
    catch (...)
    {
        // What the routine made so far stays with the host until its end, as for a null answer.
        PostLine(ConsoleKind::error, className, ThreadRole::main,
                 "exception in new: " + CurrentExceptionText() + " (the object was not created)");
        object = nullptr;
    }
    if (dictionary != nullptr)
        FreeHostObject(&dictionary->header);

    BoxRecord* record = state->FindBox(object);
    if (record == nullptr || record->live)
        return nullptr;
    record->live = true;
    state->liveBoxes.push_back(record->object);
    return record->object;
}

void Host::FreeBox(t_object* box)
{
    BoxRecord* record = state->FindLiveBox(box);
    if (record == nullptr)
        return;
    record->live = false;
    state->liveBoxes.erase(std::remove(state->liveBoxes.begin(), state->liveBoxes.end(), box), state->liveBoxes.end());
    if (record->cls->freeFn != nullptr)
    {
        try
        {
            as<FreeFn>(record->cls->freeFn)(box);
        }
        catch (...)
        {
            PostLine(ConsoleKind::error, record->cls->name, ThreadRole::main,
                     "exception in free: " + CurrentExceptionText() + " (the object is freed all the same)");
        }
    }

    // Whether or not the object left the chain itself, the audio thread must be done with it.
    state->LeaveChain(box);
    {
        std::lock_guard<std::mutex> lock(state->deferMutex);
        state->deferred.erase(std::remove_if(state->deferred.begin(), state->deferred.end(),
                                             [box](const DeferredCall& call) { return call.object == box; }),
                              state->deferred.end());
    }
    // The box's rooms go with it (their delay lines are the largest part of a box): the chain
    // that still lists them skips the box from now on, and a new box at the same address gets
    // none of them.
    state->rooms.erase(std::remove_if(state->rooms.begin(), state->rooms.end(),
                                      [box](const std::unique_ptr<RoomLink>& link) { return link->box == box; }),
                       state->rooms.end());

    {
        // From here on a late outlet call from a worker finds its outlet retired.
        std::lock_guard<std::mutex> lock(state->recordMutex);
        for (OutletObject* outlet : record->outlets)
        {
            outlet->owner = nullptr;
            state->retiredOutlets.emplace_back(outlet);
        }
        record->outlets.clear();
    }
    state->boxes.erase(box);
    std::free(box);
}

std::vector<t_object*> Host::GetBoxes() const
{
    return state->liveBoxes;
}

std::size_t Host::GetRetiredOutletBytes(const std::function<std::size_t(const void*, std::size_t)>& heapBytes) const
{
    const auto bytesOf = [&heapBytes](const void* block, std::size_t size) {
        return heapBytes ? heapBytes(block, size) : size;
    };
    std::lock_guard<std::mutex> lock(state->recordMutex);
    const auto& retired = state->retiredOutlets;
    std::size_t bytes = retired.capacity() == 0 ? 0 : bytesOf(retired.data(), retired.capacity() * sizeof(retired[0]));
    for (const auto& outlet : retired)
        bytes += bytesOf(outlet.get(), sizeof(OutletObject));
    return bytes;
}

int Host::GetNumOutlets(t_object* box) const
{
    const BoxRecord* record = state->FindLiveBox(box);
    return record != nullptr ? static_cast<int>(record->outlets.size()) : 0;
}

std::string Host::GetOutletType(t_object* box, int outlet) const
{
    const BoxRecord* record = state->FindLiveBox(box);
    if (record == nullptr || outlet < 0 || outlet >= static_cast<int>(record->outlets.size()))
        return {};
    switch (record->outlets[record->outlets.size() - 1 - static_cast<size_t>(outlet)]->type)
    {
    case OutletType::signal:
        return "signal";
    case OutletType::multichannel:
        return "multichannelsignal";
    default:
        return "";
    }
}

int Host::GetNumSignalInlets(t_object* box) const
{
    const BoxRecord* record = state->FindLiveBox(box);
    if (record == nullptr || !record->cls->dsp)
        return 0;
    return static_cast<int>(reinterpret_cast<t_pxobject*>(box)->z_in);
}

std::vector<std::string> Host::GetAttributeNames(const std::string& className) const
{
    std::vector<std::string> names;
    if (const ClassRecord* cls = findClass(*state, className))
        for (const AttributeObject* attribute : cls->attributes)
            names.push_back(attribute->name->s_name);
    return names;
}

std::string Host::GetAttributeAttribute(const std::string& className, const std::string& attribute,
                                        const std::string& name) const
{
    const ClassRecord* cls = findClass(*state, className);
    const AttributeObject* a = cls != nullptr ? cls->FindAttribute(gensym(attribute.c_str())) : nullptr;
    const AttributeAttribute* value = a != nullptr ? a->Find(gensym(name.c_str())) : nullptr;
    return value != nullptr ? value->text : std::string();
}

long Host::GetAttributeFlags(const std::string& className, const std::string& attribute) const
{
    const ClassRecord* cls = findClass(*state, className);
    const AttributeObject* a = cls != nullptr ? cls->FindAttribute(gensym(attribute.c_str())) : nullptr;
    return a != nullptr ? a->flags : 0;
}

std::vector<std::string> Host::GetMethodNames(const std::string& className) const
{
    std::vector<std::string> names;
    if (const ClassRecord* cls = findClass(*state, className))
        for (const t_symbol* name : cls->methodOrder)
            names.push_back(name->s_name);
    return names;
}

// ---- messages --------------------------------------------------------------------------------

void Host::SendText(t_object* box, const std::string& text, ThreadRole from)
{
    std::vector<Atom> atoms = ParseAtoms(text);
    if (atoms.empty())
        return;
    if (atoms[0].type == A_SYM)
    {
        const std::string selector = atoms[0].s;
        atoms.erase(atoms.begin());
        Send(box, selector, atoms, from);
    }
    else if (atoms.size() == 1 && atoms[0].type == A_LONG)
        Send(box, "int", atoms, from);
    else if (atoms.size() == 1 && atoms[0].type == A_FLOAT)
        Send(box, "float", atoms, from);
    else
        Send(box, "list", atoms, from);
}

void Host::Send(t_object* box, const std::string& selector, const std::vector<Atom>& atoms, ThreadRole from)
{
    if (state->FindLiveBox(box) == nullptr)
        throw std::invalid_argument("no such box");
    auto message = std::make_shared<PendingMessage>();
    message->box = box;
    message->selector = gensym(selector.c_str());
    message->atoms = ToAtoms(atoms);
    switch (from)
    {
    case ThreadRole::main:
        deliver(*message);
        break;
    case ThreadRole::scheduler:
    {
        std::unique_lock<std::mutex> lock(state->schedulerMutex);
        if (!state->schedulerThread.joinable())
            state->schedulerThread = std::thread([s = state.get()]() { s->SchedulerThreadBody(); });
        state->scheduled.push_back(message);
        state->schedulerWake.notify_one();
        state->schedulerDone.wait(lock, [&message]() { return message->done; });
        break;
    }
    case ThreadRole::other:
    {
        std::thread worker([&message]() {
            SetThreadRole(ThreadRole::other);
            deliver(*message);
        });
        worker.join();
        break;
    }
    default:
        throw std::invalid_argument("messages come from the main, scheduler or another thread");
    }
    if (message->failure)
        std::rethrow_exception(message->failure);
}

void HostState::SchedulerThreadBody()
{
    SetThreadRole(ThreadRole::scheduler);
    std::unique_lock<std::mutex> lock(schedulerMutex);
    for (;;)
    {
        schedulerWake.wait(lock, [this]() { return schedulerExit || !scheduled.empty(); });
        if (scheduled.empty()) // exit once every queued message was delivered
            return;
        std::shared_ptr<PendingMessage> message = std::move(scheduled.front());
        scheduled.pop_front();
        lock.unlock();
        deliver(*message);
        lock.lock();
        message->done = true;
        schedulerDone.notify_all();
    }
}

size_t Host::PumpDeferred()
{
    size_t ran = 0;
    for (; ran < 1000000; ++ran)
    {
        DeferredCall call;
        {
            std::lock_guard<std::mutex> lock(state->deferMutex);
            if (state->deferred.empty())
                break;
            call = std::move(state->deferred.front());
            state->deferred.pop_front();
        }
        as<DeferredFn>(call.fn)(call.object, call.selector, static_cast<long>(call.atoms.size()), call.atoms.data());
    }
    return ran + state->RunQueueElements();
}

size_t Host::RunMainLoopOnce()
{
    if (!state->IsMainThread())
        throw std::logic_error("the main loop turns on the host's main thread only");
    const size_t ran = PumpDeferred();
    for (const RunLoopSource& source : RunLoopSources())
        source.fn(source.context);
    return ran;
}

void Host::RunMainLoop(int milliseconds)
{
    RunMainLoopUntil([] { return false; }, milliseconds);
}

bool Host::RunMainLoopUntil(const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    for (;;)
    {
        RunMainLoopOnce();
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

size_t Host::GetNumDeferred() const
{
    std::lock_guard<std::mutex> lock(state->deferMutex);
    return state->deferred.size();
}

std::string Host::Assist(t_object* box, long kind, long index)
{
    const BoxRecord* record = state->FindLiveBox(box);
    const MethodEntry* entry = record != nullptr ? record->cls->FindMethod(gensym("assist")) : nullptr;
    if (entry == nullptr)
        return {};
    char text[MAX_FILENAME_CHARS] = {0};
    as<AssistFn>(entry->fn)(box, nullptr, kind, index, text);
    text[sizeof(text) - 1] = '\0';
    return text;
}

void Host::DoubleClick(t_object* box)
{
    const BoxRecord* record = state->FindLiveBox(box);
    const MethodEntry* entry = record != nullptr ? record->cls->FindMethod(gensym("dblclick")) : nullptr;
    if (entry != nullptr)
        as<FreeFn>(entry->fn)(box);
}

Dictionary Host::GetValueOf(t_object* box)
{
    const BoxRecord* record = state->FindLiveBox(box);
    const MethodEntry* entry = record != nullptr ? record->cls->FindMethod(gensym("getvalueof")) : nullptr;
    if (entry == nullptr)
        throw std::invalid_argument("the object has no getvalueof");
    long count = 0;
    t_atom* atoms = nullptr;
    as<GetValueFn>(entry->fn)(box, &count, &atoms);
    Dictionary result;
    if (atoms != nullptr)
    {
        void* object = count > 0 ? atom_getobj(&atoms[0]) : nullptr;
        if (IsHostObject(object, ObjectKind::dictionary))
        {
            result = toDictionary(*static_cast<DictionaryObject*>(object));
            FreeHostObject(static_cast<t_object*>(object));
        }
        sysmem_freeptr(atoms);
    }
    return result;
}

void Host::SetValueOf(t_object* box, const Dictionary& dictionary)
{
    const BoxRecord* record = state->FindLiveBox(box);
    const MethodEntry* entry = record != nullptr ? record->cls->FindMethod(gensym("setvalueof")) : nullptr;
    if (entry == nullptr)
        throw std::invalid_argument("the object has no setvalueof");
    DictionaryObject* object = fromDictionary(dictionary);
    t_atom atom{};
    atom_setobj(&atom, object);
    as<SetValueFn>(entry->fn)(box, 1, &atom);
    FreeHostObject(&object->header);
}

// ---- records -----------------------------------------------------------------------------------

uint64_t Host::GetSequence() const
{
    std::lock_guard<std::mutex> lock(state->recordMutex);
    return state->sequence;
}

namespace
{
/** The records of a list kept in sequence order that came after the given sequence number. */
template <typename Record>
std::vector<Record> recordsAfter(const std::vector<Record>& records, uint64_t sequence)
{
    const auto first = std::upper_bound(records.begin(), records.end(), sequence,
                                        [](uint64_t s, const Record& record) { return s < record.sequence; });
    return std::vector<Record>(first, records.end());
}
} // namespace

std::vector<ConsoleLine> Host::GetConsole(uint64_t after) const
{
    std::lock_guard<std::mutex> lock(state->recordMutex);
    return recordsAfter(state->console, after);
}

void Host::ClearConsole()
{
    std::lock_guard<std::mutex> lock(state->recordMutex);
    state->console.clear();
}

std::vector<OutletMessage> Host::GetOutletMessages(t_object* box, uint64_t after) const
{
    const BoxRecord* record = state->FindLiveBox(box);
    if (record == nullptr)
        return {};
    std::lock_guard<std::mutex> lock(state->recordMutex);
    return recordsAfter(record->messages, after);
}

void Host::ClearOutletMessages()
{
    std::lock_guard<std::mutex> lock(state->recordMutex);
    for (t_object* box : state->liveBoxes)
        state->FindBox(box)->messages.clear();
}

std::vector<ParameterInfo> Host::GetParameterInfos() const
{
    std::lock_guard<std::mutex> lock(state->recordMutex);
    return state->parameterInfos;
}

std::vector<DialogRequest> Host::GetDialogRequests() const
{
    std::lock_guard<std::mutex> lock(state->recordMutex);
    return state->dialogRequests;
}

// ---- files ---------------------------------------------------------------------------------------

short Host::AddSearchPath(const std::string& folder)
{
    std::string clean = folder;
    while (clean.size() > 1 && clean.back() == '/')
        clean.pop_back();
    const short id = state->FolderId(clean);
    if (std::find(state->searchPath.begin(), state->searchPath.end(), id) == state->searchPath.end())
        state->searchPath.push_back(id);
    return id;
}

void Host::ScriptDialog(const std::string& path)
{
    std::lock_guard<std::mutex> lock(state->recordMutex);
    state->dialogAnswers.push_back(path);
}
} // namespace maxsim
