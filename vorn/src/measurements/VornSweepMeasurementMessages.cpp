/*
 * Turns incoming OSC messages into settings of the measurement and gives those settings back as
 * OSC state and documentation. ProcessMessage offers a message to the common handler, then to the
 * loop switch, and refuses it while a measurement is busy; after that come the DSP handler and the
 * measurement's own rows. The rows change the generator, the driver settings and the flags that
 * the file saving reads later. When a row applied, the new state normally goes to the observers.
 * The address and naming tables are shared statics that have to be made before the audio thread
 * uses them.
 */
#include "measurements/VornSweepMeasurement.h"

#include "measurements/VornMessageArguments.h"

#include "common/KelLocation.h"
#include "osc/KelOscAddress.h"
#include "text/KelErrorText.h"
#include "utils/KelReferencePublications.h"

#include <algorithm>

// The measurement's OSC vocabulary: its message rows, its state and its documentation.
namespace Vorn
{
using namespace MessageArguments;

namespace
{
/** The addresses of the rows, made once (before the audio thread compares with them). */
struct Addresses
{
    // A new setting needs an address here and a row in processMeasurementMessage; its state
    // message and documentation entry are written separately, as literal patterns.
    kel::OscAddress sweep{"/sweep"};
    kel::OscAddress options{"/options"};
    kel::OscAddress loop{"/options/loop"};
    kel::OscAddress f0{"/sweep/f0"};
    kel::OscAddress f1{"/sweep/f1"};
    kel::OscAddress type{"/sweep/type"};
    kel::OscAddress phi{"/sweep/phi"};
    // This address and the next set the same number of cycles. The repetition of the whole
    // measurement has its own addresses under /options.
    kel::OscAddress repeat{"/sweep/repeat"};
    kel::OscAddress cycles{"/sweep/cycles"};
    kel::OscAddress order{"/sweep/order"};
    kel::OscAddress pause{"/sweep/pause"};
    kel::OscAddress gain{"/sweep/gain"};
    kel::OscAddress fadein{"/sweep/fadein"};
    kel::OscAddress fadeout{"/sweep/fadeout"};
    kel::OscAddress waveform{"/sweep/waveform"};
    kel::OscAddress channelNumber{"/channel/number"};
    kel::OscAddress folder{"/options/folder"};
    kel::OscAddress basename{"/options/basename"};
    kel::OscAddress deconvolution{"/options/deconvolution"};
    kel::OscAddress matlabExport{"/options/matlabexport"};
    kel::OscAddress thdAnalysis{"/options/thdanalysis"};
    kel::OscAddress naming{"/options/naming"};
    kel::OscAddress bitDepth{"/options/bitdepth"};
    kel::OscAddress saveRaw{"/options/saveraw"};
    kel::OscAddress saveSweep{"/options/savesweep"};
    kel::OscAddress saveSweepInverse{"/options/savesweepinverse"};
    kel::OscAddress saveIr{"/options/saveir"};
    kel::OscAddress header{"/options/header"};
    kel::OscAddress mode{"/options/mode"};
    kel::OscAddress repeatNumber{"/options/repeat/number"};
    kel::OscAddress optionsRepeat{"/options/repeat"};
};

const Addresses& addresses()
{
    // A local static is made on the first call, and the language guards that step against other
    // threads. Later calls only return the reference.
    static const Addresses table;
    return table;
}

} // namespace

void SweepMeasurement::prepareMessageAddresses()
{
    // The results are dropped on purpose: the calls are made to build both tables now. Without
    // them the first message would build them, possibly on the audio thread.
    addresses();
    getNamingSchemeMap();
}

//==============================================================================
bool SweepMeasurement::ProcessMessage(const kel::OscMessage& message, const kel::MessageFlag& flag)
{
    // The order matters. Common messages and the loop switch come before the busy test and so work
    // during a measurement; everything after the test is refused with an exception.
    if (ProcessCommonMessage(message, flag))
        return true;
    // The one setting that may change while a measurement runs.
    if (IsSwitch(message) && message.PatternMatches(addresses().loop))
    {
        // The state reads this flag with load(), as a value that may change while a measurement
        // runs.
        flags.loop = Switch(message);
        return true;
    }
    if (IsBusy())
        KEL_THROW(kel::String("vorn5.rvk~ is currently busy"), "VornSweepMeasurement", 80);
    if (ProcessDspMessage(message, flag))
        return true;

    bool sendState = true;
    const bool applied = processMeasurementMessage(message, sendState);
    // The state is sent once per message, after all matching rows have been applied, so observers
    // do not see a half-applied pattern. Nothing is sent when no row applied, when a row cleared
    // sendState, for this flag value, or without an observer.
    if (applied && sendState && flag != kel::MessageFlag(1) && HasObserver())
        SendToObservers(getStateAsOscBundle());
    return applied;
}

bool SweepMeasurement::processMeasurementMessage(const kel::OscMessage& m, bool& sendState)
{
    const Addresses& a = addresses();
    bool applied = false;
    // Every row whose address the pattern matches and whose argument rule holds applies.
    auto row = [&](const kel::OscAddress& address, bool argumentsHold) {
        // The lambda returns the result of this row alone, while applied remembers whether any row
        // has matched so far. The rows are separate tests and not an else chain because an OSC
        // pattern can match several addresses: "/sweep/fade*" with the count 100 sets both the
        // fade in and the fade out to 100.
        const bool applies = argumentsHold && m.PatternMatches(address);
        applied = applied || applies;
        return applies;
    };

    // The prefix test skips the whole group for other messages. It looks at the start of the
    // pattern, so this part has to match before the single rows are compared.
    if (m.GetPattern().StartsWith(a.sweep))
    {
        // The rows only mark the sweep out of date: it is made once, where it is needed (ahead
        // of a start on the deconvolution thread while the host's audio runs, else by the start).
        if (row(a.f0, IsNumber(m)))
            generator.SetF0(Number(m));
        if (row(a.f1, IsNumber(m)))
        {
            // Zero or a negative value asks for the highest frequency: at a sample rate of 48000
            // Hz, "/sweep/f1 0" sets 24000 Hz.
            const double value = Number(m);
            generator.SetF1(value <= 0.0 ? GetNyquist() : value);
        }
        if (row(a.type, IsText(m)))
            generator.SetMethod(Sweep::GetMethod(Text(m)));
        if (row(a.phi, IsNumber(m)))
            generator.SetPhi(Number(m));
        // The single | evaluates both rows. A pattern that matches both addresses still sets the
        // cycles once.
        if (row(a.repeat, IsCount(m)) | row(a.cycles, IsCount(m)))
            SetNumCycles(Count(m));
        if (row(a.order, IsCount(m)))
            SetSequenceOrder(Count(m));
        if (row(a.pause, IsCount(m)))
        {
            // The pause is part of the sequence, so the room for it is reserved again once the new
            // value is in place.
            generator.SetPause(Count(m));
            reserveForSequence();
        }
        if (row(a.gain, IsNumber(m)))
            generator.SetGain(Number(m));
        if (row(a.fadein, IsCount(m)))
            generator.SetFadeIn(Count(m));
        if (row(a.fadeout, IsCount(m)))
            generator.SetFadeOut(Count(m));
        // Only the exact text "cosine" gives false; any other text gives true and raises no error
        // here.
        if (row(a.waveform, IsText(m)))
            generator.SetWaveform(Text(m) != "cosine");
    }

    if (row(a.channelNumber, IsCount(m)))
    {
        // Tested before anything is set, so a number that is too large leaves the channel count as
        // it was.
        if (Count(m) > maxNumInputs)
            KEL_THROW(kel::String("/channel/number must be <= numinlets"), "VornSweepMeasurement", 162);
        SetNumInputsChannels(Count(m));
    }
    // The driver settings see the message whatever its prefix and whatever the rows above did.
    // They get a default flag and not the caller's; their answer only adds to applied.
    if (driverSettings.ProcessMessage(m, kel::MessageFlag()))
        applied = true;

    if (m.GetPattern().StartsWith(a.options))
    {
        if (row(a.folder, IsText(m)))
        {
            // CheckFolder raises before the assignment, so a refused folder changes neither the
            // flag nor the session log. An accepted one moves the log as well, which keeps it with
            // the measurement's files.
            flags.folder = CheckFolder(Text(m));
            sessionLog.SetFolder(flags.folder);
        }
        if (row(a.basename, IsText(m)))
            flags.basename = CheckBasename(Text(m));
        if (row(a.deconvolution, IsSwitch(m)))
            flags.deconvolution = Switch(m);
        if (row(a.matlabExport, IsSwitch(m)))
            flags.matlabExport = Switch(m);
        if (row(a.thdAnalysis, IsSwitch(m)))
            flags.thdAnalysis = Switch(m);
        // An unknown name raises in getNamingScheme and leaves the scheme unchanged.
        if (row(a.naming, IsText(m)))
            flags.naming = getNamingScheme(Text(m));
        // IsCount comes first so that Count is read only from a fitting argument. A depth such as
        // 20 raises nothing: the row does not apply and the earlier depth stays.
        if (row(a.bitDepth, IsCount(m) && (Count(m) == 16 || Count(m) == 24 || Count(m) == 32)))
            flags.bitDepth = Count(m);
        if (row(a.saveRaw, IsSwitch(m)))
            flags.saveRaw = Switch(m);
        if (row(a.saveSweep, IsSwitch(m)))
            flags.saveSweep = Switch(m);
        if (row(a.saveSweepInverse, IsSwitch(m)))
            flags.saveSweepInverse = Switch(m);
        if (row(a.saveIr, IsSwitch(m)))
            flags.saveIr = Switch(m);
        if (row(a.header, IsText(m)))
            flags.header = Text(m);
        // The last three rows answer at once, without the state.
        if (row(a.mode, IsText(m)))
        {
            // "test" switches the test mode on and every other text switches it off. The return
            // also skips the repeat rows below, though rows above may already have applied for the
            // same pattern.
            flags.testMode = Text(m) == "test";
            sendState = false;
            return true;
        }
        if (row(a.repeatNumber, IsCount(m)) || row(a.optionsRepeat, IsCount(m)))
        {
            // The count is held between 1 and maxRepeat: 0 becomes 1, and a value above the limit
            // becomes the limit without an error.
            flags.repeat = Count(m) == 0 ? 1 : std::min(Count(m), maxRepeat);
            sendState = false;
            return true;
        }
    }
    // False tells the caller that nothing here knew the message or that its arguments did not fit.
    return applied;
}

//==============================================================================
const kel::StringMap<SweepMeasurement::NamingScheme>& SweepMeasurement::getNamingSchemeMap()
{
    // The table is read both ways: getNamingScheme looks up the scheme for a text, and the state
    // looks up the text for a scheme. Two texts lead to increment.
    static const auto map = kel::StringMap<NamingScheme>::MakeNamedTable({
        {NamingScheme::overwrite, {"overwrite"}},
        {NamingScheme::timetag, {"timetag"}},
        {NamingScheme::increment, {"increment", "incremental"}},
    });
    return map;
}

SweepMeasurement::NamingScheme SweepMeasurement::getNamingScheme(const kel::String& name)
{
    const kel::StringMap<NamingScheme>& map = getNamingSchemeMap();
    // The name is tested first so that an unknown one raises an error quoting the text received.
    if (!map.ContainsKey(name))
        KEL_THROW(kel::String("invalid naming scheme : ") << kel::ErrorText::Quoted(name), "VornSweepMeasurement", 229);
    return map.GetValue(name);
}

//==============================================================================
kel::OscBundle SweepMeasurement::Flags::GetStateAsOscBundle() const
{
    kel::OscBundle state;
    // The patterns are addresses that the message rows accept, and the values have the form those
    // rows expect, the naming scheme and the mode as text. When an address is renamed, the literal
    // here has to follow.
    state.AddNewMessage("/options/folder", folder);
    state.AddNewMessage("/options/basename", basename);
    state.AddNewMessage("/options/deconvolution", deconvolution);
    state.AddNewMessage("/options/matlabexport", matlabExport);
    state.AddNewMessage("/options/thdanalysis", thdAnalysis);
    state.AddNewMessage("/options/naming", getNamingSchemeMap().GetName(naming));
    state.AddNewMessage("/options/bitdepth", static_cast<int>(bitDepth));
    state.AddNewMessage("/options/saveraw", saveRaw);
    state.AddNewMessage("/options/savesweep", saveSweep);
    state.AddNewMessage("/options/savesweepinverse", saveSweepInverse);
    state.AddNewMessage("/options/header", header);
    state.AddNewMessage("/options/mode", testMode ? "test" : "measurement");
    state.AddNewMessage("/options/loop", loop.load());
    state.AddNewMessage("/options/repeat", static_cast<int>(repeat));
    return state;
}

kel::OscBundle SweepMeasurement::getStateAsOscBundle() const
{
    kel::OscBundle state;
    state.AddNewMessage("/channel/number", static_cast<int>(GetNumInputs()));
    // The generator gives its patterns without the group, so a message "/x" from it becomes
    // "/sweep/x" and lines up with the addresses of the rows.
    state.AddFlattening(generator.GetStateAsOscBundle(false).WithPatternPrepended("/sweep"));
    // The order is held by the measurement and not by the generator, so it is added by hand.
    state.AddNewMessage("/sweep/order", static_cast<int>(sequenceOrder));
    // The sequence length is a result of the other settings; the measurement's own rows have no
    // address that sets it.
    state.AddNewMessage("/sequence/length", static_cast<int>(GetSequenceLength()));
    state.AddFlattening(flags.GetStateAsOscBundle());
    state.AddFlattening(driverSettings.GetStateAsOscBundle());
    return state;
}

kel::OscDocumentation SweepMeasurement::getOscDocumentation() const
{
    struct Entry
    {
        const char* pattern;
        char type;
        const char* description;
    };
    // The letters follow the argument tests of the rows: 'u' goes with IsCount, 'n' with IsNumber,
    // 's' with IsText and 'b' with IsSwitch. The table is not derived from the rows, so a changed
    // argument rule has to be entered here as well.
    static const Entry entries[] = {
        {"/channel/number", 'u', "set the number of channel actually used. this must be less (or equal) than the numinlets"},
        {"/sweep/order", 'u', "set sweep order"},
        {"/sweep/f0", 'n', "set the sweep frequency (in Hz) at time t=0"},
        {"/sweep/f1", 'n', "set the sweep frequency (in Hz) at time t=t1"},
        {"/sweep/t1", 'n', "set the t1 time (in samples)"},
        {"/sweep/fadein", 'u', "set fade in duration (in samples)"},
        {"/sweep/fadeout", 'u', "set fade out duration (in samples)"},
        {"/sweep/gain", 'n', "set sweep linear gain"},
        {"/sweep/cycles", 'u', "set the number of sweep cycles (averaged)"},
        {"/sweep/pause", 'u', "set the duration of the pause in between repetitions (in samples)"},
        {"/sweep/phi", 'n', "set the initial phase (in degrees) of the sweep"},
        {"/sweep/type", 's', "set the type of sweep"},
        {"/sweep/waveform", 's', "set the type of waveform for the sweep"},
        {"/options/folder", 's', "set destination folder"},
        {"/options/basename", 's', "set basename for saving files"},
        {"/options/naming", 's', "set file naming scheme"},
        {"/options/bitdepth", 'u', "set bit depth for exported audio files"},
        {"/options/deconvolution", 'b', "enable deconvolution (immediately after the measurement)"},
        {"/options/matlabexport", 'b', "export matlab files for the deconvolved IR"},
        {"/options/thdanalysis", 'b', "perform THD analysis of the IR (immediately after the deconvolution)"},
        {"/options/saveraw", 'b', "save raw measurements (prior to deconvolution)"},
        {"/options/savesweep", 'b', "save sweep signal to audio file"},
        {"/options/savesweepinverse", 'b', "save inverse sweep signal to audio file"},
        {"/options/repeat", 'u', "set the number of successive repetitions for the measurement"},
    };
    kel::OscDocumentation documentation;
    for (const Entry& entry : entries)
        documentation.Add(kel::OscAddressPattern(entry.pattern), entry.type, entry.description, kel::String());
    return documentation;
}

kel::MaxMspDocumentation SweepMeasurement::GetMaxMspDocumentation() const
{
    kel::MaxMspDocumentation documentation;
    documentation.digest = "Impulse response measurement with swept sines";
    documentation.description =
        "vorn5.rvk~ can be used to measure the impulse response of a LTI system with the so-called  swept-sine "
        "method. vorn5.rvk~ handles all the steps from the generation of the sweep, the recording  of the "
        "incoming signals, and the impulse response deconvolution. It furthermore saves the responses as audio "
        "files.";
    // The reference comes from the shared publication list by its key, so its text is not repeated
    // here.
    documentation.references =
        kel::ReferencePublications::Get(kel::ReferencePublications::Type::Farina2000SweptSine);
    documentation.seeAlso = "vorn5.viru~, vorn5.vaduvoviz.azov~, vorn5.vavozuzov.ovize~, vorn5.zevez.azeruda";
    return documentation;
}

kel::String SweepMeasurement::GetDescriptionForm()
{
    static const char* const lines[] = {
        "Please fill this form...",
        "===== Room description =====",
        "City : ---",
        "Country : ---",
        "Venue : ---",
        "Room type : --- (e.g. concert hall/auditorium/opera house/outdoor/etc)",
        "Room style : --- (e.g. shoebox/vineyard/etc)",
        "Number of seats : ---",
        "Number of balconies : ---",
        "Volume : --- m3",
        "===== Microphone(s) description =====",
        "Brand - Model : --- (e.g. DPA 4006, EM32)",
        "ADC used : --- (e.g. ch 1-32)",
        "===== Loudspeaker(s) description =====",
        "Brand - Model : --- (e.g. D&B E8, L-Acoustics KIVA)",
        "===== Session description =====",
        "Any relevant information about the measurement session...",
        "People involved : ---",
    };
    // The form starts with a line break and ends with an empty line, which sets it apart from the
    // text around it. The 18 lines with their own breaks and these two give 20 line breaks in all.
    kel::String form("\n");
    for (const char* line : lines)
        form << line << "\n";
    form << "\n";
    return form;
}
} // namespace Vorn
