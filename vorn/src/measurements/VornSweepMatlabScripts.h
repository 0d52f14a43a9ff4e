#pragma once

#include "containers/KelVector.h"
#include "files/KelFile.h"
#include "text/KelString.h"

#include <vector>

namespace Vorn
{
/**
    Writers of the MATLAB files that come with a saved measurement: a main analysis script
    holding the measurement's results and sweep settings, and eighteen auxiliary files (the
    rvk_ functions it calls and a script that compares two responses). The scripts load the
    audio files saved in the rir, sweep, sweepinverse and raw sub-folders of the measurement
    folder, and run in MATLAB and in GNU Octave.

    Each writer saves one file through saveAsTextFile: the file is written whole under a
    temporary name and then replaces an existing one, which goes to the Trash; the errors of the
    text-file writer propagate. An auxiliary file already on disk with the content it would be
    given is left alone.
*/
class SweepMatlabScripts
{
public:
    /** The measurement's values that the main script holds. */
    struct MainScriptValues
    {
        /** One value per channel: samples, and dB for the three levels. */
        kel::Vector<unsigned long long> timesOfArrival;
        kel::Vector<float> snr;
        kel::Vector<float> maxLevels;
        kel::Vector<float> noiseLevels;
        /** Sweep start and end frequencies (Hz), sweep length L and block size (samples). */
        double f0 = 0.0;
        double f1 = 0.0;
        unsigned long long sweepLength = 0;
        unsigned long long bufferSize = 0;
    };

    /** A file that could not be written, with the error that names it and its cause. */
    struct Failure
    {
        kel::File file;
        kel::String message;
    };

    /** The number of auxiliary files, written by function1 to function18. */
    static constexpr int numAuxiliaryFiles = 18;

    //==============================================================================
    /**
        Every file of a saved measurement: the main script folder/mat/<basename>.m, then the
        eighteen auxiliary files into folder/mat in the order of their writers (the folder is
        made with the first). A file that fails does not stop the others; the failures come
        back in that order.
    */
    static std::vector<Failure> SaveAsTextFile(const MainScriptValues& values, const kel::String& basename,
                                               const kel::File& folder);

    /** The main script for basename and the measurement folder, into file. */
    static void functionMain(const MainScriptValues& values, const kel::String& basename, const kel::File& folder,
                             const kel::File& file);
    /** The main script's text, dated now. */
    static kel::String GetMainScript(const MainScriptValues& values, const kel::String& basename,
                                     const kel::File& folder);

    /** rvk_SetFontSize.m, rvk_Assert.m, rvk_SetWindowSettings.m, rvk_LoadAudioFile.m,
        rvk_GetTimeUnits.m, rvk_ConvertTime.m, rvk_PlotMagnitude.m, rvk_PlotMagnitudes.m,
        rvk_PlotEstimations.m, rvk_PlotPhase.m, rvk_PlotPhases.m, rvk_PlotSpectrogram.m,
        rvk_PlotAmplitude.m, rvk_PlotEnergyDecayCurve.m, rvk_PlotEnergyDecayCurves.m into folder. */
    static void function1(const kel::File& folder);
    static void function2(const kel::File& folder);
    static void function3(const kel::File& folder);
    static void function4(const kel::File& folder);
    static void function5(const kel::File& folder);
    static void function6(const kel::File& folder);
    static void function7(const kel::File& folder);
    static void function8(const kel::File& folder);
    static void function9(const kel::File& folder);
    static void function10(const kel::File& folder);
    static void function11(const kel::File& folder);
    static void function12(const kel::File& folder);
    static void function13(const kel::File& folder);
    static void function14(const kel::File& folder);
    static void function15(const kel::File& folder);
    /** rvk_CompareIR.m into folder, reading the responses of measurementFolder. */
    static void function16(const kel::File& measurementFolder, const kel::File& folder);
    /** rvk_PlotWaterfallAmplitude.m and rvk_PlotWaterfallMagnitudes.m into folder. */
    static void function17(const kel::File& folder);
    static void function18(const kel::File& folder);

    /** The comparison script's text, dated now. */
    static kel::String GetCompareScript(const kel::File& measurementFolder);

    /** The name and text of auxiliary file n (1 to 18; 16's text without its dated header). */
    static const char* GetAuxiliaryFileName(int n) noexcept;
    static kel::String GetAuxiliaryFileText(int n);

    /** A MATLAB character-array literal: the text in single quotes, each quote doubled. */
    static kel::String Quoted(const kel::String& text);

    //==============================================================================
    /** text into folder/fileName. */
    static void saveAsTextFile(const kel::String& text, const kel::String& fileName, const kel::File& folder);
    /** text cut at every LF (empty pieces kept), each piece followed by one LF; overwrite allowed. */
    static void saveAsTextFile(const kel::String& text, const kel::File& file);

private:
    /** Auxiliary file n in the folder, through saveIfChanged. */
    static void writeAuxiliaryFile(int n, const kel::File& folder);
    /** saveAsTextFile, unless the file already holds what it would be given. */
    static void saveIfChanged(const kel::String& text, const kel::File& file);
    /** The bytes saveAsTextFile writes for the text. */
    static kel::String fileContentOf(const kel::String& text);
};
} // namespace Vorn
