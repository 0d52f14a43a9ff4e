// The signal chain: compilation, the audio thread, sources, rooms and signal capture.

#include "MaxSimHost.h"
#include "MaxSimRoom.h"
#include "MaxSimState.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace maxsim
{
namespace
{
// The cast is unchecked: F must be the exact signature the object's function was written with, as
// the alias at each call site states, or the call itself is undefined behaviour.
template <typename F>
F as(method m)
{
    return reinterpret_cast<F>(m);
}

using Dsp64Fn = void (*)(t_object*, t_object*, short*, double, long, long);
using PerformFn = void (*)(t_object*, t_object*, double**, long, double**, long, long, long, void*);
using ChannelsFn = long (*)(t_object*, long);
using DspStateFn = void (*)(t_object*, long);

/** "dspstate" to every live box whose class has the method: 1 when the audio starts, 0 when it
    stops. */
void tellDspState(HostState& state, long on)
{
    // The loop walks a copy because a "dspstate" method may create or free boxes and so change
    // liveBoxes. FindLiveBox then looks each box up again, so one freed by an earlier call is
    // skipped.
    for (t_object* box : std::vector<t_object*>(state.liveBoxes))
        if (const BoxRecord* record = state.FindLiveBox(box))
            if (const MethodEntry* method = record->cls->FindMethod(gensym("dspstate")))
                as<DspStateFn>(method->fn)(box, on);
}

// Guards the setters below. Compiling copies a box's sources, cord flags and room links into its
// chain entry, so a later change would not reach the running chain, and the audio thread reads
// captureFrames without a lock.
void requireDspOff(const HostState& state)
{
    if (state.dspState.load() != 0)
        throw std::logic_error("turn DSP off first");
}

// Gives the record of a live box and throws std::invalid_argument for a pointer the host does not
// know as one, so callers need no null check.
BoxRecord& liveBox(HostState& state, t_object* box)
{
    BoxRecord* record = state.FindLiveBox(box);
    if (record == nullptr)
        throw std::invalid_argument("no such box");
    return *record;
}

/** Every signal outlet of the box counts as connected. */
void connectSignalOutlets(BoxRecord& record)
{
    const int count = static_cast<int>(record.outlets.size());
    // With three outlets, index 0 (leftmost) is outlets[2] and index 2 is outlets[0].
    // connectedOutlets holds the index from the left and counts message outlets too.
    for (int index = 0; index < count; ++index) // counted from the left: the last made first
        if (record.outlets[static_cast<size_t>(count - 1 - index)]->type != OutletType::message)
            record.connectedOutlets.insert(index);
}

/** The box's signal outlets from the left, with their channel counts. */
std::vector<long> outletChannels(HostState& state, BoxRecord& record, std::vector<bool>& connected)
{
    std::vector<long> channels;
    const int count = static_cast<int>(record.outlets.size());
    // The result and connected grow in step and leave out message outlets, so a position in them
    // is a signal outlet's rank, not its outlet index. The class is asked with the full index from
    // the left.
    const MethodEntry* query = record.cls->FindMethod(gensym("multichanneloutputs"));
    for (int index = 0; index < count; ++index)
    {
        const OutletObject* outlet = record.outlets[static_cast<size_t>(count - 1 - index)];
        if (outlet->type == OutletType::message)
            continue;
        long n = 1;
        // An outlet has one channel unless it is multichannel, the simulated version is at least
        // 0x800 and the class answers the query. An answer of 0 or less is raised to 1, so each
        // signal outlet has at least one channel.
        if (outlet->type == OutletType::multichannel && state.settings.maxVersion >= 0x800 && query != nullptr)
            n = std::max(1L, as<ChannelsFn>(query->fn)(record.object, index));
        channels.push_back(n);
        connected.push_back(record.connectedOutlets.count(index) != 0);
    }
    return channels;
}

// Builds everything the audio thread needs for one box, so that a block runs on buffers sized
// here. Inlets come before outlets, because outputs may share input memory, and both come before
// dsp64, which is handed the finished cord counts.
void compile(HostState& state, BoxRecord& record, ChainEntry& entry)
{
    const long frames = state.vectorSize;
    auto* px = reinterpret_cast<t_pxobject*>(record.object);
    const size_t inlets = static_cast<size_t>(std::max(0L, px->z_in));
    const bool mcInlets = (px->z_misc & Z_MC_INLETS) != 0;
    const bool inPlace = (px->z_misc & Z_NO_INPLACE) == 0;

    entry.box = record.object;
    entry.record = &record;
    entry.sources.assign(inlets, nullptr);
    entry.inletChannels.assign(inlets, 1);
    entry.inletBuffers.resize(inlets);
    entry.sourcePointers.resize(inlets);
    for (size_t i = 0; i < inlets; ++i)
    {
        if (i < record.sources.size() && record.sources[i] != nullptr)
        {
            entry.sources[i] = record.sources[i];
            entry.inletChannels[i] = std::max(1, record.sources[i]->GetNumChannels());
            entry.sources[i]->Prepare(state.sampleRate, frames);
        }
        // All channels of an inlet lie in one block, one after the other: 2 channels of 64 frames
        // make 128 samples, with the second starting at 64. The buffer must not be resized
        // afterwards, since sourcePointers, ins and perhaps outs point into it.
        entry.inletBuffers[i].assign(static_cast<size_t>(entry.inletChannels[i] * frames), 0.0);
        for (int c = 0; c < entry.inletChannels[i]; ++c)
            entry.sourcePointers[i].push_back(entry.inletBuffers[i].data() + c * frames);
        // Counts hold one 0 or 1 per inlet, then one per signal outlet, whatever their channel
        // numbers. Two inlets with only the first fed and one connected outlet give 1, 0, 1.
        entry.counts.push_back(entry.sources[i] != nullptr ? 1 : 0);
        // Without Z_MC_INLETS the perform routine gets only the first channel of each inlet,
        // though the source still renders all of its channels into the buffer.
        if (mcInlets)
            entry.ins.insert(entry.ins.end(), entry.sourcePointers[i].begin(), entry.sourcePointers[i].end());
        else
            entry.ins.push_back(entry.sourcePointers[i][0]);
    }

    std::vector<bool> connected;
    const std::vector<long> channels = outletChannels(state, record, connected);
    for (size_t o = 0; o < channels.size(); ++o)
    {
        entry.counts.push_back(connected[o] ? 1 : 0);
        entry.outputChannels += channels[o];
    }
    entry.outputBuffers.resize(static_cast<size_t>(entry.outputChannels));
    for (long k = 0; k < entry.outputChannels; ++k)
    {
        // With 2 inputs and 3 outputs, outputs 0 and 1 are the input buffers themselves and output
        // 2 gets its own. A perform routine that writes output 0 therefore overwrites input 0,
        // unless the object set Z_NO_INPLACE.
        if (inPlace && static_cast<size_t>(k) < entry.ins.size())
            entry.outs.push_back(entry.ins[static_cast<size_t>(k)]); // shared memory, as Max does
        else
        {
            entry.outputBuffers[static_cast<size_t>(k)].assign(static_cast<size_t>(frames), 0.0);
            entry.outs.push_back(entry.outputBuffers[static_cast<size_t>(k)].data());
        }
    }

    // Each start of DSP discards the earlier capture. Reserving the full length here lets the
    // audio thread append without allocating; a captureFrames of 0 records nothing.
    record.captured.assign(static_cast<size_t>(entry.outputChannels), {});
    for (auto& channel : record.captured)
        channel.reserve(static_cast<size_t>(record.captureFrames));

    // A room's microphone buffer starts as silence, because the room first fills it after the
    // first block has been performed. The entry only borrows the link; state.rooms owns it.
    for (auto& link : state.rooms)
        if (link->box == record.object)
        {
            link->room->Prepare(frames);
            link->microphone.assign(static_cast<size_t>(frames), 0.0);
            entry.roomLinks.push_back(link.get());
        }

    if (const MethodEntry* dsp64 = record.cls->FindMethod(gensym("dsp64")))
    {
        // The entry's perform routine can only be set during the dsp64 call, through this pointer
        // to the entry being compiled. It is cleared again on the exception path too.
        state.compiling = &entry;
        try
        {
            as<Dsp64Fn>(dsp64->fn)(record.object, &state.chainObject.header, entry.counts.data(), state.sampleRate,
                                   frames, 0);
        }
        catch (...)
        {
            // The method may have registered a perform routine before it threw; dropping it keeps
            // a half-prepared object from being run.
            entry.perform = nullptr;
            PostLine(ConsoleKind::error, record.cls->name, ThreadRole::main,
                     "exception in dsp64: " + CurrentExceptionText() + " (the object is not in the signal chain)");
        }
        state.compiling = nullptr;
    }
    // A box without a perform routine keeps its entry but stays inactive: blocks skip it, while
    // its output channel count can still be queried.
    entry.active.store(entry.perform != nullptr);
}
} // namespace

void HostState::RunOneBlock()
{
    const long frames = vectorSize;
    for (auto& e : chain)
    {
        ChainEntry& entry = *e;
        if (!entry.active.load(std::memory_order_relaxed))
            continue;
        // The relaxed test above merely saves work for boxes already out. The second test decides:
        // once performing names this entry, LeaveChain waits for it, so the box may be used only
        // if active is still true here.
        performing.store(&entry, std::memory_order_seq_cst);
        if (!entry.active.load(std::memory_order_seq_cst))
        {
            performing.store(nullptr, std::memory_order_seq_cst);
            continue;
        }
        // Every inlet is filled anew for each block, the unconnected ones with zeros, because an
        // in-place perform routine may have left its output in the same memory.
        for (size_t i = 0; i < entry.sources.size(); ++i)
        {
            if (entry.sources[i] != nullptr)
                entry.sources[i]->Render(entry.sourcePointers[i].data(), frames);
            else
                std::fill(entry.inletBuffers[i].begin(), entry.inletBuffers[i].end(), 0.0);
        }
        try
        {
            as<PerformFn>(entry.perform)(entry.box, &chainObject.header, entry.ins.data(),
                                         static_cast<long>(entry.ins.size()), entry.outs.data(),
                                         static_cast<long>(entry.outs.size()), frames, entry.flags, entry.userParam);
        }
        catch (...)
        {
            // The object is in an unknown state: it performs no more, the other boxes go on.
            const ClassRecord* cls = entry.record->cls; // lives as long as the host, unlike the box
            // Clearing performing releases a LeaveChain that waits, after which the box may be
            // freed. Nothing past that point may touch the box or its record, which is why the
            // class was fetched first.
            entry.active.store(false, std::memory_order_seq_cst);
            performing.store(nullptr, std::memory_order_seq_cst);
            PostLine(ConsoleKind::error, cls->name, ThreadRole::audio,
                     "exception in perform: " + CurrentExceptionText() + " (the object left the signal chain)");
            continue;
        }

        BoxRecord& record = *entry.record;
        // The capture never exceeds captureFrames, so the subtraction cannot wrap. With
        // captureFrames 100 and blocks of 64, the first block adds 64 samples, the second 36 and
        // later ones none.
        for (size_t c = 0; c < record.captured.size(); ++c)
        {
            std::vector<double>& capture = record.captured[c];
            const size_t room = static_cast<size_t>(record.captureFrames) - capture.size();
            const size_t n = std::min(room, static_cast<size_t>(frames));
            capture.insert(capture.end(), entry.outs[c], entry.outs[c] + n); // within the reserved capacity
        }
        // Runs after the perform routine, so the microphone signal computed from this block's
        // outputs is what the inlet can receive in the next one.
        for (RoomLink* link : entry.roomLinks)
            link->room->Process(entry.outs.data(), static_cast<int>(entry.outs.size()), link->microphone.data(), frames);
        performing.store(nullptr, std::memory_order_seq_cst);
    }
    // The block counts even when every entry was skipped, so a free run with a limit ends with an
    // empty chain too.
    blocksRun.fetch_add(1);
}

// On return the audio thread is out of the box's perform routine and will not enter it again. The
// entry stays in the chain, so the audio thread can keep iterating over it. Must not be called
// from that same perform routine, as it would wait for itself.
void HostState::LeaveChain(const t_object* box)
{
    for (auto& entry : chain)
    {
        if (entry->box != box)
            continue;
        // Pairs with RunOneBlock's publish-then-check: either the audio thread sees the entry
        // inactive, or we see it performing and wait for the perform routine to return.
        entry->active.store(false, std::memory_order_seq_cst);
        while (performing.load(std::memory_order_seq_cst) == entry.get())
            std::this_thread::yield();
    }
}

// Returns true when the next block may run, also after the time limit, and false when a stop was
// requested and the caller must leave its block loop.
bool HostState::WaitForWork()
{
    if (!settings.waitForWork || !IsAudioWorkReported())
        return true;
    workWaits.fetch_add(1);
    using Clock = std::chrono::steady_clock;
    const auto length = std::chrono::duration<double>(settings.workWaitLimit);
    const Clock::time_point limit = Clock::now() + std::chrono::duration_cast<Clock::duration>(length);
    // Short rests growing to 0.1 ms: the end of the work is seen soon after it comes, and a stop
    // (which notifies audioWake under the lock) at once.
    std::chrono::microseconds rest(10);
    std::unique_lock<std::mutex> lock(audioMutex);
    for (;;)
    {
        // stopFreeRunning counts only during a free run, so a StopFreeRunning call with none going
        // does not cut short the wait of a RunBlocks call.
        if (audioWake.wait_for(lock, rest,
                               [this]() { return audioExit || (freeRunning.load() && stopFreeRunning.load()); }))
            return false;
        // The objects' functions are asked without the mutex held, so a slow one does not keep
        // StopDsp or StopFreeRunning from making its request.
        lock.unlock();
        const bool reported = IsAudioWorkReported();
        lock.lock();
        if (!reported)
            return true;
        // Tested only after a rest and a fresh query, so work that has just ended is not counted
        // as a wait at the limit.
        if (Clock::now() >= limit)
        {
            workWaitsAtLimit.fetch_add(1);
            return true;
        }
        // The rests run 10, 20, 40, 80 and then 100 microseconds.
        rest = std::min(rest * 2, std::chrono::microseconds(100));
    }
}

// Sleeps until blocks are requested, a free run starts or the thread must exit. The mutex guards
// the requests and is released while blocks run, so other threads can post a stop meanwhile.
void HostState::AudioThreadBody()
{
    SetThreadRole(ThreadRole::audio);
    std::unique_lock<std::mutex> lock(audioMutex);
    for (;;)
    {
        audioWake.wait(lock, [this]() { return audioExit || blocksRequested > 0 || freeRunning.load(); });
        if (audioExit)
            break;
        if (freeRunning.load())
        {
            const int64_t limit = freeRunningLimit;
            lock.unlock();
            // The limit is compared with the total since DSP started, not with the blocks of this
            // run; a negative limit runs until stopped.
            while (!stopFreeRunning.load() && (limit < 0 || static_cast<int64_t>(blocksRun.load()) < limit))
            {
                RunOneBlock();
                if (!WaitForWork())
                    break;
            }
            lock.lock();
            // Cleared under the mutex before notifying, so StopFreeRunning cannot miss the change
            // between its test and its sleep.
            freeRunning.store(false);
            audioDone.notify_all();
            continue;
        }
        const long count = blocksRequested;
        lock.unlock();
        for (long i = 0; i < count; ++i)
        {
            RunOneBlock();
            if (!WaitForWork())
                break;
        }
        lock.lock();
        // The request stays non-zero until its blocks are done, since RunBlocks takes 0 as
        // completion. A stop that breaks the loop also arrives here, so that caller is released as
        // well.
        blocksRequested = 0;
        audioDone.notify_all();
    }
}

void Host::ConnectSource(t_object* box, int inlet, std::shared_ptr<SignalSource> source)
{
    requireDspOff(*state);
    BoxRecord& record = liveBox(*state, box);
    if (inlet < 0)
        throw std::invalid_argument("invalid inlet");
    // The list grows on demand and leaves null entries for the inlets between. Compiling ignores
    // entries beyond the object's signal inlets, and a null source disconnects its inlet.
    if (record.sources.size() <= static_cast<size_t>(inlet))
        record.sources.resize(static_cast<size_t>(inlet) + 1);
    record.sources[static_cast<size_t>(inlet)] = std::move(source);
}

void Host::ConnectRoom(t_object* box, std::shared_ptr<Room> room, int inlet)
{
    requireDspOff(*state);
    BoxRecord& record = liveBox(*state, box);
    if (room == nullptr)
        throw std::invalid_argument("no room");
    auto link = std::make_unique<RoomLink>();
    link->box = box;
    link->room = std::move(room);
    // The source keeps the link's raw address, which stays valid when state.rooms grows because
    // the link lives on the heap. Connecting comes first: an invalid inlet throws before the link
    // is stored.
    ConnectSource(box, inlet, std::make_shared<RoomSource>(link.get()));
    state->rooms.push_back(std::move(link));
    connectSignalOutlets(record);
}

void Host::SetOutletConnected(t_object* box, int outlet, bool connected)
{
    requireDspOff(*state);
    BoxRecord& record = liveBox(*state, box);
    if (connected)
        record.connectedOutlets.insert(outlet);
    else
        record.connectedOutlets.erase(outlet);
}

void Host::CaptureSignals(t_object* box, long frames)
{
    requireDspOff(*state);
    BoxRecord& record = liveBox(*state, box);
    // Takes effect at the next StartDsp, which reserves the memory; a negative length counts as 0.
    record.captureFrames = std::max(0L, frames);
    connectSignalOutlets(record);
}

std::vector<double> Host::GetCapturedSignal(t_object* box, int channel) const
{
    // A channel out of range gives an empty result, as does any channel before DSP first starts.
    // The capture outlives StopDsp and can be read afterwards.
    const BoxRecord& record = liveBox(*state, box);
    if (channel < 0 || static_cast<size_t>(channel) >= record.captured.size())
        return {};
    return record.captured[static_cast<size_t>(channel)];
}

std::vector<std::vector<double>> Host::TakeCapturedSignals(t_object* box)
{
    BoxRecord& record = liveBox(*state, box);
    // Copied rather than moved: moving would take the reserved memory along, and the audio thread
    // would then have to allocate. Clearing keeps the capacity.
    std::vector<std::vector<double>> taken = record.captured;
    for (std::vector<double>& channel : record.captured)
        channel.clear();
    return taken;
}

int Host::GetNumSignalOutputChannels(t_object* box) const
{
    BoxRecord& record = liveBox(*state, box);
    // A compiled entry comes first, because the object's answer to the query may have changed
    // since DSP started.
    for (const auto& entry : state->chain)
        if (entry->box == box)
            return static_cast<int>(entry->outputChannels);
    std::vector<bool> connected;
    long channels = 0;
    for (const long n : outletChannels(*state, record, connected))
        channels += n;
    return static_cast<int>(channels);
}

void Host::StartDsp(double sampleRate, long vectorSize)
{
    if (sampleRate <= 0.0 || vectorSize <= 0)
        throw std::invalid_argument("invalid sample rate or vector size");
    // Joins a running audio thread before the chain is rebuilt. It also sends "dspstate" 0 when no
    // audio was running, so objects see 0 before the 1 of each start.
    StopDsp();
    state->sampleRate = sampleRate;
    state->vectorSize = vectorSize;
    state->chain.clear();
    for (t_object* box : state->liveBoxes)
    {
        BoxRecord& record = *state->FindBox(box);
        if (!record.cls->dsp)
            continue;
        // Entries are allocated singly, so the addresses kept in compiling and performing stay
        // valid while the chain vector grows. Boxes run in the order of liveBoxes.
        auto entry = std::make_unique<ChainEntry>();
        compile(*state, record, *entry);
        state->chain.push_back(std::move(entry));
    }
    // No audio thread exists yet, so these fields are set without the mutex. The thread is started
    // last, after every object has handled "dspstate" 1, so no block can run before that.
    state->blocksRun.store(0);
    state->audioExit = false;
    state->blocksRequested = 0;
    state->freeRunning.store(false);
    state->dspState.store(1);
    tellDspState(*state, 1);
    state->audioThread = std::thread([s = state.get()]() { s->AudioThreadBody(); });
}

void Host::StopDsp()
{
    if (state->audioThread.joinable())
    {
        {
            // Changing the flags under the mutex keeps the audio thread from missing the wake-up.
            // stopFreeRunning is needed too, because the free-running loop does not test audioExit
            // between blocks.
            std::lock_guard<std::mutex> lock(state->audioMutex);
            state->audioExit = true;
            state->stopFreeRunning.store(true);
            state->audioWake.notify_all();
        }
        state->audioThread.join();
        state->stopFreeRunning.store(false);
        state->freeRunning.store(false);
    }
    state->dspState.store(0);
    // Sent after the join, so no perform routine runs while the objects handle it, and before the
    // chain is cleared, so they can still be found in it.
    tellDspState(*state, 0);
    state->chain.clear();
}

bool Host::IsInSignalChain(t_object* box) const
{
    for (const auto& entry : state->chain)
        if (entry->box == box)
            return entry->active.load();
    return false;
}

bool Host::IsDspOn() const
{
    return state->dspState.load() != 0;
}

void Host::RunBlocks(long count)
{
    if (!state->audioThread.joinable())
        throw std::logic_error("DSP is off");
    if (count <= 0)
        return;
    std::unique_lock<std::mutex> lock(state->audioMutex);
    if (state->freeRunning.load())
        throw std::logic_error("the audio thread is free-running");
    state->blocksRequested = count;
    state->audioWake.notify_all();
    // The mutex is released during the wait. It ends when the audio thread resets the request,
    // whether all blocks ran or StopDsp cut them short.
    state->audioDone.wait(lock, [this]() { return state->blocksRequested == 0; });
}

void Host::StartFreeRunning(int64_t maxBlocks)
{
    if (!state->audioThread.joinable())
        throw std::logic_error("DSP is off");
    std::lock_guard<std::mutex> lock(state->audioMutex);
    state->stopFreeRunning.store(false);
    // Turns a number of blocks into a total: after 10 blocks, a maxBlocks of 5 gives 15. A value
    // of 0 ends the run before its first block.
    state->freeRunningLimit = maxBlocks < 0 ? -1 : static_cast<int64_t>(state->blocksRun.load()) + maxBlocks;
    state->freeRunning.store(true);
    state->audioWake.notify_all();
}

void Host::StopFreeRunning()
{
    std::unique_lock<std::mutex> lock(state->audioMutex);
    // The flag is reset only after the audio thread has left its loop. If that thread has not yet
    // woken for the run, it finds the flag set and ends without running a block. Without a free
    // run the call returns at once.
    state->stopFreeRunning.store(true);
    state->audioWake.notify_all(); // ends a wait for work
    state->audioDone.wait(lock, [this]() { return !state->freeRunning.load(); });
    state->stopFreeRunning.store(false);
}

bool Host::IsFreeRunning() const
{
    return state->freeRunning.load();
}

uint64_t Host::GetBlocksRun() const
{
    return state->blocksRun.load();
}

uint64_t Host::GetWorkWaits() const
{
    return state->workWaits.load();
}

uint64_t Host::GetWorkWaitsAtLimit() const
{
    return state->workWaitsAtLimit.load();
}

std::vector<std::string> Host::DescribeRuns() const
{
    std::vector<std::string> lines;
    for (auto& description : maxsim::DescribeRuns())
    {
        std::string& text = description.second;
        std::replace(text.begin(), text.end(), '\n', ' ');
        std::replace(text.begin(), text.end(), '\r', ' ');
        // A context is any pointer: found among the boxes by address, never read through.
        const auto found = state->boxes.find(static_cast<t_object*>(description.first));
        // The record of a freed box can still be in the map, so live is tested as well; its text
        // then appears without the class name.
        const BoxRecord* record = found != state->boxes.end() && found->second->live ? found->second.get() : nullptr;
        lines.push_back(record != nullptr ? record->cls->name + ": " + text : text);
    }
    return lines;
}
} // namespace maxsim
