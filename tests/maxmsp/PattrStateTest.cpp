// "getvalueof", "setvalueof" and "notify" on the probe object, through the stand-in's dictionaries.

#include "MaxPattrState.h"
#include "ProbeObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using maxsim::Atom;
using maxsim::ConsoleKind;
using maxsim::Dictionary;
using maxsim::DictionaryEntry;

namespace
{
// The tests read a state with GetValueOf, edit it with set and hand it back with SetValueOf, then
// look at the processor's fields to see what arrived.
class PattrState : public ProbeHostFixture
{
protected:
    /** The entry of that key (a failed test when there is none). */
    static DictionaryEntry entry(const Dictionary& dictionary, const std::string& key)
    {
        for (const DictionaryEntry& e : dictionary)
            if (e.key == key)
                return e;
        // ADD_FAILURE records the failure but does not leave the function, so an empty entry is
        // returned and the caller can go on.
        ADD_FAILURE() << "no entry " << key;
        return {};
    }

    // Replaces the atoms of an existing entry and leaves its isArray flag alone, so the new atoms
    // should suit the entry's form. A key that is not in the dictionary changes nothing and is not
    // reported.
    static void set(Dictionary& dictionary, const std::string& key, const std::vector<Atom>& atoms)
    {
        for (DictionaryEntry& e : dictionary)
            if (e.key == key)
                e.atoms = atoms;
    }
};
} // namespace

TEST_F(PattrState, TheStateDictionaryHoldsOneEntryPerStateMessageInOrder)
{
    t_object* box = makeProbe();
    const Dictionary state = host->GetValueOf(box);
    ASSERT_GE(state.size(), 6u);
    // The probe's own six messages come first, in the order in which getStateAsOscBundle adds
    // them; "/dsp/mute" is not added there and follows them.
    const std::vector<std::string> keys{"/probe/gain", "/probe/count", "/probe/on", "/probe/pair", "/probe/none",
                                        "/probe/name", "/dsp/mute"};
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(state[i].key, keys[i]);

    // One argument: one atom (booleans as longs, strings as they are); otherwise an array.
    EXPECT_FALSE(state[0].isArray);
    EXPECT_EQ(state[0].atoms, (std::vector<Atom>{Atom::Float(0.5)}));
    EXPECT_EQ(state[1].atoms, (std::vector<Atom>{Atom::Long(3)}));
    EXPECT_EQ(state[2].atoms, (std::vector<Atom>{Atom::Long(1)}));
    EXPECT_TRUE(state[3].isArray);
    EXPECT_EQ(state[3].atoms, (std::vector<Atom>{Atom::Long(7), Atom::Symbol("seven")}));
    EXPECT_TRUE(state[4].isArray);
    EXPECT_TRUE(state[4].atoms.empty());
    // The backslash is kept here, whereas DumpOsc sends a slash; a name could not be restored
    // exactly otherwise.
    EXPECT_EQ(state[5].atoms, (std::vector<Atom>{Atom::Symbol("a\\b")}));
    EXPECT_EQ(entry(state, "/dsp/mute").atoms, (std::vector<Atom>{Atom::Long(0)}));
}

TEST_F(PattrState, SetvalueofRestoresTheStateAsSixtyFourBitIntegers)
{
    t_object* box = makeProbe();
    Dictionary state = host->GetValueOf(box);
    set(state, "/probe/gain", {Atom::Float(0.25)});
    set(state, "/probe/count", {Atom::Long(9)});
    set(state, "/probe/on", {Atom::Long(0)});
    set(state, "/probe/pair", {Atom::Long(8), Atom::Symbol("eight")});
    set(state, "/probe/name", {Atom::Symbol("z")});
    // Console lines are read from this sequence number on, so nothing printed while the box was
    // made is counted.
    const uint64_t before = host->GetSequence();
    host->SetValueOf(box, state);
    EXPECT_TRUE(consoleTexts(before).empty());

    const ProbeProcessor& probe = ProbeOf(box);
    // 0.25 has an exact binary form, so the float can be compared without a tolerance.
    EXPECT_EQ(probe.gain, 0.25f);
    EXPECT_EQ(probe.count, 9);
    // A long atom does not record the width of the integer it came from, so the 32-bit count
    // returns with the tag 'h', a 64-bit integer.
    EXPECT_EQ(probe.countTag, 'h');
    EXPECT_FALSE(probe.on);
    // The boolean was stored as a long too, so it also returns as 'h'; GetBooleanValue turns the 0
    // into false.
    EXPECT_EQ(probe.onTag, 'h');
    EXPECT_EQ(probe.pairNumber, 8);
    EXPECT_EQ(probe.pairText.GetStdString(), "eight");
    // The empty array becomes a message without arguments, which raises the counter from 0 to 1.
    EXPECT_EQ(probe.nones, 1);
    EXPECT_EQ(probe.name.GetStdString(), "z");

    // The dictionary read back holds what was set.
    const Dictionary again = host->GetValueOf(box);
    EXPECT_EQ(entry(again, "/probe/count").atoms, (std::vector<Atom>{Atom::Long(9)}));
    EXPECT_EQ(entry(again, "/probe/pair").atoms, (std::vector<Atom>{Atom::Long(8), Atom::Symbol("eight")}));
}

TEST_F(PattrState, AKeyWithoutSlashLoadsNothing)
{
    t_object* box = makeProbe();
    Dictionary state = host->GetValueOf(box);
    set(state, "/probe/count", {Atom::Long(11)});
    // The bad key comes last, after the valid count of 11. That count stays at 3 below, which
    // shows that one malformed address rejects the whole state and not just its own entry.
    state.push_back({"probe/late", false, {Atom::Long(1)}});
    const uint64_t before = host->GetSequence();
    host->SetValueOf(box, state);
    EXPECT_EQ(consoleTexts(ConsoleKind::error, before),
              (std::vector<std::string>{"malformed OSC address (missing initial '/') : probe/late 1 "}));
    EXPECT_EQ(ProbeOf(box).count, 3);
}

TEST_F(PattrState, WhileAudioRunsTheStateIsHandledOnTheAudioThread)
{
    t_object* box = makeProbe();
    Dictionary state = host->GetValueOf(box);
    set(state, "/probe/count", {Atom::Long(5)});
    host->StartDsp(44100.0, 64);
    host->SetValueOf(box, state);
    // With DSP on, SetValueOf only queues the messages; the count changes when the next block
    // runs.
    EXPECT_EQ(ProbeOf(box).count, 3);
    host->RunBlocks(1);
    EXPECT_EQ(ProbeOf(box).count, 5);
    host->StopDsp();
}

TEST_F(PattrState, SetvalueofTakesOnlyADictionary)
{
    t_object* box = makeProbe();
    t_atom number;
    atom_setlong(&number, 4);
    t_atom symbol;
    atom_setsym(&symbol, gensym("/probe/count"));
    t_atom notADictionary;
    // An atom that does hold an object, but a box and not a dictionary.
    atom_setobj(&notADictionary, box);
    const uint64_t before = host->GetSequence();
    for (t_atom* atom : {&number, &symbol, &notADictionary})
        EXPECT_EQ(maxmsp::generic_setvalueof<ProbeProcessor>(box, 1, atom), MAX_ERR_NONE);
    // No atoms at all, with a null pointer, is accepted like the wrong kinds above: no error code,
    // no console line, no change of state.
    EXPECT_EQ(maxmsp::generic_setvalueof<ProbeProcessor>(box, 0, nullptr), MAX_ERR_NONE);
    EXPECT_TRUE(consoleTexts(before).empty());
    EXPECT_EQ(ProbeOf(box).count, 3);

    // Called directly, DictToBundle does report a null dictionary, and returns an empty bundle.
    EXPECT_EQ(maxmsp::DictToBundle(box, nullptr).GetNumElements(), 0u);
    EXPECT_EQ(consoleTexts(ConsoleKind::error, before), (std::vector<std::string>{"dict is null ?  "}));
}

TEST_F(PattrState, EnablingParametersTellsTheParameterSystem)
{
    t_object* box = makeProbe();
    host->SendText(box, "parameter_enable 1");
    // The parameter system is told from a deferred call, so the queue has to run before the
    // records are read.
    host->PumpDeferred();
    const std::vector<maxsim::ParameterInfo> infos = host->GetParameterInfos();
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].className, "maxmsp.probe~");
    EXPECT_EQ(infos[0].type, 38);
    ASSERT_EQ(infos[0].atoms.size(), 1u);
    EXPECT_EQ(infos[0].atoms[0].type, A_LONG);

    host->SendText(box, "parameter_enable 0");
    host->SendText(box, "mc 1");
    host->PumpDeferred();
    // Neither switching the attribute off nor setting another one adds a record; the queue was run
    // first so that a late one would be seen.
    EXPECT_EQ(host->GetParameterInfos().size(), 1u);
}
