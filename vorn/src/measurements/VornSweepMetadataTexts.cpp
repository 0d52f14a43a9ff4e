/*
 * Builds the plain-text report that sits beside a saved audio file, one form for raw recordings
 * and one for impulse responses. Both Save functions compose the whole text in memory from shared
 * blocks and then hand it over in one replace, so nothing is written while the blocks are still
 * being filled. The audio file has to be complete on disk beforehand, because its size and
 * checksum are read from it during composition. The block functions hold no state and write
 * straight to the caller's stream, so the number format is the one that stream already carries.
 */
#include "measurements/VornSweepMetadataTexts.h"

#include "measurements/VornApiInfos.h"
#include "measurements/VornVorn5MaxMspVersion.h"

#include "audiofiles/KelAudioFilesMetadata.h"
#include "common/KelExceptions.h"
#include "common/KelLocation.h"
#include "files/KelFile.h"
#include "files/KelTemporaryFile.h"
#include "osc/KelOscBundle.h"
#include "text/KelDate.h"
#include "text/KelStringArray.h"
#include "text/KelStringFormatting.h"
#include "utils/KelApiInfos.h"
#include "utils/KelMD5.h"
#include "utils/KelSystemInfos.h"

#include <cmath>
#include <locale>
#include <ostream>
#include <sstream>

namespace Vorn
{
namespace
{
using kel::String;
using kel::StringFormatting;
using Milliseconds = StringFormatting::Milliseconds;

const char* const endOfLine = "\n";

// PrintSweepAndHost and PrintOscStatus open with this line themselves, while PrintAnalysis does
// not and PrintHeader also ends with one. A caller that combines blocks must add the line only
// where neither neighbour writes it.
void separationLine(std::ostream& out)
{
    out << String::SeparationLine() << endOfLine;
}

/** A stream for one text, numbers in the C locale. */
std::ostringstream newText()
{
    std::ostringstream out;
    // A new stream takes the global locale, which could turn 0.5 into "0,5" or group the digits of
    // 48000. This covers only the numbers inserted directly; values that arrive as String were
    // formatted before they reach the stream.
    out.imbue(std::locale::classic());
    return out;
}

/** The text as the audio file's ".txt" file, replacing an earlier one only once written whole. */
bool saveBeside(const kel::File& audioFile, const std::ostringstream& out)
{
    // Kept in a named local because the call below takes a bare pointer and a byte count, and
    // str() returns a temporary.
    const std::string text = out.str();
    kel::TemporaryFile::ReplaceContent(audioFile.WithAnotherExtension(".txt"), text.data(), text.size(),
                                       kel::Overwrite::Yes, false);
    // Reached only when the replace did not raise. Failure travels as an exception, so no caller
    // ever sees false from here.
    return true;
}

String onOff(bool value)
{
    return StringFormatting::Bool2OnOff(value);
}

/** 20 log10(gain) with its unit: no decimal for a whole number of dB, one otherwise. */
String gainInDecibels(double gain)
{
    // A gain of 1 gives exactly 0 dB and a gain of 10 gives 20 dB, both without a decimal; 0.5
    // gives about -6.02 and is shown with one. A gain of 0 gives minus infinity, which equals its
    // own floor and so takes the branch without decimals.
    const double dB = 20.0 * std::log10(gain);
    return StringFormatting::dBToString(dB, dB == std::floor(dB) ? 0 : 1, true);
}

// The labels come from the caller because the two texts align their colons at different columns.
// The checksum describes the file as it is at this moment, so a later change to the audio file
// makes the text stale.
void printFileSize(std::ostream& out, const char* sizeLabel, const char* md5Label, const kel::File& file)
{
    out << sizeLabel << file.GetHumanReadableSize() << endOfLine;
    out << md5Label << kel::MD5::CheckSum(file) << endOfLine;
}
} // namespace

//==============================================================================
unsigned long long SweepMetadataTexts::Settings::GetRecordingLength() const noexcept
{
    // The cast widens the whole expression; without it pause + length and the product would wrap
    // at 32 bits. With a pause of 48000, a length of 262144, 4 cycles, a block of 64 and no extra
    // samples: 310144 x 4 + 64 = 1240640. The pause is counted once per cycle, the last one
    // included.
    return (static_cast<unsigned long long>(pause) + length) * cycles + blockSize + extraSamples;
}

//==============================================================================
void SweepMetadataTexts::PrintHeader(std::ostream& out, const kel::Date& date, const String& header)
{
    separationLine(out);
    out << "Vorn -- swept-sine measurement kit (vorn5.rvk~)" << endOfLine;
    out << "build " << kel::ApiInfos::GetBuildDateNicelyFormatted() << endOfLine;
    out << ApiInfos::GetVersionAsString(false, false) << endOfLine;
    out << "Vorn v" << Vorn5MaxMspVersion::GetVersion().ToString() << endOfLine;
    // The separation line belongs to the optional text, so an empty header does not leave two
    // separation lines in a row.
    if (header.IsNotEmpty())
    {
        separationLine(out);
        out << header << endOfLine;
    }
    separationLine(out);
    out << "computer          : " << kel::SystemInfos::GetHostName() << endOfLine;
    out << "computer model    : " << kel::SystemInfos::GetComputerModel() << endOfLine;
    out << "CPU Type          : " << kel::SystemInfos::GetCPUType() << endOfLine;
    out << "OS                : " << kel::SystemInfos::GetOperatingSystemName() << endOfLine;
    out << "user              : " << kel::SystemInfos::GetLogonName() << " (" << kel::SystemInfos::GetFullUserName()
        << ")" << endOfLine;
    out << "date              : " << date.ToString(true, true, true, true, false) << endOfLine;
    separationLine(out);
}

// Rows follow the order of the vector, and an empty vector leaves just the title and the headings.
// The rate must be the one in which the arrival times were counted, and not zero, since it is a
// divisor.
void SweepMetadataTexts::PrintAnalysis(std::ostream& out, const kel::Vector<AnalysisRow>& analysis, double samplerate)
{
    // Each cell closes with its own bar and none opens the row, so headings and values line up as
    // long as both go through this lambda.
    const auto cell = [&out](const String& text) { out << text.Centered(cellWidth) << "|"; };

    out << "Analysis of DECONVOLVED IR(s)" << endOfLine;
    // These seven headings must stay in the same order and number as the seven cells written for
    // each row below.
    for (const char* heading : {"Channel #", "Peak (dB)", "Noise (dB)", "SNR (dB)", "TOD (smps)", "TOD (msec)",
                                "OD (meters)"})
        cell(String(heading));
    out << endOfLine;

    const unsigned long numChannels = analysis.Size();
    for (unsigned long i = 0; i < numChannels; ++i)
    {
        const AnalysisRow& row = analysis[i];
        // An arrival at sample 480 with a rate of 48000 gives 480 x 1000 / 48000 = 10 ms.
        const double milliseconds = static_cast<double>(row.timeOfArrival) * 1000.0 / samplerate;
        // Channels are shown counting from 1, so the first of two reads "1 / 2".
        cell(String(i + 1) << " / " << String(numChannels));
        cell(String(row.maxLevel, 2u));
        cell(String(row.noiseLevel, 2u));
        cell(String(row.dynamic, 2u));
        cell(String(row.timeOfArrival));
        cell(String(milliseconds, 2u));
        // The distance is computed from the unrounded milliseconds, not from the two decimals
        // shown: 10 ms becomes 0.01 s x 343.2 = 3.432 m.
        cell(String(milliseconds * 0.001 * speedOfSound, 3u));
        out << endOfLine;
    }
}

void SweepMetadataTexts::PrintSweepAndHost(std::ostream& out, const Settings& settings)
{
    const double samplerate = settings.samplerate;
    // Converts to double before multiplying, so long sample counts cannot overflow. At 48000 Hz,
    // 262144 samples come to about 5461.3 ms.
    const auto duration = [samplerate](unsigned long long numSamples) {
        return StringFormatting::MakeHumanReadableDuration(
            Milliseconds(static_cast<double>(numSamples) * 1000.0 / samplerate));
    };
    // This is the length the settings call for. The raw text also prints the number of samples the
    // recorder actually holds, and the two values are obtained independently.
    const unsigned long long totalLength = settings.GetRecordingLength();

    separationLine(out);
    out << "SWEEP  " << endOfLine;
    out << "order                            : " << settings.order << endOfLine;
    out << "type                             : " << settings.lawName << endOfLine;
    out << "waveform                         : " << (settings.sine ? "sine" : "cosine") << endOfLine;
    out << "seq length (samples)             : " << settings.length << endOfLine;
    out << "seq length                       : " << duration(settings.length) << endOfLine;
    out << "cycles                           : " << settings.cycles << endOfLine;
    out << "gain (linear)                    : " << settings.gain << endOfLine;
    out << "gain                             : " << gainInDecibels(settings.gain) << endOfLine;
    out << "f0 (Hz)                          : " << settings.f0 << endOfLine;
    out << "f1 (Hz)                          : " << settings.f1 << endOfLine;
    out << "initial phase                    : " << settings.phi << endOfLine;
    out << "signal total length (samples)    : " << totalLength << endOfLine;
    out << "signal total length              : " << duration(totalLength) << endOfLine;
    out << "fade in (samples)                : " << settings.fadeIn << endOfLine;
    out << "fade out (samples)               : " << settings.fadeOut << endOfLine;
    out << "pause (samples)                  : " << settings.pause << endOfLine;
    out << "sweep filtering                  : " << StringFormatting::Bool2YesNo(settings.filtering) << endOfLine;
    out << "sweep inverse length (samples)   : " << settings.length << endOfLine;

    separationLine(out);
    out << "MAX/MSP  " << endOfLine;
    out << "sampling rate                    : " << StringFormatting::MakeHumanReadableSamplerate(samplerate)
        << endOfLine;
    out << "running mode                     : " << kel::ApiInfos::GetCpuWordSizeAsString() << endOfLine;
    out << "version                          : " << kel::SystemInfos::GetMaxMspVersion() << endOfLine;
    out << "audio driver                     : " << settings.driver.driver << endOfLine;
    out << "audio input device               : " << settings.driver.input << endOfLine;
    out << "audio output device              : " << settings.driver.output << endOfLine;
    out << "buffersize (sigvs)               : " << settings.blockSize << endOfLine;
    out << "I/O vector size                  : " << settings.driver.iovs << endOfLine;
    out << "overdrive                        : " << onOff(settings.driver.overdrive) << endOfLine;
    out << "audio interrupt                  : " << onOff(settings.driver.interrupt) << endOfLine;
    // A constant in the text rather than a setting, so it does not follow a change of sample type
    // elsewhere.
    out << "vorn internal dsp chain          : " << 32 << " bits" << endOfLine;
}

void SweepMetadataTexts::PrintOscStatus(std::ostream& out, const kel::OscBundle& state)
{
    separationLine(out);
    out << "OSC STATUS" << endOfLine;
    // The bundle is converted once, before the loop. An empty result leaves the title alone.
    const kel::StringArray lines = state.ToStringArray();
    for (unsigned long i = 0; i < lines.Size(); ++i)
        out << lines[i] << endOfLine;
}

//==============================================================================
bool SweepMetadataTexts::SaveForRaw(const kel::File& audioFile, const kel::Date& date, unsigned int bits,
                                    const Recording& recording, const Context& context)
{
    std::ostringstream out = newText();

    PrintHeader(out, date, context.header);
    out << "RAW MEASUREMENTS  " << endOfLine;
    out << "file                            : " << audioFile.GetFullPathName() << endOfLine;
    out << "sampling rate                   : " << StringFormatting::MakeHumanReadableSamplerate(recording.samplerate)
        << endOfLine;
    out << "channels                        : " << recording.numChannels << endOfLine;
    out << "bits                            : " << bits << endOfLine;
    out << "length (samples)                : " << recording.numSamples << endOfLine;
    out << "length                          : "
        << StringFormatting::MakeHumanReadableDuration(
               Milliseconds(static_cast<double>(recording.numSamples) * 1000.0 / recording.samplerate))
        << endOfLine;
    // Reads the audio file itself, unlike the lines above, which come from the arguments.
    printFileSize(out, "size                            : ", "MD5 checksum                    : ", audioFile);
    PrintSweepAndHost(out, context.settings);
    // The state is optional and only borrowed for this call. Without it the section is left out,
    // and the closing separation line still follows the host settings.
    if (context.state != nullptr)
        PrintOscStatus(out, *context.state);
    separationLine(out);
    return saveBeside(audioFile, out);
}

bool SweepMetadataTexts::SaveForDeconvolved(const kel::File& audioFile, const kel::Date& date,
                                            const kel::AudioFilesMetadata& metadata,
                                            const kel::Vector<AnalysisRow>& analysis, const Context& context)
{
    std::ostringstream out = newText();

    PrintHeader(out, date, context.header);
    out << "DECONVOLVED IR(s) " << endOfLine;
    out << "file               : " << audioFile.GetFullPathName() << endOfLine;
    out << "sampling rate      : " << metadata.GetHumanReadableSamplerate() << endOfLine;
    out << "channels           : " << metadata.numChannels << endOfLine;
    out << "depth              : " << metadata.GetBitDepthAsString() << endOfLine;
    out << "length (samples)   : " << metadata.length << endOfLine;
    out << "length             : " << StringFormatting::msecToString(metadata.GetLengthInMilliseconds(), 0, true)
        << endOfLine;
    out << "format             : " << metadata.GetFormat() << endOfLine;
    printFileSize(out, "size               : ", "MD5 checksum       : ", audioFile);
    // PrintAnalysis starts directly with its title, so the line that sets it off from the file
    // block is written here.
    separationLine(out);
    // The arrival times are converted with the rate in the settings, not with the one in the
    // file's metadata.
    PrintAnalysis(out, analysis, context.settings.samplerate);
    PrintSweepAndHost(out, context.settings);
    if (context.state != nullptr)
        PrintOscStatus(out, *context.state);
    separationLine(out);
    return saveBeside(audioFile, out);
}
} // namespace Vorn
