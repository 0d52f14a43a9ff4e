#pragma once

#include "containers/KelVector.h"
#include "dsp/KelWindowFunction.h"

#include <cstdint>

namespace kel
{
/**
    A window of one type and length. The owner sets the type and the parameters, sets the
    length by resizing the window vector, and calls update, which fills the window and never
    changes its length. Formulas that divide by N - 1 give [1] for one point.
*/
template <typename T>
class Windowing
{
public:
    Windowing() = default;

    /** Recomputes the window for the current type, length and parameters; a type outside the
        known ones leaves it unchanged. */
    void update();

    WindowFunction::Type type = WindowFunction::rectangular;
    Vector<T> window;
    /** The Gaussian window's width relative to half the window length. */
    T gaussWidth = T(0.5);
    /** The Kaiser window's beta divided by pi (beta = 10). */
    T kaiserAlpha = T(3.183098861837907);
    /** The Tukey window's taper ratio and the Hann-Poisson window's decay. */
    T shapeParameter = T(0.5);

private:
    void computeFlatTop(uint64_t N);
    void computeTukey(uint64_t N);
    void computeBohman(uint64_t N);
    void computeTaylor(uint64_t N);
    void computeParzen(uint64_t N);
    void computeHannPoisson(uint64_t N);
};
} // namespace kel
