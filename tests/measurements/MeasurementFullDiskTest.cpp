#include "FileSizeLimit.h"
#include "MeasurementProbes.h"
#include "SavedFilesSupport.h"
#include "SavedMeasurement.h"
#include "SmallTmpfs.h"
#include "TestSupport.h"
#include "XmlLint.h"

#include "measurements/VornSweepMatlabScripts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

using measurement_test::SavedMeasurement;
using testing::Contains;
using testing::HasSubstr;

// The measurement saving onto a disk that is full, read-only or out of inodes: every file is
// there whole or not at all, an earlier file is never changed by a failed save, nothing temporary
// stays, each failure is named with its cause, and the saving always ends.
namespace
{
using Snapshot = std::map<std::string, std::string>;

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

/** Every file below the folder (the session log left out, which only grows) with its md5sum. */
Snapshot snapshotOf(const std::string& folder)
{
    std::vector<std::string> paths;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (it->is_regular_file() && it->path().filename().string().rfind("session_log_", 0) != 0)
            paths.push_back(it->path().string());
    Snapshot snapshot;
    if (paths.empty())
        return snapshot;
    std::vector<std::string> argv = {"md5sum"};
    argv.insert(argv.end(), paths.begin(), paths.end());
    for (const std::string& line : kel_test::SplitLines(kel_test::RunProgram(argv)))
        snapshot[line.substr(34)] = line.substr(0, 32);
    return snapshot;
}

/** The paths that the observers heard of under the address ("/status/file/saved", ...). */
std::vector<std::string> pathsHeard(const std::vector<std::string>& texts, const std::string& address)
{
    std::vector<std::string> paths;
    const std::string start = address + " \"";
    for (const std::string& text : texts)
        if (text.rfind(start, 0) == 0 && text.size() > start.size())
            paths.push_back(text.substr(start.size(), text.size() - start.size() - 1));
    return paths;
}

/** Frames of a WAV file as sndfile-info reads it; -1 when it finds the file broken. */
long framesOf(const std::string& path)
{
    int status = -1;
    const std::string info = kel_test::RunProgram({"sndfile-info", path}, &status, {}, true);
    std::smatch match;
    if (status != 0 || info.find("should be") != std::string::npos ||
        !std::regex_search(info, match, std::regex("\nFrames +: (\\d+)\n")))
        return -1;
    return std::stol(match[1]);
}

/** What Octave says of the scripts: "ok" for each that parses, the sizes of the distortion
    results for a B_thd.m that runs. */
std::string octaveReading(const std::vector<std::string>& scripts)
{
    std::string program = "names = {'freq_m','harmonic1_m','harmonic2_m','harmonic3_m','harmonic4_m','harmonic5_m',"
                          "'noise_m','thd_m','thdnoise_m'};";
    for (const std::string& script : scripts)
    {
        program += " try; __parse_file__('" + script + "'); printf('ok %s\\n', '" + script + "');";
        if (endsWith(script, "_thd.m"))
            program += " run('" + script + "'); for k = 1 : numel(names); printf('%s %dx%d\\n', names{k}, "
                       "size(eval(names{k}))); end;";
        program += " catch e; printf('FAILED %s: %s\\n', '" + script + "', e.message); end;";
    }
    return kel_test::RunProgram({"octave", "--no-gui", "--quiet", "--no-init-file", "--eval", program});
}

/** The bytes the measurement writes for a helper script (the comparison script holds a date). */
std::string helperScriptContent(const std::string& name)
{
    for (int n = 1; n <= Vorn::SweepMatlabScripts::numAuxiliaryFiles; ++n)
        if (name == Vorn::SweepMatlabScripts::GetAuxiliaryFileName(n) && n != 16)
            return Vorn::SweepMatlabScripts::GetAuxiliaryFileText(n).GetStdString() + "\n";
    return {};
}

/**
    The checks of one saving, its files compared with before: it ended; every file not saved is as
    it was; every file changed was saved whole (read by the outside tools); nothing temporary
    stays; each error names a file, with the system's reason where one exists. Answers how many
    files were saved and how many were not.
*/
std::pair<size_t, size_t> checkSaving(SavedMeasurement& s, const Snapshot& before, const std::string& trash)
{
    const std::vector<std::string> texts = s.observer.Texts();
    EXPECT_THAT(texts, Contains("/status/filesaving/finished"));
    EXPECT_FALSE(s.m->IsBusy());
    const std::vector<std::string> saved = pathsHeard(texts, "/status/file/saved");
    const std::vector<std::string> notSaved = pathsHeard(texts, "/status/file/notsaved");
    const Snapshot after = snapshotOf(s.folder);

    // Every file tried is told of, saved or not: the companions of the responses once they are saved.
    std::vector<std::string> tried = {"/raw/impulse.wav", "/sweep/impulse.wav", "/sweepinverse/impulse.wav",
                                      "/rir/impulse.wav", "/mat/impulse.m",     "/mat/impulse.mat"};
    if (std::find(saved.begin(), saved.end(), s.folder + "/rir/impulse.wav") != saved.end())
        tried.insert(tried.end(), {"/rir/impulse_axml.txt", "/rir/impulse.xml"});
    for (const std::string& file : tried)
    {
        const std::string path = s.folder + file;
        const auto count = std::count(saved.begin(), saved.end(), path) + std::count(notSaved.begin(), notSaved.end(), path);
        EXPECT_EQ(count, 1) << path;
    }

    for (const std::string& path : notSaved)
    {
        const auto was = before.find(path);
        const auto is = after.find(path);
        EXPECT_EQ(is == after.end() ? "missing" : is->second, was == before.end() ? "missing" : was->second)
            << "not saved, yet changed: " << path;
    }
    const std::string wav = s.folder + "/rir/impulse.wav";
    const std::string wavSum = after.count(wav) != 0 ? after.at(wav) : "";
    std::vector<std::string> scripts;
    for (const auto& [path, sum] : after)
    {
        const auto was = before.find(path);
        if (was != before.end() && was->second == sum)
            continue;
        const std::string name = std::filesystem::path(path).filename().string();
        const bool announced = std::find(saved.begin(), saved.end(), path) != saved.end();
        // The metadata texts and the distortion results are told of only when they fail.
        const bool quiet = endsWith(path, "/impulse.txt") || endsWith(path, "_thd.m");
        EXPECT_TRUE(announced || quiet) << "changed, yet not saved: " << path;
        if (endsWith(name, ".wav"))
        {
            const bool raw = path.find("/raw/") != std::string::npos;
            const bool rir = path.find("/rir/") != std::string::npos;
            EXPECT_EQ(framesOf(path), raw ? 2112 : rir ? 1024 : 2048) << path;
        }
        else if (endsWith(name, ".mat"))
        {
            int status = -1;
            const std::string shape = kel_test::RunPython(
                "import sys, scipy.io\nprint(scipy.io.loadmat(sys.argv[1])['ir_m'].shape)", {path}, &status);
            EXPECT_EQ(shape, "(1, 1024)\n") << path;
            kel_test::RunProgram({"matdump", path, "ir_m"}, &status);
            EXPECT_EQ(status, 0) << path;
        }
        else if (endsWith(name, ".xml"))
        {
            EXPECT_TRUE(kel_test::XmllintAccepts(path)) << path;
            EXPECT_EQ(kel_test::XPath(path, "string(/content/file/checksum)"), wavSum) << path;
        }
        else if (endsWith(name, "_axml.txt"))
        {
            EXPECT_THAT(kel_test::ReadFileBytes(path), HasSubstr("/axml/file/checksum \"" + wavSum + "\"\n")) << path;
        }
        else if (endsWith(name, ".txt"))
        {
            // Whole: its audio file's checksum, and the closing line.
            const std::string text = kel_test::ReadFileBytes(path);
            const std::string audio = path.substr(0, path.size() - 4) + ".wav";
            EXPECT_THAT(text, HasSubstr(": " + (after.count(audio) != 0 ? after.at(audio) : "?") + "\n")) << path;
            EXPECT_TRUE(endsWith(text, std::string(78, '=') + "\n")) << path;
        }
        else if (endsWith(name, ".m"))
        {
            scripts.push_back(path);
            const std::string expected = helperScriptContent(name);
            if (!expected.empty())
            {
                EXPECT_EQ(kel_test::ReadFileBytes(path), expected) << path;
            }
            else if (name == "impulse.m")
            {
                EXPECT_TRUE(endsWith(kel_test::ReadFileBytes(path), "ylim( [ 100 samplerate_f/2 ] );\n")) << path;
            }
        }
        else
        {
            ADD_FAILURE() << "unexpected file: " << path;
        }
    }
    if (!scripts.empty())
    {
        const std::string octave = octaveReading(scripts);
        for (const std::string& script : scripts)
            EXPECT_THAT(octave, HasSubstr("ok " + script + "\n")) << octave;
        EXPECT_THAT(octave, testing::Not(HasSubstr("FAILED"))) << octave;
        const bool distortion =
            std::any_of(scripts.begin(), scripts.end(), [](const std::string& p) { return endsWith(p, "_thd.m"); });
        if (distortion)
        {
            EXPECT_THAT(octave, HasSubstr("thdnoise_m 1x22\n")) << octave;
        }
    }

    // Nothing temporary, below the folder or in the Trash.
    for (const std::string& root : {s.folder, trash})
    {
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(root, error);
             it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        {
            const std::string name = it->path().filename().string();
            EXPECT_TRUE(name.rfind(".kel-", 0) != 0) << "left behind: " << it->path();
        }
    }

    // One error per file not saved, naming it, with the system's reason where there is one.
    const std::vector<std::string> lines = s.console.Lines();
    EXPECT_EQ(lines.size(), notSaved.size());
    const std::regex named("2: .*\"" + s.folder + "/[^\"]+\".*");
    for (const std::string& line : lines)
    {
        EXPECT_TRUE(std::regex_match(line, named)) << line;
        EXPECT_TRUE(endsWith(line, ")")) << line;
    }
    return {saved.size(), notSaved.size()};
}

/** A measurement with every file on, the earlier files replaced (overwrite naming). */
void setUpEveryFile(SavedMeasurement& s)
{
    measurement_test::setEverySwitch(s, true);
    ASSERT_TRUE(s.Send("/options/naming", "overwrite"));
}

/** One saving with the room limited: the snapshot before, the run, the checks. */
std::pair<size_t, size_t> measureWithin(SavedMeasurement& s, const std::string& trash,
                                        const std::function<void()>& limit, const std::function<void()>& unlimit)
{
    const Snapshot before = snapshotOf(s.folder);
    s.observer.Clear();
    s.console.Clear();
    limit();
    s.Measure();
    unlimit();
    return checkSaving(s, before, trash);
}
} // namespace

/** Savings cut at many places by a full disk (a real small tmpfs holding the Trash too where the
    tests run as root, else the writers' size limit): no file is ever left broken. */
TEST(MeasurementFullDisk, NoFileIsLeftBroken)
{
    for (const char* tool : {"sndfile-info", "md5sum", "matdump", "xmllint", "octave"})
        ASSERT_TRUE(kel_test::HasProgram(tool)) << tool;
    kel_test::SmallTmpfs disk("full-disk", "size=4m");
    const std::string root = disk.IsMounted() ? disk.Path() : kel_test::TemporaryFolder() + "/no-disk";
    if (!disk.IsMounted())
        std::cout << "[ INFO     ] " << disk.WhyNot() << ": the writers' size limit stands for the full disk\n";
    const kel_test::ScopedEnvironment data("XDG_DATA_HOME", (root + "/share").c_str());
    SavedMeasurement s(1, (root + "/measure").c_str());
    setUpEveryFile(s);
    s.Measure();
    ASSERT_THAT(s.console.Lines(), testing::IsEmpty());

    size_t failed = 0;
    size_t saved = 0;
    std::unique_ptr<kel_test::FileSizeLimit> sizeLimit;
    for (const size_t room : {0u, 6000u, 16000u, 28000u, 44000u, 72000u, 150000u})
    {
        SCOPED_TRACE(room);
        const auto counts = measureWithin(
            s, root + "/share",
            [&] {
                if (disk.IsMounted())
                    disk.Fill(room);
                else
                    sizeLimit = std::make_unique<kel_test::FileSizeLimit>(room);
            },
            [&] {
                disk.Unfill();
                sizeLimit.reset();
            });
        saved += counts.first;
        failed += counts.second;
    }
    // The room given cut the savings somewhere: both kinds of outcome were seen.
    EXPECT_GT(saved, 0u);
    EXPECT_GT(failed, 0u);
}

/** A read-only disk: every file fails with that reason, nothing changes, the saving ends. */
TEST(MeasurementFullDisk, ReadOnlyDiskChangesNothing)
{
    kel_test::SmallTmpfs disk("read-only-disk", "size=1m");
    if (!disk.IsMounted())
        GTEST_SKIP() << disk.WhyNot();
    const kel_test::ScopedEnvironment data("XDG_DATA_HOME", (disk.Path() + "/share").c_str());
    SavedMeasurement s(1, (disk.Path() + "/measure").c_str());
    setUpEveryFile(s);
    s.Measure();
    const auto counts =
        measureWithin(s, disk.Path() + "/share", [&] { ASSERT_TRUE(disk.SetReadOnly(true)); }, [] {});
    EXPECT_EQ(counts.first, 0u);
    EXPECT_GT(counts.second, 0u);
    for (const std::string& line : s.console.Lines())
        EXPECT_TRUE(endsWith(line, "(Read-only file system)")) << line;
    ASSERT_TRUE(disk.SetReadOnly(false));
}

/** A disk without inodes left: the same, with its own reason. */
TEST(MeasurementFullDisk, DiskWithoutInodesChangesNothing)
{
    kel_test::SmallTmpfs disk("inodes-disk", "size=1m,nr_inodes=6");
    if (!disk.IsMounted())
        GTEST_SKIP() << disk.WhyNot();
    const kel_test::ScopedEnvironment data("XDG_DATA_HOME", (disk.Path() + "/share").c_str());
    SavedMeasurement s(1, (disk.Path() + "/measure").c_str());
    setUpEveryFile(s);
    for (int run = 0; run < 2; ++run)
    {
        const auto counts = measureWithin(s, disk.Path() + "/share", [] {}, [] {});
        EXPECT_GT(counts.second, 0u);
        for (const std::string& line : s.console.Lines())
            EXPECT_TRUE(endsWith(line, "(No space left on device)")) << line;
    }
}
