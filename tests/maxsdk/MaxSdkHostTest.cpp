#include "MaxSdkProbeFixture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <thread>

using maxsim::Atom;
using maxsim::ConsoleKind;
using maxsim::Host;
using maxsim::ThreadRole;

namespace
{
const char* const kProbe = "maxsim.probe~";

class MaxSdkHost : public MaxSdkProbeFixture
{
protected:
    /** Outlet messages as "outlet: text", in order. */
    std::vector<std::string> outlets(t_object* box) const
    {
        std::vector<std::string> texts;
        for (const maxsim::OutletMessage& m : host->GetOutletMessages(box))
            texts.push_back(std::to_string(m.outlet) + ": " + m.ToText());
        return texts;
    }

    std::string lastOutlet(t_object* box) const
    {
        const auto texts = outlets(box);
        return texts.empty() ? std::string() : texts.back();
    }

    std::vector<std::string> console(ConsoleKind kind = ConsoleKind::post) const
    {
        std::vector<std::string> texts;
        for (const maxsim::ConsoleLine& line : host->GetConsole())
            if (line.kind == kind)
                texts.push_back(line.text);
        return texts;
    }

    bool posted(const std::string& text) const { return findLine(text) != nullptr; }
};

bool contains(const std::vector<std::string>& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}
} // namespace

// ---- classes, attributes and boxes -------------------------------------------------------------

TEST_F(MaxSdkHost, RegistersMethodsAndAttributesWithTheirAttributes)
{
    const auto methods = host->GetMethodNames(kProbe);
    ASSERT_GE(methods.size(), 3u);
    EXPECT_EQ(methods[0], "anything");
    EXPECT_EQ(methods[1], "dsp64");
    EXPECT_TRUE(contains(methods, "/ping"));

    EXPECT_EQ(host->GetAttributeNames(kProbe),
              (std::vector<std::string>{"channels", "label", "inplace", "offset", "mc", "parameter_enable"}));
    EXPECT_EQ(host->GetAttributeAttribute(kProbe, "channels", "default"), "2");
    EXPECT_EQ(host->GetAttributeAttribute(kProbe, "mc", "style"), "onoff");
    EXPECT_EQ(host->GetAttributeAttribute(kProbe, "mc", "default"), "0");
    EXPECT_EQ(host->GetAttributeFlags(kProbe, "label"), ATTR_SET_DEFER_LOW | ATTR_SET_OPAQUE_USER);
    EXPECT_EQ(host->GetAttributeFlags(kProbe, "offset"), 0);
}

TEST_F(MaxSdkHost, BoxTextOverridesTheDefaultsInThePatcherDictionary)
{
    struct Case
    {
        std::string arguments;
        std::string created;
        int outlets;
    };
    const Case cases[] = {
        {"", "created with 2 channels, label \"\"", 3},
        {"@channels 4 @label \"two words\"", "created with 4 channels, label \"two words\"", 5},
        {"@channels 40", "created with 16 channels, label \"\"", 17}, // clip filter
        {"@channels 0", "created with 1 channels, label \"\"", 2},
        {"@mc 1 @channels 3", "created with 3 channels, label \"\"", 2},
    };
    for (const Case& c : cases)
    {
        host->ClearConsole();
        t_object* box = create(c.arguments);
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(posted(c.created)) << c.arguments;
        EXPECT_EQ(host->GetNumOutlets(box), c.outlets) << c.arguments;
        EXPECT_EQ(host->GetNumSignalInlets(box), 1);
        // The dump outlet was made first, so it is the rightmost; later outlets went to its left.
        EXPECT_EQ(host->GetOutletType(box, c.outlets - 1), "");
        EXPECT_EQ(host->GetOutletType(box, 0), c.arguments.find("@mc 1") != std::string::npos ? "multichannelsignal" : "signal");
        host->FreeBox(box);
        EXPECT_TRUE(posted("freed"));
    }
}

TEST(MaxSdkHostFaults, CreationFailuresReachTheObject)
{
    Host host;
    host.LoadModule(MAXSDK_PROBE_MODULE);

    host.GetFaults().objectAllocFailures = 1;
    EXPECT_EQ(host.CreateBox(kProbe), nullptr);
    ASSERT_FALSE(host.GetConsole().empty());
    EXPECT_EQ(host.GetConsole().back().text, "couldnt allocate memory");
    EXPECT_EQ(host.GetConsole().back().className, "");
    EXPECT_EQ(host.GetConsole().back().kind, ConsoleKind::error);

    host.GetFaults().noPatcherDictionary = true;
    EXPECT_EQ(host.CreateBox(kProbe), nullptr);
    EXPECT_EQ(host.GetConsole().back().text, "no dictionary");
    EXPECT_EQ(host.GetConsole().back().className, kProbe);
    host.GetFaults().noPatcherDictionary = false;

    EXPECT_EQ(host.CreateBox("maxsim.nothing~"), nullptr);
    EXPECT_EQ(host.GetConsole().back().text, "maxsim.nothing~: No such object");

    EXPECT_NE(host.CreateBox(kProbe), nullptr); // the faults were one-shot or are off again

    host.GetFaults().sysmemFailures = 1;
    EXPECT_EQ(sysmem_newptr(8), nullptr);
    void* memory = sysmem_newptr(8);
    EXPECT_NE(memory, nullptr);
    sysmem_freeptr(memory);
}

TEST(MaxSdkHostFaults, RegistrationFailuresAreReportedToMain)
{
    {
        Host host;
        host.GetFaults().failingMethods = {"/ping"};
        host.LoadModule(MAXSDK_PROBE_MODULE);
        EXPECT_EQ(host.GetConsole().back().text, "error when adding method /ping");
        t_object* box = host.CreateBox(kProbe);
        host.SendText(box, "/ping");
        EXPECT_EQ(host.GetOutletMessages(box).back().ToText(), "anything /ping"); // no method: "anything"
    }
    {
        Host host;
        host.GetFaults().classRegisterFails = true;
        host.LoadModule(MAXSDK_PROBE_MODULE);
        EXPECT_EQ(host.GetConsole().back().text, "error in when registering class");
        EXPECT_FALSE(host.HasClass(kProbe));
    }
}

TEST(MaxSdkHostModules, RefusesModulesItCannotStart)
{
    Host host;
    EXPECT_THROW(host.LoadModule("/nonexistent/module.so"), std::runtime_error);
    EXPECT_THROW(Host second, std::logic_error); // one host at a time
}

// ---- messages -------------------------------------------------------------------------------------

TEST_F(MaxSdkHost, RoutesMessagesToMethodsAttributesAndAnything)
{
    t_object* box = create();
    struct Case
    {
        std::string text;
        std::string output;
    };
    const Case cases[] = {
        {"/ping", "2: /pong"},
        {"/other 1 2.5 x", "2: anything /other 1 2.5 x"},
        {"3", "2: anything int 3"},
        {"1.5", "2: anything float 1.5"},
        {"1 2", "2: anything list 1 2"},
        {"/replay /ping", "2: /replay/result 0"},
        {"/getlong channels", "2: /long/channels 2"},
    };
    for (const Case& c : cases)
    {
        host->SendText(box, c.text);
        EXPECT_EQ(lastOutlet(box), c.output) << c.text;
    }
    host->SendText(box, "offset 3");
    host->SendText(box, "/getlong offset");
    EXPECT_EQ(lastOutlet(box), "2: /long/offset 3");

    // Named after an attribute opaque to the user: set only at creation, so the host refuses it
    // (nothing set, nobody notified) and "anything" never sees it.
    const size_t numOutputs = host->GetOutletMessages(box).size();
    const size_t numLines = host->GetConsole().size();
    host->SendText(box, "label x");
    EXPECT_EQ(host->GetOutletMessages(box).size(), numOutputs);
    ASSERT_EQ(host->GetConsole().size(), numLines + 1);
    EXPECT_EQ(host->GetConsole().back().text, "label: this attribute can only be set when the object is created");
    EXPECT_EQ(host->GetConsole().back().kind, ConsoleKind::error);

    host->SendText(box, "/x 1, 2; \"a b\"");
    const auto atoms = host->GetOutletMessages(box).back().atoms;
    ASSERT_EQ(atoms.size(), 6u);
    EXPECT_EQ(atoms[2].type, A_COMMA);
    EXPECT_EQ(atoms[4].type, A_SEMI);
    EXPECT_EQ(atoms[5], Atom::Symbol("a b"));
}

TEST_F(MaxSdkHost, CapturesOutletsWithTheirThreadAndCopiesPacketsDuringTheCall)
{
    t_object* box = create("@channels 1");
    host->SendText(box, "/packet", ThreadRole::scheduler);
    const maxsim::OutletMessage packet = host->GetOutletMessages(box).back();
    EXPECT_EQ(packet.outlet, 1);
    EXPECT_EQ(packet.thread, ThreadRole::scheduler);
    ASSERT_TRUE(packet.hasPacket);
    ASSERT_EQ(packet.packet.size(), 48u);
    EXPECT_EQ(std::string(packet.packet.begin(), packet.packet.begin() + 7), "#bundle"); // zeroed after the call
    EXPECT_EQ(packet.ToText(), "FullPacket\n  /a 1\n  /b x");

    host->SendText(box, "/worker");
    const auto messages = host->GetOutletMessages(box);
    EXPECT_EQ(messages[messages.size() - 2].ToText(), "/worker 1");
    EXPECT_EQ(messages[messages.size() - 2].thread, ThreadRole::other);
    EXPECT_LT(messages[messages.size() - 2].sequence, messages.back().sequence);
}

TEST_F(MaxSdkHost, AttributeSettersRunAtOnceOnMainAndAreDeferredFromOtherThreads)
{
    t_object* box = create();
    host->ClearConsole();
    host->SendText(box, "channels 5"); // main thread: the setter runs at once
    EXPECT_EQ(console(ConsoleKind::error), std::vector<std::string>{"channels cannot change"});

    host->SendText(box, "inplace 1", ThreadRole::scheduler);
    EXPECT_EQ(host->GetNumDeferred(), 1u);
    host->SendText(box, "/getlong inplace");
    EXPECT_EQ(lastOutlet(box), "2: /long/inplace 0");
    EXPECT_EQ(host->PumpDeferred(), 1u);
    host->SendText(box, "/getlong inplace");
    EXPECT_EQ(lastOutlet(box), "2: /long/inplace 1");
    EXPECT_EQ(findLine("notify inplace from self")->thread, ThreadRole::main);

    // From a worker: "inplace" (deferred) waits for the main loop, "offset" (no flag) is set at once.
    host->SendText(box, "/worker");
    EXPECT_EQ(lastOutlet(box), "2: /inplace 1");
    EXPECT_EQ(findLine("from a worker")->thread, ThreadRole::other);
    host->SendText(box, "/getlong offset");
    EXPECT_EQ(lastOutlet(box), "2: /long/offset 0");
    host->PumpDeferred();
    host->SendText(box, "/getlong inplace");
    EXPECT_EQ(lastOutlet(box), "2: /long/inplace 5");
}

TEST_F(MaxSdkHost, ParameterEnableNotifiesTheObject)
{
    t_object* box = create();
    host->SendText(box, "parameter_enable 1");
    host->SendText(box, "/getlong parameter_enable");
    EXPECT_EQ(lastOutlet(box), "2: /long/parameter_enable 1");
    const auto infos = host->GetParameterInfos();
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].className, kProbe);
    EXPECT_EQ(infos[0].type, 38);
    ASSERT_EQ(infos[0].atoms.size(), 1u);
}

TEST_F(MaxSdkHost, DeferredCallsRunOnMainWithACopyOfTheAtoms)
{
    t_object* box = create();
    host->SendText(box, "/defer a 1", ThreadRole::scheduler);
    EXPECT_EQ(lastOutlet(box), "");
    EXPECT_EQ(host->PumpDeferred(), 1u);
    EXPECT_EQ(lastOutlet(box), "2: /defer/ran a 1");
    EXPECT_EQ(host->GetOutletMessages(box).back().thread, ThreadRole::main);

    host->SendText(box, "/defer b"); // queued even on the main thread
    EXPECT_EQ(host->GetNumDeferred(), 1u);
    host->FreeBox(box);
    EXPECT_EQ(host->PumpDeferred(), 0u); // a freed object's calls are dropped
}

TEST_F(MaxSdkHost, ObjectInfoThroughObexAttributesAndOwnMethods)
{
    t_object* box = create();
    host->SendText(box, "/inspect");
    const auto texts = outlets(box);
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[texts.size() - 2], "2: /inspect maxsim.probe~ channels long -1 dumpout off 44100 64");
    EXPECT_EQ(texts.back(), "2: /pong");
    host->SendText(box, "/attrnames");
    EXPECT_EQ(lastOutlet(box), "2: /attrnames channels inplace label mc offset parameter_enable");
    EXPECT_EQ(host->Assist(box, 1, 0), "inlet 0");
    EXPECT_EQ(host->Assist(box, 2, 3), "outlet 3");
    host->DoubleClick(box);
    EXPECT_TRUE(posted("double-clicked"));
}

// ---- dictionaries -------------------------------------------------------------------------------

TEST_F(MaxSdkHost, DictionariesKeepInsertionOrderThroughGetAndSetValueOf)
{
    t_object* box = create("@channels 3");
    const maxsim::Dictionary state = host->GetValueOf(box);
    ASSERT_EQ(state.size(), 3u);
    EXPECT_EQ(state[0].key, "/channels");
    EXPECT_FALSE(state[0].isArray);
    EXPECT_EQ(state[0].atoms, std::vector<Atom>{Atom::Long(3)});
    EXPECT_EQ(state[1].key, "/pair");
    EXPECT_TRUE(state[1].isArray);
    EXPECT_EQ(state[1].atoms, (std::vector<Atom>{Atom::Float(2.5), Atom::Symbol("word")}));
    EXPECT_TRUE(state[2].isArray);
    EXPECT_TRUE(state[2].atoms.empty());

    const maxsim::Dictionary restored = {{"/z", false, {Atom::Long(1)}},
                                          {"/a", true, {Atom::Long(1), Atom::Float(0.5)}},
                                          {"/e", true, {}}};
    host->SetValueOf(box, restored);
    const auto texts = outlets(box);
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(texts.end() - 3, texts.end()),
              (std::vector<std::string>{"3: /z 1", "3: /a 1 0.5", "3: /e"}));
}

TEST_F(MaxSdkHost, DictionaryCallsReplaceInPlaceAndCopyAtoms)
{
    t_dictionary* d = dictionary_new();
    t_atom a;
    atom_setlong(&a, 1);
    dictionary_appendatom(d, gensym("first"), &a);
    dictionary_appendatom(d, gensym("second"), &a);
    atom_setsym(&a, gensym("x"));
    dictionary_appendatom(d, gensym("first"), &a); // replaced where it stands
    t_atom values[2];
    atom_setlong(&values[0], 7);
    atom_setfloat(&values[1], 0.25);
    dictionary_appendatomarray(d, gensym("array"), reinterpret_cast<t_object*>(atomarray_new(2, values)));

    long count = 0;
    t_symbol** keys = nullptr;
    ASSERT_EQ(dictionary_getkeys_ordered(d, &count, &keys), MAX_ERR_NONE);
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(keys[0]->s_name, "first");
    EXPECT_STREQ(keys[1]->s_name, "second");
    EXPECT_STREQ(keys[2]->s_name, "array");
    dictionary_freekeys(d, count, keys);

    t_atom got;
    ASSERT_EQ(dictionary_getatom(d, gensym("first"), &got), MAX_ERR_NONE);
    EXPECT_EQ(atom_getsym(&got), gensym("x"));
    EXPECT_EQ(dictionary_getatom(d, gensym("missing"), &got), MAX_ERR_GENERIC);
    EXPECT_EQ(dictionary_entryisatomarray(d, gensym("array")), 1);
    EXPECT_EQ(dictionary_entryisatomarray(d, gensym("first")), 0);
    EXPECT_EQ(dictionary_hasentry(d, gensym("second")), 1);
    EXPECT_EQ(dictionary_hasentry(d, gensym("third")), 0);

    t_atom room[4];
    t_atom* into = room;
    count = 4;
    ASSERT_EQ(dictionary_copyatoms(d, gensym("array"), &count, &into), MAX_ERR_NONE);
    EXPECT_EQ(into, room); // there was room: no allocation
    EXPECT_EQ(count, 2);
    EXPECT_EQ(atom_getlong(&room[0]), 7);
    t_atom* allocated = nullptr;
    ASSERT_EQ(dictionary_copyatoms(d, gensym("array"), &count, &allocated), MAX_ERR_NONE);
    EXPECT_EQ(atom_getfloat(&allocated[1]), 0.25);
    sysmem_freeptr(allocated);
    // d is released by the host with the other objects' leftovers.
}

// ---- files ------------------------------------------------------------------------------------------

TEST_F(MaxSdkHost, SearchPathFindsFilesAndGivesFullPaths)
{
    const std::string folder = kel_test::TemporaryFolder() + "/search";
    mkdir(folder.c_str(), 0755);
    std::ofstream(folder + "/preset.txt") << "x";
    std::ofstream(kel_test::TemporaryFolder() + "/outside.json") << "{}";
    t_object* box = create();

    host->SendText(box, "/find preset.txt");
    EXPECT_EQ(lastOutlet(box), "2: /notfound preset.txt");
    host->AddSearchPath(folder + "/");
    struct Case
    {
        std::string name;
        std::string output;
    };
    const Case cases[] = {
        {"preset.txt", "2: /found " + folder + "/preset.txt 54455854"},
        {"preset", "2: /notfound preset"},
        {kel_test::TemporaryFolder() + "/outside.json", "2: /found " + kel_test::TemporaryFolder() + "/outside.json 4a534f4e"},
        {"search", "2: /notfound search"}, // folders are not files
    };
    for (const Case& c : cases)
    {
        host->SendText(box, "/find \"" + c.name + "\"");
        EXPECT_EQ(lastOutlet(box), c.output) << c.name;
    }
    host->GetFaults().locateFileFails = true;
    host->SendText(box, "/find preset.txt");
    EXPECT_EQ(lastOutlet(box), "2: /notfound preset.txt");
}

TEST_F(MaxSdkHost, DialogsFollowTheirScriptAndCancelWithout)
{
    const std::string folder = kel_test::TemporaryFolder();
    std::ofstream(folder + "/chosen.txt") << "x";
    t_object* box = create();

    host->SendText(box, "/open");
    EXPECT_EQ(lastOutlet(box), "2: /cancelled");
    host->ScriptDialog(folder + "/chosen.txt");
    host->SendText(box, "/open");
    EXPECT_EQ(lastOutlet(box), "2: /opened " + folder + "/chosen.txt");
    host->ScriptDialog(folder + "/absent.txt"); // chosen, but path_topathname needs an existing file
    host->SendText(box, "/open");
    EXPECT_EQ(lastOutlet(box), "2: /cancelled");

    host->ScriptDialog(folder + "/");
    host->SendText(box, "/save");
    EXPECT_EQ(lastOutlet(box), "2: /saved " + folder + "/file.txt");
    host->ScriptDialog(folder + "/new.txt");
    host->SendText(box, "/save");
    EXPECT_EQ(lastOutlet(box), "2: /saved " + folder + "/new.txt");
    host->ScriptDialog("");
    host->SendText(box, "/save");
    EXPECT_EQ(lastOutlet(box), "2: /cancelled");

    const auto requests = host->GetDialogRequests();
    ASSERT_EQ(requests.size(), 6u);
    EXPECT_TRUE(requests[3].save);
    EXPECT_EQ(requests[3].defaultName, "file.txt");
    EXPECT_EQ(requests[3].types, std::vector<t_fourcc>{0x54455854});
}

TEST(MaxSdkFiles, StrncpyZeroAlwaysEndsTheText)
{
    char buffer[8];
    std::memset(buffer, 'x', sizeof(buffer));
    strncpy_zero(buffer, "abcdefghij", 4);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(buffer[4], 'x');
    strncpy_zero(buffer, "ab", 8);
    EXPECT_STREQ(buffer, "ab");
}

// ---- console -----------------------------------------------------------------------------------------

TEST_F(MaxSdkHost, ConsoleLinesKeepKindClassThreadAndFormatting)
{
    t_object* box = create();
    host->ClearConsole();
    const std::string longText(5000, 'w');
    host->SendText(box, "/post hello", ThreadRole::scheduler);
    host->SendText(box, "/post " + longText);
    const auto lines = host->GetConsole();
    ASSERT_EQ(lines.size(), 10u);
    struct Expected
    {
        ConsoleKind kind;
        std::string className;
        std::string text;
    };
    const Expected expected[] = {{ConsoleKind::post, kProbe, "hello "},     {ConsoleKind::warning, kProbe, "warn 7"},
                                 {ConsoleKind::error, kProbe, "error 0.50"}, {ConsoleKind::bug, kProbe, "bug !"},
                                 {ConsoleKind::post, "", "no object"}};
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(lines[i].kind, expected[i].kind) << i;
        EXPECT_EQ(lines[i].className, expected[i].className) << i;
        EXPECT_EQ(lines[i].text, expected[i].text) << i;
        EXPECT_EQ(lines[i].thread, ThreadRole::scheduler) << i;
        EXPECT_EQ(lines[i + 5].thread, ThreadRole::main) << i;
    }
    EXPECT_EQ(lines[5].text, longText + " ");
}

// ---- symbols and atoms ---------------------------------------------------------------------------

TEST(MaxSdkSymbols, OneSymbolPerTextFromAnyThread)
{
    std::vector<std::vector<t_symbol*>> seen(8);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&seen, t]() {
            for (int i = 0; i < 500; ++i)
                seen[t].push_back(gensym(("word" + std::to_string(i)).c_str()));
        });
    for (auto& thread : threads)
        thread.join();
    for (size_t t = 1; t < seen.size(); ++t)
        EXPECT_EQ(seen[t], seen[0]);
    EXPECT_STREQ(seen[0][42]->s_name, "word42");
    EXPECT_EQ(gensym(nullptr), gensym(""));
}

TEST(MaxSdkAtoms, ConversionsAndAllocation)
{
    t_atom a;
    atom_setfloat(&a, -2.75);
    EXPECT_EQ(atom_getlong(&a), -2);
    EXPECT_EQ(atom_getsym(&a), gensym(""));
    EXPECT_EQ(atom_getobj(&a), nullptr);
    atom_setlong(&a, int64_t{1} << 40);
    EXPECT_EQ(atom_getfloat(&a), 1099511627776.0);
    atom_setsym(&a, gensym("s"));
    EXPECT_EQ(atom_getlong(&a), 0);

    long count = 0;
    t_atom* atoms = nullptr;
    char allocated = 0;
    ASSERT_EQ(atom_alloc(&count, &atoms, &allocated), MAX_ERR_NONE);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(allocated, 1);
    t_atom* given = atoms;
    ASSERT_EQ(atom_alloc(&count, &atoms, &allocated), MAX_ERR_NONE);
    EXPECT_EQ(atoms, given);
    EXPECT_EQ(allocated, 0);
    sysmem_freeptr(atoms);

    std::vector<t_symbol*> names = {gensym("b"), gensym("a"), gensym("C")};
    symbolarray_sort(3, names.data());
    EXPECT_EQ(names, (std::vector<t_symbol*>{gensym("C"), gensym("a"), gensym("b")}));
}

TEST_F(MaxSdkHost, MainLoopTurnsRunDeferredCallsThenTheRunLoopSources)
{
    struct Seen
    {
        Host* host = nullptr;
        t_object* box = nullptr;
        int calls = 0;
        size_t outletsAtFirstCall = 0;
    } seen;
    seen.host = host.get();
    seen.box = create();
    const method_runloopsource source = [](void* context) {
        auto& s = *static_cast<Seen*>(context);
        if (s.calls++ == 0)
            s.outletsAtFirstCall = s.host->GetOutletMessages(s.box).size();
    };
    maxsim_runloop_addsource(source, &seen);
    maxsim_runloop_addsource(source, &seen); // once per function and context
    maxsim_runloop_addsource(nullptr, &seen);

    host->SendText(seen.box, "/defer a", ThreadRole::scheduler);
    const size_t before = host->GetOutletMessages(seen.box).size();
    EXPECT_EQ(host->RunMainLoopOnce(), 1u);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.outletsAtFirstCall, before + 1) << "the deferred call runs first";

    EXPECT_TRUE(host->RunMainLoopUntil([&] { return seen.calls >= 5; }, 2000));
    EXPECT_FALSE(host->RunMainLoopUntil([] { return false; }, 20));
    std::thread([&] { EXPECT_THROW(host->RunMainLoopOnce(), std::logic_error); }).join();

    maxsim_runloop_removesource(source, &seen);
    maxsim_runloop_removesource(source, &seen); // not there: nothing
    const int calls = seen.calls;
    host->RunMainLoop(10);
    EXPECT_EQ(seen.calls, calls);
}
