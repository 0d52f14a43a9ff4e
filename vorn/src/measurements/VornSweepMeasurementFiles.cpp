// The measurement's files: their names, the audio files, the metadata texts, the axml
// descriptions, the MAT file, the MATLAB scripts and the audio-device copies.

#include "measurements/VornSweepMeasurement.h"

#include "measurements/VornSweepAxmlDescription.h"

#include "audiofiles/KelAudioFileWriter.h"
#include "common/KelExceptions.h"
#include "common/KelLocation.h"
#include "files/KelFile.h"
#include "files/KelTemporaryFile.h"
#include "matlab/KelMatioFile.h"
#include "osc/KelOscBundle.h"
#include "osc/KelOscMessage.h"
#include "text/KelDate.h"
#include "text/KelErrorText.h"

#include <memory>
#include <vector>

namespace Vorn
{
namespace
{
using kel::String;

// A name is looked for in these folders as well as written to them: needsRenaming tests the four
// audio folders and, for an export, the MAT folder. A new audio folder has to join that list too,
// or an existing file in it would not lead to a new name.
const char* const rawFolder = "raw";
const char* const sweepFolder = "sweep";
const char* const sweepInverseFolder = "sweepinverse";
const char* const rirFolder = "rir";
const char* const matFolder = "mat";
const char* const audioDevicesFolder = "audiodevices";

/** The system's audio-device preferences, copied after every measurement when present. */
const char* const audioDevicePreferences[] = {"/Library/Preferences/Audio/com.apple.audio.DeviceSettings.plist",
                                              "/Library/Preferences/Audio/com.apple.audio.SystemSettings.plist"};

/** F/sub/name + extension. */
kel::File fileIn(const kel::File& folder, const char* sub, const String& name, const char* extension)
{
    // The String is made first because << has to append to a String; the rest of the chain then
    // extends that temporary. For folder F, sub "raw", name "take" and ".wav" the result is
    // F/raw/take.wav.
    return kel::File(kel::File::Combine(folder, String(sub) << kel::File::SeparatorString() << name << extension));
}
} // namespace

//==============================================================================
void SweepMeasurement::saveMeasurementFiles(const kel::File& folder)
{
    // One date and one name serve the whole saving, so the audio files, scripts and texts of a
    // measurement belong together. The name has to be settled before the first file is written: a
    // search after the raw file would find that file and number the remaining ones differently.
    const kel::Date date = kel::Date::GetCurrentDate();
    const String basename = findSuitableBasename(date);
    // Only the overwrite scheme may replace files. The other two pass No even though the name was
    // free a moment ago, so a file that turns up in between is not meant to be replaced.
    const kel::Overwrite overwrite =
        flags.naming == NamingScheme::overwrite ? kel::Overwrite::Yes : kel::Overwrite::No;
    // Cleared for each saving, so that the first name found taken is posted again this time.
    existingFilePosted = false;

    if (flags.saveRaw)
    {
        const kel::File file = fileIn(folder, rawFolder, basename, ".wav");
        // The lambda ends in one of three ways: true when the file is written, an exception
        // carrying the recorder's own text, or false when there is no text. saveFile turns the
        // exception into a report with that text and the plain false into the general writing
        // error.
        const bool saved = saveFile(file, [&] {
            String failure;
            if (recorder.SaveAs(file, flags.bitDepth, overwrite, &failure))
                return true;
            if (failure.IsNotEmpty())
                throw kel::Exception(failure, KEL_LOCATION("VornSweepMeasurementFiles", 71), true, false);
            return false;
        });
        // The text describes the audio file, so it is written only when there is one.
        if (saved)
            saveMetaDataText(file, [&] { return saveMetaDataFileForRaw(file, date, flags.bitDepth); });
    }
    if (flags.saveSweep)
    {
        const kel::File file = fileIn(folder, sweepFolder, basename, ".wav");
        saveFile(file, [&] { return SaveSweepSequenceAs(file, flags.bitDepth, overwrite); });
    }
    if (flags.saveSweepInverse)
    {
        const kel::File file = fileIn(folder, sweepInverseFolder, basename, ".wav");
        saveFile(file, [&] {
            // The setters only mark the sweep out of date. Without this update the inverse could
            // belong to the settings before the last change.
            generator.UpdateNow();
            return generator.SaveInverseAsAudioFile(file, flags.bitDepth, overwrite);
        });
    }
    if (flags.saveIr && flags.deconvolution)
    {
        // This returns nothing and reports its own failures, so the scripts below are written even
        // when the response file could not be.
        SaveDeconvolvedIrAs(fileIn(folder, rirFolder, basename, ".wav"), date, flags.bitDepth, overwrite);
        // The main script first, then the helper scripts it calls, each reported when it fails.
        const std::vector<SweepMatlabScripts::Failure> failures =
            SweepMatlabScripts::SaveAsTextFile(getMatlabScriptValues(), basename, folder);
        const kel::File script = fileIn(folder, matFolder, basename, ".m");
        // A failure of the main script can only be at the front of the list. If only a helper
        // failed, the front holds another path, so the main script is announced as saved and the
        // helper is then reported. Helpers that succeed are not announced.
        const bool scriptFailed =
            !failures.empty() && failures.front().file.GetFullPathName() == script.GetFullPathName();
        if (!scriptFailed)
            notifyFileSaved(script, true);
        for (const SweepMatlabScripts::Failure& failure : failures)
            reportFileNotSaved(failure.file, failure.message);
    }
    // The export does not depend on saveIr: the responses are taken from the deconvolver and not
    // from the audio file.
    if (flags.matlabExport && flags.deconvolution)
    {
        // A failure has posted its own error.
        const kel::File file = fileIn(folder, matFolder, basename, ".mat");
        // Only the notification is sent here. Going through reportFileSaved would post a second
        // error for the same failure.
        notifyFileSaved(file, SaveDeconvolvedIrAsMatlabFile(file, overwrite));
    }
}

void SweepMeasurement::copyAudioDevicePreferences(const kel::File& folder)
{
    const kel::File devices(kel::File::Combine(folder, String(audioDevicesFolder)));
    for (const char* path : audioDevicePreferences)
    {
        // The paths are absolute and belong to macOS; where a file is absent its copy is skipped.
        // The copy keeps its file name inside the audiodevices folder.
        const kel::File preferences(path);
        // A failed copy is ignored: the copies are a courtesy.
        if (preferences.ExistsAsFile())
            preferences.CopyFileTo(kel::File(kel::File::Combine(devices, preferences.GetFileName())));
    }
}

//==============================================================================
const String& SweepMeasurement::CheckBasename(const String& name)
{
    // The name becomes part of a path, so it may not lead out of its folder: a slash is refused
    // anywhere, two dots only at the start. "../take" and "..take" raise, while "take..2" passes.
    // The argument itself is returned, so a caller can assign the result directly, and a refused
    // name leaves the earlier one in place.
    const std::string& text = name.GetStdString();
    // An empty name would make hidden files (".wav") and names that no file has; a control byte
    // would break the lines of the scripts and texts that name the file.
    if (text.empty() || text.find('/') != std::string::npos || kel::ErrorText::HasControlByte(name) ||
        text.rfind("..", 0) == 0)
        KEL_THROW(String("invalid basename : ") << kel::ErrorText::Quoted(name), "VornSweepMeasurementFiles", 101);
    return name;
}

const String& SweepMeasurement::CheckFolder(const String& folder)
{
    // The trimmed name serves only to find out whether anything is left of the folder; the folder
    // is returned as it was given.
    if (kel::File::TrimMaxMspFilename(folder).IsEmpty() || kel::ErrorText::HasControlByte(folder))
        KEL_THROW(String("invalid folder for /options/folder : ") << kel::ErrorText::Quoted(folder),
                  "VornSweepMeasurementFiles", 121);
    return folder;
}

String SweepMeasurement::findSuitableBasename(const kel::Date& date) const
{
    // Overwriting needs no search and returns before the disk is looked at. The other schemes take
    // the first name that is free, with the time tag added before the test, so two measurements
    // with the same tag are told apart by a number.
    String name = flags.basename;
    if (flags.naming == NamingScheme::overwrite)
        return name;
    if (flags.naming == NamingScheme::timetag)
        name << "_" << date.ToString(true, true, true, false, true);
    if (!needsRenaming(name))
        return name;
    // With "take" and "take_1" present the search returns "take_2". It has no upper limit and
    // tests the files again for every number.
    for (unsigned long n = 1;; ++n)
    {
        // Each try starts from the unnumbered name, otherwise the numbers would pile up as
        // "take_1_2".
        String numbered(name);
        numbered << "_" << String(n);
        if (!needsRenaming(numbered))
            return numbered;
    }
}

bool SweepMeasurement::needsRenaming(const String& name) const
{
    // The audio folders are tested whatever the save flags say: an old raw/take.wav makes "take"
    // unusable even when raw files are switched off now. This keeps a name from being shared by
    // two measurements. The texts and scripts are not looked at.
    const kel::File folder = getOutputFolder();
    for (const char* sub : {rawFolder, sweepFolder, sweepInverseFolder, rirFolder})
        if (fileIn(folder, sub, name, ".wav").ExistsAsFile())
            return true;
    // The MAT file takes the responses as a variable: an existing one of that name would refuse them.
    return flags.matlabExport && flags.deconvolution && fileIn(folder, matFolder, name, ".mat").ExistsAsFile();
}

//==============================================================================
namespace
{
/** The frames of the buffer as a new audio file; the writer's metadata once the file is in place.
    A writer that cannot be made, a failed write and a failed close raise, naming the file. */
kel::AudioFilesMetadata writeAudioFile(const kel::File& file, const kel::AudioBuffer<float>& buffer, double rate,
                                       unsigned int numChannels, unsigned int bits, const kel::Overwrite& overwrite)
{
    // The pointer owns the writer, so it is released on each way out, including the exceptions
    // below.
    std::unique_ptr<kel::AudioFileWriter> writer(
        kel::AudioFileWriter::CreateWriterFor(file, rate, numChannels, static_cast<int>(bits), overwrite));
    if (writer == nullptr)
        throw kel::exceptions::ErrorWritingFile(file, KEL_LOCATION("VornSweepMeasurementFiles", 183));
    writer->WriteSamples(buffer, 0, buffer.GetNumSamples(), false);
    // The metadata is taken while the writer is still open, but the caller gets it only after a
    // successful Close.
    const kel::AudioFilesMetadata metadata = writer->GetMetadata();
    // Close rewrites the header and puts the file in place; a failure anywhere is told there.
    if (!writer->Close())
        KEL_THROW(writer->GetFailure(), "VornSweepMeasurementFiles", 188);
    return metadata;
}
} // namespace

void SweepMeasurement::SaveDeconvolvedIrAs(const kel::File& file, const kel::Date& date, unsigned int bits,
                                           const kel::Overwrite& overwrite)
{
    // Filled inside the lambda and read by the metadata text below. It is meaningful only when the
    // file was saved, which the early return ensures.
    kel::AudioFilesMetadata metadata;
    const bool saved = saveFile(file, [&] {
        metadata =
            writeAudioFile(file, deconvolver.GetImpulseResponses(), GetSamplerate(), GetNumInputs(), bits, overwrite);
        return true;
    });
    // A response file that failed has no companions.
    if (!saved)
        return;

    saveMetaDataText(file, [&] { return saveMetaDataFileForDeconvolved(file, date, metadata); });
    // The THD results and the metadata text pass false for the announcement: their success is
    // silent, their failure is still reported.
    if (flags.thdAnalysis)
        saveFile(SweepDeconvolution::GetTHDResultsFile(file), [&] { return deconvolver.SaveTHDResults(file); }, false);
    SaveAxmlFile(file, date, overwrite);
}

bool SweepMeasurement::SaveSweepSequenceAs(const kel::File& file, unsigned int bits, const kel::Overwrite& overwrite)
{
    // An empty path gives false before any sweep is rendered. Later failures come as exceptions
    // from writeAudioFile, so a caller has to handle both; saveFile does.
    if (file.GetFullPathName().IsEmpty())
        return false;
    generator.UpdateNow();
    // The channel count comes from the rendered buffer and the rate from the generator, so the
    // header fits the signal and not the inputs being recorded.
    const kel::AudioBuffer<float>& sequence = generator.RenderTotalSignal();
    writeAudioFile(file, sequence, generator.GetSamplerate(), sequence.GetNumChannels(), bits, overwrite);
    return true;
}

bool SweepMeasurement::SaveDeconvolvedIrAsMatlabFile(const kel::File& file, const kel::Overwrite& overwrite) const
{
    const String variable("ir_m");
    try
    {
        // The variable is written to a temporary file, which takes the target's place only when it
        // is complete. A failure on the way leaves an earlier MAT file untouched.
        kel::TemporaryFile temporary(file);
        bool written = false;
        int error = 0;
        try
        {
            kel::MatioFile matFile(temporary.GetFile(), kel::MatioFile::NewFile);
            // The inner try keeps matFile alive after a failed write, so that its system error can
            // still be read below. When the constructor itself raises there is no object to ask:
            // the outer catch is reached, error stays 0 and the message carries no system reason.
            try
            {
                matFile.Write(deconvolver.GetImpulseResponses(), variable, kel::Overwrite::No,
                              kel::MatioFile::DefaultCompression);
                // A write that went through is not enough; only a successful Close counts as
                // written.
                written = matFile.Close();
            }
            catch (const kel::Exception&)
            {
            }
            error = matFile.GetSystemError();
        }
        catch (const kel::Exception&)
        {
        }
        if (!written)
        {
            postFileError(String("error writing variable ") << variable.Quoted('"') << " to "
                                                            << file.GetFullPathName().Quoted('"')
                                                            << (error != 0 ? kel::exceptions::SystemReason(error) : String()));
            return false;
        }
        // The MAT file object has left its scope by now, so the temporary is no longer held open
        // when it is moved. A target that may not be replaced or a failed move ends in the catch
        // below.
        temporary.OverwriteTargetFileWithTemporary(overwrite);
        return true;
    }
    catch (const kel::Exception& e)
    {
        // The earlier file stays as it was; the texts name the file.
        postFileError(e.GetMessage());
        return false;
    }
}

void SweepMeasurement::SaveAxmlFile(const kel::File& file, const kel::Date& date, const kel::Overwrite& overwrite)
{
    // The text and the document are made from one bundle, so they describe the same settings.
    const kel::OscBundle description =
        SweepAxmlDescription::GetAxmlBundle(file, date, getMetadataSettings(), GetNumInputs());
    const kel::File text = SweepAxmlDescription::GetTextFile(file);
    saveFile(text, [&] { return description.SaveAsTextFile(text, overwrite, String("\n")); });
    // The document replaces an earlier one whatever the naming, as the metadata texts do.
    const kel::File document = SweepAxmlDescription::GetDocumentFile(file);
    saveFile(document, [&] {
        kel::TemporaryFile::ReplaceContent(document, SweepAxmlDescription::CreateDocument(description),
                                           kel::Overwrite::Yes, false);
        return true;
    });
}

// The common path of the savings: the callable returns true, returns false or raises a
// kel::Exception, and the caller gets a plain bool with the report already made. Other exception
// types pass through. A failed file therefore does not stop the files after it.
template <typename Saving>
bool SweepMeasurement::saveFile(const kel::File& file, Saving&& saving, bool announced)
{
    try
    {
        const bool saved = saving();
        // With announced false a success stays quiet, but a failure is reported either way.
        if (announced || !saved)
            reportFileSaved(file, saved);
        return saved;
    }
    catch (const kel::Exception& e)
    {
        reportFileNotSaved(file, e.GetMessage());
        return false;
    }
}

template <typename Saving>
void SweepMeasurement::saveMetaDataText(const kel::File& audioFile, Saving&& saving)
{
    // The text lies beside its audio file: raw/take.wav gets raw/take.txt.
    saveFile(audioFile.WithAnotherExtension(String("txt")), saving, false);
}

//==============================================================================
bool SweepMeasurement::saveMetaDataFileForRaw(const kel::File& audioFile, const kel::Date& date, unsigned int bits)
{
    // The context holds a pointer to this bundle, so the bundle has to live until the text is
    // written.
    const kel::OscBundle state = GetStateAsOscBundle();
    const SweepMetadataTexts::Context context{flags.header, getMetadataSettings(), &state};
    // Rate, channels and length are the recorder's own, so the text describes what was recorded.
    const SweepMetadataTexts::Recording recording{recorder.GetSamplerate(), recorder.GetNumChannels(),
                                                  recorder.GetNumSamplesRecorded()};
    return SweepMetadataTexts::SaveForRaw(audioFile, date, bits, recording, context);
}

bool SweepMeasurement::saveMetaDataFileForDeconvolved(const kel::File& audioFile, const kel::Date& date,
                                                      const kel::AudioFilesMetadata& metadata)
{
    const kel::OscBundle state = GetStateAsOscBundle();
    const SweepMetadataTexts::Context context{flags.header, getMetadataSettings(), &state};
    const auto& levels = deconvolver.GetLevels();
    const kel::Vector<unsigned long long>& arrivals = deconvolver.GetTimesOfArrival();
    const unsigned int numChannels = deconvolver.GetImpulseResponses().GetNumChannels();
    kel::Vector<SweepMetadataTexts::AnalysisRow> rows;
    // There is one row per response channel, even when the analysis has fewer values. With 4
    // channels, 4 levels and 3 arrival times, the last row has its levels and keeps the default
    // arrival time.
    for (unsigned int i = 0; i < numChannels; ++i)
    {
        SweepMetadataTexts::AnalysisRow row;
        if (i < levels.maximumLevel.Size() && i < levels.noiseLevel.Size() && i < levels.dynamic.Size())
        {
            row.maxLevel = levels.maximumLevel[i];
            row.noiseLevel = levels.noiseLevel[i];
            row.dynamic = levels.dynamic[i];
        }
        if (i < arrivals.Size())
            row.timeOfArrival = arrivals[i];
        rows.PushBack(row);
    }
    return SweepMetadataTexts::SaveForDeconvolved(audioFile, date, metadata, rows, context);
}

SweepMetadataTexts::Settings SweepMeasurement::getMetadataSettings() const
{
    const Sweep& sweep = generator.GetSweep();
    SweepMetadataTexts::Settings settings;
    settings.order = sequenceOrder;
    settings.lawName = Sweep::GetMethodName(sweep.method);
    settings.sine = sweep.waveform;
    settings.length = sweepLength;
    // The pause is read from the generator, while order, length and cycles are the measurement's
    // own members.
    settings.pause = generator.GetPause();
    settings.cycles = numCycles;
    settings.gain = sweep.gain;
    settings.f0 = sweep.f0;
    settings.f1 = sweep.f1;
    settings.phi = sweep.phi;
    settings.fadeIn = sweep.fadeInLength;
    settings.fadeOut = sweep.fadeOutLength;
    settings.filtering = sweep.filterEnabled;
    settings.samplerate = GetSamplerate();
    settings.blockSize = recordingBlockSize;
    settings.extraSamples = extraRecordingSamples;
    settings.driver = driverSettings;
    return settings;
}

SweepMatlabScripts::MainScriptValues SweepMeasurement::getMatlabScriptValues() const
{
    const auto& levels = deconvolver.GetLevels();
    SweepMatlabScripts::MainScriptValues values;
    values.timesOfArrival = deconvolver.GetTimesOfArrival();
    // The scripts' snr is the same value that the metadata text shows as dynamic.
    values.snr = levels.dynamic;
    values.maxLevels = levels.maximumLevel;
    values.noiseLevels = levels.noiseLevel;
    values.f0 = generator.GetSweep().f0;
    values.f1 = generator.GetSweep().f1;
    values.sweepLength = generator.GetLength();
    values.bufferSize = recordingBlockSize;
    return values;
}

//==============================================================================
void SweepMeasurement::reportFileSaved(const kel::File& file, bool saved)
{
    // A plain false brings no reason, so the general message with the path stands in for one.
    if (saved)
        notifyFileSaved(file, true);
    else
        reportFileNotSaved(file, kel::exceptions::ErrorWritingFileMessage(file.GetFullPathName()));
}

void SweepMeasurement::reportFileNotSaved(const kel::File& file, const String& error)
{
    // The error goes first, so an observer knows the reason before the file is named as not saved.
    postFileError(error);
    notifyFileSaved(file, false);
}

void SweepMeasurement::postFileError(const String& error) const
{
    // Files of a name taken already (two measurements in one second under the time-tag scheme)
    // all fail alike: one error says it for the whole saving.
    if (saving.load() && error.GetStdString().rfind("File already exists ", 0) == 0)
    {
        if (existingFilePosted)
            return;
        existingFilePosted = true;
    }
    SendError(error);
}

void SweepMeasurement::notifyFileSaved(const kel::File& file, bool saved)
{
    const String& path = file.GetFullPathName();
    // Only successes enter the session log here; the message to observers is sent for both
    // outcomes.
    if (saved)
        writeToSessionLogFile("File saved : ", path.Quoted('"').GetChars());
    if (HasObserver())
    {
        kel::OscMessage message(kel::OscAddressPattern(saved ? "/status/file/saved" : "/status/file/notsaved"));
        message.Add(path);
        SendToObservers(message);
    }
}
} // namespace Vorn
