// maxsim.probe~: a signal object written for the host's tests only. Each message exercises some
// host calls and reports what it got through the dump outlet (the rightmost) or the console.
// Signal: out[c] = in + offset * (c + 1); "/impulse C" adds a unit impulse to output C and posts
// when the first input sample above 0.5 arrives. The box arguments "fault WHERE" (for new) or the
// message "/fault WHERE" make new, dsp64, perform, free or anything throw, or with "crash-new" and
// "crash-perform" abort the process. "/slow MICROSECONDS" makes each perform take that long.
// "/work MILLISECONDS" makes the next perform hand over work that the probe reports to the host's
// wait for work (maxsim_audio_addwork) for that wall time (a negative time: until "/work 0");
// "/workblocks" reports how many blocks ran while such work was reported; both go into the
// description of its run that the host's reports ask for (maxsim_run_adddescription).

#include "MaxSdk.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace
{
struct Probe
{
    t_pxobject header;
    t_atom_long channels; // "channels": custom setter, clip 1..16, default 2
    t_symbol* label;      // "label": opaque to the user
    t_atom_long mc;       // "mc" (Max 8 only): one multichannel outlet
    t_atom_long inplace;  // "inplace": 1 lets inputs and outputs share memory
    double offset;        // "offset": set at once on any thread
    bool created;
    void* dump;
    std::atomic<int> impulseChannel;
    std::atomic<bool> waitingForImpulse;
    int64_t impulseSample;
    int64_t samplesDone;
    double* gains;          // per output; made by new, used by perform, released by free
    std::atomic<int> fault; // read by perform
    std::atomic<long> slow; // microseconds that perform holds its gains before using them
    std::atomic<bool> workArmed;          // the next perform starts the work
    std::atomic<int64_t> workLength;      // nanoseconds; negative: without end
    std::atomic<int64_t> workUntil;       // steady-clock nanoseconds
    std::atomic<long> blocksDuringWork;   // performs that began while the work was reported
};

int64_t nowNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

long probeWorking(void* context)
{
    return nowNanoseconds() < static_cast<Probe*>(context)->workUntil.load() ? 1 : 0;
}

/** For the host's reports: whether the probe reports work, and the blocks run meanwhile. */
void probeDescribe(void* context, char* text, long size)
{
    const auto* x = static_cast<Probe*>(context);
    std::snprintf(text, static_cast<size_t>(size), "work %s, %ld blocks during work",
                  probeWorking(context) != 0 ? "under way" : "none", x->blocksDuringWork.load());
}

enum Fault
{
    noFault,
    faultInNew,
    faultInDsp64,
    faultInPerform,
    faultInFree,
    faultInAnything,
    crashInNew,
    crashInPerform
};

const char* const kFaultNames[] = {"none", "new", "dsp64", "perform", "free", "anything", "crash-new", "crash-perform"};

/** Throws for the fault of that place, or aborts the process for a crash. */
void failIf(Probe* x, Fault where)
{
    const int fault = x->fault.load();
    if (fault == where && (where == crashInNew || where == crashInPerform))
        std::abort();
    if (fault == where)
        throw std::runtime_error(std::string("probe fault in ") + kFaultNames[where]);
}

t_class* probeClass = nullptr;

t_symbol* sym(const char* text)
{
    return gensym(text);
}

void outputSymbols(Probe* x, const char* selector, const std::vector<std::string>& words)
{
    std::vector<t_atom> atoms(words.size());
    for (size_t i = 0; i < words.size(); ++i)
        atom_setsym(&atoms[i], gensym(words[i].c_str()));
    outlet_anything(x->dump, gensym(selector), static_cast<short>(atoms.size()), atoms.data());
}

void outputLong(Probe* x, const char* selector, t_atom_long value)
{
    t_atom atom;
    atom_setlong(&atom, value);
    outlet_anything(x->dump, gensym(selector), 1, &atom);
}

t_max_err channelsSetter(Probe* x, t_object* attribute, long argc, t_atom* argv)
{
    (void)attribute;
    if (argc < 1)
        return MAX_ERR_GENERIC;
    const t_atom_long value = atom_getlong(argv);
    if (x->created && value != x->channels)
    {
        object_error(&x->header.z_ob, "channels cannot change");
        return MAX_ERR_NONE;
    }
    x->channels = value;
    object_post(&x->header.z_ob, "channels set to %lld", static_cast<long long>(value));
    return MAX_ERR_NONE;
}

void setFault(Probe* x, long argc, t_atom* argv)
{
    const t_symbol* name = argc > 0 ? atom_getsym(argv) : gensym("");
    for (int f = noFault; f <= crashInPerform; ++f)
        if (name == gensym(kFaultNames[f]))
            x->fault.store(f);
}

void probeFault(Probe* x, t_symbol* s, long argc, t_atom* argv)
{
    (void)s;
    setFault(x, argc, argv);
}

void* probeNew(t_symbol* s, long argc, t_atom* argv)
{
    (void)s;
    auto* x = static_cast<Probe*>(object_alloc(probeClass));
    if (x == nullptr)
    {
        object_error(nullptr, "couldnt allocate memory");
        return nullptr;
    }
    new (&x->impulseChannel) std::atomic<int>(-1);
    new (&x->waitingForImpulse) std::atomic<bool>(false);
    new (&x->fault) std::atomic<int>(noFault);
    new (&x->slow) std::atomic<long>(0);
    new (&x->workArmed) std::atomic<bool>(false);
    new (&x->workLength) std::atomic<int64_t>(0);
    new (&x->workUntil) std::atomic<int64_t>(0);
    new (&x->blocksDuringWork) std::atomic<long>(0);
    if (argc >= 2 && atom_getsym(argv) == sym("fault"))
        setFault(x, argc - 1, argv + 1);
    failIf(x, faultInNew);
    failIf(x, crashInNew);
    t_dictionary* d = object_dictionaryarg(argc, argv);
    if (d == nullptr)
    {
        object_error(&x->header.z_ob, "no dictionary");
        return nullptr;
    }
    t_atom channels;
    if (dictionary_hasentry(d, sym("channels")) != 1 || dictionary_getatom(d, sym("channels"), &channels) != MAX_ERR_NONE)
    {
        object_error(&x->header.z_ob, "no channels");
        return nullptr;
    }
    object_attr_setvalueof(x, sym("channels"), 1, &channels);
    attr_dictionary_check(x, d);
    attr_dictionary_process(x, d);
    x->created = true;
    x->gains = new double[16]();

    x->dump = outlet_new(x, nullptr);
    object_obex_store(x, sym("dumpout"), static_cast<t_object*>(x->dump));
    z_dsp_setup(&x->header, 1);
    if (x->mc != 0)
        outlet_new(x, "multichannelsignal");
    else
        for (t_atom_long i = 0; i < x->channels; ++i)
            outlet_new(x, "signal");
    if (x->inplace == 0)
        x->header.z_misc |= Z_NO_INPLACE;
    if (x->mc != 0)
        x->header.z_misc |= Z_MC_INLETS;
    object_post(&x->header.z_ob, "created with %lld channels, label \"%s\"", static_cast<long long>(x->channels),
                x->label != nullptr ? x->label->s_name : "");
    maxsim_audio_addwork(&probeWorking, x);
    maxsim_run_adddescription(&probeDescribe, x);
    return x;
}

void probeFree(Probe* x)
{
    maxsim_audio_removework(&probeWorking, x);
    maxsim_run_removedescription(&probeDescribe, x);
    z_dsp_free(&x->header);
    // Only safe because z_dsp_free returns once no perform routine of this object runs.
    delete[] x->gains;
    x->gains = nullptr;
    object_post(&x->header.z_ob, "freed");
    failIf(x, faultInFree);
}

void probePerform(Probe* x, t_object* dsp64, double** ins, long numins, double** outs, long numouts, long frames,
                  long flags, void* userParam)
{
    (void)dsp64;
    (void)flags;
    (void)userParam;
    failIf(x, faultInPerform);
    failIf(x, crashInPerform);
    const int64_t now = nowNanoseconds();
    if (now < x->workUntil.load())
        x->blocksDuringWork.fetch_add(1);
    if (x->workArmed.exchange(false))
    {
        const int64_t length = x->workLength.load();
        x->workUntil.store(length < 0 ? INT64_MAX : now + length);
    }
    double* gains = x->gains;
    for (long c = 0; c < numouts && c < 16; ++c)
        gains[c] = x->offset * static_cast<double>(c + 1);
    if (const long slow = x->slow.load())
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(slow);
        while (std::chrono::steady_clock::now() < until)
        {
        }
    }
    const double* in = numins > 0 ? ins[0] : nullptr;
    if (x->waitingForImpulse.load() && in != nullptr)
        for (long i = 0; i < frames; ++i)
            if (in[i] > 0.5)
            {
                x->waitingForImpulse.store(false);
                object_post(&x->header.z_ob, "impulse arrived after %lld samples",
                            static_cast<long long>(x->samplesDone + i - x->impulseSample));
                break;
            }
    // Each output reads the input again: with shared memory the first output changes it.
    for (long c = 0; c < numouts; ++c)
        for (long i = 0; i < frames; ++i)
            outs[c][i] = (in != nullptr ? in[i] : 0.0) + gains[c < 16 ? c : 15];
    const int channel = x->impulseChannel.exchange(-1);
    if (channel >= 0 && channel < numouts)
    {
        outs[channel][0] += 1.0;
        x->impulseSample = x->samplesDone;
        x->waitingForImpulse.store(true);
    }
    x->samplesDone += frames;
}

void probeDsp64(Probe* x, t_object* dsp64, short* count, double samplerate, long maxvectorsize, long flags)
{
    (void)flags;
    failIf(x, faultInDsp64);
    const auto received = reinterpret_cast<intptr_t>(object_method(dsp64, sym("getnuminputchannels"), x, 0));
    std::string counts;
    const long cords = 1 + (x->mc != 0 ? 1 : x->channels);
    for (long i = 0; i < cords; ++i)
        counts += (i > 0 ? " " : "") + std::to_string(count[i]);
    object_post(&x->header.z_ob, "dsp64 %g %ld inputs %ld counts %s", samplerate, maxvectorsize,
                static_cast<long>(received), counts.c_str());
    x->samplesDone = 0;
    object_method(dsp64, sym("dsp_add64"), x, reinterpret_cast<method>(&probePerform), 0, nullptr);
    outputLong(x, "/dsp/latency", 0); // as the objects of this project report their latency
}

long probeMultichannelOutputs(Probe* x, long index)
{
    object_post(&x->header.z_ob, "multichanneloutputs %ld", index);
    return x->mc != 0 && index == 0 ? static_cast<long>(x->channels) : (x->mc != 0 ? 0 : 1);
}

void probeAssist(Probe* x, void* box, long kind, long index, char* text)
{
    (void)x;
    (void)box;
    std::snprintf(text, 512, "%s %ld", kind == 1 ? "inlet" : "outlet", index);
}

void probeDblclick(Probe* x)
{
    object_post(&x->header.z_ob, "double-clicked");
}

t_max_err probeNotify(Probe* x, t_symbol* s, t_symbol* message, void* sender, void* data)
{
    (void)s;
    if (message != sym("attr_modified"))
        return MAX_ERR_NONE;
    auto* name = static_cast<t_symbol*>(object_method(data, sym("getname")));
    object_post(&x->header.z_ob, "notify %s from %s", name != nullptr ? name->s_name : "?",
                sender == x ? "self" : "other");
    if (sender == x && name == sym("parameter_enable") && object_attr_getlong(x, sym("parameter_enable")) == 1)
    {
        t_atom atom;
        atom_setlong(&atom, 1);
        object_parameter_setinfo(&x->header.z_ob, 38, 1, &atom);
    }
    return MAX_ERR_NONE;
}

t_max_err probeGetvalueof(Probe* x, long* count, t_atom** atoms)
{
    char allocated = 0;
    if (atom_alloc(count, atoms, &allocated) != MAX_ERR_NONE)
        return MAX_ERR_OUT_OF_MEM;
    t_dictionary* d = dictionary_new();
    t_atom a;
    atom_setlong(&a, x->channels);
    dictionary_appendatom(d, sym("/channels"), &a);
    t_atomarray* pair = atomarray_new(0, nullptr);
    atom_setfloat(&a, 2.5);
    atomarray_appendatom(pair, &a);
    atom_setsym(&a, sym("word"));
    atomarray_appendatom(pair, &a);
    dictionary_appendatomarray(d, sym("/pair"), reinterpret_cast<t_object*>(pair));
    dictionary_appendatomarray(d, sym("/empty"), reinterpret_cast<t_object*>(atomarray_new(0, nullptr)));
    atom_setobj(*atoms, d);
    return MAX_ERR_NONE;
}

t_max_err probeSetvalueof(Probe* x, long count, t_atom* atoms)
{
    auto* d = static_cast<t_dictionary*>(count > 0 ? atom_getobj(atoms) : nullptr);
    if (d == nullptr)
        return MAX_ERR_GENERIC;
    long keyCount = 0;
    t_symbol** keys = nullptr;
    if (dictionary_getkeys_ordered(d, &keyCount, &keys) != MAX_ERR_NONE)
        return MAX_ERR_GENERIC;
    for (long i = 0; i < keyCount; ++i)
    {
        if (dictionary_entryisatomarray(d, keys[i]) != 0)
        {
            long n = 0;
            t_atom* copied = nullptr;
            if (dictionary_copyatoms(d, keys[i], &n, &copied) == MAX_ERR_NONE)
            {
                outlet_anything(x->dump, keys[i], static_cast<short>(n), copied);
                sysmem_freeptr(copied);
            }
        }
        else
        {
            t_atom a;
            if (dictionary_getatom(d, keys[i], &a) == MAX_ERR_NONE)
                outlet_anything(x->dump, keys[i], 1, &a);
        }
    }
    dictionary_freekeys(d, keyCount, keys);
    return MAX_ERR_NONE;
}

void deferred(Probe* x, t_symbol* s, long argc, t_atom* argv)
{
    outlet_anything(x->dump, gensym((std::string(s->s_name) + "/ran").c_str()), static_cast<short>(argc), argv);
}

void probeDefer(Probe* x, t_symbol* s, long argc, t_atom* argv)
{
    defer_low(x, reinterpret_cast<method>(&deferred), s, static_cast<short>(argc), argv);
    for (long i = 0; i < argc; ++i) // the queue must hold its own copy
        atom_setsym(&argv[i], sym("changed"));
}

void probeFind(Probe* x, t_symbol* s, long argc, t_atom* argv)
{
    (void)s;
    char name[MAX_FILENAME_CHARS];
    strncpy_zero(name, argc > 0 ? atom_getsym(argv)->s_name : "", MAX_FILENAME_CHARS);
    short path = 0;
    t_fourcc type = 0;
    if (locatefile_extended(name, &path, &type, nullptr, 0) != 0)
    {
        outputSymbols(x, "/notfound", {name});
        return;
    }
    char full[MAX_PATH_CHARS];
    if (path_topathname(path, name, full) != 0)
    {
        outputSymbols(x, "/nopath", {name});
        return;
    }
    char typeText[16];
    std::snprintf(typeText, sizeof(typeText), "%08x", type);
    outputSymbols(x, "/found", {full, typeText});
}

void probeOpen(Probe* x)
{
    char name[MAX_FILENAME_CHARS] = "";
    short path = 0;
    t_fourcc type = 0;
    t_fourcc types[1] = {0x54455854}; // 'TEXT'
    char full[MAX_PATH_CHARS];
    if (open_dialog(name, &path, &type, types, 1) != 0 || path_topathname(path, name, full) != 0)
    {
        outputSymbols(x, "/cancelled", {});
        return;
    }
    outputSymbols(x, "/opened", {full});
}

void probeSave(Probe* x, t_symbol* s, long argc, t_atom* argv)
{
    (void)s;
    char name[MAX_FILENAME_CHARS];
    strncpy_zero(name, argc > 0 ? atom_getsym(argv)->s_name : "file.txt", MAX_FILENAME_CHARS);
    short path = 0;
    t_fourcc type = 0;
    t_fourcc types[1] = {0x54455854};
    char full[MAX_PATH_CHARS];
    if (saveasdialog_extended(name, &path, &type, types, 1) != 0 || path_topotentialname(path, name, full, 0) != 0)
    {
        outputSymbols(x, "/cancelled", {});
        return;
    }
    outputSymbols(x, "/saved", {full});
}

void probePost(Probe* x, t_symbol* s, long argc, t_atom* argv)
{
    (void)s;
    const char* text = argc > 0 ? atom_getsym(argv)->s_name : "";
    object_post(&x->header.z_ob, "%s ", text);
    object_warn(&x->header.z_ob, "warn %d", 7);
    object_error(&x->header.z_ob, "error %.2f", 0.5);
    object_bug(&x->header.z_ob, "bug %s", "!");
    object_post(nullptr, "no object");
}

void probeAttrnames(Probe* x)
{
    long count = 0;
    t_symbol** names = nullptr;
    if (object_attr_getnames(x, &count, &names) != MAX_ERR_NONE)
        return;
    symbolarray_sort(count, names);
    std::vector<std::string> words;
    for (long i = 0; i < count; ++i)
        words.push_back(names[i]->s_name);
    sysmem_freeptr(names);
    outputSymbols(x, "/attrnames", words);
}

void probePacket(Probe* x)
{
    // A bundle of "/a" with the int 1 and "/b" with the string "x".
    const unsigned char message1[] = {'/', 'a', 0, 0, ',', 'i', 0, 0, 0, 0, 0, 1};
    const unsigned char message2[] = {'/', 'b', 0, 0, ',', 's', 0, 0, 'x', 0, 0, 0};
    std::vector<unsigned char> bytes = {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 1};
    for (const auto* m : {message1, message2})
    {
        bytes.insert(bytes.end(), {0, 0, 0, 12});
        bytes.insert(bytes.end(), m, m + 12);
    }
    t_atom atoms[2];
    atom_setlong(&atoms[0], static_cast<t_atom_long>(bytes.size()));
    atom_setlong(&atoms[1], static_cast<t_atom_long>(reinterpret_cast<uintptr_t>(bytes.data())));
    outlet_anything(x->dump, sym("FullPacket"), 2, atoms);
    std::fill(bytes.begin(), bytes.end(), 0); // the receiver had to copy it during the call
}

void probeFullPacket(Probe* x, t_symbol* s, long argc, t_atom* argv)
{
    (void)s;
    if (argc != 2 || atom_getlong(&argv[0]) < 0)
        return;
    // The sender keeps the bytes alive during this call only: copy them, then send the copy.
    const auto* bytes = reinterpret_cast<const unsigned char*>(static_cast<uintptr_t>(atom_getlong(&argv[1])));
    std::vector<unsigned char> copy(bytes, bytes + atom_getlong(&argv[0]));
    t_atom atoms[2];
    atom_setlong(&atoms[0], static_cast<t_atom_long>(copy.size()));
    atom_setlong(&atoms[1], static_cast<t_atom_long>(reinterpret_cast<uintptr_t>(copy.data())));
    outlet_anything(x->dump, sym("FullPacket"), 2, atoms);
}

void probeWorker(Probe* x)
{
    std::thread worker([x]() {
        object_post(&x->header.z_ob, "from a worker");
        outputLong(x, "/worker", 1);
        t_atom value;
        atom_setlong(&value, 5);
        object_attr_setvalueof(x, sym("inplace"), 1, &value); // deferred: set on the main thread later
        atom_setfloat(&value, 0.25);
        object_attr_setvalueof(x, sym("offset"), 1, &value); // no deferral flag: set at once
    });
    worker.join();
    outputLong(x, "/inplace", x->inplace);
}

void probeGetlong(Probe* x, t_symbol* s, long argc, t_atom* argv)
{
    (void)s;
    t_symbol* name = argc > 0 ? atom_getsym(argv) : sym("");
    outputLong(x, (std::string("/long/") + name->s_name).c_str(), object_attr_getlong(x, name));
}

void probeReplay(Probe* x, t_symbol* s, long argc, t_atom* argv)
{
    (void)s;
    if (argc < 1)
        return;
    t_atom result;
    const t_max_err error = object_method_typed(x, atom_getsym(argv), argc - 1, argv + 1, &result);
    outputLong(x, "/replay/result", error);
}

void probeProcess(Probe* x)
{
    // The process's command name as ps reports it (what a host check through "ps -p" sees).
    int out[2];
    if (pipe(out) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string pid = std::to_string(getpid());
    char* args[] = {const_cast<char*>("ps"), const_cast<char*>("-p"), const_cast<char*>(pid.c_str()),
                    const_cast<char*>("-o"), const_cast<char*>("comm="), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "ps", &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[256];
    ssize_t n = 0;
    while (spawned == 0 && (n = read(out[0], buffer, sizeof(buffer))) > 0)
        text.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    if (spawned == 0)
        waitpid(child, nullptr, 0);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    object_post(&x->header.z_ob, "process %s", text.c_str());
}

void probeVersion(Probe* x)
{
    object_post(&x->header.z_ob, "maxversion %x", static_cast<unsigned>(maxversion()));
}

void probeInspect(Probe* x)
{
    t_object* attribute = class_attr_get(probeClass, sym("channels"));
    auto* type = static_cast<t_symbol*>(object_method(attribute, sym("gettype")));
    auto* name = static_cast<t_symbol*>(object_method(attribute, sym("getname")));
    t_object* found = nullptr;
    const t_max_err error = object_obex_lookup(x, sym("missing"), &found);
    t_object* dump = nullptr;
    object_obex_lookup(x, sym("dumpout"), &dump);
    outputSymbols(x, "/inspect",
                  {object_classname(x)->s_name, name->s_name, type->s_name, std::to_string(error),
                   dump == x->dump ? "dumpout" : "nodump", sys_getdspstate() != 0 ? "on" : "off",
                   std::to_string(static_cast<int>(sys_getsr())), std::to_string(sys_getblksize())});
    object_method(x, sym("/ping")); // a method of its own through object_method
}

void probeSlow(Probe* x, t_symbol* s, long argc, t_atom* argv)
{
    (void)s;
    x->slow.store(argc > 0 ? static_cast<long>(atom_getlong(argv)) : 0);
}

void probeImpulse(Probe* x, t_symbol* s, long argc, t_atom* argv)
{
    (void)s;
    x->impulseChannel.store(argc > 0 ? static_cast<int>(atom_getlong(argv)) : 0);
}

void probeWork(Probe* x, t_symbol* s, long argc, t_atom* argv)
{
    (void)s;
    const double milliseconds = argc > 0 ? atom_getfloat(argv) : 0.0;
    x->workLength.store(milliseconds < 0.0 ? -1 : static_cast<int64_t>(milliseconds * 1e6));
    x->workUntil.store(0);
    x->workArmed.store(milliseconds != 0.0);
}

void probeWorkBlocks(Probe* x)
{
    outputLong(x, "/workblocks", x->blocksDuringWork.load());
}

void probePing(Probe* x)
{
    outputSymbols(x, "/pong", {});
}

void probeAnything(Probe* x, t_symbol* s, long argc, t_atom* argv)
{
    failIf(x, faultInAnything);
    std::vector<t_atom> atoms(static_cast<size_t>(argc) + 1);
    atom_setsym(&atoms[0], s);
    for (long i = 0; i < argc; ++i)
        atoms[static_cast<size_t>(i) + 1] = argv[i];
    outlet_anything(x->dump, sym("anything"), static_cast<short>(atoms.size()), atoms.data());
}

void addMethod(t_class* c, method m, const char* name, int type)
{
    if (class_addmethod(c, m, name, type, 0) != MAX_ERR_NONE)
        object_post(nullptr, "error when adding method %s", name);
}

template <typename F>
method fn(F f)
{
    return reinterpret_cast<method>(f);
}

t_object* longAttribute(t_class* c, const char* name, long offset, long flags)
{
    t_object* attribute = attr_offset_new(name, sym("long"), flags, nullptr, nullptr, offset);
    class_addattr(c, attribute);
    return attribute;
}
} // namespace

int main()
{
    common_symbols_init();
    t_class* c = class_new("maxsim.probe~", fn(&probeNew), fn(&probeFree), static_cast<long>(sizeof(Probe)), nullptr,
                           A_GIMME, 0);
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;

    addMethod(c, fn(&probeAnything), "anything", A_GIMME);
    addMethod(c, fn(&probeDsp64), "dsp64", A_CANT);
    addMethod(c, fn(&probeMultichannelOutputs), "multichanneloutputs", A_NOTHING);
    addMethod(c, fn(&probeAssist), "assist", A_CANT);
    addMethod(c, fn(&probeDblclick), "dblclick", A_CANT);
    addMethod(c, fn(&probeNotify), "notify", A_CANT);
    addMethod(c, fn(&probeGetvalueof), "getvalueof", A_CANT);
    addMethod(c, fn(&probeSetvalueof), "setvalueof", A_CANT);
    addMethod(c, fn(&probePing), "/ping", A_NOTHING);
    addMethod(c, fn(&probeDefer), "/defer", A_GIMME);
    addMethod(c, fn(&probeFind), "/find", A_GIMME);
    addMethod(c, fn(&probeOpen), "/open", A_NOTHING);
    addMethod(c, fn(&probeSave), "/save", A_GIMME);
    addMethod(c, fn(&probePost), "/post", A_GIMME);
    addMethod(c, fn(&probeAttrnames), "/attrnames", A_NOTHING);
    addMethod(c, fn(&probePacket), "/packet", A_NOTHING);
    addMethod(c, fn(&probeWorker), "/worker", A_NOTHING);
    addMethod(c, fn(&probeGetlong), "/getlong", A_GIMME);
    addMethod(c, fn(&probeReplay), "/replay", A_GIMME);
    addMethod(c, fn(&probeProcess), "/process", A_NOTHING);
    addMethod(c, fn(&probeVersion), "/version", A_NOTHING);
    addMethod(c, fn(&probeInspect), "/inspect", A_NOTHING);
    addMethod(c, fn(&probeImpulse), "/impulse", A_GIMME);
    addMethod(c, fn(&probeFault), "/fault", A_GIMME);
    addMethod(c, fn(&probeFullPacket), "FullPacket", A_GIMME);
    addMethod(c, fn(&probeSlow), "/slow", A_GIMME);
    addMethod(c, fn(&probeWork), "/work", A_GIMME);
    addMethod(c, fn(&probeWorkBlocks), "/workblocks", A_NOTHING);

    t_object* channels = longAttribute(c, "channels", offsetof(Probe, channels), ATTR_SET_DEFER_LOW);
    object_method(channels, sym("setmethod"), sym("set"), fn(&channelsSetter));
    attr_addfilter_clip(channels, 1.0, 16.0, 1, 1);
    class_attr_addattr_parse(c, "channels", "default", sym("long"), ATTR_SET_DEFER_LOW, "2");

    class_addattr(c, attr_offset_new("label", sym("symbol"), ATTR_SET_DEFER_LOW | ATTR_SET_OPAQUE_USER, nullptr,
                                     nullptr, offsetof(Probe, label)));
    class_attr_addattr_parse(c, "label", "default", sym("symbol"), ATTR_SET_DEFER_LOW, "");

    longAttribute(c, "inplace", offsetof(Probe, inplace), ATTR_SET_DEFER_LOW);
    class_attr_addattr_parse(c, "inplace", "default", sym("long"), ATTR_SET_DEFER_LOW, "0");

    class_addattr(c, attr_offset_new("offset", sym("float64"), 0, nullptr, nullptr, offsetof(Probe, offset)));
    class_attr_addattr_parse(c, "offset", "default", sym("float64"), 0, "1.");

    if (maxversion() >= 0x800)
    {
        t_object* mc = longAttribute(c, "mc", offsetof(Probe, mc), ATTR_SET_DEFER_LOW | ATTR_SET_OPAQUE_USER);
        attr_addfilter_clip(mc, 0.0, 1.0, 1, 1);
        class_attr_addattr_parse(c, "mc", "style", sym("symbol"), ATTR_SET_DEFER_LOW, "onoff");
        class_attr_addattr_parse(c, "mc", "default", static_cast<t_symbol*>(object_method(mc, sym("gettype"))),
                                 ATTR_SET_DEFER_LOW, "0");
    }

    class_dspinit(c);
    class_parameter_init(c);
    if (class_register(sym("box"), c) != MAX_ERR_NONE)
        object_post(nullptr, "error in when registering class");
    probeClass = c;
    return 0;
}
