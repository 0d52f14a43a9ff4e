#pragma once

#include "TestSupport.h"

#include "math/KelComplex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace dsp_test
{
/** Uniform values in [-1, 1), the same for the same seed. */
inline std::vector<double> RandomSignal(size_t n, uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> x(n);
    for (double& v : x)
        v = uniform(rng);
    return x;
}

/** Runs a python script with numpy and scipy on the test's folder; fails the test when it fails. */
inline void RunReference(const std::string& script, std::vector<std::string> args = {})
{
    args.insert(args.begin(), kel_test::TemporaryFolder());
    int status = -1;
    const std::string output = kel_test::RunPython(script, args, &status);
    ASSERT_EQ(status, 0) << output;
}

inline std::string PathOf(const std::string& name)
{
    return kel_test::TemporaryFolder() + "/" + name;
}

/** Complex values stored as numpy's complex128 (interleaved pairs). */
inline std::vector<kel::Complex<double>> LoadComplex(const std::string& name)
{
    const std::vector<double> v = kel_test::LoadValues<double>(PathOf(name));
    std::vector<kel::Complex<double>> c(v.size() / 2);
    for (size_t i = 0; i < c.size(); ++i)
        c[i] = {v[2 * i], v[2 * i + 1]};
    return c;
}

/** Largest |a[i] - b[i]| over the common length, and the largest |b[i]|. */
template <typename A, typename B>
double MaxDifference(const A& a, const B& b, size_t n)
{
    double d = 0;
    for (size_t i = 0; i < n; ++i)
        d = std::max(d, std::abs(std::complex<double>(a[i].real, a[i].imag) - std::complex<double>(b[i].real, b[i].imag)));
    return d;
}

template <typename B>
double MaxMagnitude(const B& b, size_t n)
{
    double m = 0;
    for (size_t i = 0; i < n; ++i)
        m = std::max(m, std::hypot(b[i].real, b[i].imag));
    return m;
}

/** Largest |a[i] - b[i]| of two real runs. */
inline double MaxRealDifference(const double* a, const double* b, size_t n)
{
    double d = 0;
    for (size_t i = 0; i < n; ++i)
        d = std::max(d, std::fabs(a[i] - b[i]));
    return d;
}
} // namespace dsp_test
