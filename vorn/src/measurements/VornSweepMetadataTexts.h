#pragma once

#include "containers/KelVector.h"
#include "text/KelString.h"
#include "utils/KelMaxDriverSettings.h"

#include <iosfwd>

namespace kel
{
class AudioFilesMetadata;
class Date;
class File;
class OscBundle;
} // namespace kel

namespace Vorn
{
/**
    The plain-text descriptions written beside a saved raw recording and beside saved impulse
    responses: who and what measured, when, the audio file's properties, the per-channel
    analysis, the sweep and host settings and the engine's whole OSC state.

    The blocks are written to any stream; the two Save functions put a whole text into the
    audio file's path with the extension ".txt", through a temporary file (an earlier text goes
    to the Trash once the new one is complete). Every line ends with "\n" and numbers are
    written in the C locale.
*/
class SweepMetadataTexts
{
public:
    /** The sweep, recording and host settings that the texts and the axml description show. */
    struct Settings
    {
        unsigned int order = 0;
        /** The sweep law's name (empty when it has none). */
        kel::String lawName;
        /** true: sine; false: cosine. */
        bool sine = true;
        /** L, P, C (samples, samples, count). */
        unsigned int length = 0;
        unsigned int pause = 0;
        unsigned int cycles = 0;
        /** Linear. */
        double gain = 1.0;
        double f0 = 0.0;
        double f1 = 0.0;
        /** Degrees. */
        double phi = 0.0;
        unsigned int fadeIn = 0;
        unsigned int fadeOut = 0;
        bool filtering = false;
        /** The processor's rate and block size B, the recorder's extra samples E. */
        double samplerate = 0.0;
        unsigned int blockSize = 0;
        unsigned int extraSamples = 0;
        kel::MaxDriverSettings driver;

        /** (P + L) x C + B + E: the length of the recording. */
        unsigned long long GetRecordingLength() const noexcept;
    };

    /** One channel's results of the analysis of an impulse response. */
    struct AnalysisRow
    {
        /** dB. */
        float maxLevel = 0.0f;
        float noiseLevel = 0.0f;
        float dynamic = 0.0f;
        /** Samples from the response's time zero. */
        unsigned long long timeOfArrival = 0;
    };

    /** The raw recording as the recorder holds it. */
    struct Recording
    {
        double samplerate = 0.0;
        unsigned int numChannels = 0;
        unsigned long long numSamples = 0;
    };

    /** What both texts share: the "/options/header" text, the settings and the engine's state. */
    struct Context
    {
        kel::String header;
        Settings settings;
        const kel::OscBundle* state = nullptr;
    };

    //==============================================================================
    /**
        The raw-recording text beside audioFile: header, file block, sweep and host block, OSC
        status, separation line. True once written; any failure raises, naming the ".txt" file
        with the system's reason, and leaves no part of it (an earlier text stays as it was).
    */
    static bool SaveForRaw(const kel::File& audioFile, const kel::Date& date, unsigned int bits,
                           const Recording& recording, const Context& context);

    /**
        The impulse-response text beside audioFile, with the metadata of the file just written
        and one analysis row per channel; as SaveForRaw otherwise.
    */
    static bool SaveForDeconvolved(const kel::File& audioFile, const kel::Date& date,
                                   const kel::AudioFilesMetadata& metadata, const kel::Vector<AnalysisRow>& analysis,
                                   const Context& context);

    //==============================================================================
    /** Software, versions, the "/options/header" text (when not empty), computer, user and date. */
    static void PrintHeader(std::ostream& out, const kel::Date& date, const kel::String& header);
    /** "Analysis of DECONVOLVED IR(s)", the heading row and one row per channel. */
    static void PrintAnalysis(std::ostream& out, const kel::Vector<AnalysisRow>& analysis, double samplerate);
    /** The "SWEEP" and "MAX/MSP" sections. */
    static void PrintSweepAndHost(std::ostream& out, const Settings& settings);
    /** "OSC STATUS" and one line per element of the state bundle. */
    static void PrintOscStatus(std::ostream& out, const kel::OscBundle& state);

    /** The cells of the analysis table. */
    static constexpr unsigned long cellWidth = 12;
    /** Metres per second. */
    static constexpr double speedOfSound = 343.2;
};
} // namespace Vorn
