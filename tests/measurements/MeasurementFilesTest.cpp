#include "FileSizeLimit.h"
#include "MeasurementProbes.h"
#include "SavedFilesSupport.h"
#include "SavedMeasurement.h"
#include "SimulatedLoop.h"
#include "TestSupport.h"
#include "XmlLint.h"

#include "measurements/VornSweepMeasurement.h"

#include "files/KelFile.h"
#include "osc/KelOscBundle.h"
#include "osc/KelOscMessage.h"
#include "text/KelErrorText.h"
#include "text/KelDate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

using measurement_test::ConsoleProbe;
using measurement_test::ObserverProbe;
using measurement_test::SimulatedLoop;
using measurement_test::Md5Sum;
using measurement_test::WaitUntil;
using measurement_test::SavedMeasurement;
using measurement_test::exists;
using measurement_test::filesBelow;
using measurement_test::setEverySwitch;
using measurement_test::soxi;
using measurement_test::touch;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;

namespace
{
const std::vector<std::string> scriptNames = {
    "rvk_Assert.m",          "rvk_CompareIR.m",          "rvk_ConvertTime.m",        "rvk_GetTimeUnits.m",
    "rvk_LoadAudioFile.m",   "rvk_PlotAmplitude.m",      "rvk_PlotEnergyDecayCurve.m", "rvk_PlotEnergyDecayCurves.m",
    "rvk_PlotEstimations.m", "rvk_PlotMagnitude.m",      "rvk_PlotMagnitudes.m",     "rvk_PlotPhase.m",
    "rvk_PlotPhases.m",      "rvk_PlotSpectrogram.m",    "rvk_PlotWaterfallAmplitude.m",
    "rvk_PlotWaterfallMagnitudes.m", "rvk_SetFontSize.m", "rvk_SetWindowSettings.m"};
} // namespace

//==============================================================================
/** Every option on, two microphones: each file checked by a reader we did not write. */
TEST(MeasurementFiles, EveryOptionOn)
{
    for (const char* tool : {"soxi", "md5sum", "xmllint", "octave", "xvfb-run"})
        ASSERT_TRUE(kel_test::HasProgram(tool)) << tool;
    SavedMeasurement s(2, "every");
    setEverySwitch(s, true);
    ASSERT_TRUE(s.Send("/options/bitdepth", 24));
    s.Measure();
    EXPECT_THAT(s.console.Lines(), testing::IsEmpty());
    const std::string& f = s.folder;

    std::vector<std::string> expected = {"audiodevices",      "mat",
                                         "mat/impulse.m",     "mat/impulse.mat",
                                         "raw",               "raw/impulse.txt",
                                         "raw/impulse.wav",   "rir",
                                         "rir/impulse.txt",   "rir/impulse.wav",
                                         "rir/impulse.xml",   "rir/impulse_axml.txt",
                                         "rir/impulse_thd.m", "sweep",
                                         "sweep/impulse.wav", "sweepinverse",
                                         "sweepinverse/impulse.wav"};
    for (const std::string& script : scriptNames)
        expected.push_back("mat/" + script);
    expected.push_back(s.m->getSessionLogFile().GetFileName().GetStdString());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(filesBelow(f), expected);

    // Audio files: S = (P + L) x C + B + E = 2048 + 64 recorded frames per microphone; the
    // sequence (L + P) x C; the inverse 2L; the responses min(L, P) per microphone.
    EXPECT_EQ(soxi(f + "/raw/impulse.wav"), "2 ch 48000 Hz 2112 frames 24 bits");
    EXPECT_EQ(soxi(f + "/sweep/impulse.wav"), "1 ch 48000 Hz 2048 frames 24 bits");
    EXPECT_EQ(soxi(f + "/sweepinverse/impulse.wav"), "1 ch 48000 Hz 2048 frames 24 bits");
    EXPECT_EQ(soxi(f + "/rir/impulse.wav"), "2 ch 48000 Hz 1024 frames 24 bits");

    // The MAT file holds the responses as "ir_m", one row per microphone, as the WAV file has them
    // (to 24 bits).
    const char* compare = R"(
import subprocess, sys, numpy, scipy.io
ir = scipy.io.loadmat(sys.argv[1])['ir_m']
print(scipy.io.whosmat(sys.argv[1])[0][0], ir.shape, ir.dtype)
raw = subprocess.run(['sox', sys.argv[2], '-t', 'f32', '-'], capture_output=True, check=True).stdout
wav = numpy.frombuffer(raw, dtype='<f4').reshape(-1, 2).T
print('max difference', float(numpy.max(numpy.abs(wav - ir))) < 2.0 ** -22, float(numpy.max(numpy.abs(ir))) > 0)
)";
    int status = -1;
    const std::string mat =
        kel_test::RunPython(compare, {f + "/mat/impulse.mat", f + "/rir/impulse.wav"}, &status);
    EXPECT_EQ(status, 0) << mat;
    EXPECT_THAT(mat, HasSubstr("ir_m (2, 1024) float64"));
    EXPECT_THAT(mat, HasSubstr("max difference True True"));

    // The axml document and its OSC text carry the audio file's checksum.
    ASSERT_TRUE(kel_test::XmllintAccepts(f + "/rir/impulse.xml"));
    const std::string checksum = Md5Sum(f + "/rir/impulse.wav");
    EXPECT_EQ(kel_test::XPath(f + "/rir/impulse.xml", "string(/content/file/checksum)"), checksum);
    EXPECT_EQ(kel_test::XPath(f + "/rir/impulse.xml", "string(/content/origin/receiver/channels)"), "2");
    EXPECT_THAT(kel_test::ReadFileBytes(f + "/rir/impulse_axml.txt"),
                HasSubstr("/axml/file/checksum \"" + checksum + "\"\n"));
    EXPECT_THAT(kel_test::SplitLines(kel_test::ReadFileBytes(f + "/raw/impulse.txt")),
                Contains("MD5 checksum                    : " + Md5Sum(f + "/raw/impulse.wav")));
    EXPECT_THAT(kel_test::SplitLines(kel_test::ReadFileBytes(f + "/rir/impulse.txt")),
                Contains("MD5 checksum       : " + checksum));

    // The session log and the observers hear of every file saved, in order.
    std::vector<std::string> saved;
    for (const std::string& line : s.LogLines())
    {
        const auto at = line.find("   File saved : \"");
        if (at != std::string::npos)
            saved.push_back(line.substr(at + 17, line.size() - at - 18));
    }
    EXPECT_THAT(saved, ElementsAre(f + "/raw/impulse.wav", f + "/sweep/impulse.wav", f + "/sweepinverse/impulse.wav",
                                   f + "/rir/impulse.wav", f + "/rir/impulse_axml.txt", f + "/rir/impulse.xml",
                                   f + "/mat/impulse.m", f + "/mat/impulse.mat"));
    EXPECT_THAT(s.observer.Texts(), Contains("/status/file/saved \"" + f + "/mat/impulse.mat\""));

    // The main script runs in Octave on the files saved.
    const std::string script = "set(0, 'defaultfigurevisible', 'off'); cd('" + f +
                               "/mat'); try; impulse; catch e; disp(['FAILED: ' e.message]); exit(3); end; "
                               "printf('figures:%d\\n', numel(findobj('type', 'figure'))); close all; exit(0);";
    const std::string out = kel_test::RunProgram(
        {"xvfb-run", "-a", "octave", "--no-gui", "--quiet", "--no-init-file", "--eval", script}, &status, {}, true);
    EXPECT_EQ(status, 0) << out;
    EXPECT_THAT(out, HasSubstr("figures:12\n")) << out;
}

/** The distortion results of one microphone, read by Octave: 22 bands of each result. */
TEST(MeasurementFiles, DistortionResultsRunInOctave)
{
    SavedMeasurement s(1, "thd");
    setEverySwitch(s, false);
    ASSERT_TRUE(s.Send("/options/saveir", true));
    ASSERT_TRUE(s.Send("/options/thdanalysis", true));
    s.Measure();
    const std::string script = s.folder + "/rir/impulse_thd.m";
    ASSERT_TRUE(exists(script));
    int status = -1;
    const std::string out = kel_test::RunProgram(
        {"octave", "--no-gui", "--quiet", "--no-init-file", "--eval",
         "run('" + script + "'); names = {'freq_m', 'harmonic1_m', 'harmonic2_m', 'harmonic3_m', 'harmonic4_m', "
         "'harmonic5_m', 'noise_m', 'thd_m', 'thdnoise_m'}; for k = 1 : numel(names); "
         "printf('%s %dx%d\\n', names{k}, size(eval(names{k}))); end"},
        &status, {}, true);
    EXPECT_EQ(status, 0) << out;
    for (const char* name : {"freq_m", "harmonic1_m", "harmonic2_m", "harmonic3_m", "harmonic4_m", "harmonic5_m",
                             "noise_m", "thd_m", "thdnoise_m"})
        EXPECT_THAT(out, HasSubstr(std::string(name) + " 1x22\n")) << out;
}

//==============================================================================
TEST(MeasurementFiles, IncrementNamingLooksAtEveryAudioFolderAndTheMatFile)
{
    SavedMeasurement s(1, "names");
    const std::string& f = s.folder;
    const kel::Date now = kel::Date::GetCurrentDate();
    EXPECT_EQ(s.m->findSuitableBasename(now).GetStdString(), "impulse");
    touch(f + "/rir/impulse.wav");
    EXPECT_EQ(s.m->findSuitableBasename(now).GetStdString(), "impulse_1");
    touch(f + "/sweep/impulse_1.wav");
    EXPECT_EQ(s.m->findSuitableBasename(now).GetStdString(), "impulse_2");
    touch(f + "/raw/impulse_2.wav");
    touch(f + "/sweepinverse/impulse_3.wav");
    EXPECT_EQ(s.m->findSuitableBasename(now).GetStdString(), "impulse_4");
    // Texts and scripts are not looked at; the MAT file is while MAT export is on.
    touch(f + "/rir/impulse_4.txt");
    touch(f + "/mat/impulse_4.m");
    touch(f + "/mat/impulse_4.mat");
    EXPECT_EQ(s.m->findSuitableBasename(now).GetStdString(), "impulse_5");
    ASSERT_TRUE(s.Send("/options/matlabexport", false));
    EXPECT_EQ(s.m->findSuitableBasename(now).GetStdString(), "impulse_4");
    ASSERT_TRUE(s.Send("/options/matlabexport", true));
    ASSERT_TRUE(s.Send("/options/deconvolution", false));
    EXPECT_EQ(s.m->findSuitableBasename(now).GetStdString(), "impulse_4");
}

TEST(MeasurementFiles, TimeTagAndOverwriteNaming)
{
    SavedMeasurement s(1, "tags");
    const std::string& f = s.folder;
    const kel::Date date(1588605569000LL); // 4 May 2020 15:19:29 UTC
    ASSERT_TRUE(s.Send("/options/naming", "timetag"));
    EXPECT_EQ(s.m->findSuitableBasename(date).GetStdString(), "impulse_04_05_2020_15h19m29s");
    // A name that exists gets a number rather than failing.
    touch(f + "/rir/impulse_04_05_2020_15h19m29s.wav");
    EXPECT_EQ(s.m->findSuitableBasename(date).GetStdString(), "impulse_04_05_2020_15h19m29s_1");

    ASSERT_TRUE(s.Send("/options/naming", "overwrite"));
    touch(f + "/rir/impulse.wav");
    EXPECT_EQ(s.m->findSuitableBasename(date).GetStdString(), "impulse");
}

TEST(MeasurementFiles, OverwriteNamingMovesEveryEarlierFileToTheTrash)
{
    SavedMeasurement s(1, "again");
    setEverySwitch(s, false);
    ASSERT_TRUE(s.Send("/options/saveir", true));
    ASSERT_TRUE(s.Send("/options/saveraw", true));
    ASSERT_TRUE(s.Send("/options/matlabexport", true));
    ASSERT_TRUE(s.Send("/options/thdanalysis", true));
    ASSERT_TRUE(s.Send("/options/naming", "overwrite"));
    s.Measure();
    const std::string& f = s.folder;
    const std::vector<const char*> files = {"/raw/impulse.wav",      "/raw/impulse.txt", "/rir/impulse.wav",
                                            "/rir/impulse.txt",      "/rir/impulse_thd.m", "/rir/impulse_axml.txt",
                                            "/rir/impulse.xml",      "/mat/impulse.m",   "/mat/impulse.mat"};
    // Each file is replaced by a new one (another inode) that keeps the mode the user gave it.
    std::map<std::string, ino_t> inodes;
    for (const char* file : files)
    {
        ASSERT_EQ(chmod((f + file).c_str(), 0604), 0) << file;
        struct stat info;
        ASSERT_EQ(stat((f + file).c_str(), &info), 0) << file;
        inodes[file] = info.st_ino;
    }
    s.Measure();
    EXPECT_THAT(s.console.Lines(), testing::IsEmpty());
    const std::vector<std::string> trashed = kel_test::TrashListedPaths();
    for (const char* file : files)
    {
        EXPECT_EQ(std::count(trashed.begin(), trashed.end(), f + file), 1) << file;
        struct stat info;
        ASSERT_EQ(stat((f + file).c_str(), &info), 0) << file;
        EXPECT_NE(info.st_ino, inodes[file]) << file;
        EXPECT_EQ(info.st_mode & 07777, 0604u) << file;
    }
    // The helper scripts are the same again: left alone, nothing of them in the Trash.
    for (const std::string& script : scriptNames)
        EXPECT_THAT(trashed, testing::Not(Contains(f + "/mat/" + script))) << script;
    EXPECT_TRUE(exists(f + "/mat/impulse.mat"));
    EXPECT_TRUE(exists(f + "/mat/rvk_CompareIR.m"));

    // A helper script that differs is rewritten, the earlier one going to the Trash.
    ASSERT_TRUE(kel::File((f + "/mat/rvk_Assert.m").c_str()).WriteString("% edited\n", false));
    s.Measure();
    EXPECT_THAT(kel_test::TrashListedPaths(), Contains(f + "/mat/rvk_Assert.m"));
    EXPECT_NE(kel_test::ReadFileBytes(f + "/mat/rvk_Assert.m"), "% edited\n");
    EXPECT_THAT(s.console.Lines(), testing::IsEmpty());
}

TEST(MeasurementFiles, SwitchesChooseTheFiles)
{
    // Every switch off: the audio-device folder and the log only.
    {
        SavedMeasurement s(1, "none");
        setEverySwitch(s, false);
        // Two measurements: the first one's log line may be dropped (no folder yet when it starts).
        s.Measure();
        s.Measure();
        EXPECT_THAT(filesBelow(s.folder),
                    ElementsAre("audiodevices", s.m->getSessionLogFile().GetFileName().GetStdString()));
        EXPECT_THAT(s.LogLines(), testing::Not(Contains(HasSubstr("File saved"))));
    }
    // Responses and MAT export asked for, deconvolution off: neither rir nor mat.
    {
        SavedMeasurement s(1, "nodeconvolution");
        setEverySwitch(s, false);
        ASSERT_TRUE(s.Send("/options/saveir", true));
        ASSERT_TRUE(s.Send("/options/matlabexport", true));
        ASSERT_TRUE(s.Send("/options/savesweep", true));
        ASSERT_TRUE(s.Send("/options/deconvolution", false));
        s.Measure();
        EXPECT_THAT(filesBelow(s.folder), ElementsAre("audiodevices", s.m->getSessionLogFile().GetFileName().GetStdString(),
                                                      "sweep", "sweep/impulse.wav"));
    }
}

TEST(MeasurementFiles, FailedResponseWriteIsReported)
{
    SavedMeasurement s(1, "full");
    setEverySwitch(s, false);
    ASSERT_TRUE(s.Send("/options/saveir", true));
    ASSERT_TRUE(kel::File((s.folder + "/rir").c_str()).CreateDirectory());
    {
        // The responses' samples (4 KB) cannot be written in full.
        const kel_test::FileSizeLimit limit(2000);
        s.Measure();
    }
    const std::string wav = s.folder + "/rir/impulse.wav";
    // Its error comes first, with its cause; the scripts that follow fail alike, each on its own,
    // and the saving still ends.
    ASSERT_FALSE(s.console.Lines().empty());
    EXPECT_EQ(s.console.Lines()[0], "2: Error writing file \"" + wav + "\" (File too large)");
    EXPECT_THAT(s.observer.Texts(), Contains("/status/file/notsaved \"" + wav + "\""));
    EXPECT_THAT(s.observer.Texts(), testing::Not(Contains(HasSubstr("/status/file/saved"))));
    EXPECT_THAT(s.observer.Texts(), Contains("/status/filesaving/finished"));
    EXPECT_THAT(filesBelow(s.folder + "/rir"), testing::IsEmpty());
}

namespace
{
/** Every .mat below the folder read by scipy and by matdump; one line per file. */
std::string readEveryMatFile(const std::string& folder)
{
    std::string report;
    for (const std::string& name : filesBelow(folder))
    {
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".mat") != 0)
            continue;
        const std::string path = folder + "/" + name;
        int status = -1;
        const std::string scipy = kel_test::RunPython(
            "import sys, scipy.io\nprint(scipy.io.loadmat(sys.argv[1])['ir_m'].shape)", {path}, &status);
        report += name + " scipy " + std::to_string(status) + " " + scipy;
        kel_test::RunProgram({"matdump", path, "ir_m"}, &status);
        report += name + " matdump " + std::to_string(status) + "\n";
    }
    return report;
}
} // namespace

/** A MAT file that cannot be written in full (the writers' size limit standing for a full disk)
    is reported, once, and leaves the earlier file of the same name as it was. */
TEST(MeasurementFiles, FailedMatFileLeavesTheEarlierOne)
{
    for (const char* tool : {"md5sum", "matdump"})
        ASSERT_TRUE(kel_test::HasProgram(tool)) << tool;
    SavedMeasurement s(2, "matfull");
    setEverySwitch(s, false);
    ASSERT_TRUE(s.Send("/options/matlabexport", true));
    ASSERT_TRUE(s.Send("/options/naming", "overwrite"));
    s.Measure();
    const std::string mat = s.folder + "/mat/impulse.mat";
    const std::string good = "impulse.mat scipy 0 (2, 1024)\nimpulse.mat matdump 0\n";
    ASSERT_EQ(readEveryMatFile(s.folder + "/mat"), good);
    const std::string before = Md5Sum(mat);
    const auto size = kel::File(mat.c_str()).GetSize();
    ASSERT_GT(size, 2000u);

    for (const rlim_t limit : {static_cast<rlim_t>(size / 2), static_cast<rlim_t>(0)})
    {
        SCOPED_TRACE(limit);
        const size_t observed = s.observer.Texts().size();
        {
            const kel_test::FileSizeLimit limited(limit);
            s.Measure();
        }
        EXPECT_THAT(s.console.Lines(),
                    ElementsAre("2: error writing variable \"ir_m\" to \"" + mat + "\" (File too large)"));
        const std::vector<std::string> texts = s.observer.Texts();
        const std::vector<std::string> now(texts.begin() + static_cast<long>(observed), texts.end());
        EXPECT_THAT(now, Contains("/status/file/notsaved \"" + mat + "\""));
        EXPECT_THAT(now, testing::Not(Contains("/status/file/saved \"" + mat + "\"")));
        EXPECT_EQ(Md5Sum(mat), before);
        EXPECT_EQ(readEveryMatFile(s.folder + "/mat"), good);
        EXPECT_THAT(filesBelow(s.folder + "/mat"), ElementsAre("impulse.mat"));
        EXPECT_THAT(kel_test::TrashListedPaths(), testing::Not(Contains(mat)));
        EXPECT_FALSE(s.m->IsBusy());
        s.console.Clear();
    }

    // Room again: the new file replaces the earlier one, which goes to the Trash.
    s.Measure();
    EXPECT_THAT(s.console.Lines(), testing::IsEmpty());
    EXPECT_THAT(kel_test::TrashListedPaths(), Contains(mat));
    EXPECT_EQ(readEveryMatFile(s.folder + "/mat"), good);
    EXPECT_THAT(s.LogLines().back(), HasSubstr("File saved : \"" + mat + "\""));
}

/** Each file that fails posts one error naming it and alone is reported not saved; the rest of
    the saving goes on. */
TEST(MeasurementFiles, EveryFailedFileIsReportedAlone)
{
    SavedMeasurement s(1, "blocked");
    setEverySwitch(s, false);
    ASSERT_TRUE(s.Send("/options/saveraw", true));
    ASSERT_TRUE(s.Send("/options/saveir", true));
    ASSERT_TRUE(s.Send("/options/matlabexport", true));
    const std::string& f = s.folder;
    // Folders where the raw text, the axml text and the axml document would go.
    for (const char* blocked : {"/raw/impulse.txt", "/rir/impulse_axml.txt", "/rir/impulse.xml"})
        ASSERT_TRUE(kel::File((f + blocked).c_str()).CreateDirectory());
    s.Measure();
    EXPECT_THAT(s.console.Lines(),
                ElementsAre("2: \"" + f + "/raw/impulse.txt\" is a folder",
                            "2: \"" + f + "/rir/impulse_axml.txt\" is a folder",
                            "2: \"" + f + "/rir/impulse.xml\" is a folder"));
    std::vector<std::string> notSaved;
    for (const std::string& text : s.observer.Texts())
        if (text.rfind("/status/file/notsaved ", 0) == 0)
            notSaved.push_back(text.substr(22));
    EXPECT_THAT(notSaved, ElementsAre("\"" + f + "/raw/impulse.txt\"", "\"" + f + "/rir/impulse_axml.txt\"",
                                      "\"" + f + "/rir/impulse.xml\""));
    for (const char* file : {"/raw/impulse.wav", "/rir/impulse.wav", "/mat/impulse.m", "/mat/impulse.mat"})
        EXPECT_THAT(s.observer.Texts(), Contains("/status/file/saved \"" + f + file + "\"")) << file;
    EXPECT_TRUE(exists(f + "/rir/impulse.txt"));
    EXPECT_THAT(filesBelow(f + "/rir"), testing::Not(Contains(HasSubstr(".kel-write"))));
}

/** A file that cannot be made or written (its name taken by a folder, its folder a file or a loop
    of links) is reported with its cause; the files after it are still saved and the saving ends. */
TEST(MeasurementFiles, AFailedFileDoesNotEndTheSaving)
{
    SavedMeasurement s(1, "obstacles");
    setEverySwitch(s, true);
    ASSERT_TRUE(s.Send("/options/thdanalysis", false));
    const std::string& f = s.folder;
    ASSERT_TRUE(kel::File((f + "/sweep/impulse.wav").c_str()).CreateDirectory());
    touch(f + "/sweepinverse");
    ASSERT_EQ(symlink("rir", (f + "/rir").c_str()), 0);
    ASSERT_TRUE(kel::File((f + "/mat/impulse.m").c_str()).CreateDirectory());
    s.Measure();
    EXPECT_THAT(s.console.Lines(),
                ElementsAre("2: \"" + f + "/sweep/impulse.wav\" is a folder",
                            "2: Could not open file \"" + f +
                                "/sweepinverse/impulse.wav\". Unsupported format? (Not a directory)",
                            "2: Could not open file \"" + f +
                                "/rir/impulse.wav\". Unsupported format? (Too many levels of symbolic links)",
                            "2: \"" + f + "/mat/impulse.m\" is a folder"));
    const std::vector<std::string> texts = s.observer.Texts();
    for (const char* file : {"/sweep/impulse.wav", "/sweepinverse/impulse.wav", "/rir/impulse.wav", "/mat/impulse.m"})
        EXPECT_THAT(texts, Contains("/status/file/notsaved \"" + f + file + "\"")) << file;
    for (const char* file : {"/raw/impulse.wav", "/mat/impulse.mat"})
        EXPECT_THAT(texts, Contains("/status/file/saved \"" + f + file + "\"")) << file;
    EXPECT_TRUE(exists(f + "/raw/impulse.txt"));
    EXPECT_TRUE(exists(f + "/mat/rvk_PlotPhases.m"));
    EXPECT_THAT(texts, Contains("/status/filesaving/finished"));
    EXPECT_FALSE(s.m->IsBusy());
}

/** Files of the chosen name that appear while the saving runs (two measurements within one second
    under the time-tag scheme): one error says so for the whole saving; each such file is reported
    not saved and stays as it was. */
TEST(MeasurementFiles, NameTakenMeanwhileIsPostedOnce)
{
    SavedMeasurement s(1, "taken");
    setEverySwitch(s, false);
    for (const char* option : {"/options/saveraw", "/options/savesweep", "/options/savesweepinverse"})
        ASSERT_TRUE(s.Send(option, true));
    ASSERT_TRUE(s.Send("/options/naming", "timetag"));
    const std::string& f = s.folder;
    std::string basename;
    // Once the raw recording is saved, another measurement of the same second takes the next names.
    s.observer.onMessage = [&](const std::string& text) {
        const std::string saved = "/status/file/saved \"" + f + "/raw/";
        if (text.rfind(saved, 0) != 0)
            return;
        basename = text.substr(saved.size(), text.size() - saved.size() - 5);
        for (const char* sub : {"/sweep/", "/sweepinverse/"})
        {
            kel::File((f + sub).c_str()).CreateDirectory();
            kel::File((f + sub + basename + ".wav").c_str()).WriteString("taken", false);
        }
    };
    s.Measure();
    ASSERT_THAT(basename, testing::StartsWith("impulse_"));
    EXPECT_THAT(s.console.Lines(), ElementsAre("2: File already exists \"" + f + "/sweep/" + basename + ".wav\""));
    for (const char* sub : {"/sweep/", "/sweepinverse/"})
    {
        EXPECT_THAT(s.observer.Texts(), Contains("/status/file/notsaved \"" + f + sub + basename + ".wav\"")) << sub;
        EXPECT_EQ(kel_test::ReadFileBytes(f + sub + basename + ".wav"), "taken") << sub;
    }
    EXPECT_THAT(s.observer.Texts(), Contains("/status/filesaving/finished"));

    // The next saving posts it again.
    s.console.Clear();
    s.Measure();
    EXPECT_EQ(s.console.Lines().size(), 1u);
}

/** A metadata text cut short by the writers' size limit leaves nothing under its name or another,
    and its audio file stays saved. */
TEST(MeasurementFiles, CutMetadataTextLeavesNothing)
{
    SavedMeasurement s(1, "cuttexts");
    setEverySwitch(s, false);
    ASSERT_TRUE(s.Send("/options/saveraw", true));
    ASSERT_TRUE(s.Send("/options/bitdepth", 16));
    // A long header makes the text the larger file.
    ASSERT_TRUE(s.Send("/options/header", kel::String(std::string(3000, 'h').c_str())));
    s.Measure();
    const std::string& f = s.folder;
    const auto wavSize = kel::File((f + "/raw/impulse.wav").c_str()).GetSize();
    const auto textSize = kel::File((f + "/raw/impulse.txt").c_str()).GetSize();
    ASSERT_LT(wavSize + 1000, textSize);
    {
        const kel_test::FileSizeLimit limit((wavSize + textSize) / 2);
        s.Measure();
    }
    EXPECT_THAT(s.console.Lines(),
                ElementsAre("2: Error writing file \"" + f + "/raw/impulse_1.txt\" (File too large)"));
    EXPECT_THAT(s.observer.Texts(), Contains("/status/file/saved \"" + f + "/raw/impulse_1.wav\""));
    EXPECT_THAT(s.observer.Texts(), Contains("/status/file/notsaved \"" + f + "/raw/impulse_1.txt\""));
    EXPECT_THAT(filesBelow(f + "/raw"), ElementsAre("impulse.txt", "impulse.wav", "impulse_1.wav"));
}

TEST(MeasurementFiles, BasenameCannotLeaveTheFolder)
{
    SavedMeasurement s(1, "safe");
    for (const char* bad : {"../escape", "a/b", "..", "/abs", ""})
        EXPECT_THROW(s.Send("/options/basename", bad), kel::Exception) << bad;
    EXPECT_THROW(s.Send("/options/basename", kel::String(std::string("a\0b", 3))), kel::Exception);
    // Control characters would split the lines of the scripts and texts that name the files.
    for (const char* bad : {"a\nb", "a\rb", "tab\there", "\x1f", "del\x7f"})
        EXPECT_THROW(s.Send("/options/basename", bad), kel::Exception) << bad;
    EXPECT_EQ(s.m->GetFlags().basename.GetStdString(), "impulse");
    for (const char* bad : {"../x", ""})
    {
        try
        {
            s.Send("/options/basename", bad);
        }
        catch (const kel::Exception& e)
        {
            EXPECT_EQ(e.GetMessage().GetStdString(), "invalid basename : \"" + std::string(bad) + "\"");
        }
    }
    for (const char* good : {"take..2", ".hidden", "it's", "a b", "caf\xc3\xa9"})
    {
        EXPECT_TRUE(s.Send("/options/basename", good)) << good;
        EXPECT_EQ(s.m->GetFlags().basename.GetStdString(), good);
    }
}

/** A folder with nothing left once cleaned would put the files in the root; one with a control
    character would break the scripts' lines. Both are refused and the folder stays. */
TEST(MeasurementFiles, FolderMustNameAFolder)
{
    SavedMeasurement s(1, "kept");
    for (const char* bad : {"", "\"\"", "   ", "\" \"", "a\nb", "/tmp/x\ry"})
    {
        try
        {
            s.Send("/options/folder", bad);
            ADD_FAILURE() << "accepted: " << bad;
        }
        catch (const kel::Exception& e)
        {
            // The control bytes of the name shown as \xhh.
            EXPECT_EQ(e.GetMessage().GetStdString(), "invalid folder for /options/folder : " +
                                                         kel::ErrorText::Quoted(kel::String(bad)).GetStdString());
        }
        EXPECT_EQ(s.m->getOutputFolder().GetFullPathName().GetStdString(), s.folder) << bad;
    }
    EXPECT_TRUE(s.Send("/options/folder", "\" other \""));
    EXPECT_EQ(s.m->getOutputFolder().GetFullPathName().GetStdString(),
              kel::File::GetUserHomeDirectoryAsString().GetStdString() + "/other");
}
