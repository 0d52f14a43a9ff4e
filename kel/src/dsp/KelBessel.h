#pragma once

namespace kel
{
/** Bessel functions. */
class Bessel
{
public:
    Bessel() = delete;

    /**
        I0(x), the modified Bessel function of the first kind of order 0, by the polynomial
        approximations of Abramowitz and Stegun: 9.8.1 below |x| = 3.75 (absolute error below
        1.6e-7), 9.8.2 above (relative error below 5e-7).
    */
    static double ModifiedBesselFunctionFirstKind0(double x);
};
} // namespace kel
