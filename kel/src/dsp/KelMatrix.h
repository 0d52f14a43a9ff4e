#pragma once

#include "containers/KelVector.h"
#include "dsp/KelComplexArray.h"
#include "files/KelFile.h"
#include "files/KelOverwrite.h"
#include "text/KelString.h"

#include <cstdint>
#include <ostream>

namespace kel
{
/**
    A dense matrix of float or double values stored row after row: element (r, c) at
    r * columns + c. Users may fill the fields directly, keeping count = rows * columns = the
    size of data. The products do not check the operands' sizes.
*/
template <typename T>
class Matrix
{
public:
    Matrix() = default;
    /** rows x columns zeros. */
    Matrix(uint64_t numRows, uint64_t numColumns);
    Matrix(const Matrix&) = default;
    Matrix& operator=(const Matrix&) = default;
    virtual ~Matrix() = default;

    /** Each element times the element of other at the same place. */
    virtual void ElementWiseMultiply(const Matrix& other);
    /** out (resized to rows) = this matrix times in; zeros when in is empty. */
    virtual void Multiply(Vector<T>& out, const Vector<T>& in) const;
    /** out becomes rows x 1 (resized only when its shape differs): this matrix times in. */
    virtual void Multiply(Matrix& out, const Vector<T>& in);
    /** out (resized to rows) = this matrix times the complex vector in (at least columns values). */
    virtual void Multiply(ComplexArray<T>& out, const ComplexArray<T>& in);

    /**
        Text forms, every line ended by std::endl; values with precision decimals or through a
        printf-style format. A name is given when it is not empty. Print: "matrix R x C", the
        name and " = ", one line per row. PrintMatlabLike: a MATLAB assignment. PrintLatexLike:
        a LaTeX equation holding a pmatrix.
    */
    virtual void Print(std::ostream& stream, unsigned int precision, const String& name) const;
    virtual void PrintMatlabLike(std::ostream& stream, unsigned int precision, const String& name) const;
    virtual void PrintLatexLike(std::ostream& stream, unsigned int precision, const String& name) const;
    virtual void Print(std::ostream& stream, const String& format, const String& name) const;
    virtual void PrintMatlabLike(std::ostream& stream, const String& format, const String& name) const;
    virtual void PrintLatexLike(std::ostream& stream, const String& format, const String& name) const;

    /**
        Writes Print's form into the file, created or truncated (no overwrite policy, no folder
        creation). True when the file was opened, written and closed.
    */
    virtual bool SaveAs(const File& file, unsigned int precision, const String& name) const;
    virtual bool SaveAs(const File& file, const String& format, const String& name) const;

    /**
        Applies the overwrite policy, then writes one Max coll line per element, rows in order:
        "index, row column value ;" with index = row * columns + column + 1 and the value through
        format. True when the file was opened, written and closed.
    */
    virtual bool SaveAsCollFile(const File& file, const String& format, const Overwrite& overwrite) const;

    uint64_t rows = 0;
    uint64_t columns = 0;
    uint64_t count = 0;
    Vector<T> data;

private:
    template <typename ValueText>
    void print(std::ostream& stream, const String& name, const ValueText& text) const;
    template <typename ValueText>
    void printMatlabLike(std::ostream& stream, const String& name, const ValueText& text) const;
    template <typename ValueText>
    void printLatexLike(std::ostream& stream, const String& name, const ValueText& text) const;
    template <typename Printer>
    bool saveAs(const File& file, const Printer& printer) const;
};
} // namespace kel
