#include "dsp/KelFiltering.h"

#include "common/KelException.h"
#include "math/KelArray.h"

#include <algorithm>
#include <cstring>

namespace kel
{
namespace
{
/** One run of an order known at compile time, the state in locals. */
template <typename T, unsigned int K>
void runFixedOrder(const T* x, unsigned int n, const T* a, const T* b, T* state, T* y)
{
    T z[K];
    T bb[K + 1];
    T aa[K + 1];
    for (unsigned int j = 0; j < K; ++j)
        z[j] = state[j];
    for (unsigned int j = 0; j <= K; ++j)
    {
        bb[j] = b[j];
        aa[j] = a[j];
    }
    for (unsigned int i = 0; i < n; ++i)
    {
        const T in = x[i];
        const T out = bb[0] * in + z[0];
        for (unsigned int j = 1; j < K; ++j)
            z[j - 1] = bb[j] * in + z[j] - aa[j] * out;
        z[K - 1] = bb[K] * in - aa[K] * out;
        y[i] = out;
    }
    for (unsigned int j = 0; j < K; ++j)
        state[j] = z[j];
}

template <typename T>
void runAnyOrder(const T* x, unsigned int n, const T* a, const T* b, unsigned int K, T* z, T* y)
{
    for (unsigned int i = 0; i < n; ++i)
    {
        const T in = x[i];
        const T out = b[0] * in + z[0];
        for (unsigned int j = 1; j < K; ++j)
            z[j - 1] = b[j] * in + z[j] - a[j] * out;
        z[K - 1] = b[K] * in - a[K] * out;
        y[i] = out;
    }
}

[[noreturn]] void throwZeroDenominator()
{
    throw Exception(String("invalid filter: a[0] is 0"), SourceLineInfo(String("Filtering::Filter")), true, false);
}

template <typename T>
const T* unitDenominator()
{
    static const T one[1] = {T(1)};
    return one;
}
} // namespace

template <typename T>
void Filtering<T>::process(const T* x, unsigned int n, unsigned int rows, const T* a, const T* b, unsigned int order,
                           T* state, T* y)
{
    for (unsigned int r = 0; r < rows; ++r)
    {
        const unsigned long offset = static_cast<unsigned long>(r) * n;
        const T* xr = x + offset;
        T* yr = y + offset;
        T* zr = state + static_cast<unsigned long>(r) * order;
        switch (order)
        {
            case 0:
                for (unsigned int i = 0; i < n; ++i)
                    yr[i] = b[0] * xr[i];
                break;
            case 1: runFixedOrder<T, 1>(xr, n, a, b, zr, yr); break;
            case 2: runFixedOrder<T, 2>(xr, n, a, b, zr, yr); break;
            case 3: runFixedOrder<T, 3>(xr, n, a, b, zr, yr); break;
            case 4: runFixedOrder<T, 4>(xr, n, a, b, zr, yr); break;
            case 5: runFixedOrder<T, 5>(xr, n, a, b, zr, yr); break;
            case 6: runFixedOrder<T, 6>(xr, n, a, b, zr, yr); break;
            default: runAnyOrder(xr, n, a, b, order, zr, yr); break;
        }
    }
}

template <typename T>
void Filtering<T>::process7(const T* x, unsigned int n, unsigned int rows, const T* a, const T* b, T* state, T* y)
{
    process(x, n, rows, a, b, 6, state, y);
}

template <typename T>
void Filtering<T>::Filter(T* y, const T* b, unsigned int nb, const T* a, unsigned int na, const T* x, unsigned int n)
{
    const unsigned int P = std::max(nb, na);
    if (P == 0)
        return;
    if (P == 1)
    {
        if (nb == 1 && na == 1)
        {
            if (a[0] == T(0))
                throwZeroDenominator();
            Array::Mul(y, x, b[0] / a[0], n);
        }
        return;
    }
    initialStateWork.Resize(P - 1);
    finalStateWork.Resize(P - 1);
    std::fill(initialStateWork.begin(), initialStateWork.end(), T(0));
    Filter(y, finalStateWork.Data(), b, nb, a, na, x, n, initialStateWork.Data());
}

template <typename T>
void Filtering<T>::Filter(T* y, T* finalState, const T* b, unsigned int nb, const T* a, unsigned int na, const T* x,
                          unsigned int n, const T* initialState)
{
    const unsigned int P = std::max(nb, na);
    if (P == 0 || (P == 1 && (nb == 0 || na == 0)))
        return;
    if (na == 0)
    {
        a = unitDenominator<T>();
        na = 1;
    }
    if (a[0] == T(0))
        throwZeroDenominator();

    const unsigned int order = P - 1;
    if (initialState != nullptr)
    {
        if (initialState != finalState && order > 0)
            std::memmove(finalState, initialState, order * sizeof(T));
    }
    else
        std::fill(finalState, finalState + order, T(0));

    if (nb == na && a[0] == T(1))
    {
        process(x, n, 1, a, b, order, finalState, y);
        return;
    }
    coefficients.Resize(2 * static_cast<unsigned long>(P));
    T* c = coefficients.Data();
    std::fill(c, c + 2 * P, T(0));
    if (nb > 0)
        std::copy(b, b + nb, c);
    std::copy(a, a + na, c + P);
    if (c[P] != T(1))
        Array::Mul(c, T(1) / c[P], 2 * static_cast<unsigned long>(P));
    process(x, n, 1, c + P, c, order, finalState, y);
}

template class Filtering<double>;
} // namespace kel
