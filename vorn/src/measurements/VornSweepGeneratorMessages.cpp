/*
 * Maps OSC messages onto the generator's setters and reports its settings back as messages. A
 * message is first offered to the common handling of the base class, then to a series of rows,
 * each pairing an address with an argument rule. The rows share one address table, built when the
 * first generator is constructed. Settings reach the samples only later, except that the start row
 * regenerates what is out of date and rewinds. State and documentation are built from the same
 * address names, written out again as text.
 */
#include "measurements/VornSweepGenerator.h"

#include "osc/KelOscAddress.h"

#include <cmath>
#include <cstdint>

// The generator's OSC vocabulary: its message rows, its state and its documentation.
namespace Vorn
{
namespace
{
/** The addresses of the rows, made once (before the audio thread compares with them). */
struct Addresses
{
    kel::OscAddress start{"/start"};
    kel::OscAddress f0{"/f0"};
    kel::OscAddress f1{"/f1"};
    kel::OscAddress t1{"/t1"};
    kel::OscAddress type{"/type"};
    kel::OscAddress phi{"/phi"};
    kel::OscAddress repeat{"/repeat"};
    kel::OscAddress cycles{"/cycles"};
    kel::OscAddress pause{"/pause"};
    kel::OscAddress length{"/length"};
    kel::OscAddress gain{"/gain"};
    kel::OscAddress fadein{"/fadein"};
    kel::OscAddress fadeout{"/fadeout"};
    kel::OscAddress waveform{"/waveform"};
};

const Addresses& addresses()
{
    // A function-local static is built on the first call, and C++ makes that initialization
    // thread-safe; every generator then shares the table.
    static const Addresses table;
    return table;
}

// Argument rules: exactly one argument of the kind.
bool isNumber(const kel::OscMessage& m) noexcept
{
    return m.CheckArgumentsFormat("n", true);
}

bool isCount(const kel::OscMessage& m) noexcept
{
    return m.CheckArgumentsFormat("u", true);
}

bool isText(const kel::OscMessage& m) noexcept
{
    return m.CheckArgumentsFormat("s", true);
}

double number(const kel::OscMessage& m) noexcept
{
    // Reads argument 0 without a test of its own, so call it, like count and text below, only
    // after the matching rule has held.
    return m.GetArgument(0).GetDoubleValue();
}

unsigned int count(const kel::OscMessage& m) noexcept
{
    return m.GetArgument(0).GetUnsignedIntValue();
}

const kel::String& text(const kel::OscMessage& m) noexcept
{
    return m.GetArgument(0).GetStringValue();
}
} // namespace

void SweepGenerator::prepareAddresses()
{
    addresses();
}

bool SweepGenerator::ProcessMessage(const kel::OscMessage& message, const kel::MessageFlag& flag)
{
    // A message claimed here never reaches the sweep rows, so an address handled by the base class
    // takes precedence over a row with the same address.
    if (processCommonAndDspMessage(message, flag))
        return true;
    return processSweepMessage(message);
}

bool SweepGenerator::processSweepMessage(const kel::OscMessage& m)
{
    const Addresses& a = addresses();
    bool applied = false;
    // Every row whose address the pattern matches and whose argument rule holds applies.
    auto row = [&](const kel::OscAddress& address, bool argumentsHold) {
        // An OSC pattern can reach several rows at once: "/f?" with the number 20 applies to both
        // frequencies, setting f0 to 20 and f1 to its lower limit of 8000.
        const bool applies = argumentsHold && m.PatternMatches(address);
        // Accumulates over the rows, so one that does not apply cannot undo an earlier match.
        applied = applied || applies;
        return applies;
    };

    // The only row for a message without arguments; the others each need exactly one, so a start
    // never comes with a change of setting.
    if (row(a.start, m.GetNumArguments() == 0))
    {
        // The sweep plays even when its inverse cannot be made (that error still reaches the caller).
        if (sweepOutOfDate)
            updateSweep();
        // Placed between the two updates: the samples are ready before the position returns to 0,
        // and an inverse that raises in UpdateNow does so when the sequence has already been
        // rewound.
        Rewind();
        UpdateNow();
    }
    if (row(a.f0, isNumber(m)))
        SetF0(number(m));
    if (row(a.f1, isNumber(m)))
        SetF1(number(m));
    // The message counts samples while the sweep keeps seconds: 22050 at 44100 Hz becomes 0.5 s.
    // The rate is the one in force now, so a later change of rate keeps the seconds and not the
    // sample count.
    if (row(a.t1, isCount(m)))
        SetT1(static_cast<double>(count(m)) / GetSamplerate());
    if (row(a.type, isText(m)))
        SetMethod(Sweep::GetMethod(text(m)));
    if (row(a.phi, isNumber(m)))
        SetPhi(number(m));
    // Two addresses for one setting. A pattern matching both still sets the count, and stops the
    // sequence, just once.
    if (row(a.repeat, isCount(m)) | row(a.cycles, isCount(m)))
        SetCycles(count(m));
    if (row(a.pause, isCount(m)))
        SetPause(count(m));
    // Setting the length also stops the sequence, so a new start is needed to hear it.
    if (row(a.length, isCount(m)))
        SetLength(count(m));
    if (row(a.gain, isNumber(m)))
        SetGain(number(m));
    if (row(a.fadein, isCount(m)))
        SetFadeIn(count(m));
    if (row(a.fadeout, isCount(m)))
        SetFadeOut(count(m));
    // Only the exact text "cosine" selects the cosine; any other text gives a sine.
    if (row(a.waveform, isText(m)))
        SetWaveform(text(m) != "cosine");
    return applied;
}

//==============================================================================
kel::OscBundle SweepGenerator::getStateAsOscBundle() const
{
    const double rate = GetSamplerate();
    kel::OscBundle state;
    state.AddNewMessage("/length", static_cast<int>(length));
    state.AddNewMessage("/f0", static_cast<float>(sweep.f0));
    state.AddNewMessage("/f1", static_cast<float>(sweep.f1));
    // Samples, truncated; a value beyond the 64-bit range gives 0.
    const double t1Samples = std::trunc(sweep.t1 * rate);
    // A signed 64-bit integer ends near 9.22e18, and converting a double beyond that is undefined
    // in C++, so the limits sit just inside. NaN fails both comparisons and is therefore reported
    // as 0 as well.
    const bool representable = t1Samples > -9.2e18 && t1Samples < 9.2e18;
    state.AddNewMessage("/t1", static_cast<long long>(representable ? t1Samples : 0.0));
    state.AddNewMessage("/fadein", static_cast<int>(sweep.fadeInLength));
    state.AddNewMessage("/fadeout", static_cast<int>(sweep.fadeOutLength));
    state.AddNewMessage("/gain", static_cast<float>(sweep.gain));
    state.AddNewMessage("/cycles", static_cast<int>(cycles));
    state.AddNewMessage("/pause", static_cast<int>(pause));
    state.AddNewMessage("/phi", static_cast<float>(sweep.phi));
    state.AddNewMessage("/type", Sweep::GetMethodName(sweep.method));
    state.AddNewMessage("/waveform", sweep.waveform ? "sine" : "cosine");
    return state;
}

kel::OscDocumentation SweepGenerator::getOscDocumentation() const
{
    struct Entry
    {
        const char* pattern;
        char type;
        const char* description;
    };
    // Holds only literals and is built once; the address patterns are created from it each time
    // the documentation is requested.
    static const Entry entries[] = {
        {"/length", 'u', "set the sweep length (in samples)"},
        {"/f0", 'n', "set the sweep frequency (in Hz) at time t=0"},
        {"/f1", 'n', "set the sweep frequency (in Hz) at time t=t1"},
        {"/t1", 'n', "set the t1 time (in samples)"},
        {"/fadein", 'u', "set fade in duration (in samples)"},
        {"/fadeout", 'u', "set fade out duration (in samples)"},
        {"/gain", 'n', "set linear gain"},
        {"/cycles", 'u', "set the number of sweep cycles (averaged)"},
        {"/pause", 'u', "set the duration of the pause in between repetitions (in samples)"},
        {"/phi", 'n', "set the initial phase (in degrees)"},
        {"/type", 's', "set the type of sweep"},
        {"/waveform", 's', "set the type of waveform"},
    };
    kel::OscDocumentation documentation;
    for (const Entry& entry : entries)
        documentation.Add(kel::OscAddressPattern(entry.pattern), entry.type, entry.description, kel::String());
    return documentation;
}

kel::MaxMspDocumentation SweepGenerator::GetMaxMspDocumentation() const
{
    kel::MaxMspDocumentation documentation;
    documentation.digest = "Sweep generator";
    documentation.description = "vorn5.ridav~ generates sweep signals";
    documentation.seeAlso = "vorn5.vavozuzov.ovize~, vorn5.vaduvoviz.azov~, vorn5.rvk~, vorn5.zevez.azeruda";
    return documentation;
}
} // namespace Vorn
