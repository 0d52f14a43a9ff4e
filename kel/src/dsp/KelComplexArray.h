#pragma once

#include "containers/KelVector.h"
#include "math/KelComplex.h"

namespace kel
{
/**
    A vector of complex values, interleaved real/imaginary pairs: the holder of every spectrum.
    Resizing fills new elements with (0, 0).
*/
template <typename T>
class ComplexArray : public Vector<Complex<T>>
{
public:
    ComplexArray() = default;
    ComplexArray(const ComplexArray&) = default;
    ComplexArray(ComplexArray&&) noexcept = default;
    ComplexArray& operator=(const ComplexArray&) = default;
    ComplexArray& operator=(ComplexArray&&) noexcept = default;
    ~ComplexArray() override = default;
};
} // namespace kel
