#include "common/KelException.h"
#include "dsp/KelAudioBuffer.h"
#include "files/KelFile.h"
#include "matlab/KelMatioFile.h"

#include "FileSizeLimit.h"
#include "TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>

#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

using kel::AudioBuffer;
using kel::File;
using kel::MatioFile;
using kel::Overwrite;
using kel::String;

namespace
{
std::string pathIn(const std::string& name)
{
    return kel_test::TemporaryFolder() + "/" + name;
}

AudioBuffer<float> bufferOf(const std::vector<std::vector<float>>& channels)
{
    AudioBuffer<float> buffer(static_cast<unsigned int>(channels.size()),
                              channels.empty() ? 0 : static_cast<unsigned long>(channels[0].size()));
    for (unsigned int c = 0; c < channels.size(); ++c)
        for (unsigned long s = 0; s < channels[c].size(); ++s)
            buffer.GetWritePointer(c)[s] = channels[c][s];
    return buffer;
}

/** count channels of length samples, uniform in [-1, 1), drawn from a generator seeded with seed. */
std::vector<std::vector<float>> randomChannels(unsigned int seed, size_t count, size_t length)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    std::vector<std::vector<float>> channels(count, std::vector<float>(length));
    for (auto& channel : channels)
        for (float& v : channel)
            v = sample(random);
    return channels;
}

void write(const std::string& path, const AudioBuffer<float>& buffer, const char* name, Overwrite overwrite,
           MatioFile::Compression compression = MatioFile::DefaultCompression)
{
    MatioFile file(File(path.c_str()), MatioFile::ReadWrite);
    file.Write(buffer, String(name), overwrite, compression);
}

/** What scipy reads: one line per variable, "name shape class", then the values of each in
    MATLAB's element order (column-major), as Python reprs of floats. */
std::string loadmat(const std::string& path)
{
    const char* script = R"(
import sys, scipy.io
path = sys.argv[1]
for name, shape, cls in scipy.io.whosmat(path):
    print(name, 'x'.join(str(n) for n in shape), cls)
data = scipy.io.loadmat(path)
for name, shape, cls in scipy.io.whosmat(path):
    value = data[name]
    print(name, value.dtype, ' '.join(repr(float(v)) for v in value.flatten(order='F')))
)";
    int status = -1;
    const std::string out = kel_test::RunPython(script, {path}, &status);
    EXPECT_EQ(status, 0) << out;
    return out;
}

/** The exception's text when fn raises a kel::Exception, else the empty text. */
std::string messageOf(const std::function<void()>& fn)
{
    try
    {
        fn();
    }
    catch (const kel::Exception& e)
    {
        return e.GetMessage().GetStdString();
    }
    return {};
}

/** The MAT 5 data-element type of the first variable: 15 compressed, 14 plain matrix. */
int firstElementType(const std::string& path)
{
    const std::string bytes = kel_test::ReadFileBytes(path);
    if (bytes.size() < 132)
        return -1;
    return static_cast<unsigned char>(bytes[128]) | (static_cast<unsigned char>(bytes[129]) << 8);
}
} // namespace

TEST(MatioFile, ChannelsBecomeRowsOfACompressedDoubleMatrix)
{
    const std::string path = pathIn("rows.mat");
    write(path, bufferOf({{1, 2, 3}, {4, 5, 6}}), "ir_m", Overwrite::Yes);
    EXPECT_EQ(loadmat(path), "ir_m 2x3 double\nir_m float64 1.0 4.0 2.0 5.0 3.0 6.0\n");
    EXPECT_EQ(firstElementType(path), 15);

    const std::string plain = pathIn("plain.mat");
    write(plain, bufferOf({{1, 2, 3}, {4, 5, 6}}), "ir_m", Overwrite::Yes, MatioFile::None);
    EXPECT_EQ(loadmat(plain), "ir_m 2x3 double\nir_m float64 1.0 4.0 2.0 5.0 3.0 6.0\n");
    EXPECT_EQ(firstElementType(plain), 14);
}

TEST(MatioFile, SamplesKeepTheirExactValues)
{
    std::vector<std::vector<float>> channels = randomChannels(6105, 5, 7001);
    channels[2][3] = 1e-30f;
    channels[4][7000] = -0.0f;

    const std::string path = pathIn("values.mat");
    write(path, bufferOf(channels), "ir_m", Overwrite::Yes);

    // The raw floats beside the file, in MATLAB's element order, for numpy to compare.
    const std::string rawPath = pathIn("values.f32");
    std::ofstream raw(rawPath, std::ios::binary);
    for (size_t s = 0; s < 7001; ++s)
        for (size_t c = 0; c < 5; ++c)
            raw.write(reinterpret_cast<const char*>(&channels[c][s]), sizeof(float));
    raw.close();

    int status = -1;
    const std::string verdict = kel_test::RunPython(R"(
import sys, numpy, scipy.io
m = scipy.io.loadmat(sys.argv[1])['ir_m']
raw = numpy.fromfile(sys.argv[2], dtype=numpy.float32).astype(numpy.float64)
print(m.dtype, m.shape, numpy.array_equal(m.flatten(order='F'), raw), numpy.signbit(m[4, 7000]))
)",
                                                    {path, rawPath}, &status);
    EXPECT_EQ(verdict, "float64 (5, 7001) True True\n");
}

TEST(MatioFile, EmptyBuffersGiveEmptyDoubleVariables)
{
    const std::string path = pathIn("empty.mat");
    write(path, AudioBuffer<float>(0, 5), "no_channels", Overwrite::Yes);
    write(path, AudioBuffer<float>(3, 0), "no_samples", Overwrite::Yes);
    write(path, AudioBuffer<float>::Empty(), "nothing", Overwrite::Yes);
    EXPECT_EQ(loadmat(path), "no_channels 0x5 double\nno_samples 3x0 double\nnothing 0x0 double\n"
                             "no_channels float64 \nno_samples float64 \nnothing float64 \n");
}

TEST(MatioFile, OverwritingAVariable)
{
    const std::string path = pathIn("twice.mat");
    write(path, bufferOf({{1, 2}}), "other", Overwrite::No);
    write(path, bufferOf({{1, 2, 3}, {4, 5, 6}}), "ir_m", Overwrite::Yes);
    write(path, bufferOf({{7}, {8}, {9}}), "ir_m", Overwrite::Yes);
    EXPECT_EQ(loadmat(path), "other 1x2 double\nir_m 3x1 double\nother float64 1.0 2.0\nir_m float64 7.0 8.0 9.0\n");

    // Without overwriting, the second write fails and the variable in the file stays.
    EXPECT_EQ(messageOf([&] { write(path, bufferOf({{0}}), "ir_m", Overwrite::No); }),
              "error writing variable \"ir_m\"");
    EXPECT_EQ(loadmat(path), "other 1x2 double\nir_m 3x1 double\nother float64 1.0 2.0\nir_m float64 7.0 8.0 9.0\n");
}

TEST(MatioFile, OpeningAndCreating)
{
    // A missing file is created as a MAT 5 file, even read-only, in folders made for it.
    const std::string path = pathIn("made/for/it/new.mat");
    {
        MatioFile file(File(path.c_str()), MatioFile::ReadOnly);
    }
    const std::string bytes = kel_test::ReadFileBytes(path);
    ASSERT_EQ(bytes.size(), 128u);
    EXPECT_EQ(bytes.substr(124, 4), std::string("\x00\x01IM", 4));
    EXPECT_EQ(loadmat(path), "");

    // An existing file opened read-only refuses deleting and writing.
    write(path, bufferOf({{1}}), "x", Overwrite::No);
    MatioFile readOnly(File(path.c_str()), MatioFile::ReadOnly);
    EXPECT_EQ(messageOf([&] { readOnly.DeleteVariable(String("x")); }), "cannot delete variable \"x\"");
    EXPECT_EQ(messageOf([&] { readOnly.Write(bufferOf({{2}}), String("x"), Overwrite::Yes, MatioFile::None); }),
              "cannot delete variable \"x\"");
    EXPECT_EQ(messageOf([&] { readOnly.Write(bufferOf({{2}}), String("y"), Overwrite::No, MatioFile::None); }),
              "error writing variable \"y\"");
    EXPECT_EQ(loadmat(path), "x 1x1 double\nx float64 1.0\n");

    // A file that is not a MAT file, and a folder that cannot be made.
    const std::string text = pathIn("not-a-mat-file.mat");
    std::ofstream(text) << "just some text, longer than a header would need to be to be read at all ...";
    EXPECT_EQ(messageOf([&] { MatioFile file(File(text.c_str()), MatioFile::ReadWrite); }),
              "error creating \"" + text + "\"");
    const std::string blocked = text + "/inside/file.mat";
    EXPECT_EQ(messageOf([&] { MatioFile file(File(blocked.c_str()), MatioFile::ReadWrite); }),
              "Couldn't create or write in folder \"" + text + "/inside\"");
}

TEST(MatioFile, DeletingVariables)
{
    const std::string path = pathIn("delete.mat");
    write(path, bufferOf({{1}}), "a", Overwrite::No);
    write(path, bufferOf({{2}}), "b", Overwrite::No);
    {
        MatioFile file(File(path.c_str()), MatioFile::ReadWrite);
        file.DeleteVariable(String("a"));
        // Nothing of that name: nothing to remove, and the rest stays.
        file.DeleteVariable(String("missing"));
    }
    EXPECT_EQ(loadmat(path), "b 1x1 double\nb float64 2.0\n");
}

TEST(MatioFile, MatdumpReadsOurFiles)
{
    ASSERT_TRUE(kel_test::HasProgram("matdump"));
    const std::string path = pathIn("dump.mat");
    write(path, bufferOf({{1.5f, -2.0f, 3.25f}, {4.0f, 0.5f, -6.0f}}), "ir_m", Overwrite::Yes);
    int status = -1;
    EXPECT_THAT(kel_test::RunProgram({"matdump", "-f", "whos", path}, &status),
                testing::ContainsRegex("ir_m +2x3 +48 +mxDOUBLE_CLASS"));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(kel_test::RunProgram({"matdump", "-d", path, "ir_m"}, &status), "1.5 -2 3.25 \n4 0.5 -6 \n");
    EXPECT_EQ(status, 0);
}

TEST(MatioFile, NewFileReplacesWhatIsAtThePath)
{
    // An empty leftover and an earlier MAT file alike give way to a new compressed MAT 5 file.
    const std::string empty = pathIn("leftover.mat");
    std::ofstream(empty).close();
    const std::string earlier = pathIn("earlier.mat");
    write(earlier, bufferOf({{9}}), "old", Overwrite::No);
    for (const std::string& path : {empty, earlier})
    {
        MatioFile file(File(path.c_str()), MatioFile::NewFile);
        file.Write(bufferOf({{1, 2}}), String("ir_m"), Overwrite::No, MatioFile::DefaultCompression);
        EXPECT_TRUE(file.Close());
        EXPECT_EQ(firstElementType(path), 15) << path;
        EXPECT_EQ(loadmat(path), "ir_m 1x2 double\nir_m float64 1.0 2.0\n") << path;
    }
}

/** The library buffers its writes and reports no failure of them: a file that outgrows the
    writers' size limit is caught by Close, which reads back what was written. */
TEST(MatioFile, CloseReportsWhatTheWritesCouldNotStore)
{
    const AudioBuffer<float> buffer = bufferOf(randomChannels(7, 2, 150));

    // Cut anywhere: in the header, in the data, one byte before the end.
    const std::string path = pathIn("limited.mat");
    {
        MatioFile file(File(path.c_str()), MatioFile::NewFile);
        file.Write(buffer, String("ir_m"), Overwrite::No, MatioFile::DefaultCompression);
        ASSERT_TRUE(file.Close());
    }
    const auto whole = static_cast<rlim_t>(kel_test::ReadFileBytes(path).size());
    for (const rlim_t limit : {rlim_t(0), rlim_t(100), whole / 2, whole - 1})
    {
        for (const MatioFile::Compression compression : {MatioFile::DefaultCompression, MatioFile::None})
        {
            bool closed = true;
            int systemError = 0;
            std::string error;
            {
                const kel_test::FileSizeLimit limited(limit);
                MatioFile file(File(path.c_str()), MatioFile::NewFile);
                error = messageOf([&] { file.Write(buffer, String("ir_m"), Overwrite::No, compression); });
                closed = file.Close();
                systemError = file.GetSystemError();
            }
            EXPECT_FALSE(closed) << limit << " " << compression << " " << error;
            // The reason the C library gave, although the library went on as if it had written.
            EXPECT_EQ(systemError, EFBIG) << limit << " " << compression << " " << error;
        }
    }

    // A closed file takes nothing more; closing again changes nothing.
    MatioFile file(File(path.c_str()), MatioFile::NewFile);
    file.Write(buffer, String("ir_m"), Overwrite::No, MatioFile::DefaultCompression);
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(file.GetSystemError(), 0);
    EXPECT_EQ(messageOf([&] { file.Write(buffer, String("x"), Overwrite::No, MatioFile::None); }),
              "error writing variable \"x\"");
    EXPECT_EQ(messageOf([&] { file.DeleteVariable(String("ir_m")); }), "cannot delete variable \"ir_m\"");
    EXPECT_TRUE(file.Close());
    EXPECT_THAT(loadmat(path), testing::StartsWith("ir_m 2x150 double\n"));
    int status = -1;
    kel_test::RunProgram({"matdump", path, "ir_m"}, &status);
    EXPECT_EQ(status, 0);
}

/** The same name written twice into one open file: Close answers what a read-back by name finds
    (the second buffer with Overwrite::Yes; without it the second write is refused and the first
    buffer stays). */
TEST(MatioFile, SecondWriteOfANameAndClose)
{
    ASSERT_TRUE(kel_test::HasProgram("matdump"));
    for (const Overwrite overwrite : {Overwrite::No, Overwrite::Yes})
        for (const MatioFile::Compression compression : {MatioFile::Zlib, MatioFile::None})
        {
            const std::string path = pathIn("twice" + std::to_string(int(overwrite)) + std::to_string(compression) + ".mat");
            MatioFile file(File(path.c_str()), MatioFile::NewFile);
            file.Write(bufferOf({{1, 2, 3}}), String("v"), overwrite, compression);
            std::string second;
            try
            {
                file.Write(bufferOf({{4, 5}}), String("v"), overwrite, compression);
            }
            catch (const kel::Exception& e)
            {
                second = e.GetMessage().GetStdString();
            }
            const bool closed = file.Close();
            int status = -1;
            const std::string values = kel_test::RunProgram({"matdump", "-d", path, "v"}, &status);
            EXPECT_EQ(status, 0) << path;
            const std::string expected = overwrite == Overwrite::Yes ? "4 5 \n" : "1 2 3 \n";
            EXPECT_EQ(values, expected) << path;
            EXPECT_EQ(closed, status == 0 && values == expected) << path;
            EXPECT_EQ(second, overwrite == Overwrite::Yes ? "" : "error writing variable \"v\"") << path;
        }
}
