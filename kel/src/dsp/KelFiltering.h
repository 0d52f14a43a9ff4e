#pragma once

#include "containers/KelVector.h"

namespace kel
{
/**
    Filtering by a rational transfer function b(z) / a(z) (FIR or IIR) in transposed direct
    form II. The coefficients are normalised by a[0]; the shorter of b and a is zero-padded to
    the longer. y may be x (filtering in place). A zero a[0] raises kel::Exception.
*/
template <typename T>
class Filtering
{
public:
    Filtering() = default;
    ~Filtering() = default;

    /**
        y = the n samples of x filtered from a zero state. With one coefficient on each side, y
        is x scaled by b[0] / a[0]; with one coefficient on one side and none on the other,
        nothing is written. An empty denominator with a longer numerator stands for a = [1].
    */
    void Filter(T* y, const T* b, unsigned int nb, const T* a, unsigned int na, const T* x, unsigned int n);

    /**
        The general form: starts from initialState (max(nb, na) - 1 values; null for a zero
        state) and leaves the state after the last sample in finalState (the same count; it may
        be initialState).
    */
    void Filter(T* y, T* finalState, const T* b, unsigned int nb, const T* a, unsigned int na, const T* x,
                unsigned int n, const T* initialState);

    /**
        The kernel, for coefficients already normalised (a[0] is not read), both order + 1 long:
        rows consecutive runs of n samples, run r reading x + r n, writing y + r n and carrying
        its own state of order values at state + r order.
    */
    static void process(const T* x, unsigned int n, unsigned int rows, const T* a, const T* b, unsigned int order,
                        T* state, T* y);
    /** The kernel for order 6. */
    static void process7(const T* x, unsigned int n, unsigned int rows, const T* a, const T* b, T* state, T* y);

private:
    Vector<T> coefficients;
    Vector<T> finalStateWork;
    Vector<T> initialStateWork;
};
} // namespace kel
