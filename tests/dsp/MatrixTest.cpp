/*
 * Checks a matrix class: its shape and products, its printed forms, and what its savers write or
 * report. Most matrices hold 1, 2, 3 and so on in row order, which keeps expected sums and texts
 * easy to work out by hand. Printed text is captured in memory and split into lines, handed to
 * Octave to be read back, or compared byte for byte with saved files. The saver test reuses its
 * paths, so each step there depends on what the one before left on disk.
 */
#include "dsp/KelMatrix.h"

#include "common/KelException.h"

#include "DspTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

using kel::Matrix;
using namespace dsp_test;

namespace
{
// Numbers the elements along the rows, so a 3 x 2 matrix reads (1 2), (3 4), (5 6).
template <typename T>
Matrix<T> counting(uint64_t rows, uint64_t columns)
{
    Matrix<T> m(rows, columns);
    for (uint64_t i = 0; i < m.count; ++i)
        m.data[i] = static_cast<T>(i + 1);
    return m;
}

// Takes a callable that writes to a stream, so any printer and any of its overloads can be passed
// as a lambda.
template <typename Print>
std::vector<std::string> linesOf(Print print)
{
    std::ostringstream stream;
    print(stream);
    return kel_test::SplitLines(stream.str());
}

/** A subclass with its own printer: the savers write through the virtual Print. */
class ShoutingMatrix : public Matrix<double>
{
public:
    using Matrix<double>::Matrix;
    // The two overloads write different words, so the file shows which of them a saver went
    // through.
    void Print(std::ostream& stream, unsigned int, const kel::String&) const override { stream << "SHOUT" << std::endl; }
    void Print(std::ostream& stream, const kel::String&, const kel::String&) const override
    {
        stream << "FORMAT" << std::endl;
    }
};
} // namespace

TEST(Matrix, ConstructionAssignmentAndProducts)
{
    Matrix<double> zeros(2, 3);
    EXPECT_EQ(zeros.rows, 2u);
    EXPECT_EQ(zeros.columns, 3u);
    EXPECT_EQ(zeros.count, 6u);
    EXPECT_EQ(std::vector<double>(zeros.data.begin(), zeros.data.end()), std::vector<double>(6, 0.0));

    Matrix<double> copy;
    // The source is a temporary of another shape, so the assignment has to bring the dimensions
    // along with the data.
    copy = counting<double>(3, 2);
    EXPECT_EQ(copy.rows, 3u);
    EXPECT_EQ(copy.columns, 2u);
    EXPECT_EQ(copy.data[5], 6.0);

    kel::Vector<double> out;
    // A vector shorter than the column count, here an empty one, still gives one zero per row.
    copy.Multiply(out, kel::Vector<double>());
    EXPECT_EQ(std::vector<double>(out.begin(), out.end()), std::vector<double>(3, 0.0));
    kel::Vector<double> v;
    // With (1, -1) every row (k, k + 1) gives k - (k + 1) = -1.
    v.PushBack(1.0);
    v.PushBack(-1.0);
    copy.Multiply(out, v);
    EXPECT_EQ(std::vector<double>(out.begin(), out.end()), std::vector<double>(3, -1.0));

    // Starts with a wrong shape so that the product has to make it 3 x 1.
    Matrix<double> column(7, 7);
    copy.Multiply(column, v);
    EXPECT_EQ(column.rows, 3u);
    EXPECT_EQ(column.columns, 1u);
    EXPECT_EQ(column.count, 3u);
    EXPECT_EQ(std::vector<double>(column.data.begin(), column.data.end()), std::vector<double>(3, -1.0));
    // The address is kept to show that a second product of the same shape reuses the storage.
    const double* storage = column.data.Data();
    copy.Multiply(column, v); // same shape: not resized
    EXPECT_EQ(column.data.Data(), storage);

    Matrix<float> a = counting<float>(2, 2), b = counting<float>(2, 2);
    a.ElementWiseMultiply(b);
    EXPECT_EQ(std::vector<float>(a.data.begin(), a.data.end()), (std::vector<float>{1, 4, 9, 16}));
    Matrix<float> empty;
    empty.ElementWiseMultiply(empty);

    // Real matrix times complex vector, in the matrix's precision.
    kel::ComplexArray<double> in, result;
    in.PushBack({1.0, 2.0});
    in.PushBack({-1.0, 0.5});
    copy.Multiply(result, in); // rows (1 2), (3 4), (5 6)
    ASSERT_EQ(result.Size(), 3u);
    // Row (1 2) gives 1 * (1 + 2i) + 2 * (-1 + 0.5i) = -1 + 3i, and row (5 6) gives -1 + 13i.
    EXPECT_EQ(result[0].real, -1.0);
    EXPECT_EQ(result[0].imag, 3.0);
    EXPECT_EQ(result[2].real, -1.0);
    EXPECT_EQ(result[2].imag, 13.0);
    // Without columns the sums are empty, but the result must still get four entries, all zero.
    Matrix<float> noColumns(4, 0);
    kel::ComplexArray<float> inF, resultF;
    noColumns.Multiply(resultF, inF);
    ASSERT_EQ(resultF.Size(), 4u);
    for (const auto& c : resultF)
        EXPECT_TRUE(c.real == 0.0f && c.imag == 0.0f);
    // Without rows the result is emptied, although it still held three values from the earlier
    // product.
    Matrix<double> noRows(0, 3);
    noRows.Multiply(result, in);
    EXPECT_TRUE(result.IsEmpty());
}

// The printers take either a number of decimals or a printf format. An empty name drops the name
// from the output.
TEST(Matrix, TextForms)
{
    const Matrix<float> m = counting<float>(2, 3);
    EXPECT_EQ(linesOf([&](std::ostream& s) { m.Print(s, 1, "m"); }),
              (std::vector<std::string>{"matrix 2 x 3", "m = ", "1.0 2.0 3.0 ", "4.0 5.0 6.0 "}));
    EXPECT_EQ(linesOf([&](std::ostream& s) { m.Print(s, kel::String("%.2f"), ""); }),
              (std::vector<std::string>{"matrix 2 x 3", "1.00 2.00 3.00 ", "4.00 5.00 6.00 "}));
    EXPECT_EQ(linesOf([&](std::ostream& s) { m.PrintMatlabLike(s, 1, ""); }),
              (std::vector<std::string>{"% matrix 2 x 3", "[ ...", "1.0 2.0 3.0 ; ...", "4.0 5.0 6.0 ; ...", "...",
                                        "]; "}));
    EXPECT_EQ(linesOf([&](std::ostream& s) { m.PrintMatlabLike(s, kel::String("%g"), "x"); })[1], "x = [ ...");

    const Matrix<double> square = counting<double>(2, 2);
    // The array gets one "c" per column. The first row is indented by the width of the \noalign
    // prefix of the later rows, so the numbers line up in the source.
    EXPECT_EQ(linesOf([&](std::ostream& s) { square.PrintLatexLike(s, 1, "A"); }),
              (std::vector<std::string>{"\\begin{equation}", "\\begin{pmatrix}", "A = ", "\\begin{array}{cc}",
                                        "                     1.0  & 2.0  \\\\ ",
                                        "\\noalign{\\smallskip} 3.0  & 4.0  \\\\ ", "\\end{array}", "\\end{pmatrix}",
                                        "\\end{equation}"}));
    // Without a name the "A = " line is gone, so the first row moves up to index 3.
    EXPECT_EQ(linesOf([&](std::ostream& s) { square.PrintLatexLike(s, kel::String("%.0f"), ""); })[3],
              "                     1  & 2  \\\\ ");
}

TEST(Matrix, OctaveReadsTheMatlabForm)
{
    if (!kel_test::HasProgram("octave-cli"))
        GTEST_SKIP() << "octave is not installed";
    Matrix<double> m(3, 4);
    const auto values = RandomSignal(12, 8);
    for (uint64_t i = 0; i < 12; ++i)
        m.data[i] = values[i] * 1000;
    for (const char* name : {"M", ""})
    {
        SCOPED_TRACE(name);
        std::ostringstream script;
        m.PrintMatlabLike(script, 6, name);
        // Octave stores the value of an expression without a name in "ans".
        script << "printf('%d %d\\n', size(" << (*name ? name : "ans") << "));\n";
        // Transposed because printf walks a matrix column by column, while m.data runs along the
        // rows.
        script << "printf('%.6f\\n', " << (*name ? name : "ans") << "');\n";
        const std::string path = PathOf("matrix.m");
        std::FILE* file = std::fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs(script.str().c_str(), file);
        // Closing flushes the text to disk, which has to happen before Octave opens the script.
        std::fclose(file);
        int status = -1;
        const auto lines = kel_test::SplitLines(
            kel_test::RunProgram({"octave-cli", "--no-gui", "--quiet", "--norc", path}, &status));
        ASSERT_EQ(status, 0);
        // One line for the size and twelve for the elements.
        ASSERT_EQ(lines.size(), 13u);
        EXPECT_EQ(lines[0], "3 4");
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(lines[1 + i], kel::String(m.data[i], 6u).GetStdString()) << i;
    }
}

TEST(Matrix, SaversReportWhatHappened)
{
    const Matrix<double> m = counting<double>(2, 2);
    const std::string path = PathOf("saved.txt");
    ASSERT_TRUE(m.SaveAs(kel::File(path.c_str()), 1, "m"));
    std::ostringstream expected;
    // The saver must write the same bytes as Print does with the same arguments.
    m.Print(expected, 1, "m");
    EXPECT_EQ(kel_test::ReadFileBytes(path), expected.str());
    // Truncated, not appended to.
    ASSERT_TRUE(m.SaveAs(kel::File(path.c_str()), kel::String("%.3f"), ""));
    std::ostringstream formatted;
    m.Print(formatted, kel::String("%.3f"), "");
    EXPECT_EQ(kel_test::ReadFileBytes(path), formatted.str());

    // The subclass's printer is the one written.
    const ShoutingMatrix shouting(1, 1);
    ASSERT_TRUE(shouting.SaveAs(kel::File(path.c_str()), 2, "s"));
    EXPECT_EQ(kel_test::ReadFileBytes(path), "SHOUT\n");
    ASSERT_TRUE(shouting.SaveAs(kel::File(path.c_str()), kel::String("%f"), "s"));
    EXPECT_EQ(kel_test::ReadFileBytes(path), "FORMAT\n");

    // A file that cannot be opened, and one whose writes fail.
    EXPECT_FALSE(m.SaveAs(kel::File(PathOf("missing/folder/m.txt").c_str()), 1, "m"));
    // On Linux /dev/full can be opened but its writes fail for lack of space, so a saver that
    // checked just the opening would report success.
    EXPECT_FALSE(m.SaveAs(kel::File("/dev/full"), 1, "m"));
    EXPECT_FALSE(m.SaveAs(kel::File("/dev/full"), kel::String("%f"), "m"));

    const std::string coll = PathOf("m.coll");
    // Each line holds a running index from 1, the row and column from 0, and the value.
    // Overwrite::No succeeds here because the file does not exist yet.
    ASSERT_TRUE(m.SaveAsCollFile(kel::File(coll.c_str()), kel::String("%.1f"), kel::Overwrite::No));
    EXPECT_EQ(kel_test::ReadFileBytes(coll), "1, 0 0 1.0 ;\n2, 0 1 2.0 ;\n3, 1 0 3.0 ;\n4, 1 1 4.0 ;\n");
    // An existing file: refused without overwriting, moved to the Trash with it.
    EXPECT_THROW(m.SaveAsCollFile(kel::File(coll.c_str()), kel::String("%.2f"), kel::Overwrite::No), kel::Exception);
    // Another shape and another format, so the new content cannot be mistaken for the old.
    const Matrix<double> other = counting<double>(1, 2);
    ASSERT_TRUE(other.SaveAsCollFile(kel::File(coll.c_str()), kel::String("%.0f"), kel::Overwrite::Yes));
    EXPECT_EQ(kel_test::ReadFileBytes(coll), "1, 0 0 1 ;\n2, 0 1 2 ;\n");
    // The replaced file is looked for below the temporary folder, at the usual Linux place of the
    // Trash in a home folder.
    EXPECT_EQ(kel_test::ReadFileBytes(kel_test::TemporaryFolder() + "/.local/share/Trash/files/m.coll"),
              "1, 0 0 1.0 ;\n2, 0 1 2.0 ;\n3, 1 0 3.0 ;\n4, 1 1 4.0 ;\n");
    // A folder that does not exist gives false, unlike the refused overwrite, which throws.
    EXPECT_FALSE(m.SaveAsCollFile(kel::File(PathOf("missing/m.coll").c_str()), kel::String("%f"), kel::Overwrite::Yes));
}
