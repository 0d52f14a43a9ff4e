#pragma once

#include "containers/KelVector.h"
#include "text/KelString.h"

#include <cstdint>

namespace kel
{
template <typename T>
class StringMap;
template <typename T>
class FrequencyInversion;
} // namespace kel

namespace Vorn
{
/**
    The parameters of one swept sine, the law that turns time instants into its samples, and
    its inverse (the deconvolution filter of a recording of it).

    Logarithmic law: the phase is (10^(k t) - 1) / (k ln 10) + f0 t + phi / 360 cycles with
    k = log10(f1 - f0) / t1, so the instantaneous frequency f0 + 10^(k t) is f0 + 1 Hz at 0 and
    f1 at t1. Linear and quadratic laws: f0 + (f1 - f0) (t / t1)^x with x = 1 or 2. The
    polynomial method gives silence.

    A plain value: the owner sets the fields and decides when to regenerate.
*/
class Sweep
{
public:
    enum Method : int32_t
    {
        linear = 0,
        quadratic = 1,
        polynomial = 2,
        logarithmic = 3
    };

    Sweep() = default;

    //==============================================================================
    /** "linear", "quadratic", "polynomial", "logarithmic" and "log" (case ignored, quotes accepted). */
    static const kel::StringMap<Method>& getSweepMethodsMap();
    /** The method of a name; an unknown name raises kel::Exception "invalid method : " + the quoted name. */
    static Method GetMethod(const kel::String& name);
    /** The method's own name ("logarithmic", never "log"); the empty text for a value without one. */
    static const kel::String& GetMethodName(Method method);

    //==============================================================================
    /**
        n samples from the n time instants t (seconds): the law, the fades (their lengths first
        clamped to n and stored back), the filter when enabled, then the gain. out may be t.
    */
    void Generate(double* out, const double* t, unsigned int n);

    /**
        Why the current law would give non-finite samples (a parameter that is not finite, t1
        not above 0, or f1 - f0 not above 1 Hz for the logarithmic law), or the empty text.
    */
    kel::String GetParameterError() const;
    /** Every field equal: the same settings give the same samples. */
    bool HasSameSettingsAs(const Sweep& other) const noexcept;

    /**
        The inverse of the sweep over N = 2 x its length points: conj(X) / |X|^2 at every bin up
        to f1; above f1 the denominator gains m (1 - W(f)), m the mean of |X|^2 over the bins
        from f0 to f1 and W a half-cosine from 1 at f1 to 0 at 2^(1/6) f1 (log-frequency), so
        that the near-empty bins beyond the sweep are not amplified. The bin frequencies are
        k x samplerate / N. The inversion object is reused between calls of one size.
    */
    template <typename T>
    void GenerateInverse(kel::Vector<T>& inverse, const kel::Vector<T>& sweep, double samplerate,
                         kel::FrequencyInversion<T>& inversion) const;
    /** The same with an inversion object of its own. */
    template <typename T>
    void GenerateInverse(kel::Vector<T>& inverse, const kel::Vector<T>& sweep, double samplerate) const;

    /**
        The weight W of the inverse's pass band at a frequency: 1 up to f1, then
        (1 + cos(6 pi log2(f / f1))) / 2 up to 2^(1/6) f1, then 0.
    */
    double GetInversePassBandWeight(double frequency) const noexcept;

    /**
        The time (seconds) at which the law reaches a frequency when it spans the given duration
        in place of t1; 0 for the polynomial method.
    */
    double TimeAtFrequency(double frequency, double duration) const noexcept;

    //==============================================================================
    Method method = logarithmic;
    /** true: sine of the phase; false: cosine. */
    bool waveform = true;
    /** Seconds at which the law reaches f1. */
    double t1 = 1.0;
    /** Hz. */
    double f0 = 0.0;
    double f1 = 22050.0;
    /** Initial phase, degrees. */
    double phi = 0.0;
    /** Samples of the linear fades. */
    unsigned int fadeInLength = 0;
    unsigned int fadeOutLength = 0;
    /** Linear. */
    double gain = 1.0;
    /** FIR step (numerator only), applied when enabled and the coefficients are not empty. */
    bool filterEnabled = false;
    kel::Vector<double> filterCoefficients;

    //==============================================================================
    /** The steps of Generate. */
    void generateLogarithmicSweep(double* out, const double* t, unsigned int n) const;
    void generatePolynomialSweep(double* out, const double* t, unsigned int n, double exponent) const;
    void applyFades(double* x, unsigned int n);
    void applyFilter(double* x, unsigned int n) const;

private:
    /** Phases (cycles) to samples: times 2 pi, then the sine or the cosine. */
    void phaseToWaveform(double* x, unsigned int n) const;
};
} // namespace Vorn
