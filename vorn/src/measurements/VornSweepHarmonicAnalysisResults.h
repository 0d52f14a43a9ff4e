#pragma once

#include "dsp/KelMatrix.h"
#include "text/KelString.h"

#include <ostream>

namespace kel
{
class File;
}

namespace Vorn
{
/**
    The outcome of a harmonic-distortion analysis: nine matrices with one row per microphone
    channel and one column per frequency band. The levels are spectral magnitudes, THD and
    THD+N are percent; every row of freq holds the band centre frequencies (Hz).
*/
class SweepHarmonicAnalysisResults
{
public:
    /** channels x bands zeros in every matrix. */
    SweepHarmonicAnalysisResults(unsigned int channels, unsigned int bands);
    SweepHarmonicAnalysisResults(const SweepHarmonicAnalysisResults&) = default;
    /** Copies all nine matrices (shape and values). */
    SweepHarmonicAnalysisResults& operator=(const SweepHarmonicAnalysisResults& other);
    ~SweepHarmonicAnalysisResults();

    /**
        Writes the matrices as a MATLAB script: a header naming the script and the date, then
        freq_m, harmonic1_m .. harmonic5_m, noise_m, thd_m and thdnoise_m. The script is written
        whole under a temporary name and then replaces an earlier one (which goes to the Trash).
        True once written; any failure raises, naming the file with the system's reason.
    */
    bool SaveAsMatlabScript(const kel::File& file) const;

    /**
        One matrix as a MATLAB assignment: "%%", then name + " = [ ... ", then one line per
        row (each value with the given decimals followed by a blank, then " ..." after the last
        row and "; ..." after the others), then " ];" and an empty line.
    */
    static void print(std::ostream& stream, const kel::Matrix<double>& matrix, const kel::String& name,
                      unsigned int decimals);

    kel::Matrix<double> harmonic1;
    kel::Matrix<double> harmonic2;
    kel::Matrix<double> harmonic3;
    kel::Matrix<double> harmonic4;
    kel::Matrix<double> harmonic5;
    kel::Matrix<double> noise;
    kel::Matrix<double> thd;
    kel::Matrix<double> thdnoise;
    kel::Matrix<double> freq;
};
} // namespace Vorn
