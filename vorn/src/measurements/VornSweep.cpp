/*
 * Turns time instants into the samples of a swept sine, and answers questions about the sweep's
 * settings. Generate lets the chosen law write phases in cycles, which become a sine or cosine,
 * and then applies fades, optional filter and gain in place on the same buffer. It does not check
 * the parameters itself: GetParameterError tells beforehand whether the law would give finite
 * samples. TimeAtFrequency inverts the same laws, so a change to one of them must be made in both
 * places.
 */
#include "measurements/VornSweep.h"

#include "common/KelLocation.h"
#include "containers/KelStringMap.h"
#include "dsp/KelFiltering.h"
#include "math/KelArray.h"
#include "text/KelErrorText.h"

#include <algorithm>
#include <cmath>

namespace Vorn
{
namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr double ln10 = 2.302585092994046;
} // namespace

Sweep::Method Sweep::GetMethod(const kel::String& name)
{
    const kel::StringMap<Method>& map = getSweepMethodsMap();
    const long long index = map.indexOf(name);
    // A negative index means an unknown name, and must be caught before the cast to unsigned
    // below.
    if (index < 0)
        KEL_THROW(kel::String("invalid method : ") << kel::ErrorText::Quoted(name), "VornSweep", 51);
    return map.GetValues()[static_cast<unsigned long>(index)];
}

const kel::String& Sweep::GetMethodName(Method method)
{
    return getSweepMethodsMap().GetName(method);
}

//==============================================================================
void Sweep::Generate(double* out, const double* t, unsigned int n)
{
    switch (method)
    {
        case linear:
            generatePolynomialSweep(out, t, n, 1.0);
            break;
        case quadratic:
            generatePolynomialSweep(out, t, n, 2.0);
            break;
        case logarithmic:
            generateLogarithmicSweep(out, t, n);
            break;
        // Shares the branch for values outside the enum, so the buffer is always written, here
        // with silence.
        case polynomial:
        default:
            kel::Array::Fill(out, 0.0, n);
            break;
    }
    // The fades shape the filter's input, not its output, so with a filter the last sample is not
    // necessarily 0.
    applyFades(out, n);
    if (filterEnabled)
        applyFilter(out, n);
    kel::Array::Mul(out, gain, n);
}

void Sweep::generateLogarithmicSweep(double* out, const double* t, unsigned int n) const
{
    // 10^(k t) = exp(a t) with a = k ln 10; expm1 keeps the start of the sweep exact.
    const double k = std::log10(f1 - f0) / t1;
    const double a = k * ln10;
    const double phase0 = phi / 360.0;
    for (unsigned int i = 0; i < n; ++i)
    {
        // Read before out[i] is written, because out and t may be the same array.
        const double time = t[i];
        out[i] = std::expm1(a * time) / a + f0 * time + phase0;
    }
    phaseToWaveform(out, n);
}

void Sweep::generatePolynomialSweep(double* out, const double* t, unsigned int n, double exponent) const
{
    // Comes from integrating the frequency law over time. For a linear sweep from 100 to 1100 Hz
    // in 2 s, c is 250 and the phase at 2 s is 250 x 4 + 100 x 2 = 1200 cycles, which is the mean
    // 600 Hz times 2 s.
    const double c = (f1 - f0) * std::pow(t1, -exponent) / (exponent + 1.0);
    const double phase0 = phi / 360.0;
    // Generate passes exactly 1.0 or 2.0, so the equality tests hold and the loops need no pow per
    // sample.
    if (exponent == 1.0)
    {
        for (unsigned int i = 0; i < n; ++i)
        {
            const double time = t[i];
            out[i] = c * (time * time) + f0 * time + phase0;
        }
    }
    else if (exponent == 2.0)
    {
        for (unsigned int i = 0; i < n; ++i)
        {
            const double time = t[i];
            out[i] = c * (time * time * time) + f0 * time + phase0;
        }
    }
    else
    {
        for (unsigned int i = 0; i < n; ++i)
        {
            const double time = t[i];
            out[i] = c * std::pow(time, exponent + 1.0) + f0 * time + phase0;
        }
    }
    phaseToWaveform(out, n);
}

void Sweep::phaseToWaveform(double* x, unsigned int n) const
{
    kel::Array::Mul(x, twoPi, n);
    // The vector sine and cosine count in 32-bit signed ints.
    constexpr unsigned int chunk = 1u << 30;
    for (unsigned int done = 0; done < n;)
    {
        // Taking the minimum with what is left keeps done from passing n or wrapping, even for n
        // near 2^32.
        const unsigned int count = std::min(chunk, n - done);
        if (waveform)
            kel::Array::Sin(x + done, x + done, count);
        else
            kel::Array::Cos(x + done, x + done, count);
        done += count;
    }
}

void Sweep::applyFades(double* x, unsigned int n)
{
    fadeInLength = std::min(fadeInLength, n);
    fadeOutLength = std::min(fadeOutLength, n);

    // A length of 5 gives the gains 0, 0.25, 0.5 and 0.75 and leaves the fifth sample untouched.
    // Length 1 is handled apart because the step would divide by 0.
    const unsigned int in = fadeInLength;
    if (in == 1)
        x[0] = 0.0;
    else if (in >= 2)
    {
        const double step = 1.0 / static_cast<double>(in - 1);
        for (unsigned int i = 0; i + 1 < in; ++i)
            x[i] *= static_cast<double>(i) * step;
    }

    // Mirrors the fade-in: a length of 5 gives 1, 0.75, 0.5 and 0.25, then an exact 0 set below
    // without rounding. Where the two fades overlap, their gains multiply. With n = 0 the clamped
    // length is 0, so x[n - 1] is not touched.
    const unsigned int out = fadeOutLength;
    if (out >= 2)
    {
        const double step = 1.0 / static_cast<double>(out - 1);
        double* tail = x + (n - out);
        for (unsigned int i = 0; i + 1 < out; ++i)
            tail[i] *= 1.0 - static_cast<double>(i) * step;
    }
    if (out >= 1)
        x[n - 1] = 0.0;
}

void Sweep::applyFilter(double* x, unsigned int n) const
{
    if (filterCoefficients.IsEmpty())
        return;
    // The whole denominator is this single 1, which leaves a filter without feedback.
    const double one = 1.0;
    kel::Filtering<double> filtering;
    filtering.Filter(x, filterCoefficients.Data(), static_cast<unsigned int>(filterCoefficients.Size()), &one, 1, x,
                     n);
}

//==============================================================================
kel::String Sweep::GetParameterError() const
{
    if (!std::isfinite(t1) || !std::isfinite(f0) || !std::isfinite(f1) || !std::isfinite(phi) || !std::isfinite(gain))
        return "every sweep parameter must be a finite number";
    // Silence uses neither the duration nor the frequencies, so only finiteness is asked of them.
    if (method == polynomial)
        return {};
    if (!(t1 > 0.0))
        return "t1 must be greater than 0";
    if (method == logarithmic && !(f1 - f0 > 1.0))
        return "f1 - f0 must be greater than 1 Hz for a logarithmic sweep";
    return {};
}

// Compares exactly, with the fade lengths as stored. Since Generate clamps them, a sweep that
// asked for 1000 samples and was generated over 512 no longer equals one still holding 1000.
bool Sweep::HasSameSettingsAs(const Sweep& other) const noexcept
{
    return method == other.method && waveform == other.waveform && t1 == other.t1 && f0 == other.f0
           && f1 == other.f1 && phi == other.phi && fadeInLength == other.fadeInLength
           && fadeOutLength == other.fadeOutLength && gain == other.gain && filterEnabled == other.filterEnabled
           && filterCoefficients == other.filterCoefficients;
}

// The caller must keep f1 different from f0 and, for the logarithmic law, the frequency above f0.
// With f0 = 0, f1 = 1000 and a duration of 3 s, 100 Hz is reached at 3 x 2 / 3 = 2 s; a frequency
// below f0 + 1 gives a negative time.
double Sweep::TimeAtFrequency(double frequency, double duration) const noexcept
{
    switch (method)
    {
        case linear:
            return duration * (frequency - f0) / (f1 - f0);
        case quadratic:
            return duration * std::sqrt((frequency - f0) / (f1 - f0));
        case logarithmic:
            return duration * std::log10(frequency - f0) / std::log10(f1 - f0);
        case polynomial:
        default:
            return 0.0;
    }
}
} // namespace Vorn
