#include "dsp/KelMatrix.h"

#include "math/KelArray.h"

#include <fstream>

namespace kel
{
template <typename T>
Matrix<T>::Matrix(uint64_t numRows, uint64_t numColumns)
    : rows(numRows), columns(numColumns), count(numRows * numColumns)
{
    data.Resize(count);
}

template <typename T>
void Matrix<T>::ElementWiseMultiply(const Matrix& other)
{
    if (count == 0)
        return;
    Array::Mul(data.Data(), other.data.Data(), count);
}

template <typename T>
void Matrix<T>::Multiply(Vector<T>& out, const Vector<T>& in) const
{
    out.Resize(rows);
    if (in.IsEmpty())
    {
        Array::Fill(out.Data(), T(0), rows);
        return;
    }
    for (uint64_t r = 0; r < rows; ++r)
        out[r] = Array::DotProd(data.Data() + r * columns, in.Data(), columns);
}

template <typename T>
void Matrix<T>::Multiply(Matrix& out, const Vector<T>& in)
{
    if (out.rows != rows || out.columns != 1)
    {
        out.data.Resize(rows);
        out.rows = rows;
        out.columns = 1;
        out.count = rows;
    }
    for (uint64_t r = 0; r < rows; ++r)
    {
        T sum = T(0);
        const T* row = data.Data() + r * columns;
        for (uint64_t c = 0; c < columns; ++c)
            sum += row[c] * in[c];
        out.data[r] = sum;
    }
}

template <typename T>
void Matrix<T>::Multiply(ComplexArray<T>& out, const ComplexArray<T>& in)
{
    out.Resize(rows);
    for (uint64_t r = 0; r < rows; ++r)
    {
        Complex<T> sum{T(0), T(0)};
        const T* row = data.Data() + r * columns;
        for (uint64_t c = 0; c < columns; ++c)
        {
            sum.real += row[c] * in[c].real;
            sum.imag += row[c] * in[c].imag;
        }
        out[r] = sum;
    }
}

//==============================================================================
template <typename T>
template <typename ValueText>
void Matrix<T>::print(std::ostream& stream, const String& name, const ValueText& text) const
{
    stream << "matrix " << rows << " x " << columns << std::endl;
    if (name.IsNotEmpty())
        stream << name << " = " << std::endl;
    for (uint64_t r = 0; r < rows; ++r)
    {
        for (uint64_t c = 0; c < columns; ++c)
            stream << text(data[r * columns + c]) << " ";
        stream << std::endl;
    }
}

template <typename T>
template <typename ValueText>
void Matrix<T>::printMatlabLike(std::ostream& stream, const String& name, const ValueText& text) const
{
    stream << "% matrix " << rows << " x " << columns << std::endl;
    if (name.IsNotEmpty())
        stream << name << " = [ ..." << std::endl;
    else
        stream << "[ ..." << std::endl;
    for (uint64_t r = 0; r < rows; ++r)
    {
        for (uint64_t c = 0; c < columns; ++c)
            stream << text(data[r * columns + c]) << " ";
        stream << "; ..." << std::endl;
    }
    stream << "..." << std::endl;
    stream << "]; " << std::endl;
}

template <typename T>
template <typename ValueText>
void Matrix<T>::printLatexLike(std::ostream& stream, const String& name, const ValueText& text) const
{
    stream << "\\begin{equation}" << std::endl;
    stream << "\\begin{pmatrix}" << std::endl;
    if (name.IsNotEmpty())
        stream << name << " = " << std::endl;
    stream << "\\begin{array}{";
    for (uint64_t c = 0; c < columns; ++c)
        stream << "c";
    stream << "}" << std::endl;
    for (uint64_t r = 0; r < rows; ++r)
    {
        // The first row's blanks are as wide as the prefix of the later ones.
        stream << (r == 0 ? "                     " : "\\noalign{\\smallskip} ");
        for (uint64_t c = 0; c < columns; ++c)
        {
            stream << text(data[r * columns + c]) << " ";
            if (c + 1 < columns)
                stream << " & ";
        }
        stream << " \\\\ " << std::endl;
    }
    stream << "\\end{array}" << std::endl;
    stream << "\\end{pmatrix}" << std::endl;
    stream << "\\end{equation}" << std::endl;
}

template <typename T>
void Matrix<T>::Print(std::ostream& stream, unsigned int precision, const String& name) const
{
    print(stream, name, [precision](T v) { return String(v, precision); });
}

template <typename T>
void Matrix<T>::PrintMatlabLike(std::ostream& stream, unsigned int precision, const String& name) const
{
    printMatlabLike(stream, name, [precision](T v) { return String(v, precision); });
}

template <typename T>
void Matrix<T>::PrintLatexLike(std::ostream& stream, unsigned int precision, const String& name) const
{
    printLatexLike(stream, name, [precision](T v) { return String(v, precision); });
}

template <typename T>
void Matrix<T>::Print(std::ostream& stream, const String& format, const String& name) const
{
    print(stream, name, [&format](T v) { return String(v, format); });
}

template <typename T>
void Matrix<T>::PrintMatlabLike(std::ostream& stream, const String& format, const String& name) const
{
    printMatlabLike(stream, name, [&format](T v) { return String(v, format); });
}

template <typename T>
void Matrix<T>::PrintLatexLike(std::ostream& stream, const String& format, const String& name) const
{
    printLatexLike(stream, name, [&format](T v) { return String(v, format); });
}

//==============================================================================
template <typename T>
template <typename Printer>
bool Matrix<T>::saveAs(const File& file, const Printer& printer) const
{
    std::ofstream stream(file.GetFullPathName().GetChars(), std::ios::out | std::ios::trunc);
    if (!stream.is_open())
        return false;
    printer(stream);
    stream.close();
    return !stream.fail();
}

template <typename T>
bool Matrix<T>::SaveAs(const File& file, unsigned int precision, const String& name) const
{
    return saveAs(file, [&](std::ostream& stream) { Print(stream, precision, name); });
}

template <typename T>
bool Matrix<T>::SaveAs(const File& file, const String& format, const String& name) const
{
    return saveAs(file, [&](std::ostream& stream) { Print(stream, format, name); });
}

template <typename T>
bool Matrix<T>::SaveAsCollFile(const File& file, const String& format, const Overwrite& overwrite) const
{
    if (!file.OverwriteIfNeeded(overwrite))
        return false;
    return saveAs(file, [&](std::ostream& stream) {
        for (uint64_t r = 0; r < rows; ++r)
            for (uint64_t c = 0; c < columns; ++c)
                stream << (r * columns + c + 1) << ", " << r << " " << c << " "
                       << String(data[r * columns + c], format) << " ;" << std::endl;
    });
}

template class Matrix<float>;
template class Matrix<double>;
} // namespace kel
