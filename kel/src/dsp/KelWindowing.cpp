/*
 * Fills a vector with the samples of a chosen window function. The length is whatever size the
 * window vector has, so the owner resizes it and sets the type and parameters before calling
 * update. That method settles the empty, unknown-type and one-point cases first, then evaluates
 * short formulas in place or hands over to a compute method for the longer ones. Those methods
 * write the same vector and rely on the checks already made. Nothing is recomputed until update is
 * called again.
 */
#include "dsp/KelWindowing.h"

#include "dsp/KelBessel.h"

#include <cmath>

namespace kel
{
namespace
{
constexpr double pi = M_PI;

/** The types whose formula divides by N - 1 (0/0 for one point). */
bool dividesByLengthMinusOne(WindowFunction::Type type)
{
    // The types listed here still give a finite value for one point. Triangular, for example,
    // gives (0.5 - 0) * 2 / 1 = 1, and Blackman-Harris gives the plain sum of its coefficients,
    // about 0.00006. A new type whose formula divides by N - 1 can rely on the default.
    switch (type)
    {
        case WindowFunction::rectangular:
        case WindowFunction::triangular:
        case WindowFunction::blackmanHarris:
        case WindowFunction::taylor:
        case WindowFunction::parzen:
            return false;
        default:
            return true;
    }
}

/** w[i] = f(i) for every i. */
template <typename T, typename F>
void fill(T* w, uint64_t N, F f)
{
    // The formula is evaluated in double and narrowed to T at the end, whatever the element type.
    for (uint64_t i = 0; i < N; ++i)
        w[i] = static_cast<T>(f(static_cast<double>(i)));
}
} // namespace

template <typename T>
void Windowing<T>::update()
{
    const uint64_t N = window.Size();
    // The cast to unsigned also rejects negative types. This test has to come before the one-point
    // case, where an unknown type would otherwise set the sample to 1.
    if (N == 0 || static_cast<uint32_t>(type) > 20u)
        return;
    T* w = window.Data();
    if (N == 1 && dividesByLengthMinusOne(type))
    {
        w[0] = T(1);
        return;
    }
    // Dividing by D puts the last point at the end of the period, so the window is symmetric: Hann
    // with N = 5 gives 0, 0.5, 1, 0.5, 0. Dividing by n leaves that end point out, as if it were
    // the first sample of the next period.
    const double D = static_cast<double>(N - 1);
    const double n = static_cast<double>(N);
    switch (type)
    {
        case WindowFunction::rectangular:
            fill(w, N, [](double) { return 1.0; });
            break;
        case WindowFunction::hamming:
            fill(w, N, [&](double i) { return 0.54 - 0.46 * std::cos(2 * pi * i / D); });
            break;
        case WindowFunction::hann:
            fill(w, N, [&](double i) { return 0.5 * (1 - std::cos(2 * pi * i / D)); });
            break;
        case WindowFunction::cosine:
            fill(w, N, [&](double i) { return std::sin(2 * pi * i / D); });
            break;
        case WindowFunction::lanczos:
            fill(w, N, [&](double i) {
                const double x = 2 * pi * i / D - 1;
                return x == 0 ? 1.0 : std::sin(pi * x) / (pi * x);
            });
            break;
        case WindowFunction::bartlett:
            fill(w, N, [&](double i) { return (D / 2 - std::fabs(i - D / 2)) * 2 / D; });
            break;
        case WindowFunction::triangular:
            // Using n for the height keeps the ends above zero: N = 5 gives 0.2, 0.6, 1, 0.6, 0.2,
            // where Bartlett gives 0, 0.5, 1, 0.5, 0.
            fill(w, N, [&](double i) { return (n / 2 - std::fabs(i - D / 2)) * 2 / n; });
            break;
        case WindowFunction::bartlettHann:
            fill(w, N, [&](double i) {
                return 0.62 - 0.48 * std::fabs(i / D - 0.5) - 0.38 * std::cos(2 * pi * i / D);
            });
            break;
        case WindowFunction::blackman:
            fill(w, N, [&](double i) {
                return 0.42 - 0.5 * std::cos(2 * pi * i / D) + 0.08 * std::cos(4 * pi * i / D);
            });
            break;
        case WindowFunction::kaiser:
        {
            const double beta = pi * static_cast<double>(kaiserAlpha);
            // Dividing by the Bessel value at beta scales the centre to 1. It does not depend on
            // i, so it is computed once, outside the loop.
            const double norm = 1 / Bessel::ModifiedBesselFunctionFirstKind0(beta);
            fill(w, N, [&](double i) {
                // r runs from -1 to 1, so the square root's argument stays within 0 and 1; at both
                // ends it is 0 and the sample equals norm.
                const double r = 2 * i / D - 1;
                return Bessel::ModifiedBesselFunctionFirstKind0(beta * std::sqrt(1 - r * r)) * norm;
            });
            break;
        }
        case WindowFunction::nuttall:
            fill(w, N, [&](double i) {
                return 0.355768 - 0.487396 * std::cos(2 * pi * i / D) + 0.144232 * std::cos(4 * pi * i / D) -
                       0.012604 * std::cos(6 * pi * i / D);
            });
            break;
        case WindowFunction::blackmanHarris:
            fill(w, N, [&](double i) {
                return 0.35875 - 0.48829 * std::cos(2 * pi * i / n) + 0.14128 * std::cos(4 * pi * i / n) -
                       0.01168 * std::cos(6 * pi * i / n);
            });
            break;
        case WindowFunction::blackmanNuttall:
            fill(w, N, [&](double i) {
                return 0.3635819 - 0.4891775 * std::cos(2 * pi * i / D) + 0.1365995 * std::cos(4 * pi * i / D) -
                       0.0106411 * std::cos(6 * pi * i / D);
            });
            break;
        case WindowFunction::flatTop:
            computeFlatTop(N);
            break;
        case WindowFunction::gauss:
        {
            const double g = static_cast<double>(gaussWidth);
            fill(w, N, [&](double i) {
                // x is the distance from the centre in standard deviations, one being gaussWidth
                // times half the length. With the default 0.5 the ends lie at x = 2 and get
                // exp(-2), about 0.135.
                const double x = (i - D / 2) / (D * g * 0.5);
                return std::exp(-0.5 * x * x);
            });
            break;
        }
        case WindowFunction::tukey:
            computeTukey(N);
            break;
        case WindowFunction::bohman:
            computeBohman(N);
            break;
        case WindowFunction::taylor:
            computeTaylor(N);
            break;
        case WindowFunction::parzen:
            computeParzen(N);
            break;
        case WindowFunction::welch:
            fill(w, N, [&](double i) {
                const double x = (i - D / 2) / (D / 2);
                return 1 - x * x;
            });
            break;
        case WindowFunction::hannPoisson:
            computeHannPoisson(N);
            break;
    }
}

template <typename T>
void Windowing<T>::computeFlatTop(uint64_t N)
{
    const double D = static_cast<double>(N - 1);
    fill(window.Data(), N, [&](double i) {
        const double x = i / D;
        // The result is not scaled to a peak of 1: the centre of an odd length reaches 1 + 1.93 +
        // 1.29 + 0.388 + 0.032 = 4.64, and the ends are 0.004.
        return 1 - 1.93 * std::cos(2 * pi * x) + 1.29 * std::cos(4 * pi * x) - 0.388 * std::cos(6 * pi * x) +
               0.032 * std::cos(8 * pi * x);
    });
}

template <typename T>
void Windowing<T>::computeTukey(uint64_t N)
{
    T* w = window.Data();
    const double r = static_cast<double>(shapeParameter);
    const double D = static_cast<double>(N - 1);
    // The two limits are handled apart: a ratio of 0 would make the taper formula divide by zero,
    // and a ratio of 1 leaves no flat part, which is the Hann window.
    if (r <= 0)
    {
        fill(w, N, [](double) { return 1.0; });
        return;
    }
    if (r >= 1)
    {
        fill(w, N, [&](double i) { return 0.5 * (1 - std::cos(2 * pi * i / D)); });
        return;
    }
    const double a = r / 2;
    // e is the last index of the rising taper. With N = 9 and a ratio of 0.5, a is 0.25 and e is
    // 2: points 0 to 2 rise 0, 0.5, 1, points 3 to 5 are 1, and points 6 to 8 fall 1, 0.5, 0. As a
    // is below one half, the tapers cannot overlap.
    const int64_t e = static_cast<int64_t>(std::floor(a * D));
    const int64_t size = static_cast<int64_t>(N);
    for (int64_t i = 0; i <= e; ++i)
        w[i] = static_cast<T>(0.5 * (1 + std::cos((static_cast<double>(i) / D - a) * pi / a)));
    for (int64_t i = e + 1; i <= size - e - 2; ++i)
        w[i] = T(1);
    for (int64_t i = size - e - 1; i < size; ++i)
        w[i] = static_cast<T>(0.5 * (1 + std::cos((static_cast<double>(i) / D - 1 + a) * pi / a)));
}

template <typename T>
void Windowing<T>::computeBohman(uint64_t N)
{
    T* w = window.Data();
    // N is at least 2 here, because update answers the one-point case itself; one point would
    // divide by zero.
    const double step = 2 / static_cast<double>(N - 1);
    const auto value = [](double x) { return (1 - x) * std::cos(pi * x) + std::sin(pi * x) * 0.3183098861837907; };
    w[0] = T(0);
    w[N - 1] = T(0);
    // |2i / (N - 1) - 1| produced step by step from both ends.
    double x = 1 - step;
    for (uint64_t i = 1; i + 1 <= N / 2; ++i, x -= step)
        w[i] = static_cast<T>(value(x));
    // The second half restarts from the other end and also takes the middle point of an odd
    // length. For N = 5 the first loop writes w[1] and this one w[3] and w[2], the last with x = 0
    // and value 1. N / 2 is at least 1, so the unsigned index stops before it could wrap.
    x = 1 - step;
    for (uint64_t i = N - 2; i >= N / 2; --i, x -= step)
        w[i] = static_cast<T>(value(x));
}

template <typename T>
void Windowing<T>::computeTaylor(uint64_t N)
{
    // Four terms, side lobes 30 dB down.
    T* w = window.Data();
    const double n = static_cast<double>(N);
    // 30 dB is an amplitude ratio of 10^1.5, about 31.6, so a different side lobe level changes
    // this exponent.
    const double A = std::acosh(std::pow(10.0, 1.5)) / pi;
    const double A2 = A * A;
    const double sigma2 = 16 / (A2 + 12.25);
    // Each divisor is twice the product of |1 - m^2 / j^2| over the other two j from 1 to 3; for m
    // = 1 that is 2 * 0.75 * 0.8889 = 1.3333. Changing the number of terms changes these, sigma2
    // and the factors below.
    const double divisors[3] = {1.3333333333333333, 3.3333333333333335, 20};
    double F[3];
    for (int m = 1; m <= 3; ++m)
    {
        const double m2 = static_cast<double>(m * m);
        F[m - 1] = (1 - m2 / sigma2 / (A2 + 0.25)) * (1 - m2 / sigma2 / (A2 + 2.25)) *
                   (1 - m2 / sigma2 / (A2 + 6.25)) / divisors[m - 1];
    }
    // The terms are added up in place, so values from an earlier update must be cleared first.
    fill(w, N, [](double) { return 0.0; });
    for (int m = 1; m <= 3; ++m)
        for (uint64_t i = 0; i < N; ++i)
            w[i] += static_cast<T>(F[m - 1] * std::cos(2 * pi * m * (static_cast<double>(i) - n / 2 + 0.5) / n));
    // The samples vary around 1 instead of peaking there: the centre of an odd length is about
    // 1.56.
    for (uint64_t i = 0; i < N; ++i)
        w[i] = w[i] * 2 + 1;
}

template <typename T>
void Windowing<T>::computeParzen(uint64_t N)
{
    const double D = static_cast<double>(N - 1);
    // Scaling by N / 2, not D / 2, keeps the ends above zero. For N = 5 the centre is 1, its
    // neighbours have x = 0.4 and give 0.424, and the ends have x = 0.8 and give 2 * 0.2^3 =
    // 0.016.
    const double half = static_cast<double>(N) / 2;
    fill(window.Data(), N, [&](double i) {
        const double u = std::fabs(i - D / 2);
        const double x = u / half;
        if (u <= D / 4)
            return 1 - 6 * x * x + 6 * x * x * x;
        const double y = 1 - x;
        return 2 * y * y * y;
    });
}

template <typename T>
void Windowing<T>::computeHannPoisson(uint64_t N)
{
    T* w = window.Data();
    const double alpha = static_cast<double>(shapeParameter);
    // The loop writes 2s + 1 points centred on index s: all five for N = 5, and the first five for
    // N = 6, where s is also 2.
    const int64_t s = static_cast<int64_t>(N - 1) / 2;
    const double sd = static_cast<double>(s);
    for (int64_t k = -s; k <= s; ++k)
    {
        // With s = 0 (two points) the one value is the centre's, 1.
        const double kd = static_cast<double>(k);
        w[k + s] = s == 0 ? T(1)
                          : static_cast<T>(0.5 * (1 + std::cos(pi * kd / sd)) * std::exp(-alpha * std::fabs(kd) / sd));
    }
    // The formula does not reach the last point of an even length.
    if (N % 2 == 0)
        w[N - 1] = T(0);
}

// The method bodies live in this source file, so another element type needs its own instantiation
// here to link.
template class Windowing<double>;
} // namespace kel
