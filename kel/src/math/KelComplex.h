#pragma once

namespace kel
{
/** A complex pair, real part first; arrays of it are interleaved real/imaginary values. */
template <typename T>
struct Complex
{
    T real;
    T imag;
};

/** The complex product: (a.real b.real - a.imag b.imag, a.real b.imag + a.imag b.real). */
template <typename T>
inline Complex<T> ComplexProduct(const Complex<T>& a, const Complex<T>& b) noexcept
{
    return {a.real * b.real - a.imag * b.imag, a.real * b.imag + a.imag * b.real};
}

static_assert(sizeof(Complex<double>) == 2 * sizeof(double), "Complex<double> must be two packed doubles");
static_assert(sizeof(Complex<float>) == 2 * sizeof(float), "Complex<float> must be two packed floats");
} // namespace kel
